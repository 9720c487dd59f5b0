// Report forms: the .FRM file (1990 bytes) that stores a report's columns, headings,
// totals and groups, read and written byte for byte.
//
// Layout (little-endian): u16 2; u16 end of the used pool; 55 u16 expression lengths
// (each counting its NUL) at 4; 55 u16 expression offsets at 114; the 1440-byte
// expression pool at 224; 25 column blocks of 12 bytes at 1664 (block 0 unused);
// the parameter block at 1964; u16 2 at 1988. An expression index of 65535 means
// none. Column block: u16 width, 3 unused bytes, total flag 'Y'/'N' at 5, u16
// decimals at 6, u16 content expression at 8, u16 heading expression at 10.
// Parameter block: page heading, group, subgroup, group heading and subgroup heading
// expression indexes; page width, lines per page, left and right margin, column count
// (u16 each); double-space, summary and eject-after-group flags ('Y'/'N'; "YyTt" are
// true); option bits (1 no eject before, 2 eject after, 4 plain page).
//
// ReportForm holds the texts; headings keep their ";" line breaks as stored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/result.h"

namespace virivu::runtime {

inline constexpr std::size_t kFrmSize = 1990;
inline constexpr int kFrmMaxColumns = 24;
inline constexpr int kFrmMaxExpressions = 55;
inline constexpr std::size_t kFrmPoolSize = 1440;

struct ReportColumn {
  std::string contents;  // expression text
  std::string heading;   // heading lines separated by ';'
  int width = 10;
  int decimals = 0;
  bool total = false;

  bool operator==(const ReportColumn&) const = default;
};

struct ReportForm {
  std::vector<ReportColumn> columns;
  std::string pageHeading;  // up to 4 lines separated by ';'
  std::string groupExpr, subgroupExpr;
  std::string groupHeading, subgroupHeading;
  int pageWidth = 80;
  int linesPerPage = 58;
  int leftMargin = 8;
  int rightMargin = 0;
  bool doubleSpace = false;
  bool summary = false;
  bool ejectAfterGroup = false;
  int options = 0;  // kFrmNoEjectBefore | kFrmEjectAfter | kFrmPlain

  bool operator==(const ReportForm&) const = default;
};

inline constexpr int kFrmNoEjectBefore = 1;
inline constexpr int kFrmEjectAfter = 2;
inline constexpr int kFrmPlain = 4;

// Reads a form; Corrupt when the size, a signature, an index or a length is wrong.
Result<ReportForm> parseFrm(std::string_view bytes);
// Writes a form; BadArg when it has more than 24 columns, more than 55 expressions
// or its texts do not fit the pool.
Result<std::string> encodeFrm(const ReportForm& f);

}  // namespace virivu::runtime
