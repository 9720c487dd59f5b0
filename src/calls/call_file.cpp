#include "calls/call_file.h"

#include "runtime/value/format.h"
#include "runtime/value/text.h"
#include "runtime/value/value.h"

namespace virivu::calls {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Text bytes of a call file: printable characters, CR, LF, tab, and the 1Ah that
// DOS editors put at the end of a text file.
bool isTextByte(unsigned char c) {
  return c >= 0x20 || c == '\r' || c == '\n' || c == '\t' || c == 0x1A;
}

}  // namespace

bool isCallFileName(std::string_view name) {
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
  std::string_view line2 = start < bytes.size() ? bytes.substr(start) : std::string_view{};
  // What follows line 2 is ignored.
  line2 = line2.substr(0, line2.find_first_of("\r\n"));
  runtime::Value number = runtime::valOf(line2.substr(0, 10));
  if (!(number.asNum() > 0)) return std::nullopt;
  CallFile f;
  f.pin = pinOfName(name);
  f.station = runtime::rtrimmed(line2.substr(0, 8));
  f.line1 = std::string(bytes.substr(0, cr));
  return f;
}

std::vector<int> chosenCells(std::string_view line1) {
  std::vector<int> cells;
  for (std::size_t i = 0; i < line1.size(); ++i)
    if (line1[i] == '1') cells.push_back(static_cast<int>(i + 2) / 2);
  return cells;
}

}  // namespace virivu::calls
