/*
 * Turns a key that a list did not handle itself into an action on the current record and an answer
 * for the browser.
 */
#include "supervisor/list_keys.h"

#include "data/locks.h"
#include "data/workarea_ops.h"
#include "records/key_search.h"
#include "runtime/keys/key_codes.h"
#include "runtime/ui/browse.h"

namespace virivu::supervisor {

namespace key = runtime::key;

int commonListKey(runtime::Session& s, int k, AfterSearch after) {
  auto answer = [after](int search) {
    return after == AfterSearch::Repaint ? runtime::kBrowseRepaint : search;
  };
  if (k == key::kCtrlU) {
    // At the end of the table there is no record to lock or mark.
    if (data::eof(s)) return runtime::kBrowseGoOn;
    data::RecordLock lock(s);
    if (lock.held()) data::setDeleted(s, true);  // a failure was shown by the error handler
    return runtime::kBrowseRepaint;
  }
  if (k == key::kEsc) return runtime::kBrowseEnd;
  if (key::fKeyIn(k, 5, 9)) return answer(records::FINDER(s, 3));
  // In an empty table a typed character starts no search and falls through to go on.
  if (records::ISDATA(k) && data::recordCount(s) > 0) return answer(records::FINDERX(s));
  return runtime::kBrowseGoOn;
}

}  // namespace virivu::supervisor
