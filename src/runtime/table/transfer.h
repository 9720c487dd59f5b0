// Moving records between tables and text files, and building tables from structure
// tables: the table operations behind the supervisor's database tools.
//
// Text formats. SDF: one line per record, every field's stored text side by side
// (memo fields left out), CR LF after each line, 1Ah at the end. DELIMITED: one line
// per record, fields separated by commas, character fields trimmed and in double
// quotes, numbers trimmed, dates YYYYMMDD, logicals T/F, memo fields left out.
// Reading accepts LF or CR LF line ends and stops at 1Ah.
//
// Copies go through the source area's controlling order and skip what its
// visibility rule hides (SET DELETED, the filter); a condition (an expression
// text) picks records further. Deletion marks travel with the records. Fields of an
// append from another table are matched by name; other fields stay blank.
// All paths here are host paths (the facade translates DOS paths).
#pragma once

#include <string>

#include "runtime/error/result.h"

namespace virivu::runtime {

class WorkArea;

enum class TextFormat { Table, Sdf, Delimited };

// Appends the source's records to the table open in `dest`; returns how many.
Result<std::uint32_t> appendFrom(WorkArea& dest, const std::string& srcPath, TextFormat fmt);
// Copies the visible records of `src` that satisfy cond ("" = all) to a new file;
// returns how many.
Result<std::uint32_t> copyTo(WorkArea& src, const std::string& destPath, TextFormat fmt,
                             const std::string& cond);
// A new empty table with the structure of `src`.
Status copyStructure(WorkArea& src, const std::string& destPath);
// A new table with src's visible records ordered on one field (ascending; equal
// values keep their record order).
Result<std::uint32_t> sortTo(WorkArea& src, const std::string& destPath, const std::string& field);

// The structure table: FIELD_NAME C 10, FIELD_TYPE C 1, FIELD_LEN N 3, FIELD_DEC N 3.
// Empty, or (structureOf) one record per field of src; a character field wider
// than 255 stores its width as FIELD_LEN + 256 x FIELD_DEC.
Status createStructureTable(const std::string& path, std::int32_t today);
Status structureOf(WorkArea& src, const std::string& path);
// Creates the table that a structure table describes (records marked deleted and
// rows without a name are left out).
Status createFromStructure(const std::string& path, const std::string& structPath, std::int32_t today);

}  // namespace virivu::runtime
