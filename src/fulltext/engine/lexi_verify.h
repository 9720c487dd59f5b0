// Verification of a search candidate against its real text (the engine's LEXIVERI).
//
// Both strings end at their first zero byte and are compared after the handle's
// character preparation (folding, then the filter). An empty pattern or text never
// satisfies a test. Types: 1 the text begins with the pattern, 2 it ends with it,
// 3 every space- or tab-separated word of the pattern occurs somewhere in the text,
// 4 the pattern occurs anywhere; any other type gives 0.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fulltext/engine/lexi_format.h"

namespace virivu::fulltext {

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
  // test() of the text made of `fields` with their trailing blanks removed, joined
  // by single blanks, with the joined text's trailing blanks removed too (the
  // indexed text of a record's character fields).
  int testFields(const CharPrep& prep, std::span<const std::string_view> fields) const;

 private:
  std::string raw_;
  int type_ = 0;
  std::string prepared_;
  std::string padded_;  // prepared_ and 16 zero bytes, for the substring search
  std::vector<std::pair<std::size_t, std::size_t>> words_;  // type 3: start, length
};

// 1 when the text satisfies the pattern under `type`, else 0.
int verifyText(const CharPrep& prep, std::string_view text, std::string_view pattern,
               int type);

}  // namespace virivu::fulltext
