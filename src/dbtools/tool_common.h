// The pieces the supervisor's database tools share: the database name entry with its
// box (askDatabaseName, nameBox; openNamedTable also opens the table it names) and
// its validation with the picker of the data directory's tables (FDBF1), the checks
// of conditions and keys typed by the supervisor (FILT, FUNCKEY, FUNCKEY1), the
// source name check of an append (OKFILE), the field display (FSCROLL1), the
// directory list rows of the pickers, and the shared open with its "Someone in the
// file" notice.
//
// The entry variables of a tool (THEDB, FILTER, KEY, NDX) are the tool's own values:
// each validation takes the one it checks and may change it, as the desk's
// validations change their variable.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "printer/printer.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/field_codec.h"
#include "runtime/ui/browse.h"
#include "runtime/value/value.h"

namespace virivu::dbtools {

using runtime::Session;
using runtime::Value;

// FDBF1: true to accept. An empty entry, or a pattern that matches files, opens the
// picker; Esc there ends the whole form (killed) and accepts.
bool FDBF1(Session& s, Value& thedb);
// OKFILE: the trimmed, upper-cased name exists as a file, as written or with ".DBF".
bool OKFILE(Session& s, Value& thedb);
// FILT: empty clears the current area's filter; a logical condition becomes it.
bool FILT(Session& s, Value& filter);
// FUNCKEY: an index key whose type is L, C, D or N.
bool FUNCKEY(Session& s, Value& key);
// FUNCKEY1: a sort key without ",", " ", "-", "+", "<", ">" or ".".
bool FUNCKEY1(Session& s, Value& key);

// FSCROLL1: the names and types in the green box of rows 1 to 5.
void FSCROLL1(Session& s, const std::vector<std::string>& names, const std::vector<char>& types,
              int count);
// FSCROLL1 for the table of the current area.
void showFields(Session& s);

// A directory list row: name (12), "  │ ", size (10), " │ ", date.
std::string dirRow(Session& s, const std::string& name, std::uint64_t size, std::int32_t date);

// The picker of the database tools (kind Database) and of the file tools. Returns
// the chosen row's text (the whole row), nullopt on Esc.
enum class PickKind { Database, Erase, Edit, Type };
std::optional<std::string> pickFileRow(Session& s, const std::string& pattern, PickKind kind);

// The desk's name of a table: D_DBLOC + the trimmed entry (upper-cased when asked).
std::string tableName(Session& s, const Value& thedb, bool upperCase);
// True when the table's file exists as written or with ".DBF" and passes ISDBF.
bool tableExists(Session& s, const std::string& name);
// The name with ".DBF" when only that exists.
std::string tableFile(Session& s, const std::string& name);
// The name without its extension.
std::string withoutExtension(const std::string& name);
// Row 24's notice of a table another station holds: the text at column 0, the tone
// of 2323 Hz for 3 ticks and a wait of 6 seconds or a key.
void someoneInFile(Session& s, const std::string& text);
// Opens the table shared with three tries in the current area ("Someone in the
// file" when that fails) and attaches its same-named index when there is one.
bool openShared(Session& s, const std::string& name);
// Attaches the table's same-named index when the file exists; true when one is on.
bool attachSameIndex(Session& s, const std::string& name);

// Reads one entry field at (row, col) over `var`; false when the form ended with
// Esc or was killed (the picker's Esc).
bool readOne(Session& s, int row, int col, Value& var, const std::string& picture,
             const std::function<bool(Value&)>& valid = {});

// A cleared box in `colour` with a frame; the colour stays set for what is drawn in it.
void boxAt(Session& s, int top, int left, int bottom, int right, const char* colour,
           std::string_view frame = runtime::kFrameSingle);
// The tools' BLUE box round the name entry, its title (when there is one) centred on
// the top row in INVERSE; WHITE is left set for the prompt.
void nameBox(Session& s, int top, int left, int bottom, int right, const char* title = nullptr);

// The database name entry every tool opens with: `prompt` at (row, col) and THEDB (50
// wide, shown through `picture`) after it, checked by FDBF1 (an empty entry or a
// pattern opens the picker of the data directory's tables). The entry as typed or
// picked; nullopt after Esc, in the field or in the picker.
struct NameEntry {
  int row = 17;
  int col = 12;
  std::string prompt = "Enter Database Name: ";
  std::string picture = "@S30";
};
std::optional<Value> askDatabaseName(Session& s, const NameEntry& at = {});
// The table the entry names (tableName), when it exists (tableExists); nullopt
// otherwise, without a message.
std::optional<std::string> existingTable(Session& s, const Value& thedb, bool upperCase);
// The name entry, then the table it names opened shared in the tools' area
// (kAreaToolTable) with its same-named index: the table's name, nullopt after Esc, a
// name of no table (nothing said) or a table another station holds ("Someone in the
// file").
std::optional<std::string> openNamedTable(Session& s, bool upperCase, const NameEntry& at = {});

// The report printer (the port of D_PORT, mapped by D_LPT1 .. D_LPT3); null when it
// cannot be opened (the reason shown on row 24).
std::unique_ptr<printer::Destination> openReportPrinter(Session& s);

// The text of a value, trimmed ("" for what is not a text).
std::string trimmedText(const Value& v);
// Blank-padded text value of the given length.
Value blanks(int n);

// The pushed-key rule: keys pushed replace any pushed before and not yet read.
void pushKeys(Session& s, const std::vector<int>& keys);

}  // namespace virivu::dbtools
