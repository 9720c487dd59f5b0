/*
 * Edits the current call and its caller's PIN record together on one screen. EDITPIN copies twenty
 * fields from the two tables into one array, runs the entry fields over that array and, unless the
 * read ended with Esc, saves each table's share separately against the record as first read. The
 * kFields table drives loading, layout and saving, so a row's position there is its index in the
 * array. The pick lists run as exit checks on the last three fields and put the operator's choice
 * straight into the array.
 */
#include "calls/editpin.h"

#include "calls/call_records.h"
#include "calls/call_screen.h"
#include "data/workarea_ops.h"
#include "desk/actions.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "fulltext/bind/lexi_keep.h"
#include "records/record_save.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"

namespace virivu::calls {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

// Runs as a field is left, so the key that ended the field matters. When the typed value is in the
// code table, Up or Down passes on without the list, while Enter opens it with the table standing
// on that entry. A value not found opens the list from the top, whichever key was used. Leaving
// the list without a choice keeps what was typed.
bool pickFrom(Session& s, Value& value, const CodeList& list) {
  std::string typed = value.isStr() ? value.asStr() : std::string();
  int leftBy = s.keyboard().lastKey();
  withCodeTable(s, list, [&](bool indexed) {
    // Without an index the value cannot be sought, so the list opens even for Up and Down.
    if (indexed) {
      bool found = runtime::DBSEEK(s, Value::str(desk::PAD(typed, 30)), false);
      if (found && (leftBy == key::kUp || leftBy == key::kDown)) return;
      if (!found) data::goTop(s);
    }
    std::string chosen;
    if (browseCodeList(s, list, {}, chosen)) value = Value::str(desk::PAD(chosen, 30));
  });
  // The list's own keys have replaced the last key by now. Putting the old one back keeps an Esc
  // pressed in the list from reaching EDITPIN's Esc test, which would discard the whole edit.
  s.keyboard().setLastKey(leftBy);
  return true;
}

// `source` serves three times: as the field loaded, as the entry field's name and as the field
// written back.
struct Field {
  int row, col;
  const char* source;  // field loaded from
  bool fromCall;       // the call record (area 3) rather than the PIN record
  const char* picture;
};

// The twenty fields of the edit in their order; elements 18-20 also go to the PIN
// record's latest-call fields.
constexpr Field kFields[20] = {
    {10, 5, "LNAME", false, "@S15"},
    {10, 23, "FNAME", false, "@S15"},
    {11, 5, "COMPANY", false, "@S30"},
    {11, 42, "DOB", false, ""},
    {11, 57, "SSN", false, "999-99-9999"},
    {12, 5, "ADDRESS1", false, "@S30"},
    {13, 5, "ADDRESS2", false, "@S30"},
    {14, 5, "CITY", false, "@S22"},
    {14, 29, "STATE", false, "!!"},
    {14, 32, "ZIP", false, "@S10"},
    {15, 14, "PHONE1", false, "999-999-9999 9999999"},
    {15, 49, "PHONE2", false, "999-999-9999 9999999"},
    {12, 42, "USERFIELD1", false, "@S15"},
    {12, 62, "USERFIELD2", false, "@S15"},
    {13, 42, "USERFIELD3", false, "@S15"},
    {13, 62, "USERFIELD4", false, "@S15"},
    {16, 11, "COMMENTS", true, "@S50"},
    {17, 11, "CATEGORY1", true, "@S30"},
    {17, 44, "CATEGORY2", true, "@S30"},
    {18, 14, "RESOLUTION", true, "@S30"},
};
// Matched by position with array indexes 17-19: LASTCAT1 takes index 17 (CATEGORY1), LASTRESOLU
// index 19 (RESOLUTION).
constexpr const char* kLatest[3] = {"LASTCAT1", "LASTCAT2", "LASTRESOLU"};
// Indexes into kFields; they must follow the DOB and SSN rows if the table is reordered.
constexpr int kDob = 3, kSsn = 4;

}  // namespace

bool GETCAT1(Session& s, Value& value) {
  return pickFrom(s, value, {"CAT1", "CATEGORY", "[ SELECT PROBLEM CATEGORY #1 ]"});
}
bool GETCAT2(Session& s, Value& value) {
  return pickFrom(s, value, {"CAT2", "CATEGORY", "[ SELECT PROBLEM CATEGORY #2 ]"});
}
bool GETRESOL(Session& s, Value& value) {
  return pickFrom(s, value, {"RESOLUTE", "RESOLUTION", "[ SELECT RESOLUTION ]"});
}

