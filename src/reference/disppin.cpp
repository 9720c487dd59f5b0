/*
 * Paints the details of the current PIN record on rows 10-20, together with data from the customer
 * and incident areas, and optionally a list of its applications on rows 1-9. DISPPIN draws the
 * labels first and the values second, because the label texts contain blanks that would wipe out
 * values already on the screen. The customer and incident areas are read at whatever record they
 * stand on; PINAPPS is the only table searched here. Each drawing step selects the area it needs,
 * and DISPPIN's guard covers the caller's selection.
 */
#include "reference/disppin.h"

#include <string>

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/places.h"
#include "data/serial_form.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/desk.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/files/files.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"

namespace virivu::reference {

using runtime::Session;
using runtime::Value;

using data::fieldOf;
using data::numOf;
using data::textOf;

namespace {

// A date field as the screen shows it (MM/DD/YY).
std::string dateOf(Session& s, std::string_view name) {
  return runtime::dateToText(data::dateOf(s, name), s.set().century);
}
// Padding matters when values are redrawn without labels: a short value must blank out the rest of
// a longer one shown before.
std::string cut(std::string_view t, int n) { return desk::PAD(t, n); }
std::string number(double n, int width) { return runtime::strOf(n, width, 0); }

// Draws nothing until the seek has found a row, so each early return leaves rows 1-9 as they were.
// It leaves another area selected, which is why the steps after it select their own.
void applicationsBox(Session& s) {
  if (!desk::logVar(s, "D_SHOAPPS")) return;
  const data::TableSpec* t = data::findTable("PINAPPS");
  std::string prefix = data::prefixOf(s, t->place);
  if (!s.files().isFile(prefix + "PINAPPS.NTX")) return;
  data::selectArea(s, data::kAreaPin);
  // Field reads go to the selected area, so the PIN is fetched before switching to PINAPPS.
  std::string pin = textOf(s, "PIN");
  data::selectArea(s, data::kAreaPinapps);
  if (!(data::areaUsed(s) && data::alias(s) == "PINAPPS") &&
      !data::USE_NET(s, prefix + "PINAPPS", false, 15))
    return;
  // The desk keeps PINAPPS open in area 9 without its index.
  if (data::order(s) == 0) {
    if (!data::setIndex(s, prefix + "PINAPPS.NTX")) return;
    data::setOrder(s, 1);
  }
  data::goTop(s);
  // The seek is not soft: a PIN without applications returns here instead of landing on the next
  // PIN's row.
  if (!runtime::DBSEEK(s, Value::str(pin), false)) return;
  runtime::Screen& sc = s.screen();
  desk::Window colour(s, desk::Window::ColourOnly{});
  colour.color("BLUE");
  sc.clear(1, 0, 9, 79);
  sc.box(1, 0, 9, 79, runtime::kFrameDouble, sc.attr());
  sc.box(1, 0, 9, 40, runtime::kFrameDouble, sc.attr());
  // Both boxes meet at column 40, so these two characters replace the inner box's right-hand
  // corners on the shared top and bottom edges.
  sc.say(1, 40, "\xCB");
  sc.say(9, 40, "\xCA");
  sc.say(1, 5, "[ PIN APPLICATIONS/SYSTEMS ]");
  sc.say(9, 5, "[ Alt Q (Browse Profile) ]");
  colour.color("WHITE");
  // Index order keeps a PIN's rows together, so the loop ends at the first different PIN, or after
  // 14. They fill two columns of seven: i = 9 lands on row 4, column 43.
  for (int i = 0; i < 14 && !data::eof(s) && textOf(s, "PIN") == pin; ++i) {
    sc.say(2 + i % 7, i < 7 ? 3 : 43, textOf(s, "CATEGORY"));
    runtime::DBSKIP(s, 1);
  }
}

void labels(Session& s) {
  runtime::Screen& sc = s.screen();
  desk::Window colour(s, desk::Window::ColourOnly{});
  colour.color("GREEN");
  data::selectArea(s, data::kAreaPin);
  double limit = numOf(s, "CALLIMIT");
  // Entry i goes to row 10 + i from column 3, and the gaps are where values() prints. In the last
  // entry the opening bracket falls on column 12, leaving columns 13-18 for the 6-digit customer
  // number. The null entry, row 18, is built in the loop because its text depends on the limit.
  const char* rows[] = {"                                       Started            Reference",
                        "                                   DOB            SSN",
                        "                                   UF1                 UF3",
                        "                                   UF2                 UF4",
                        "                                   PIN",
                        "   Phone 1                            Phone 2",
                        "Comment",
                        "Problem",
                        nullptr,
                        "Start Date            End Date            Days Remaining         Calls",
                        "Customer (      )"};
  for (int i = 0; i < 11; ++i) {
    std::string text =
        rows[i] ? rows[i] : "Resolution" + std::string(34, ' ') + (limit > 0 ? "Call Limit" : "");
    sc.say(10 + i, 3, text);
  }
}

void values(Session& s) {
  runtime::Screen& sc = s.screen();
  desk::Window colour(s, desk::Window::ColourOnly{});
  data::selectArea(s, data::kAreaPin);
  // A field that does not hold a date counts as 0, the same as having no date, so the arithmetic
  // below can test for it.
  std::int32_t start = fieldOf(s, "STARTDATE").isDate() ? fieldOf(s, "STARTDATE").asDate() : 0;
  std::int32_t end = fieldOf(s, "ENDDATE").isDate() ? fieldOf(s, "ENDDATE").asDate() : 0;
  double calls = numOf(s, "CALLS"), limit = numOf(s, "CALLIMIT");
  // The length of the support period, blinking while the period has an end.
  colour.color(end != 0 && end >= start ? "MBLINK" : "WHITE");
  // Dates are day numbers, so 1 January to 31 January gives 30; with either date absent it shows
  // 0.
  sc.say(19, 60, number(end != 0 && start != 0 ? end - start : 0, 5));
  // A limit of 0 means none is set; with a limit of 10, the count starts blinking at the tenth
  // call.
  colour.color(limit > 0 && calls >= limit ? "MBLINK" : "WHITE");
  sc.say(19, 74, number(calls, 5));
  colour.color("CYAN");
  sc.say(20, 13, number(numOf(s, "CUSTOMER"), 6));
  {
    data::AreaGuard g(s);
    data::selectArea(s, data::kAreaCustomer);
    // The name takes at most 30 characters, so with two blanks and an 8-character date the text is
    // 40 and fits the 42 columns.
    std::string name =
        data::areaUsed(s) && !data::eof(s) ? desk::rtrimmed(textOf(s, "NAME").substr(0, 30)) : "";
    std::string date = data::areaUsed(s) && !data::eof(s) ? dateOf(s, "DATE") : "";
    sc.say(20, 21, cut(name + "  " + date, 42));
  }
  colour.color("WHITE");
  sc.say(10, 5, cut(textOf(s, "LNAME"), 15));
  sc.say(10, 23, cut(textOf(s, "FNAME"), 15));
  {
    data::AreaGuard g(s);
    data::selectArea(s, data::kAreaIncident);
    // With no incident to show, blanks are still written, which clears the previous call's
    // details.
    bool call = data::areaUsed(s) && !data::eof(s);
    sc.say(10, 50, cut(call ? textOf(s, "TIME") : "", 8));
    sc.say(10, 71, cut(call ? desk::trimmed(number(numOf(s, "REFERENCE"), 8)) : "", 8));
    sc.say(16, 11, cut(call ? textOf(s, "COMMENTS") : "", 50));
  }
  data::selectArea(s, data::kAreaPin);
  sc.say(11, 5, cut(textOf(s, "COMPANY"), 30));
  sc.say(11, 42, dateOf(s, "DOB"));
  sc.say(11, 57, cut(textOf(s, "SSN"), 11));
  sc.say(12, 5, cut(textOf(s, "ADDRESS1"), 30));
  sc.say(13, 5, cut(textOf(s, "ADDRESS2"), 30));
  sc.say(12, 42, cut(textOf(s, "USERFIELD1"), 15));
  sc.say(12, 62, cut(textOf(s, "USERFIELD2"), 15));
  sc.say(13, 42, cut(textOf(s, "USERFIELD3"), 15));
  sc.say(13, 62, cut(textOf(s, "USERFIELD4"), 15));
  sc.say(14, 5, cut(textOf(s, "CITY"), 22));
  std::string state = cut(textOf(s, "STATE"), 2);
  // The cast is needed because toupper is undefined for negative values, which characters above
  // 127 can be where char is signed.
  for (char& c : state) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  sc.say(14, 29, state);
  sc.say(14, 32, cut(textOf(s, "ZIP"), 10));
  std::string pin = cut(textOf(s, "PIN"), 11);
  sc.say(14, 49, pin);
  sc.say(14, 63, data::FSHOSER(s, pin));
  sc.say(15, 14, cut(textOf(s, "PHONE1"), 20));
  sc.say(15, 49, cut(textOf(s, "PHONE2"), 20));
  sc.say(17, 11, cut(textOf(s, "LASTCAT1"), 30));
  sc.say(17, 44, cut(textOf(s, "LASTCAT2"), 30));
  sc.say(18, 14, cut(textOf(s, "LASTRESOLU"), 30));
  sc.say(19, 14, dateOf(s, "STARTDATE"));
  sc.say(19, 34, dateOf(s, "ENDDATE"));
  // Tests the same condition as the "Call Limit" label, so the number and its label appear
  // together.
  if (limit > 0) sc.say(18, 58, number(limit, 7));
}

}  // namespace

void DISPPIN(Session& s, bool withLabels) {
  data::AreaGuard back(s);
  // The cursor is not shown again here; a caller that wants it must turn it back on.
  s.screen().setCursorShape(runtime::CursorShape::None);
  if (withLabels) {
    applicationsBox(s);
    labels(s);
  }
  values(s);
}

}  // namespace virivu::reference
