// The table catalogue: every table of the desk, as data.
//
// One place names each table, where it lives (the table directory D_DBLOC, the
// customer directory D_CUSLOC or the start directory), its fields, its index files
// and their keys, the work area it holds while the desk runs, and whether the desk
// creates it when it is missing (with its seed records) or an installation supplies
// it. The rebuild of indexes runs over the index groups, in their fixed order, each
// with its test files and its two messages.
//
// Field widths of the supplied tables are the installation kit's choice (README,
// "Installation"); the desk itself only relies on the widths the screens show and
// reads whatever widths an existing installation has. Everything here is constant
// and lives for the whole program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/table/field_codec.h"
#include "runtime/value/value.h"

namespace virivu::data {

// Where a table lives: a prefix read from the configuration at the moment of use.
enum class Place {
  DbLoc,     // D_DBLOC: the desk's own tables
  CusLoc,    // D_CUSLOC: the customer tables (may be shared with accounts receivable)
  StartDir,  // the start directory (CURDR)
  Help,      // "\mora\" for a shared installation of several modules, else the start directory
};

struct FieldSpec {
  const char* name;
  char type;  // C N D L M
  int len;
  int dec = 0;
};

struct IndexSpec {
  const char* file;  // without extension (".NTX" is added)
  const char* key;   // key expression as the table layer stores it
};

struct TableSpec {
  const char* name;  // file name without extension, as written in the desk ("PIN")
  const char* ext;   // ".DBF", ".CFG" or ".dat"
  Place place;
  bool createdByDesk;  // ALLHERE makes it when missing; otherwise the installation supplies it
  int area;            // the work area OPENDBFS opens it in, 0 when it is not kept open
  std::span<const FieldSpec> fields;
  std::span<const IndexSpec> indexes;

  std::string fileName() const { return std::string(name) + ext; }
  std::vector<runtime::FieldDef> fieldDefs() const;
};

// Every table, in a fixed order: the five the desk creates (in their creation order),
// then the supplied ones, then the optional colour table.
std::span<const TableSpec> catalogue();
// A table by name (case ignored, extension optional); null when there is none.
const TableSpec* findTable(std::string_view name);

// The tables ALLHERE creates when missing, in this order: PDRIVER.DBF, MORACUST.CFG,
// MORAHELP.DBF, CUSTOMER.DBF, CUSTMEMO.DBF; each with its message and the name of
// its structure work file.
struct CreatedTable {
  const TableSpec* table;
  const char* message;   // "Making the PDRIVER.DBF"
  const char* workFile;  // "PDRIVER.$$$"
};
std::span<const CreatedTable> createdTables();

// One seed record: field name and value.
using SeedRecord = std::vector<std::pair<std::string, runtime::Value>>;
// The seed records of a created table; today is a Julian day, cusnum the
// configuration's D_CUSNUM. Empty for a table without seeds.
std::vector<SeedRecord> seedRecords(const TableSpec& t, std::int32_t today, double cusnum);

// One group of the index rebuild.
struct IndexGroup {
  std::vector<const char*> testFiles;  // index files (with extension) that must exist
  Place place;                         // prefix of the test files, table and indexes
  const char* table;
  std::vector<IndexSpec> indexes;  // built in this order
  const char* message;             // row 24 while building
  const char* failMessage;         // row 24 when the table cannot be opened
};
std::span<const IndexGroup> indexGroups();

// The open-calls key as the plain build writes it, and as the visual build writes it
// (the visual build's key text carries no quotes).
inline constexpr const char* kIncioOpenPlainKey = "IIF(OPEN,\"0\",\"1\")+STR(REFERENCE)";
inline constexpr const char* kIncioOpenVisualKey = "IIF(OPEN,CHR(48),CHR(49))+STR(REFERENCE)";

}  // namespace virivu::data
