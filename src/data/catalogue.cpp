/*
 * Holds the table definitions as constant arrays and answers lookups over them. The field and
 * index arrays come first, and kTables ties them together by span, so nothing is copied and every
 * pointer or span handed out stays valid for the whole run. findTable searches kTables;
 * createdTables and indexGroups resolve their names through it once, on their first call, and keep
 * the result. seedRecords is different: it builds its values anew on each call, because they
 * depend on the date and customer number passed in. When tables are created, the path runs from
 * createdTables to fieldDefs for the structure and then to seedRecords for the first records.
 */
#include "data/catalogue.h"

#include <array>
#include <cctype>

namespace virivu::data {

using runtime::Value;

namespace {

// ---- Tables the desk creates ----------------------------------------------------

constexpr FieldSpec kPdriver[] = {
    {"NAME", 'C', 30},      {"LINEFEED", 'C', 30},  {"NORMAL", 'C', 50},    {"SMALL", 'C', 50},
    {"BOLDON", 'C', 50},    {"BOLDOFF", 'C', 50},   {"_6LPI", 'C', 50},     {"_8LPI", 'C', 50},
    {"PORTRAIT", 'C', 50},  {"LANDSCAPE", 'C', 50}, {"RESET", 'C', 50},     {"SPEC_STR1", 'C', 50},
    {"SPEC_STR2", 'C', 50}, {"SPEC_STR3", 'C', 50}, {"SPEC_STR4", 'C', 50}, {"SPEC_STR5", 'C', 50},
    {"RUN_CMD", 'C', 50},
};

// The one record of this table is written by seedRecords from its cusnum argument. The width of 6
// matches CUSTOMER in kCustomer, so the same numbers fit both.
constexpr FieldSpec kMoracust[] = {{"CUSTOMER", 'N', 6}};

constexpr FieldSpec kMorahelp[] = {
    {"MODULE", 'C', 10},  {"CALLPRG", 'C', 10},  {"HELPVAR", 'C', 10},
    {"LASTDATE", 'D', 8}, {"LASTUSER", 'C', 30}, {"HELP_NOTE", 'M', 10},
};
// The three parts are blank-padded fields of 10, so the key is 30 characters long and a short
// MODULE cannot run into CALLPRG. Changing one of those widths changes the key length, and an
// existing index no longer fits.
constexpr IndexSpec kMorahelpIdx[] = {{"MORAHELP", "MODULE+CALLPRG+HELPVAR"}};

// A numeric width counts the decimal point: TAXRATE at 7,5 has one digit before the point, so the
// seeded 0.0625 is held as 0.06250, and PBM at 6,3 reaches 99.999.
constexpr FieldSpec kCustomer[] = {
    {"CUSTOMER", 'N', 6},    {"NAME", 'C', 30},         {"ATTN", 'C', 30},
    {"ADDR1", 'C', 30},      {"ADDR2", 'C', 30},        {"CITY", 'C', 22},
    {"STATE", 'C', 2},       {"ZIP", 'C', 10},          {"PHONE", 'C', 14},
    {"SHIPNAME", 'C', 30},   {"SHIPADDR1", 'C', 30},    {"SHIPADDR2", 'C', 30},
    {"SHIPCITY", 'C', 22},   {"SHIPSTATE", 'C', 2},     {"SHIPZIP", 'C', 10},
    {"SHIPPHONE", 'C', 14},  {"SALESPER", 'C', 3},      {"TAXRATE", 'N', 7, 5},
    {"TAXRATE2", 'N', 7, 5}, {"TERMS", 'C', 20},        {"SHIPPER", 'C', 20},
    {"FOB", 'C', 20},        {"DATE", 'D', 8},          {"LASTDATE", 'D', 8},
    {"TYPE", 'C', 3},        {"CLASS", 'C', 3},         {"PBM", 'N', 6, 3},
    {"PBL", 'N', 6, 3},      {"SALESPTD", 'N', 10, 2},  {"SALESYTD", 'N', 10, 2},
    {"DUE", 'N', 10, 2},     {"PAID_PURC", 'N', 10, 2}, {"LIMIT", 'N', 10, 2},
    {"FAX", 'C', 14},        {"PRICEX", 'N', 1},        {"ACTIVE", 'L', 1},
    {"CREDCARD", 'C', 20},   {"TAXCODE", 'C', 3},
};
// CUSTPHON sorts by the last four characters of the phone: "(800) 555-5555" gives "5555". The four
// spaces put in front keep the key at four characters when the trimmed phone is shorter, so "12"
// gives two spaces and "12", and an empty phone gives four spaces.
constexpr IndexSpec kCustomerIdx[] = {
    {"CUSTOMER", "CUSTOMER"}, {"CUSTNAME", "NAME"},
    {"CUSTSHIP", "SHIPNAME"}, {"CUSTPHON", "RIGHT(SPACE(4)+RTRIM(PHONE),4)"},
    {"CUSTZIP", "ZIP"},
};

// Notes are tied to a customer by number alone, so CUSTOMER must keep the type and width it has in
// kCustomer.
constexpr FieldSpec kCustmemo[] = {{"CUSTOMER", 'N', 6}, {"NOTES", 'M', 10}};
constexpr IndexSpec kCustmemoIdx[] = {{"CUSTMEMO", "CUSTOMER"}};

// ---- Tables an installation supplies (widths chosen by the installation kit) ------

constexpr FieldSpec kPin[] = {
    {"PIN", 'C', 11},        {"CUSTOMER", 'N', 6},    {"FNAME", 'C', 15},      {"LNAME", 'C', 20},
    {"COMPANY", 'C', 30},    {"ADDRESS1", 'C', 30},   {"ADDRESS2", 'C', 30},   {"CITY", 'C', 22},
    {"STATE", 'C', 2},       {"ZIP", 'C', 10},        {"PHONE1", 'C', 20},     {"PHONE2", 'C', 20},
    {"DOB", 'D', 8},         {"SSN", 'C', 11},        {"USERFIELD1", 'C', 20}, {"USERFIELD2", 'C', 20},
    {"USERFIELD3", 'C', 20}, {"USERFIELD4", 'C', 20}, {"DATE", 'D', 8},        {"TIME", 'C', 8},
    {"STARTDATE", 'D', 8},   {"ENDDATE", 'D', 8},     {"DAYS", 'N', 6},        {"CALLIMIT", 'N', 6},
    {"CALLS", 'N', 6},       {"LASTDATE", 'D', 8},    {"LASTTIME", 'C', 8},    {"LASTCAT1", 'C', 30},
    {"LASTCAT2", 'C', 30},   {"LASTRESOLU", 'C', 30},
};
constexpr IndexSpec kPinIdx[] = {
    {"PIN", "PIN"}, {"PINCUST", "CUSTOMER"}, {"PINFNAME", "FNAME"}, {"PINLNAME", "LNAME"}};

// PIN is 11 wide here as in kPin, kCall, kLog and kPinapps. Widen it in all of them together, or a
// value carried from one table to another gets cut.
constexpr FieldSpec kPinmemo[] = {{"PIN", 'C', 11}, {"NOTES", 'M', 10}};
constexpr IndexSpec kPinmemoIdx[] = {{"PINMEMO", "PIN"}};

// INCIDENT and HISTORY share one layout: a closed call is copied field by field.
constexpr FieldSpec kCall[] = {
    {"REFERENCE", 'N', 8},  {"PIN", 'C', 11},      {"CUSTOMER", 'N', 6},    {"PHONE", 'C', 20},
    {"DATE", 'D', 8},       {"TIME", 'C', 8},      {"TECHNICIAN", 'C', 30}, {"CATEGORY1", 'C', 30},
    {"CATEGORY2", 'C', 30}, {"COMMENTS", 'C', 80}, {"RESOLUTION", 'C', 30}, {"OPEN", 'L', 1},
    {"ENDDATE", 'D', 8},    {"ENDTIME", 'C', 8},   {"CLOSEDBY", 'C', 30},   {"NOTES", 'M', 10},
};
// In INCIOPEN the leading "0" puts open calls ahead of closed ones, which start with "1". STR pads
// the number on the left, so text order follows numeric order: without the padding, 10 would sort
// before 9.
constexpr IndexSpec kIncidentIdx[] = {
    {"INCIDENT", "REFERENCE"}, {"INCIPIN", "PIN"}, {"INCIOPEN", kIncioOpenPlainKey}};
// DESCEND inverts the key, so reading the index forwards gives the highest reference first, and
// for HISTPIN the latest ENDDATE first within each PIN. DTOS writes the date as year, month, day,
// which makes text order date order. A search must pass its value through DESCEND too, or it will
// not match.
constexpr IndexSpec kHistoryIdx[] = {{"HISTORY", "DESCEND(STR(REFERENCE)+DTOS(ENDDATE))"},
                                     {"HISTPIN", "DESCEND(PIN+DTOS(ENDDATE))"}};

constexpr FieldSpec kLog[] = {
    {"PIN", 'C', 11}, {"STATION", 'C', 8},    {"PHONE", 'C', 20},     {"DATE", 'D', 8},
    {"TIME", 'C', 8}, {"CATEGORY1", 'C', 30}, {"CATEGORY2", 'C', 30}, {"CLOSED", 'L', 1},
};

// INLOG, CAT1 and CAT2 all use this one layout, so a change here alters three tables. The width
// equals CATEGORY1 and CATEGORY2 in kCall and kLog, so a chosen category fits there uncut.
constexpr FieldSpec kCategory[] = {{"CATEGORY", 'C', 30}};
constexpr IndexSpec kInlogIdx[] = {{"INLOG", "CATEGORY"}};
constexpr IndexSpec kCat1Idx[] = {{"CAT1", "CATEGORY"}};
constexpr IndexSpec kCat2Idx[] = {{"CAT2", "CATEGORY"}};

constexpr FieldSpec kPinapps[] = {
    {"PIN", 'C', 11}, {"CATEGORY", 'C', 30}, {"DATE", 'D', 8}, {"COUNT", 'N', 6}};
// PIN comes first, so the categories of one PIN stand together. Both fields are blank-padded,
// which makes a key of 11 + 30 = 41 characters; a search value needs its PIN padded to 11 before
// the category is added.
constexpr IndexSpec kPinappsIdx[] = {{"PINAPPS", "PIN+CATEGORY"}};

constexpr FieldSpec kResolute[] = {{"RESOLUTION", 'C', 30}};
constexpr IndexSpec kResoluteIdx[] = {{"RESOLUTE", "RESOLUTION"}};

// As wide as REFERENCE in kCall: both hold numbers up to 99999999.
constexpr FieldSpec kRefer[] = {{"REFERENCE", 'N', 8}};

constexpr FieldSpec kCodes[] = {
    {"CODE_0", 'C', 1}, {"CODE_1", 'C', 1}, {"CODE_2", 'C', 1}, {"CODE_3", 'C', 1}, {"CODE_4", 'C', 1},
    {"CODE_5", 'C', 1}, {"CODE_6", 'C', 1}, {"CODE_7", 'C', 1}, {"CODE_8", 'C', 1}, {"CODE_9", 'C', 1},
};

// PASSWORD is wide enough for a salted password hash.
constexpr FieldSpec kCallog[] = {
    {"NAME", 'C', 30},    {"PASSWORD", 'C', 128}, {"LOGIN", 'C', 30},
    {"EXCLUDE", 'C', 20}, {"ACTIVE", 'L', 1},     {"STATUS", 'L', 1},
    {"SDATE", 'D', 8},    {"STIME", 'C', 8},      {"DATE", 'D', 8},
};

constexpr FieldSpec kMenu[] = {
    {"FILENAME", 'C', 40}, {"LOCATION", 'C', 60}, {"DESC", 'C', 40}, {"RUNS", 'N', 7},
    {"LASTDATE", 'D', 8},  {"LASTTIME", 'C', 8},  {"DATE", 'D', 8},  {"LASTUSER", 'C', 30},
};
constexpr IndexSpec kMenuIdx[] = {{"MENU", "FILENAME"}};

// OPEN.DBF is only ever packed; the kit gives it the layout of a call list.
constexpr FieldSpec kOpen[] = {{"REFERENCE", 'N', 8},
                               {"PIN", 'C', 11},
                               {"DATE", 'D', 8},
                               {"TIME", 'C', 8},
                               {"TECHNICIAN", 'C', 30}};

constexpr FieldSpec kColorset[] = {
    {"XINVERSE", 'C', 30},  {"XBINVERSE", 'C', 30}, {"XBINVERSE2", 'C', 30}, {"XINVERSE1", 'C', 30},
    {"XINVERSE2", 'C', 30}, {"XYELLOW", 'C', 30},   {"XCYAN", 'C', 30},      {"XRED", 'C', 30},
    {"XBLUE", 'C', 30},     {"XWHITE", 'C', 30},    {"XRBLINK", 'C', 30},    {"XWBLINK", 'C', 30},
    {"XMBLINK", 'C', 30},   {"XGBLINK", 'C', 30},   {"XYBLINK", 'C', 30},    {"XCBLINK", 'C', 30},
    {"XGREEN", 'C', 30},    {"XMAGENTA", 'C', 30},
};

// For tables without indexes; a loop over it simply runs zero times.
constexpr std::span<const IndexSpec> kNone{};

// Base names must stay unique, since findTable returns the first match when no extension is given.
// The nonzero area numbers must also differ, as each such table keeps its area to itself while it
// is open. Tables that share a layout, such as INCIDENT and HISTORY with kCall, point at the same
// array.
const TableSpec kTables[] = {
    {"PDRIVER", ".DBF", Place::StartDir, true, 0, kPdriver, kNone},
    {"MORACUST", ".CFG", Place::CusLoc, true, 0, kMoracust, kNone},
    {"MORAHELP", ".DBF", Place::Help, true, 15, kMorahelp, kMorahelpIdx},
    {"CUSTOMER", ".DBF", Place::CusLoc, true, 1, kCustomer, kCustomerIdx},
    {"CUSTMEMO", ".DBF", Place::CusLoc, true, 0, kCustmemo, kCustmemoIdx},
    {"PIN", ".DBF", Place::DbLoc, false, 2, kPin, kPinIdx},
    {"PINMEMO", ".DBF", Place::DbLoc, false, 0, kPinmemo, kPinmemoIdx},
    {"INCIDENT", ".DBF", Place::DbLoc, false, 3, kCall, kIncidentIdx},
    {"LOG", ".DBF", Place::DbLoc, false, 4, kLog, kNone},
    {"HISTORY", ".DBF", Place::DbLoc, false, 5, kCall, kHistoryIdx},
    {"INLOG", ".DBF", Place::DbLoc, false, 6, kCategory, kInlogIdx},
    {"PINAPPS", ".DBF", Place::DbLoc, false, 9, kPinapps, kPinappsIdx},
    {"CAT1", ".DBF", Place::DbLoc, false, 0, kCategory, kCat1Idx},
    {"CAT2", ".DBF", Place::DbLoc, false, 0, kCategory, kCat2Idx},
    {"RESOLUTE", ".DBF", Place::DbLoc, false, 0, kResolute, kResoluteIdx},
    {"REFER", ".CFG", Place::DbLoc, false, 0, kRefer, kNone},
    {"CODES", ".CFG", Place::DbLoc, false, 0, kCodes, kNone},
    {"CALLOG", ".CFG", Place::DbLoc, false, 0, kCallog, kNone},
    {"MENU", ".DBF", Place::DbLoc, false, 0, kMenu, kMenuIdx},
    {"OPEN", ".DBF", Place::DbLoc, false, 0, kOpen, kNone},
    {"colorset", ".dat", Place::StartDir, false, 0, kColorset, kNone},
};

// The length test comes first because the loop indexes both views by the length of a; it also
// keeps "PIN" from matching "PINMEMO".
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter for characters above 127: where char is signed they would reach toupper as
  // negative numbers, for which its behaviour is undefined.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The name must be in kTables, since the result of findTable is dereferenced without a test. The
// compiler cannot catch a misspelt name; it would show only when createdTables or indexGroups is
// first called.
const TableSpec& table(std::string_view name) {
  const TableSpec* t = findTable(name);
  return *t;  // only called with names of the table above
}

}  // namespace

// Keeps the order of the array, which becomes the field order of the new table. The caller owns
// the returned list, and createMissingTables passes it on as the structure to create.
std::vector<runtime::FieldDef> TableSpec::fieldDefs() const {
  std::vector<runtime::FieldDef> out;
  out.reserve(fields.size());
  for (const FieldSpec& f : fields) {
    runtime::FieldDef d;
    d.name = f.name;
    d.type = f.type;
    d.len = f.len;
    d.dec = f.dec;
    out.push_back(d);
  }
  return out;
}

std::span<const TableSpec> catalogue() { return kTables; }

// "pin.dbf" splits into "pin" and ".dbf" and finds PIN; "pin" alone matches whatever the
// extension; "REFER.DBF" gives null because that table is a .CFG. A directory prefix or trailing
// blanks are not removed, so such names find nothing.
const TableSpec* findTable(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  // The extension keeps its dot, as TableSpec::ext does. The test for npos is needed because
  // substr throws when its start lies past the end of the name.
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
  for (const TableSpec& t : kTables)
    if (sameName(base, t.name) && (ext.empty() || sameName(ext, t.ext))) return &t;
  return nullptr;
}

// The work file names carry no directory: createMissingTables puts the table's own prefix in
// front, so the work file and the finished table share a directory.
std::span<const CreatedTable> createdTables() {
  static const CreatedTable kCreated[] = {
      {&table("PDRIVER"), "Making the PDRIVER.DBF", "PDRIVER.$$$"},
      {&table("MORACUST"), "Making MORACUST.CFG", "MORACUST.$$$"},
      {&table("MORAHELP"), "Making the MORAHELP.DBF", "MORAHELP.$$$"},
      {&table("CUSTOMER"), "Making the CUSTOMER.DBF", "customer.$$$"},
      {&table("CUSTMEMO"), "Making the CUSTMEMO.DBF", "custmemo.$$$"},
  };
  return kCreated;
}

// Fields a record leaves out stay blank, since the caller appends a blank record and then stores
// the listed values by name; their order here therefore need not follow the layout. Only MORACUST
// uses cusnum and only CUSTOMER uses today.
std::vector<SeedRecord> seedRecords(const TableSpec& t, std::int32_t today, double cusnum) {
  auto s = [](const char* text) { return Value::str(text); };
  // As a string_view the name is compared by its characters; comparing the raw pointer with a
  // literal would compare addresses. Unlike findTable, these comparisons are case-sensitive.
  std::string_view name = t.name;
  // Printer codes are stored as expression text, not as the bytes themselves, so they must be
  // evaluated before use. The text has to fit its field: the longest here, with five CHR terms,
  // takes 40 of the 50 characters.
  if (name == "PDRIVER") {
    const char* lf = "CHR(10)";
    return {
        {{"NAME", s("Epson & Compatibles")},
         {"LINEFEED", s(lf)},
         {"SMALL", s("CHR(27)+CHR(15)")},
         {"NORMAL", s("CHR(27)+CHR(18)")},
         {"BOLDON", s("CHR(27)+CHR(69)")},
         {"BOLDOFF", s("CHR(27)+CHR(70)")},
         {"_6LPI", s("CHR(27)+CHR(50)")},
         {"_8LPI", s("CHR(27)+CHR(48)")},
         {"RESET", s("CHR(27)+CHR(64)")}},
        {{"NAME", s("HP Laser & Compatibles")},
         {"LINEFEED", s(lf)},
         {"SMALL", s("CHR(27)+CHR(38)+CHR(107)+CHR(50)+CHR(83)")},
         {"NORMAL", s("CHR(27)+CHR(38)+CHR(107)+CHR(48)+CHR(83)")},
         {"BOLDON", s("CHR(27)+CHR(40)+CHR(115)+CHR(51)+CHR(66)")},
         {"BOLDOFF", s("CHR(27)+CHR(40)+CHR(115)+CHR(48)+CHR(66)")},
         {"_6LPI", s("CHR(27)+CHR(38)+CHR(108)+CHR(54)+CHR(68)")},
         {"_8LPI", s("CHR(27)+CHR(38)+CHR(108)+CHR(56)+CHR(68)")},
         {"RESET", s("CHR(27)+CHR(69)")},
         {"PORTRAIT", s("CHR(27)+CHR(38)+CHR(108)+CHR(49)+CHR(79)")},
         {"LANDSCAPE", s("CHR(27)+CHR(38)+CHR(108)+CHR(48)+CHR(79)")}},
        {{"NAME", s("Star Micro Gemini")},
         {"LINEFEED", s(lf)},
         {"SMALL", s("CHR(27)+CHR(15)")},
         {"NORMAL", s("CHR(27)+CHR(42)+CHR(49)")},
         {"BOLDON", s("CHR(27)+CHR(69)")},
         {"BOLDOFF", s("CHR(27)+CHR(70)")},
         {"_6LPI", s("CHR(27)+CHR(50)")},
         {"_8LPI", s("CHR(27)+CHR(48)")},
         {"RESET", s("CHR(27)+CHR(40)")}},
        {{"NAME", s("Okidata")},
         {"LINEFEED", s(lf)},
         {"SMALL", s("CHR(29)")},
         {"NORMAL", s("CHR(30)")},
         {"BOLDON", s("CHR(27)+CHR(72)")},
         {"BOLDOFF", s("CHR(27)+CHR(73)")},
         {"_6LPI", s("CHR(27)+CHR(54)")},
         {"_8LPI", s("CHR(27)+CHR(56)")},
         {"RESET", s("CHR(24)")},
         {"SPEC_STR1", s("CHR(27)+CHR(24)")}},
    };
  }
  if (name == "MORACUST") return {{{"CUSTOMER", Value::num(cusnum)}}};
  // One sample customer, numbered 999999, the largest value a field of width 6 can hold.
  if (name == "CUSTOMER") {
    return {{
        {"CUSTOMER", Value::num(999999)},
        {"NAME", s("YOUR COMPANY, INC.")},
        {"ATTN", s("Sales Department")},
        {"ADDR1", s("P.O. Box 5555")},
        {"CITY", s("ANYCITY")},
        {"STATE", s("XX")},
        {"ZIP", s("55555-5555")},
        {"PHONE", s("(800) 555-5555")},
        {"DATE", Value::date(today)},
        {"TAXRATE", Value::num(0.0625)},
        {"TYPE", s("REG")},
        {"TERMS", s("CASH")},
        {"SHIPPER", s("US MAIL")},
        {"ACTIVE", Value::logical(true)},
        {"SALESPTD", Value::num(100)},
        {"SHIPNAME", s("YOUR WAREHOUSE")},
        {"SHIPADDR1", s("123 IVERY STREET")},
        {"SHIPCITY", s("ANYCITY")},
        {"SHIPSTATE", s("XX")},
        {"SHIPZIP", s("55555-5555")},
    }};
  }
  // MORAHELP and CUSTMEMO end here: an empty list is a normal answer, and the table is created
  // without records.
  return {};
}

// Groups name their place themselves instead of taking it from kTables, so a table that moves must
// be changed in both. The test files may be fewer than the indexes built: PIN tests one file and
// builds four. A table gets a group only by being listed here; MORAHELP and MENU have indexes but
// no group.
std::span<const IndexGroup> indexGroups() {
  // Takes the index list from kTables, so an index added to a table's array reaches its group
  // without a change here.
  auto idx = [](std::string_view t) {
    std::span<const IndexSpec> s = table(t).indexes;
    return std::vector<IndexSpec>(s.begin(), s.end());
  };
  // Filled once and never changed afterwards, which keeps the returned span valid; adding to the
  // vector later could move its elements.
  static const std::vector<IndexGroup> kGroups = {
      {{"PINMEMO.NTX"},
       Place::DbLoc,
       "PINMEMO",
       idx("PINMEMO"),
       "Making/Reindexing the PINMEMO Index",
       "Cannot Reindex the PINMEMO Index!  Being Used Exclusively!"},
      {{"PIN.NTX"},
       Place::DbLoc,
       "PIN",
       idx("PIN"),
       "Making/Reindexing the PIN Indexes",
       "Cannot Reindex the PIN Indexes!  Being Used Exclusively!"},
      {{"CAT1.NTX"},
       Place::DbLoc,
       "CAT1",
       idx("CAT1"),
       "Making/Reindexing the CATEGORY #1 Index",
       "Cannot Reindex the CATEGORY #1 Index!  Being Used Exclusively!"},
      {{"CAT2.NTX"},
       Place::DbLoc,
       "CAT2",
       idx("CAT2"),
       "Making/Reindexing the CATEGORY #2 Index",
       "Cannot Reindex the CATEGORY #2 Index!  Being Used Exclusively!"},
      {{"RESOLUTE.NTX"},
       Place::DbLoc,
       "RESOLUTE",
       idx("RESOLUTE"),
       "Making/Reindexing the RESOLUTION Index",
       "Cannot Reindex the RESOLUTION Index!  Being Used Exclusively!"},
      {{"INLOG.NTX"},
       Place::DbLoc,
       "INLOG",
       idx("INLOG"),
       "Making/Reindexing the INLOG TABLE Index",
       "Cannot Reindex the INLOG TABLE Index!  Being Used Exclusively!"},
      {{"PINAPPS.NTX"},
       Place::DbLoc,
       "PINAPPS",
       idx("PINAPPS"),
       "Making/Reindexing the PINAPPS TABLE Index",
       "Cannot Reindex the PINAPPS TABLE Index!  Being Used Exclusively!"},
      {{"CUSTOMER.NTX", "CUSTZIP.NTX", "CUSTSHIP.NTX", "CUSTPHON.NTX"},
       Place::CusLoc,
       "CUSTOMER",
       idx("CUSTOMER"),
       "Making/Reindexing the Customers (CUSTOMER.DBF) Indexes",
       "Cannot Reindex CUSTOMER.DBF Indexes!  Being Used Exclusively!"},
      {{"CUSTMEMO.NTX"},
       Place::CusLoc,
       "CUSTMEMO",
       idx("CUSTMEMO"),
       "Making/Reindexing the Customers (CUSTMEMO.DBF) Indexes",
       "Cannot Reindex CUSTMEMO.DBF Indexes!  Being Used Exclusively!"},
      {{"INCIDENT.NTX"},
       Place::DbLoc,
       "INCIDENT",
       idx("INCIDENT"),
       "Making/Reindexing the INCIDENT Indexes",
       "Cannot Reindex the INCIDENT Indexes!  Being Used Exclusively!"},
      {{"HISTORY.NTX"},
       Place::DbLoc,
       "HISTORY",
       idx("HISTORY"),
       "Making/Reindexing the HISTORY Indexes",
       "Cannot Reindex the HISTORY Indexes!  Being Used Exclusively!"},
  };
  return kGroups;
}

}  // namespace virivu::data
