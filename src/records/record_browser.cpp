/*
 * Turns each browse event into an answer code, and opens the browse that raises those events.
 * browseRecords selects the area, lets the mode place the record and draw, then gives
 * browseAllFields a callback that passes events to browserKey with the same mode. The key is not
 * an argument: browserKey takes it from the keyboard's last key, as the searches do.
 */
#include "records/record_browser.h"

#include "data/workarea_ops.h"
#include "desk/vars.h"
#include "records/key_search.h"
#include "records/table_browse.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"
#include "runtime/ui/browse.h"

namespace virivu::records {

namespace key = runtime::key;

int browserKey(runtime::Session& s, const BrowserMode& m, int mode) {
  if (mode < runtime::kBrowseKey) {
    clearUpDown(s);
    // A mode must set refreshed: it is called unchecked here and below, and an empty one would
    // throw.
    return m.idle ? m.idle(runtime::kBrowseGoOn) : m.refreshed(runtime::kBrowseGoOn);
  }
  const int k = s.keyboard().lastKey();
  if (m.ownKey)
    if (std::optional<int> answer = m.ownKey(k)) return *answer;
  if (key::fKeyIn(k, 5, 9)) {
    FINDER(s, 3);
    return m.refreshed(runtime::kBrowseRepaint);
  }
  if (ISDATA(k) && data::recordCount(s) > 0 && !data::eof(s)) {
    FINDERX(s);
    return m.refreshed(runtime::kBrowseRepaint);
  }
  if (m.edit && (k == key::kF2 || (m.enterEdits && k == key::kEnter))) {
    if (!data::eof(s)) m.edit();
    return m.refreshed(runtime::kBrowseRepaint);
  }
  if (k == key::kEsc || k == key::kEnter) return runtime::kBrowseEnd;
  return runtime::kBrowseGoOn;
}

bool browseRecords(runtime::Session& s, const BrowserMode& m) {
  data::selectArea(s, m.area);
  if (!data::areaUsed(s)) return false;
  if (m.position) m.position();
  if (m.frame) m.frame();
  desk::useColor(s, "WHITE");
  browseAllFields(s, m.top, m.left, m.bottom, m.right,
                  [&s, &m](int mode, int) { return browserKey(s, m, mode); });
  return true;
}

}  // namespace virivu::records
