/*
 * Maintains the user table with a list of users below a panel that shows the highlighted one in
 * full. PASSWORDS opens the table, draws the frame once and hands control to the browser, which
 * calls DBPASS back. At rest DBPASS refreshes the panel from the current record; on a key it adds,
 * edits, or passes the key to commonListKey. Both adding and editing end in editUser, which works
 * on copies and writes them under the record lock only after the form is confirmed. Stored
 * passwords are neither listed nor displayed.
 */
#include "supervisor/passwords.h"

#include <vector>

#include "data/areas.h"
#include "data/locks.h"
#include "data/password_hash.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/actions.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/table_browse.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"
#include "runtime/value/date.h"
#include "supervisor/list_keys.h"
#include "supervisor/login.h"

namespace virivu::supervisor {

using runtime::EntryField;
using runtime::Screen;
using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

// The field works on the caller's typed value, which must outlive the form and is reset to blanks
// here. The entry is kPasswordEntry characters long but scrolls in a window of 7 columns. An entry
// that does not fit is refused with a message, so the form cannot be left through this field with
// a password that would be too long.
EntryField passwordEntry(Session& s, const char* name, int row, int col, Value& typed) {
  typed = Value::str(std::string(kPasswordEntry, ' '));
  EntryField e = EntryField::over(name, row, col, typed, "@S7");
  e.hidden = true;
  e.valid = [&s](EntryField& f) {
    if (data::passwordFits(f.bufferValue().asStr())) return true;
    desk::LINE24(s, " " + data::passwordTooLong() + "!", "RBLINK", 3);
    return false;
  };
  return e;
}

namespace {

constexpr const char* kMask = "*******";

// The field's value is taken only when it has the same type as the fallback. A missing field or
// one of another type gives the fallback, so callers can use asStr, asDate or asLogical on the
// result without testing it.
Value fieldOr(Session& s, std::string_view name, const Value& fallback) {
  auto v = data::fieldValue(s, name);
  return v && v->typeLetter() == fallback.typeLetter() ? *v : fallback;
}

std::string text(Session& s, std::string_view name) { return fieldOr(s, name, Value::str("")).asStr(); }

std::string dateText(Session& s, std::string_view name) {
  return runtime::dateToText(fieldOr(s, name, Value::date(0)).asDate(), s.set().century);
}

bool logical(Session& s, std::string_view name) {
  return fieldOr(s, name, Value::logical(false)).asLogical();
}

// The edit form over the value positions of the frame. The password entry is
// hidden and starts empty; left empty, the stored password stays.
void editUser(Session& s) {
  Screen& sc = s.screen();
  desk::Window w(s);
  w.color("WHITE");
  // The form edits these copies, not the record, so Esc needs no undo. The blank fallbacks also
  // give an entry its width when the field cannot be read.
  Value name = fieldOr(s, "NAME", Value::str(std::string(30, ' ')));
  Value typed;
  Value active = fieldOr(s, "ACTIVE", Value::logical(false));
  Value login = fieldOr(s, "LOGIN", Value::str(std::string(30, ' ')));
  Value status = fieldOr(s, "STATUS", Value::logical(false));
  Value date = fieldOr(s, "DATE", Value::date(0));
  Value exclude = fieldOr(s, "EXCLUDE", Value::str(std::string(20, ' ')));
  Value sdate = fieldOr(s, "SDATE", Value::date(0));
  Value stime = fieldOr(s, "STIME", Value::str(std::string(8, ' ')));
  // "@!" turns LOGIN into upper case, which the log-in depends on: findByLogin compares it exactly
  // with the upper-case account name. "@S" limits the columns shown, not the length of the value.
  std::vector<EntryField> form{
      EntryField::over("NAME", 12, 9, name, "@S30"),
      passwordEntry(s, "PASSWORD", 12, 51, typed),
      EntryField::over("ACTIVE", 12, 69, active, "Y"),
      EntryField::over("LOGIN", 13, 9, login, "@!S30"),
      EntryField::over("STATUS", 13, 49, status, "Y"),
      EntryField::over("DATE", 13, 67, date),
      EntryField::over("EXCLUDE", 14, 19, exclude, "@!S15"),
      EntryField::over("SDATE", 14, 50, sdate),
      EntryField::over("STIME", 14, 67, stime),
  };
  {
    desk::CursorScope cursor(s, runtime::CursorShape::Underline);
    for (EntryField& e : form) e.display(sc, s.set());
    runtime::readModal(s, form);
  }
  bool store = s.keyboard().lastKey() != key::kEsc;
  std::string hash;
  // Hashing comes before the lock is taken, so other stations do not wait for it. A blank entry
  // leaves hash empty, which later means that PASSWORD is not written.
  if (store && !desk::trimmed(typed.asStr()).empty()) hash = data::hashPassword(typed.asStr());
  // The typed text is replaced before either return below, so it is dropped on Esc as well.
  typed = Value::str("");
  if (!store) return;
  data::RecordLock lock(s);
  // Without the lock nothing is written and the edits are lost; there is no partial update.
  if (!lock.held()) return;
  data::putField(s, "NAME", name);
  if (!hash.empty()) data::putField(s, "PASSWORD", Value::str(hash));
  data::putField(s, "ACTIVE", active);
  data::putField(s, "LOGIN", login);
  data::putField(s, "STATUS", status);
  data::putField(s, "DATE", date);
  data::putField(s, "EXCLUDE", exclude);
  data::putField(s, "SDATE", sdate);
  data::putField(s, "STIME", stime);
}

// The new user's defaults are written and the lock given back before the edit, which
// takes the lock again for what the supervisor types.
bool fillNewUser(Session& s) {
  data::RecordLock lock(s);
  if (!lock.held()) return false;
  Value today = Value::date(s.clock().today());
  data::putField(s, "DATE", today);
  data::putField(s, "SDATE", today);
  data::putField(s, "STIME", Value::str(s.clock().time()));
  // The name is that of the account running this desk, and empty on a browser station. It is only
  // a starting value for the form that follows.
  data::putField(s, "LOGIN", Value::str(networkName()));
  data::putField(s, "ACTIVE", Value::logical(true));
  data::putField(s, "STATUS", Value::logical(false));
  data::putField(s, "EXCLUDE", Value::str(desk::strVar(s, "D_EXCLUDE")));
  data::putField(s, "PASSWORD", Value::str(newUserPassword(s)));
  return true;
}

int addUser(Session& s) {
  if (!data::F_APPEND(s)) return 1;
  // If the defaults could not be written the form is not opened, but the list is still repainted
  // because the record has been added.
  if (fillNewUser(s)) editUser(s);
  return runtime::kBrowseRepaintFilled;  // the panel and the count follow at rest
}

}  // namespace

std::string newUserPassword(Session& s) {
  std::string v = desk::trimmed(desk::strVar(s, "D_NEWPASS"));
  // D_NEWPASS is accepted only as a finished Argon2id hash. Plain text, an older form or an empty
  // setting gives kNoPassword, so a readable password is not copied into the table.
  return data::passwordForm(v) == data::PasswordForm::Argon2id ? v : data::kNoPassword;
}

// The frame and its labels are drawn only when frame is true; other calls rewrite just the values.
// The first call therefore has to pass true.
void F_SHOPASS(Session& s, bool frame) {
  Screen& sc = s.screen();
  desk::ColorScope color(s, "BLUE");
  if (frame) {
    sc.clear(1, 1, 22, 78);
    sc.box(1, 1, 22, 78, runtime::kFrameDouble, sc.attr());
    for (int row : {11, 15}) {
      std::string divider = "\xC7" + std::string(76, '\xC4') + "\xB6";  // ╟───╢
      sc.say(row, 1, divider);
    }
    color.set("INVERSE");
    desk::CENTER1(s, "[ PASSWORDS MAINTENANCE ]", 1);
    color.set("INVERSE1");
    sc.say(23, 0, desk::PAD("Esc (Exit)   F1 (Help)   F2 (Edit)   Ctrl N (Add)   Ctrl U (Delete)", 80));
    color.set("WHITE");
    sc.say(2, 3, " Excluded    Main Menu           Excluded    Main Menu");
    sc.say(3, 3, "  Code       Option               Code       Option");
    // The letters that hide and refuse the main menu's options (P_EXCLUDE).
    for (int i = 0; i < 14; ++i) {
      // Seven options go in each of two columns: i = 9 gives row 4 + 2 = 6 and col 35, with the
      // letter at 38 and the label at 48. The table must hold at least 14 actions.
      const desk::MainAction& m = desk::kMainActions[i];
      int row = 4 + i % 7;
      int col = i < 7 ? 3 : 35;
      color.set("INVERSE");
      sc.say(row, col + 3, std::string(1, m.exclusion));
      color.set("WHITE");
      sc.say(row, col + 13, m.label);
    }
    color.set("GREEN");
    sc.say(12, 2, " Name                                  Password            Active");
    sc.say(13, 2, "Login                                  Status              Date");
    sc.say(14, 2, "Exclude Options                        Started             Time");
  }
  color.set("WHITE");
  // With no current record each value is written as blanks. Padding to the full width also wipes
  // what a longer value of the previous user left behind.
  bool here = data::areaUsed(s) && !data::eof(s);
  auto show = [&](int row, int col, const std::string& v, int width) {
    sc.say(row, col, desk::PAD(here ? v : "", width));
  };
  // The mask has a fixed length, so it shows that a password is set but not how long it is.
  bool hasPassword = data::passwordForm(text(s, "PASSWORD")) != data::PasswordForm::None;
  show(12, 9, text(s, "NAME"), 30);
  show(12, 51, hasPassword ? kMask : "", 7);
  show(12, 69, logical(s, "ACTIVE") ? "Yes" : "No ", 3);
  show(13, 9, text(s, "LOGIN"), 30);
  show(13, 49, logical(s, "STATUS") ? "Logged In " : "Logged Out", 10);
  show(13, 67, dateText(s, "DATE"), 8);
  show(14, 19, text(s, "EXCLUDE"), 15);
  show(14, 50, dateText(s, "SDATE"), 8);
  show(14, 67, text(s, "STIME"), 8);
}

int DBPASS(Session& s, int mode, int /*column*/) {
  Screen& sc = s.screen();
  // The browser also calls without a key as the highlight comes to rest; redrawing here is what
  // keeps the panel on the highlighted user.
  if (mode < runtime::kBrowseKey) {
    sc.setCursorShape(runtime::CursorShape::None);
    F_SHOPASS(s);
    desk::STATLINE2(s);
    return runtime::kBrowseGoOn;
  }
  int k = s.keyboard().lastKey();
  switch (k) {
    case key::kCtrlN: return addUser(s);
    case key::kF2:
    case key::kEnter:
      if (data::eof(s)) return runtime::kBrowseGoOn;
      editUser(s);
      // The panel lies above the browser's rows, so the repaint answered below does not cover it
      // and it is redrawn here.
      F_SHOPASS(s);
      desk::STATLINE2(s);
      return runtime::kBrowseRepaint;
    default: return commonListKey(s, k, AfterSearch::SearchAnswer);
  }
}

void PASSWORDS(Session& s) {
  data::AreaGuard back(s);
  desk::Window screen(s);
  data::selectArea(s, data::kAreaWork);
  if (!data::USE_NET(s, userTable(s), false, 5)) return;
  if (data::recordCount(s) == 0) {
    data::closeArea(s);
    return;
  }
  data::goTop(s);
  F_SHOPASS(s, true);
  // PASSWORD is left out so that the stored hashes do not appear as a column; the other fields
  // keep the table's order.
  std::vector<std::string> columns;
  for (const std::string& f : data::fieldNames(s))
    if (f != "PASSWORD") columns.push_back(f);
  // Rows 16 to 21 fit between the divider on row 15 and the bottom of the frame on row 22.
  records::browseFields(s, 16, 2, 21, 77, columns,
                        [&s](int mode, int column) { return DBPASS(s, mode, column); });
  data::closeArea(s);
}

}  // namespace virivu::supervisor
