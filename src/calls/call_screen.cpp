/*
 * Gives the call screens a delete toggle that steps the list back, a browse of whole records, and
 * a pick list over a code table. The pick list works in two layers: withCodeTable opens and
 * positions the table in the scratch area and hands control to the caller's callback, which can
 * run browseCodeList there before the table is closed again. The callback must leave the code
 * table's area selected, because the closing acts on the selected area.
 */
#include "calls/call_screen.h"

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/table_browse.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"

namespace virivu::calls {

using runtime::Value;

std::string dateText(Session& s, std::int32_t julian) {
  return runtime::dateToText(julian, s.set().century);
}

void deleteOrRecallStepBack(Session& s) {
  std::uint32_t previous = 0;
  bool hasPrevious = false;
  {
    data::RecordLock lock(s);
    if (!lock.held()) return;  // the error box has said why
    // The neighbour is looked up before the flag changes, and the call is made current again for
    // the write. In an unfiltered list in record order, from record 5 the skip gives 4, DBGOTO
    // returns to 5, 5 is toggled, and the list ends on 4. If the write fails, the list stays on 5.
    const std::uint32_t call = data::recno(s);
    runtime::DBSKIP(s, -1);
    hasPrevious = !data::atTop(s);
    previous = data::recno(s);
    runtime::DBGOTO(s, call);
    if (!data::setDeleted(s, !data::deleted(s))) return;
  }
  if (hasPrevious) runtime::DBGOTO(s, previous);
  else runtime::DBGOTOP(s);
}

void browseAllFields(Session& s, int top, int left, int bottom, int right,
                     runtime::BrowseUserFunc userFunc, bool startHere) {
  records::browseAllFields(s, top, left, bottom, right, std::move(userFunc), startHere);
}

bool withCodeTable(Session& s, const CodeList& list, const std::function<void(bool)>& use) {
  data::AreaGuard back(s);
  data::selectArea(s, data::kAreaLookup);
  const data::TableSpec* t = data::findTable(list.table);
  std::string prefix = data::prefixOf(s, t->place);
  if (!data::USE_NET(s, prefix + list.table, false, 5)) {
    data::closeArea(s);
    return false;
  }
  if (data::recordCount(s) == 0) {
    data::closeArea(s);
    return false;
  }
  std::string ntx = prefix + t->indexes[0].file + ".NTX";
  // Without the index file the table is read in record order, and the callback learns from the
  // flag that it cannot seek.
  bool indexed = s.files().isFile(ntx) && data::setIndex(s, ntx);
  if (indexed) data::setOrder(s, 1);
  data::goTop(s);
  use(indexed);
  data::closeArea(s);
  return true;
}

bool browseCodeList(Session& s, const CodeList& list, runtime::BrowseUserFunc userFunc,
                    std::string& chosen) {
  runtime::Screen& sc = s.screen();
  runtime::CursorShape cursor = sc.cursorShape();
  sc.setCursorShape(runtime::CursorShape::None);
  desk::Window w(s, 3, 22, 18, 57);
  w.color("BLUE");
  sc.clear(3, 22, 18, 57);
  sc.box(3, 22, 18, 57, runtime::kFrameDouble, sc.attr());
  if (list.footer) desk::CENTER1(s, list.footer, 18);
  w.color("INVERSE2");
  desk::CENTER1(s, list.title, 3);
  w.color("WHITE");
  if (!userFunc)
    userFunc = [&s](int mode, int) {
      if (mode < runtime::kBrowseKey) {
        s.keyboard().clearKey(runtime::key::kUp);
        s.keyboard().clearKey(runtime::key::kDown);
        desk::STATLINE2(s);
        return 1;
      }
      int k = s.keyboard().lastKey();
      return k == runtime::key::kEsc || k == runtime::key::kEnter ? 0 : 1;
    };
  // From the entry the caller positioned.
  records::browseField(s, 4, 25, 17, 55, list.field, 30, std::move(userFunc));
  bool chose = s.keyboard().lastKey() != runtime::key::kEsc;
  // Filled after Esc as well, so a caller must test the result before using it.
  chosen = textOf(s, list.field);
  sc.setCursorShape(cursor);
  return chose;
}

}  // namespace virivu::calls
