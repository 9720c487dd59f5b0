/*
 * Lets the browser walk a work area. Moves report through check(), which keeps a failed Status in
 * failure_ because BrowseSource has no way to return errors; the caller reads it afterwards.
 */
#include "runtime/ui/area_browse.h"

#include "runtime/session/session.h"
#include "runtime/table/work_area.h"
#include "runtime/value/format.h"

namespace virivu::runtime {

bool AreaSource::check(Status st) {
  if (st) return true;
  failure_ = st.takeFailure();
  return false;
}

// An area at end of file may still hold visible records, so this goes to the top before answering
// and can thus move the area.
bool AreaSource::empty() {
  if (!a_.used()) return true;
  if (!a_.eof()) return false;
  check(a_.goTop());
  return a_.eof();
}

void AreaSource::goTop() { check(a_.goTop()); }

void AreaSource::goBottom() { check(a_.goBottom()); }

long AreaSource::skip(long n) {
  // With three records after the current one, skip(5) falls on the phantom at its fourth step,
  // steps back and returns 3.
  long moved = 0;
  int dir = n < 0 ? -1 : 1;
  for (long i = 0; i < (n < 0 ? -n : n); ++i) {
    if (!check(a_.skip(dir))) break;
    if (dir > 0 && a_.eof()) {
      check(a_.skip(-1));  // back from the phantom to the last record
      break;
    }
    if (dir < 0 && a_.bof()) break;  // stays on the first record
    moved += dir;
  }
  return moved;
}

bool AreaSource::onRow() { return a_.used() && !a_.eof(); }

std::string AreaSource::cell(int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= cells_.size() || a_.eof()) return {};
  return cells_[column](a_);
}

AreaSource::CellText AreaSource::field(Session& s, WorkArea& area, const std::string& name) {
  // The name is looked up once, while the session is captured by reference and must outlive the
  // column.
  int index = area.fieldIndex(name);
  return [index, &s](WorkArea& a) -> std::string {
    if (index < 0) return "?";
    Value v;
    if (!a.getField(index, v)) return "?";
    if (v.isMemo()) return "<memo>";
    if (v.isLogical()) return v.asLogical() ? "T" : "F";
    if (v.isStr()) return v.asStr();
    std::string out;
    displayText(out, v, s.set());
    return out;
  };
}

}  // namespace virivu::runtime
