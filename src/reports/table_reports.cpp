/*
 * Runs the reports over the desk's PIN, HISTORY and INCIDENT tables, and the PIN profile. Except
 * for PINPRO, each report fills a Spec, and runSpec takes it through order, filter and
 * destination, then index, relation, condition and runForm. The filter's typed values travel in
 * the private memvars RP_V1 and RP_V2, which the condition text names, so their memvar level has
 * to stay alive until the form is done. runSpec asks everything before it touches a table, and
 * from then on a local guard object puts the table back through reopenStandard on every way out.
 */
#include "reports/table_reports.h"

#include <optional>
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/cindex.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "reports/output.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/pick_list.h"
#include "runtime/value/date.h"

namespace virivu::reports {

using runtime::Value;
namespace key = runtime::key;

namespace {

// Each value needs a label in filterLabel and a condition in askFilter. The order shown to the
// user comes from the Spec's filters list, not from this enum.
enum class Filter { All, PinType, Pin, Customer, StartRange, EndRange, Problem, Resolution, Technician };

// One line of the order list. Either permanent is above 0 and counts the indexes in the sequence
// reopenStandard attaches them, or it is 0 and key is the expression a temporary index is built
// on.
struct Order {
  const char* label;
  int permanent;    // the table's own order, 0 when a work index is built
  const char* key;  // the work index's key
};

enum class Table { Pin, History, Incident };

// All that sets one report apart from another. An empty orders list skips the order question, and
// the two flags at the end are only read by runSpec, for the note table and for the test added to
// the filter.
struct Spec {
  const char* proc;
  const char* title;
  // Drawn from row 2 downwards, while the order list starts at row 5, so there is room for three
  // lines.
  std::vector<const char*> explain;
  Table table;
  std::vector<Order> orders;
  std::vector<Filter> filters;
  const char* form;
  int fpEntry;
  const char* defaultFile;
  bool memo = false;   // the PIN note table related by PIN
  bool phone = false;  // only holders with a telephone
};

// Orders 1 and 2 are the PIN and PINCUST indexes, the first two that reopenStandard attaches.
// Changing the sequence there changes what these numbers select.
const std::vector<Order> kPinOrders = {
    {"PIN", 1, ""},
    {"Customer Number", 2, ""},
    {"Name (Lastname, Firstname)", 0, "LNAME+FNAME"},
    {"Initiating Date", 0, "DATE"},
    {"Ending Date", 0, "ENDDATE"},
    {"Last Problem", 0, "rtrim(LASTCAT1)+SPACE(1)+rtrim(LASTCAT2)"},
    {"Last Resolution", 0, "LASTRESOLU"},
};
const std::vector<Filter> kPinFilters = {Filter::All,        Filter::PinType,  Filter::Customer,
                                         Filter::StartRange, Filter::EndRange, Filter::Problem,
                                         Filter::Resolution};
const std::vector<Filter> kHistFilters = {Filter::All,        Filter::Pin,      Filter::Customer,
                                          Filter::StartRange, Filter::EndRange, Filter::Problem,
                                          Filter::Resolution};

bool isPinTable(const Spec& sp) { return sp.table == Table::Pin; }

// The PIN table holds only the last problem and resolution of a PIN, the other two hold them per
// call, so the label follows the table. askFilter picks its field names by the same test.
std::string filterLabel(Filter f, const Spec& sp) {
  bool pin = isPinTable(sp);
  switch (f) {
    case Filter::All: return "All";
    case Filter::PinType: return "Specific PIN Type (Left 5 characters)";
    case Filter::Pin: return "Specific PIN or PIN Type";
    case Filter::Customer: return "Specific Customer Number";
    case Filter::StartRange: return "Starting Date Range";
    case Filter::EndRange: return "Ending Date Range";
    case Filter::Problem: return pin ? "Last Problem" : "Problem Code";
    case Filter::Resolution: return pin ? "Last Resolution" : "Resolution";
    case Filter::Technician: return "Specific Technician";
  }
  return "";
}

// The result serves both as the file name after D_DBLOC and as the argument of reopenStandard,
// which compares it with "PIN" and "INCIDENT" and treats the rest as history.
const char* tableName(Table t) {
  return t == Table::Pin ? "PIN" : t == Table::History ? "HISTORY" : "INCIDENT";
}
int tableArea(Table t) {
  return t == Table::Pin       ? data::kAreaPin
         : t == Table::History ? data::kAreaHistory
                               : data::kAreaIncident;
}

// Reads one value at (row, 20) after its prompt; false on Esc.
bool ask(Session& s, int row, const std::string& prompt, Value& v, const std::string& picture,
         std::function<bool(runtime::EntryField&)> valid = {}) {
  {
    desk::ColorScope c(s, "WHITE");
    s.screen().say(row, 20, prompt);
    std::vector<runtime::EntryField> f;
    // The field starts right behind the prompt: "Enter PIN: " has 11 characters, so its entry
    // begins at column 31.
    f.push_back(
        runtime::EntryField::over("RP_ENTRY", row, 20 + static_cast<int>(prompt.size()), v, picture));
    if (valid) f.back().valid = std::move(valid);
    runtime::readModal(s, f);
  }
  // Esc is recognised by the last key after the form has ended, so nothing may read the keyboard
  // between readModal and this test.
  return s.keyboard().lastKey() != key::kEsc;
}

// The filter's values asked for and its condition text over RP_V1/RP_V2; nullopt on Esc.
std::optional<std::string> askFilter(Session& s, Filter f, const Spec& sp, int row) {
  runtime::Memvars& m = s.memvars();
  bool pin = isPinTable(sp);
  // Builds a prefix test. With field PIN and variable RP_V1 it gives
  // LEFT(PIN,LEN(M->RP_V1))==M->RP_V1, so a typed "AB" accepts each PIN that begins with AB. An
  // entry left blank has length 0 after trimming and so accepts every record.
  auto starts = [](const char* field, const char* var) {
    return std::string("LEFT(") + field + ",LEN(M->" + var + "))==M->" + var;
  };
  switch (f) {
    case Filter::All: return std::string();
    case Filter::PinType:
    case Filter::Pin: {
      // Both choices end in the same prefix test on PIN. They differ in the prompt and in the
      // width of the entry, 5 characters for a type and 11 for a full PIN.
      bool type = f == Filter::PinType;
      Value v = Value::str(std::string(type ? 5 : 11, ' '));
      if (!ask(s, row, type ? "Enter PIN type: " : "Enter PIN: ", v, type ? "XXXXX" : "XXXXXXXXXXX"))
        return std::nullopt;
      m.assign("RP_V1", Value::str(desk::trimmed(v.asStr())));
      return starts("PIN", "RP_V1");
    }
    case Filter::Customer: {
      // The number stays a numeric value, because the condition compares it with the CUSTOMER
      // field itself and not with a prefix of text.
      Value v = Value::num(0, 6, 0);
      if (!ask(s, row, "Enter Customer Number: ", v, "999999")) return std::nullopt;
      m.assign("RP_V1", v);
      return std::string("CUSTOMER==M->RP_V1");
    }
    case Filter::StartRange:
    case Filter::EndRange: {
      const char* field = f == Filter::StartRange ? "DATE" : "ENDDATE";
      std::int32_t today = s.clock().today();
      runtime::Ymd y = runtime::ymdFromJulian(today);
      // The start date offered is the same day one year back. 29 February has no counterpart in
      // the year before, so it becomes the 28th: 29 February 2024 offers 28 February 2023.
      std::int32_t ago =
          runtime::julianFromYmd(y.year - 1, y.month, y.month == 2 && y.day == 29 ? 28 : y.day);
      Value a = Value::date(ago), b = Value::date(today);
      if (!ask(s, row, std::string("Enter Start Date (for ") + field + "): ", a, ""))
        return std::nullopt;
      std::int32_t start = a.asDate();
      // Holds the end date to the start just entered. The start is captured by value, so it must
      // be read after the first question is answered, and equal dates pass and give a range of one
      // day.
      auto notBefore = [start](runtime::EntryField& e) {
        Value v = e.bufferValue();
        return v.isDate() && v.asDate() >= start;
      };
      if (!ask(s, row + 1, "Enter Ending Date: ", b, "", notBefore)) return std::nullopt;
      // The memvars are set only once both dates are in. Both ends belong to the range, as the
      // condition uses >= and <=.
      m.assign("RP_V1", a);
      m.assign("RP_V2", b);
      return std::string(field) + ">=M->RP_V1.AND." + field + "<=M->RP_V2";
    }
    case Filter::Problem: {
      // Two questions, joined with .AND. below. Leaving the second one blank filters by the first
      // alone, since a blank prefix matches everything.
      Value a = Value::str(std::string(30, ' ')), b = a;
      if (!ask(s, row, pin ? "Enter Last Problem #1: " : "Enter Problem #1: ", a, ""))
        return std::nullopt;
      if (!ask(s, row + 1, pin ? "Enter Last Problem #2: " : "Enter Problem #2: ", b, ""))
        return std::nullopt;
      m.assign("RP_V1", Value::str(desk::trimmed(a.asStr())));
      m.assign("RP_V2", Value::str(desk::trimmed(b.asStr())));
      return starts(pin ? "LASTCAT1" : "CATEGORY1", "RP_V1") + ".AND." +
             starts(pin ? "LASTCAT2" : "CATEGORY2", "RP_V2");
    }
    case Filter::Resolution: {
      Value a = Value::str(std::string(5, ' '));
      if (!ask(s, row, pin ? "Enter Last Resolution: " : "Enter Resolution: ", a, ""))
        return std::nullopt;
      m.assign("RP_V1", Value::str(desk::trimmed(a.asStr())));
      return starts(pin ? "LASTRESOLU" : "RESOLUTION", "RP_V1");
    }
    case Filter::Technician: {
      Value a = Value::str(std::string(30, ' '));
      if (!ask(s, row, "Enter Technician: ", a, "")) return std::nullopt;
      m.assign("RP_V1", Value::str(desk::trimmed(a.asStr())));
      return starts("TECHNICIAN", "RP_V1");
    }
  }
  return std::string();
}

// Takes the hours and the seconds of the clock: at 14:05:37 the name is TMP1437.NTX. There is no
// directory in it, unlike the table names, which are prefixed with D_DBLOC.
std::string tempIndexName(Session& s) {
  std::string t = s.clock().time();  // HH:MM:SS
  return "TMP" + t.substr(0, 2) + t.substr(6, 2) + ".NTX";
}

// Runs one report from its Spec. Leaving any of the questions with Esc returns before a work area
// is selected, so a cancelled report costs no reopening.
void runSpec(Session& s, const Spec& sp) {
  runtime::ProcGuard pg(s, sp.proc);
  runtime::PrivateLevel level(s.memvars());
  // Declared here and not in askFilter, because runForm evaluates the condition at the end of this
  // function and must still find them.
  s.memvars().declarePrivate("RP_V1");
  s.memvars().declarePrivate("RP_V2");
  desk::Window w(s);
  runtime::Screen& scr = s.screen();
  scr.clear(1, 0, 23, 79);
  scr.box(1, 0, 22, 79, runtime::kFrameDouble, scr.attr());
  desk::CENTER1(s, sp.title, 1);
  {
    desk::ColorScope c(s, "INVERSE1");
    scr.say(23, 0, desk::PAD(" Esc (Exit)   F1 (Help)", 80));
    c.set("GREEN");
    for (std::size_t i = 0; i < sp.explain.size(); ++i)
      scr.say(2 + static_cast<int>(i), 3, sp.explain[i]);
  }
  const Order* order = nullptr;
  if (!sp.orders.empty()) {
    scr.say(5, 3, "Select Index ->");
    runtime::PickList pl;
    pl.top = 5;
    pl.left = 20;
    // One row for each entry: the seven PIN orders take rows 5 to 11, which keeps them clear of
    // the option list at row 13.
    pl.bottom = 5 + static_cast<int>(sp.orders.size()) - 1;
    pl.right = 60;
    for (const Order& o : sp.orders) pl.items.push_back(o.label);
    int c = runtime::pickList(s, pl);
    // The list returns 0 when nothing was picked and otherwise counts from 1, hence the c - 1
    // below.
    if (c == 0) return;
    order = &sp.orders[static_cast<std::size_t>(c - 1)];
  }
  scr.say(13, 3, "Select Option ->");
  runtime::PickList fl;
  fl.top = 13;
  fl.left = 20;
  fl.bottom = 13 + static_cast<int>(sp.filters.size()) - 1;
  fl.right = 60;
  for (Filter f : sp.filters) fl.items.push_back(filterLabel(f, sp));
  int fc = runtime::pickList(s, fl);
  if (fc == 0) return;
  // Wipes the option list inside the frame, since the filter's questions use rows 13 and 14 and
  // the destination is asked at row 17.
  scr.clear(13, 1, 21, 78);
  auto cond = askFilter(s, sp.filters[static_cast<std::size_t>(fc - 1)], sp, 13);
  if (!cond) return;
  std::string forText = *cond;
  // Adds a fixed test to the user's filter, with the filter in parentheses so that it stays one
  // term. "CUSTOMER==M->RP_V1" becomes "(CUSTOMER==M->RP_V1).AND.!EMPTY(FNAME+LNAME)", while the
  // empty text of All becomes the fixed test alone.
  auto also = [&](const char* c) {
    forText = forText.empty() ? std::string(c) : "(" + forText + ").AND." + c;
  };
  // On the PIN table, records without a name are left out, or for the phone list those with
  // neither telephone number. History and incident reports take the filter as it is.
  if (isPinTable(sp)) also(sp.phone ? "!EMPTY(PHONE1+PHONE2)" : "!EMPTY(FNAME+LNAME)");
  auto target = askDestination(s, 17, sp.defaultFile);
  if (!target) return;

  // Declared before the reopen object below, so it is destroyed after it and sees the areas only
  // when the tables are back in place.
  data::AreaGuard guard(s);
  std::string dbloc = desk::strVar(s, "D_DBLOC");
  std::string tmp;
  runtime::DBSELECTAR(s, tableArea(sp.table));
  // Undoes the changes to the work areas when runSpec returns, whether the form ran or a step
  // failed. The note table is closed first, then the report's table is reopened with its standard
  // indexes. The temporary index is erased last, when the reopening has already closed the table
  // that used it.
  struct Reopen {
    Session& s;
    const Spec& sp;
    // A reference, because the name is filled in after this object is made. tmp is declared
    // earlier and so outlives it.
    std::string& tmp;
    ~Reopen() {
      if (sp.memo) {
        runtime::DBSELECTAR(s, data::kAreaWork);
        runtime::DBCLOSEAREA(s);
      }
      reopenStandard(s, tableName(sp.table));
      if (!tmp.empty()) (void)s.files().remove(tmp);
    }
  } reopen{s, sp, tmp};
  // Three cases: build and attach a temporary index, switch to an attached one, or, when the
  // report offers no orders, keep the order the area already has.
  if (order && order->permanent == 0) {
    tmp = tempIndexName(s);
    data::CINDEX(s, dbloc + tableName(sp.table), tmp, order->key);
    if (!runtime::DBSETINDEX(s, tmp)) return;
  } else if (order) {
    runtime::DBSETORDER(s, order->permanent);
  }
  if (sp.memo) {
    runtime::DBSELECTAR(s, data::kAreaWork);
    if (!data::USE_NET(s, dbloc + "PINMEMO", false, 3) || !runtime::DBSETINDEX(s, dbloc + "PINMEMO")) {
      desk::LINE24(s, " Could not open the PIN MEMO database and/or index...");
      return;
    }
    // The relation is set on the current area, so the report's table has to be selected again
    // after the note table was opened in the work area.
    runtime::DBSELECTAR(s, tableArea(sp.table));
    runtime::DBSETRELAT(s, "PINMEMO", "PIN");
  }
  runtime::Expr forCond;
  // With no text forCond stays a default expression. Text that does not compile ends the report
  // here, before any output, and the table is still reopened.
  if (!forText.empty()) {
    auto e = runtime::Expr::compile(forText);
    if (!e) return;
    forCond = std::move(*e);
  }
  runForm(s, sp.form, *target, forCond, sp.fpEntry);
}

}  // namespace

bool reopenStandard(Session& s, const char* table) {
  std::string t = table;
  std::string dbloc = desk::strVar(s, "D_DBLOC");
  // Any name other than "PIN" and "INCIDENT" lands in the history area, while the file opened is
  // still the one named, so pass only the three known names.
  int area = t == "PIN" ? data::kAreaPin : t == "INCIDENT" ? data::kAreaIncident : data::kAreaHistory;
  runtime::DBSELECTAR(s, area);
  runtime::DBCLOSEAREA(s);
  bool ok = data::USE_NET(s, dbloc + t, false, 5);
  if (ok) {
    if (t == "PIN") {
      // The sequence fixes the order numbers that DBSETORDER and the Order entries use. The call
      // stands before "&& ok" so that the remaining indexes are still attached after one has
      // failed.
      for (const char* i : {"PIN", "PINCUST", "PINFNAME", "PINLNAME"})
        ok = runtime::DBSETINDEX(s, dbloc + i) && ok;
      runtime::DBSETORDER(s, 1);
      // Customer data follows the PIN record through its CUSTOMER field. The relation has to be
      // set anew because the table was closed above.
      runtime::DBSETRELAT(s, "CUSTOMER", "CUSTOMER");
    } else if (t == "INCIDENT") {
      for (const char* i : {"INCIDENT", "INCIPIN", "INCIOPEN"})
        ok = runtime::DBSETINDEX(s, dbloc + i) && ok;
      // Order 3 is INCIOPEN, the last index in the list above, and each call brings its PIN record
      // along.
      runtime::DBSETORDER(s, 3);
      runtime::DBSETRELAT(s, "PIN", "PIN");
    } else {
      for (const char* i : {"HISTORY", "HISTPIN"}) ok = runtime::DBSETINDEX(s, dbloc + i) && ok;
      // Order 2 is HISTPIN, so the history stands in that order for a report that asks for none.
      runtime::DBSETORDER(s, 2);
    }
  }
  if (!ok) desk::LINE24(s, " Could not RE-open the " + t + " database");
  return ok;
}

void PINLIST(Session& s) {
  runSpec(s, {"PINLIST",
              "[ PIN LIST ]",
              {},
              Table::Pin,
              kPinOrders,
              kPinFilters,
              "PINLIST.FRM",
              4,
              "PINLIST.TXT"});
}
// Built like the PIN list, but the phone flag swaps the test for a name with one for a telephone
// number.
void PINPHONE(Session& s) {
  Spec sp{"PINPHONE",  "[ PIN PHONE LIST ]", {}, Table::Pin,    kPinOrders,
          kPinFilters, "PINPHONE.FRM",       3,  "PINPHONE.TXT"};
  sp.phone = true;
  runSpec(s, sp);
}
// The memo flag makes runSpec open PINMEMO in the work area and relate it to the PIN table, so the
// form can reach the notes of each PIN.
void PINRPT(Session& s) {
  Spec sp{
      "PINRPT",    "[ EXPANDED PIN REPORT ]", {}, Table::Pin, kPinOrders, kPinFilters, "PINRPT.FRM", 4,
      "PINRPT.TXT"};
  sp.memo = true;
  runSpec(s, sp);
}
// The order list is empty, so the dialog goes straight to the filter and the history prints in the
// order its area has at that time.
void USAGE(Session& s) {
  runSpec(s, {"USAGE",
              "[ PIN USAGE & HISTORY REPORT ]",
              {"This is a report of all incidents/support calls for each PIN."},
              Table::History,
              {},
              kHistFilters,
              "USAGE.FRM",
              4,
              "USAGE.TXT"});
}
// Same table, filters and missing order question as USAGE. What differs is the form, the default
// file and the text shown.
void CALL_LOG(Session& s) {
  runSpec(s, {"CALL_LOG",
              "[ CALL LOG (HISTORY) REPORT ]",
              {"This is a report of all incidents/support calls for each PIN,", "with their notes."},
              Table::History,
              {},
              kHistFilters,
              "CALL_LOG.FRM",
              4,
              "CALL_LOG.TXT"});
}
// Orders 1 and 2 are INCIDENT and INCIPIN, the others build a temporary index. DTOS turns the date
// into year, month and day digits, so that joined with TIME the text sorts by date first.
void OPENCALL(Session& s) {
  runSpec(s, {"OPENCALL",
              "[ OPEN SUPPORT CALLS REPORT ]",
              {"This is a report of all open & active incidents/support calls."},
              Table::Incident,
              {{"Reference Number", 1, ""},
               {"PIN", 2, ""},
               {"Customer Number", 0, "CUSTOMER"},
               {"Initiating Date + Time", 0, "DTOS(DATE)+TIME"},
               {"Problem", 0, "rtrim(CATEGORY1)+SPACE(1)+rtrim(CATEGORY2)"},
               {"Technician", 0, "TECHNICIAN"},
               {"Comments", 0, "COMMENTS"}},
              {Filter::All, Filter::Pin, Filter::Customer, Filter::Technician, Filter::Problem},
              "OPEN.FRM",
              4,
              "OPEN.TXT"});
}

// Prints the profile of a single PIN from PINAPPS. It has no order or filter to choose, so it does
// without runSpec and only shares ask, askDestination and runForm with it.
void PINPRO(Session& s) {
  runtime::ProcGuard pg(s, "PINPRO");
  runtime::PrivateLevel level(s.memvars());
  s.memvars().declarePrivate("RP_V1");
  std::string dbloc = desk::strVar(s, "D_DBLOC");
  // Without the profile table or its index the report ends before a window is drawn, and no
  // message appears.
  if (!s.files().isFile(dbloc + "PINAPPS.DBF") || !s.files().isFile(dbloc + "PINAPPS.NTX")) return;
  desk::Window w(s);
  runtime::Screen& scr = s.screen();
  scr.clear(1, 0, 23, 79);
  scr.box(1, 0, 22, 79, runtime::kFrameDouble, scr.attr());
  desk::CENTER1(s, "[ PIN PROFILE REPORT ]", 1);
  data::AreaGuard guard(s);
  runtime::DBSELECTAR(s, data::kAreaWork);
  // Closes PINAPPS on each return below, also when opening it failed. It is destroyed before the
  // area guard above, so the area is closed first.
  struct Close {
    Session& s;
    ~Close() {
      runtime::DBSELECTAR(s, data::kAreaWork);
      runtime::DBCLOSEAREA(s);
    }
  } close{s};
  if (!data::USE_NET(s, dbloc + "PINAPPS", false, 3) || !runtime::DBSETINDEX(s, dbloc + "PINAPPS"))
    return;
  runtime::DBSETRELAT(s, "PIN", "PIN");
  // Offers the desk's current PIN, padded to the 11 characters of the entry.
  Value pin = Value::str(desk::PAD(desk::strVar(s, "D_PIN"), 11));
  for (;;) {
    if (!ask(s, 5, "Enter Valid PIN: ", pin, "XXXXXXXXXXX")) return;
    std::string p = desk::trimmed(pin.asStr());
    // Only a full PIN of 11 characters that the index finds exactly gets through. Anything else
    // sounds a tone, shows the message and asks again with the text kept, and Esc is the way out.
    if (!p.empty() && p.size() == 11 && runtime::DBSEEK(s, Value::str(p), false)) break;
    desk::TTONE(s, 2323, 1);
    desk::LINE24(s, "PIN not valid, or no profile records exists!", "RBLINK", 4);
  }
  s.memvars().assign("RP_V1", Value::str(desk::trimmed(pin.asStr())));
  auto target = askDestination(s, 17, "PROFILE.TXT");
  if (!target) return;
  // The condition restricts the form to the records of the PIN that was just found.
  runForm(s, "PROFILE.FRM", *target, *runtime::Expr::compile("PIN==M->RP_V1"), 3);
}

}  // namespace virivu::reports
