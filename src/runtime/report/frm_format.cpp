/*
 * Converts between the fixed-size bytes of a report form and a ReportForm. Texts live in one pool
 * and are referred to by index through a table of lengths and a table of offsets, so reading
 * resolves indexes and writing hands them out in order. Both directions note a pool error in a
 * flag while they work through the fields and turn it into a failure before a result is returned.
 */
#include "runtime/report/frm_format.h"

#include <cstring>

namespace virivu::runtime {

namespace {

constexpr std::uint16_t kNone = 65535;
// Each area starts where the one before ends: 4 + 55 * 2 = 114, 114 + 110 = 224, 224 + 1440 = 1664
// and 1664 + 25 * 12 = 1964.
constexpr std::size_t kLengths = 4, kOffsets = 114, kPool = 224, kColumns = 1664, kParams = 1964;

// The casts to unsigned char keep a byte of 80h or more from being sign-extended into the other
// half. The caller must ensure that at + 1 lies inside b.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
void put16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
bool flag(char c) { return c == 'Y' || c == 'y' || c == 'T' || c == 't'; }

Failure corrupt(std::string what) {
  return Failure::make(FailKind::Corrupt, "report form: " + std::move(what));
}

}  // namespace

Result<ReportForm> parseFrm(std::string_view b) {
  if (b.size() < kFrmSize) return corrupt("the file is shorter than 1990 bytes");
  if (u16(b, 0) != 2 || u16(b, 1988) != 2) return corrupt("signature is not 2");
  // Expression k, or "" for none; an index or extent outside the pool is damage.
  bool bad = false;
  auto expr = [&](std::uint16_t k) -> std::string {
    if (k == kNone) return {};
    if (k >= kFrmMaxExpressions) {
      bad = true;
      return {};
    }
    std::size_t len = u16(b, kLengths + 2u * k), off = u16(b, kOffsets + 2u * k);
    if (len == 0) return {};
    // Both numbers come from 16 bits and are added as size_t, so the sum cannot wrap and slip past
    // the check.
    if (off + len > kFrmPoolSize) {
      bad = true;
      return {};
    }
    // The stored length counts the NUL, hence len - 1; a NUL found earlier ends the text there.
    std::string_view t = b.substr(kPool + off, len - 1);
    std::size_t nul = t.find('\0');
    return std::string(nul == std::string_view::npos ? t : t.substr(0, nul));
  };
  ReportForm f;
  f.pageHeading = expr(u16(b, kParams));
  f.groupExpr = expr(u16(b, kParams + 2));
  f.subgroupExpr = expr(u16(b, kParams + 4));
  f.groupHeading = expr(u16(b, kParams + 6));
  f.subgroupHeading = expr(u16(b, kParams + 8));
  f.pageWidth = u16(b, 1974);
  f.linesPerPage = u16(b, 1976);
  f.leftMargin = u16(b, 1978);
  f.rightMargin = u16(b, 1980);
  int count = u16(b, 1982);
  f.doubleSpace = flag(b[1984]);
  f.summary = flag(b[1985]);
  f.ejectAfterGroup = flag(b[1986]);
  f.options = static_cast<unsigned char>(b[1987]);
  // Has to come before the loop: with 24 columns the last block ends at 1664 + 25 * 12 = 1964,
  // just where the parameters begin.
  if (count > kFrmMaxColumns) return corrupt("more than 24 columns");
  for (int i = 1; i <= count; ++i) {
    // Counting from 1 passes over the unused block 0, so the first column is read at 1676.
    std::size_t at = kColumns + 12u * static_cast<unsigned>(i);
    ReportColumn c;
    c.width = u16(b, at);
    c.total = flag(b[at + 5]);
    c.decimals = u16(b, at + 6);
    c.contents = expr(u16(b, at + 8));
    c.heading = expr(u16(b, at + 10));
    f.columns.push_back(std::move(c));
  }
  if (bad) return corrupt("an expression lies outside the pool");
  if (f.linesPerPage <= 0 || f.pageWidth <= 0) return corrupt("page size is zero");
  return f;
}

Result<std::string> encodeFrm(const ReportForm& f) {
  if (f.columns.size() > static_cast<std::size_t>(kFrmMaxColumns))
    return Failure::make(FailKind::BadArg, "report form: more than 24 columns");
  std::string b(kFrmSize, '\0');
  put16(b, 0, 2);
  put16(b, 1988, 2);
  for (int k = 0; k < kFrmMaxExpressions; ++k) put16(b, kOffsets + 2u * k, 0);
  int next = 0;
  std::size_t used = 0;
  bool full = false;
  // Stores a text and gives its index; empty texts are not stored (kNone).
  auto store = [&](const std::string& t) -> unsigned {
    if (t.empty()) return kNone;
    // The extra byte is for the NUL, which is already there because b starts out zeroed. Once full
    // is set the whole form is refused, so the kNone returned here does not reach a file.
    if (next >= kFrmMaxExpressions || used + t.size() + 1 > kFrmPoolSize) {
      full = true;
      return kNone;
    }
    std::memcpy(&b[kPool + used], t.data(), t.size());
    put16(b, kLengths + 2u * next, static_cast<unsigned>(t.size() + 1));
    // Texts are packed without gaps: a first text of 5 characters gets offset 0 and length 6, and
    // the next one starts at 6.
    put16(b, kOffsets + 2u * next, static_cast<unsigned>(used));
    used += t.size() + 1;
    return static_cast<unsigned>(next++);
  };
  // The order of the store calls fixes both the indexes and the place in the pool, so moving one
  // changes the bytes written.
  put16(b, kParams, store(f.pageHeading));
  put16(b, kParams + 2, store(f.groupExpr));
  put16(b, kParams + 4, store(f.subgroupExpr));
  put16(b, kParams + 6, store(f.groupHeading));
  put16(b, kParams + 8, store(f.subgroupHeading));
  for (std::size_t i = 0; i < f.columns.size(); ++i) {
    const ReportColumn& c = f.columns[i];
    std::size_t at = kColumns + 12u * (i + 1);
    put16(b, at, static_cast<unsigned>(c.width));
    b[at + 5] = c.total ? 'Y' : 'N';
    put16(b, at + 6, static_cast<unsigned>(c.decimals));
    put16(b, at + 8, store(c.contents));
    put16(b, at + 10, store(c.heading));
  }
  if (full)
    return Failure::make(FailKind::BadArg,
                         "report form: the texts do not fit 55 expressions of 1440 bytes");
  // Written after the last store call, when used has reached the end of the occupied pool.
  put16(b, 2, static_cast<unsigned>(used));
  put16(b, 1974, static_cast<unsigned>(f.pageWidth));
  put16(b, 1976, static_cast<unsigned>(f.linesPerPage));
  put16(b, 1978, static_cast<unsigned>(f.leftMargin));
  put16(b, 1980, static_cast<unsigned>(f.rightMargin));
  put16(b, 1982, static_cast<unsigned>(f.columns.size()));
  b[1984] = f.doubleSpace ? 'Y' : 'N';
  b[1985] = f.summary ? 'Y' : 'N';
  b[1986] = f.ejectAfterGroup ? 'Y' : 'N';
  b[1987] = static_cast<char>(f.options & 0xFF);
  return b;
}

}  // namespace virivu::runtime
