/*
 * Fills the desk's colour variables. COLORSET picks one of three built-in sets and stores it in
 * full, then fromTable replaces single colours where colorset.dat has a usable value. Both steps
 * walk kRows, so a variable named there is covered by the built-in sets and the table alike. The
 * table is open only while it is read.
 */
#include "shell/colorset.h"

#include "data/areas.h"
#include "data/workarea_ops.h"
#include "desk/vars.h"
#include "runtime/files/files.h"
#include "runtime/screen/color.h"
#include "runtime/session/session.h"

namespace virivu::shell {
using namespace desk;

namespace {

struct Row {
  const char* var;
  const char* bright;
  const char* normal;
  const char* mono;
};

constexpr Row kRows[] = {
    {"INVERSE", "W+/R,n/w,n/w,,n/w", "W/R,n/w,n/w,,n/w", "N/W,N/W"},
    {"BINVERSE", "W+*/R,n/w,n/w,,n/w", "W*/R,n/w,n/w,,n/w", "N*/W,N/W"},
    {"BINVERSE2", "W+*/B,n/w,n/w,,n/w", "W*/B,n/w,n/w,,n/w", "N*/W,N/W"},
    {"INVERSE1", "N/R,n/w,n/w,,n/w", "N/R,n/w,n/w,,n/w", "N/W,N/W"},
    {"INVERSE2", "W+/B,n/w,n/w,,n/w", "W/B,n/w,n/w,,n/w", "N/W,N/W"},
    {"YELLOW", "RG+/n,n/w,n/w,,n/w", "RG/n,n/w,n/w,,n/w", "W/N,N/W"},
    {"CYAN", "BG+/n,n/w,n/w,,n/w", "BG/n,n/w,n/w,,n/w", "W/N,N/W"},
    {"RED", "R+/n,n/W,n/w,,n/w", "R/n,n/W,n/w,,n/w", "W/N,N/W"},
    {"BLUE", "B+/n,n/w,n/w,,n/w", "B/n,n/w,n/w,,n/w", "W/N,N/W"},
    {"WHITE", "W+/n,n/w,n/w,,n/w", "W/n,n/w,n/w,,n/w", "W/N,N/W"},
    {"RBLINK", "R+*/n,n/w,n/w,,n/w", "R*/n,n/w,n/w,,n/w", "W*/N,N/W"},
    {"WBLINK", "W+*/n,n/w,n/w,,n/w", "W*/n,n/w,n/w,,n/w", "W*/N,N/W"},
    {"MBLINK", "BR+*/n,n/w,n/w,,n/w", "BR*/n,n/w,n/w,,n/w", "W*/N,N/W"},
    {"GBLINK", "G+*/n,n/w,n/w,,n/w", "G*/n,n/w,n/w,,n/w", "W*/N,N/W"},
    {"YBLINK", "RG+*/n,n/w,n/w,,n/w", "RG*/n,n/w,n/w,,n/w", "W*/N,N/W"},
    {"CBLINK", "BG+*/n,n/w,n/w,,n/w", "BG*/n,n/w,n/w,,n/w", "W*/N,N/W"},
    {"GREEN", "G+/n,n/w,n/w,,n/w", "G/n,n/w,n/w,,n/w", "W/N,N/W"},
    {"MAGENTA", "BR+/n,n/w,n/w,,n/w", "BR/n,n/w,n/w,,n/w", "W/N,N/W"},
};

// The area selected after the colours are read: area 1, the first (the customer
// table's once the tables are open), as at start-up.
constexpr int kAreaAfter = data::kAreaCustomer;

// Reads colorset.dat into the variables; false when the file is missing or cannot
// be read (the built-in sets apply then).
bool fromTable(Session& s) {
  if (!s.files().isFile("colorset.dat")) return false;
  data::AreaGuard keep(s);
  data::selectArea(s, data::kAreaColors);
  if (!data::openTable(s, "colorset.dat", /*exclusive=*/false)) {
    data::selectArea(s, kAreaAfter);
    return false;
  }
  bool any = data::recordCount(s) > 0;
  if (any) {
    data::goTop(s);
    for (const Row& r : kRows) {
      // INVERSE is read from the field XINVERSE. The longest name, BINVERSE2, becomes ten
      // characters with the X, the most a DBF field name can hold.
      std::string field = std::string("X") + r.var;
      std::optional<runtime::Value> v = data::fieldValue(s, field);
      if (!v || !v->isStr()) continue;
      std::string text = v->asStr();
      while (!text.empty() && text.back() == ' ') text.pop_back();
      // The setting is tried on a default ColorSpec just to see whether it is accepted. A blank or
      // refused field leaves the variable as COLORSET set it.
      if (text.empty() || !runtime::applyColorSetting(runtime::ColorSpec{}, text)) continue;
      setVar(s, r.var, runtime::Value::str(text));
    }
  }
  // closeArea is given no area, so the colour table's area must still be the selected one here.
  data::closeArea(s);
  keep.dismiss();
  data::selectArea(s, kAreaAfter);
  return any;
}

}  // namespace

std::string builtInColor(ColorSet set, std::string_view var) {
  for (const Row& r : kRows)
    if (var == r.var)
      return set == ColorSet::Bright ? r.bright : set == ColorSet::Normal ? r.normal : r.mono;
  return "";
}

void COLORSET(Session& s, std::optional<std::string_view> forceMono) {
  runtime::ProcGuard chain(s, "COLORSET");
  // Only the presence of forceMono matters, not its text: even an empty string selects the mono
  // set, and D_INTEN is then not read.
  ColorSet set = forceMono                    ? ColorSet::Mono
                 : logVar(s, "D_INTEN", true) ? ColorSet::Bright
                                              : ColorSet::Normal;
  // The built-in set first, so that a colorset.dat field that cannot be used keeps it.
  for (const Row& r : kRows) setVar(s, r.var, runtime::Value::str(builtInColor(set, r.var)));
  fromTable(s);
}

}  // namespace virivu::shell
