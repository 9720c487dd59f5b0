#include "dbtools/pin_text.h"

#include "data/workarea_ops.h"
#include "dbtools/tool_common.h"
#include "desk/vars.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/bind/lexi_keep.h"
#include "runtime/files/files.h"

namespace virivu::dbtools {

namespace {

std::string vezFile(runtime::Session& s) { return desk::strVar(s, "D_DBLOC") + "PIN.VEZ"; }

}  // namespace

bool onPinTable(runtime::Session& s) {
  const std::string open = data::tablePath(s);
  if (open.empty()) return false;
  auto pin = s.files().resolve(desk::strVar(s, "D_DBLOC") + "PIN.DBF");
  return pin && pin->host == open;
}

void keepPinText(runtime::Session& s) {
  // What LEXI_KEEP could not write it has reported itself (row 24, or the engine's
  // error box); the record's own change is already written either way.
  if (onPinTable(s)) (void)fulltext::LEXI_KEEP(s, vezFile(s), "iastring");
}

void rebuildPinText(runtime::Session& s) {
  if (!onPinTable(s) || !s.files().isFile(vezFile(s))) return;
  int handle = fulltext::LEXI_INDEX(s, vezFile(s), 32, "iastring", true);
  if (handle >= 0) (void)fulltext::LEXI_CLOSE(s, handle);
}

}  // namespace virivu::dbtools
