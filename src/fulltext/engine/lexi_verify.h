// Verification of a search candidate against its real text (the engine's LEXIVERI).
//
// Both strings end at their first zero byte and are compared after the handle's
// character preparation (folding, then the filter). An empty pattern or text never
// satisfies a test. Types: 1 the text begins with the pattern, 2 it ends with it,
// 3 every space- or tab-separated word of the pattern occurs somewhere in the text,
// 4 the pattern occurs anywhere; any other type gives 0.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fulltext/engine/lexi_format.h"

namespace virivu::fulltext {

// Where a character field lies in a record: its offset and width in bytes.
struct FieldPlace {
  std::size_t offset = 0;
  std::size_t len = 0;
};

// The character fields of records whose indexed text is checked: each field
// without its trailing blanks, joined by single blanks, the joined text's
// trailing blanks removed. Made once for many records of one table.
class RecordFields {
 public:
  explicit RecordFields(std::span<const FieldPlace> places);
  std::span<const FieldPlace> places() const { return places_; }
  std::size_t room() const { return room_; }  // the fields' widths and their blanks
  bool quick() const { return quick_; }       // every field fits the quick way's copy
  // The indexed text of `record`.
  std::string text(const char* record) const;

 private:
  std::vector<FieldPlace> places_;
  std::size_t room_ = 0;
  bool quick_ = false;
};

// A pattern prepared once (folded, filtered, split into words) for testing many
// texts under one handle's preparation, with the answers of verifyText.
class VerifyPattern {
 public:
  VerifyPattern() = default;
  VerifyPattern(const CharPrep& prep, std::string_view pattern, int type);
  // Whether this was prepared from these very arguments.
  bool isFor(std::string_view pattern, int type) const { return type == type_ && pattern == raw_; }
  // 1 when the text satisfies the pattern, else 0; `prep` is the one it was made with.
  int test(const CharPrep& prep, std::string_view text) const;
  // test() of the indexed text of `record`'s fields, without building it where
  // the answer cannot differ.
  int testRecord(const CharPrep& prep, const RecordFields& fields, const char* record) const;
  // test() of the text held in room[0..58): up to its first zero byte, the bytes
  // after which are all zero (a believed slot of the kept copy, read in place).
  int testRoom(const CharPrep& prep, const std::uint8_t* room) const;
  // Type 3: the pattern's words as prepared (views into this object).
  std::vector<std::string_view> words() const {
    std::vector<std::string_view> w;
    for (auto [at, len] : words_) w.push_back(std::string_view(prepared_).substr(at, len));
    return w;
  }

 private:
  std::string raw_;
  int type_ = 0;
  std::string prepared_;
  std::string padded_;  // prepared_ and 16 zero bytes, for the substring search
  std::vector<std::pair<std::size_t, std::size_t>> words_;  // type 3: start, length
  // Each byte of the prepared pattern repeated sixteen times (testRoom's compares).
  std::vector<std::array<char, 16>> splats_;
  // What of the preparation the words can tell apart (testRecord's quick way).
  bool wordsFold_ = false;  // folding: only when a word holds a letter
  bool wordsMask_ = false;  // filtering: clearing bit 7 (controls never are in a word)
};

// 1 when the text satisfies the pattern under `type`, else 0.
int verifyText(const CharPrep& prep, std::string_view text, std::string_view pattern, int type);

}  // namespace virivu::fulltext
