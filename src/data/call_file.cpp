/*
 * Translates between a call file's bytes and the facts in it, in both directions. parseCallFile
 * finds the three lines by offsets into the bytes and refuses the file before building a result;
 * formatCallFile writes the same layout. callFileName and pinOfName convert the name, and
 * chosenCells reads back the cells formatCallFile marks.
 */
#include "data/call_file.h"

#include <algorithm>

#include "runtime/value/format.h"
#include "runtime/value/text.h"
#include "runtime/value/value.h"

namespace virivu::data {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Text bytes of a call file: printable characters, CR, LF, tab, and the 1Ah that
// DOS editors put at the end of a text file.
bool isTextByte(unsigned char c) {
  // Bytes from 80h up pass too, so accented letters do not make a file binary.
  return c >= 0x20 || c == '\r' || c == '\n' || c == '\t' || c == 0x1A;
}

}  // namespace

bool isCallFileName(std::string_view name) {
  // The length is tested first, so that name[8] exists.
  if (name.size() != 12 || name[8] != '.') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (i != 8 && !isDigit(name[i])) return false;
  return true;
}

std::string pinOfName(std::string_view name) {
  std::string pin;
  for (char c : name)
    if (c != '.') pin += c;
  return pin;
}

std::optional<CallFile> parseCallFile(std::string_view name, std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kCallFileMaxBytes) return std::nullopt;
  for (char c : bytes)
    if (!isTextByte(static_cast<unsigned char>(c))) return std::nullopt;
  std::size_t cr = bytes.find('\r');
  // Line 2 starts after the CR and its LF; without a CR, at the second character.
  std::size_t start = cr == std::string_view::npos ? 1 : cr + 2;
  // A CR at the very end puts start past the end (for "AB" and CR, 4 with 3 bytes), where substr
  // would throw.
  std::string_view line2 = start < bytes.size() ? bytes.substr(start) : std::string_view{};
  // What follows line 2 is ignored.
  line2 = line2.substr(0, line2.find_first_of("\r\n"));
  runtime::Value number = runtime::valOf(line2.substr(0, 10));
  // Zero, a negative value and NaN all fail this test.
  if (!(number.asNum() > 0)) return std::nullopt;
  CallFile f;
  f.pin = pinOfName(name);
  f.station = runtime::rtrimmed(line2.substr(0, 8));
  // Without a CR this is the whole file.
  f.line1 = std::string(bytes.substr(0, cr));
  // Line 3: after line 2's CR LF.
  std::size_t end2 = start + line2.size();
  if (end2 < bytes.size() && bytes[end2] == '\r') {
    // The LF after the CR may be missing: the step is 2 with it, 1 without.
    std::size_t start3 = end2 + (end2 + 1 < bytes.size() && bytes[end2 + 1] == '\n' ? 2 : 1);
    std::string_view line3 = start3 < bytes.size() ? bytes.substr(start3) : std::string_view{};
    line3 = line3.substr(0, line3.find_first_of("\r\n\x1a"));
    std::string phone = runtime::trimmed(line3);
    if (isCallPhone(phone)) f.phone = std::move(phone);
  }
  return f;
}

bool isCallPhone(std::string_view phone) {
  if (phone.empty() || phone.size() > kCallPhoneMax) return false;
  bool digit = false;
  for (char c : phone) {
    if (isDigit(c)) digit = true;
    else if (std::string_view(" +-()./#*x").find(c) == std::string_view::npos) return false;
  }
  return digit;
}

std::string callFileName(std::string_view pin) {
  // The PIN needs at least 8 characters, as substr(8, 3) throws on a shorter one.
  return std::string(pin.substr(0, 8)) + "." + std::string(pin.substr(8, 3));
}

std::string formatCallFile(const std::vector<int>& cells, std::size_t cellCount,
                           std::string_view station, std::string_view phone) {
  // Makes room for the highest chosen cell, or the marks below would be written outside the
  // string. Cells below 1 are ignored.
  for (int c : cells)
    if (c > 0) cellCount = std::max(cellCount, static_cast<std::size_t>(c));
  std::string out(2 * cellCount, ' ');
  for (std::size_t i = 0; i < cellCount; ++i) out[2 * i] = '0';
  // Cells 1 and 3 with cellCount 2 give three cells, "1 0 1 ": the marks go to offsets 0 and 4.
  for (int c : cells)
    if (c > 0) out[2 * static_cast<std::size_t>(c - 1)] = '1';
  out += "\r\n";
  out += station;
  out += "\r\n";
  if (!phone.empty()) {
    out += phone;
    out += "\r\n";
  }
  return out;
}

std::vector<int> chosenCells(std::string_view line1) {
  std::vector<int> cells;
  // i counts from 0, so offsets 4 and 5 both give cell 3: 6 / 2 and 7 / 2 rounded down.
  for (std::size_t i = 0; i < line1.size(); ++i)
    if (line1[i] == '1') cells.push_back(static_cast<int>(i + 2) / 2);
  return cells;
}

}  // namespace virivu::data
