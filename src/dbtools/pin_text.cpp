#include "dbtools/pin_text.h"

#include "desk/vars.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/bind/lexi_keep.h"
#include "runtime/files/files.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"

namespace virivu::dbtools {

namespace {

std::string vezFile(runtime::Session& s) { return desk::strVar(s, "D_DBLOC") + "PIN.VEZ"; }

}  // namespace

bool onPinTable(runtime::Session& s) {
  runtime::WorkArea& a = s.areas().current();
  if (!a.used() || !a.table()) return false;
  auto pin = s.files().resolve(desk::strVar(s, "D_DBLOC") + "PIN.DBF");
  return pin && pin->host == a.table()->path();
}

void keepPinText(runtime::Session& s) {
  if (onPinTable(s)) (void)fulltext::LEXI_KEEP(s, vezFile(s), "iastring");
}

void rebuildPinText(runtime::Session& s) {
  if (!onPinTable(s) || !s.files().isFile(vezFile(s))) return;
  int handle = fulltext::LEXI_INDEX(s, vezFile(s), 32, "iastring", true);
  if (handle >= 0) (void)fulltext::LEXI_CLOSE(s, handle);
}

}  // namespace virivu::dbtools