// With no current call it returns at once and the guard restores the caller's area. After an edit,
// saved or not, the guard is dismissed and the call's area stays selected.
void EDITPIN(Session& s) {
  data::AreaGuard back(s);
  data::selectArea(s, kAreaIncident);
  if (data::eof(s)) return;
  // Moving in INCIDENT positions PIN on the call's PIN.
  runtime::DBSKIP(s, 0);
  startSupportPeriod(s);
  desk::runAction(s, "DISPPIN");

  desk::Window colour(s, desk::Window::ColourOnly{});
  colour.color("WHITE");
  // The two queued Enters carry the reader past LNAME and FNAME, so typing starts at COMPANY.
  s.keyboard().push(std::vector<int>{key::kEnter, key::kEnter});
  std::vector<Value> arr(20);
  for (int i = 0; i < 20; ++i) {
    data::selectArea(s, kFields[i].fromCall ? kAreaIncident : kAreaPin);
    arr[i] = fieldOf(s, kFields[i].source);
    // A field the table lacks edits as an empty value of its kind (DOB a date).
    if (arr[i].isNil()) arr[i] = i == kDob ? Value::date(0) : Value::str("");
    if (i == kSsn && arr[i].isStr()) arr[i] = Value::str(arr[i].asStr().substr(0, 11));
  }
  // The two records as read, for the save's comparison.
  data::selectArea(s, kAreaPin);
  // Has to come before the edit: a record read afterwards could hold another station's newer
  // values, and the older ones in the array would then count as this operator's changes.
  records::ReadRecord pinRead = records::readRecord(s);
  data::selectArea(s, kAreaIncident);
  records::ReadRecord callRead = records::readRecord(s);
  std::vector<runtime::EntryField> fields;
  for (int i = 0; i < 20; ++i) {
    fields.push_back(runtime::EntryField::over(kFields[i].source, kFields[i].row, kFields[i].col, arr[i],
                                               kFields[i].picture));
  }
  fields[17].valid = [&s, &arr](runtime::EntryField&) { return GETCAT1(s, arr[17]); };
  fields[18].valid = [&s, &arr](runtime::EntryField&) { return GETCAT2(s, arr[18]); };
  fields[19].valid = [&s, &arr](runtime::EntryField&) { return GETRESOL(s, arr[19]); };
  bool confirm = s.set().confirm;
  // With confirm on, a field filled to its end waits for a key instead of moving on, so typing
  // alone never leaves a field or opens a pick list.
  s.set().confirm = true;
  s.screen().setCursorShape(runtime::CursorShape::Underline);
  runtime::readModal(s, fields);
  s.set().confirm = confirm;
  bool escaped = s.keyboard().lastKey() == key::kEsc;

  if (!escaped) {
    // Only what the operator changed is written, each record merged with what other
    // stations saved meanwhile (records::saveEdited).
    auto edit = [&s](const records::ReadRecord& read,
                     std::initializer_list<std::pair<const char*, const Value*>> set) {
      std::vector<Value> edited = read.values;
      for (auto [name, v] : set) {
        // Field positions count from 1, and a field the table lacks gives 0, which becomes -1 here
        // and is skipped. The lookup is in the selected area, so the record's own area must be
        // selected first.
        int i = data::fieldPos(s, name) - 1;
        if (i >= 0 && static_cast<std::size_t>(i) < edited.size())
          edited[static_cast<std::size_t>(i)] = *v;
      }
      return edited;
    };
    data::selectArea(s, kAreaPin);
    if (!data::eof(s) && pinRead.recno != 0) {
      std::vector<Value> edited = pinRead.values;
      auto put = [&](const char* name, const Value& v) {
        int i = data::fieldPos(s, name) - 1;
        if (i >= 0 && static_cast<std::size_t>(i) < edited.size())
          edited[static_cast<std::size_t>(i)] = v;
      };
      // Indexes 0-15 are the PIN fields. Index 16, the call's COMMENTS, is left out because it
      // belongs to the call record alone.
      for (int i = 0; i < 16; ++i) put(kFields[i].source, arr[i]);
      for (int i = 0; i < 3; ++i) put(kLatest[i], arr[17 + i]);
      records::SaveResult r = records::saveEdited(s, pinRead, edited);
      if (r == records::SaveResult::Gone) records::sayGone(s);
      // Names, phone and ZIP may have changed: the holder's PIN.VEZ signature too.
      if (r == records::SaveResult::Written)
        (void)fulltext::LEXI_KEEP(s, desk::strVar(s, "D_DBLOC") + "PIN.VEZ", "iastring");
    }
    data::selectArea(s, kAreaIncident);
    if (callRead.recno != 0) {
      std::vector<Value> edited = edit(callRead, {{kFields[16].source, &arr[16]},
                                                  {kFields[17].source, &arr[17]},
                                                  {kFields[18].source, &arr[18]},
                                                  {kFields[19].source, &arr[19]}});
      // A call another station closed meanwhile takes the edit in its history record.
      if (records::saveEdited(s, callRead, edited) == records::SaveResult::Gone &&
          !editIntoHistory(s, callRead, edited))
        records::sayGone(s);
    }
  }
  desk::runAction(s, "DISPPIN_V");
  back.dismiss();
  data::selectArea(s, kAreaIncident);
}

}  // namespace virivu::calls
