#include "records/record_save.h"

#include <algorithm>

#include "data/locks.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/window.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/table/field_codec.h"

namespace virivu::records {

namespace {

// Two values of one field are the same when the table would store the same bytes
// for them (a text typed shorter than the field equals the padded one).
bool same(const runtime::FieldDef& f, const Value& a, const Value& b) { return sameValue(f, a, b); }

// Field i of the current record as the edits read and compare it: a memo that cannot
// be read is the empty text (the note screen tells a damaged memo itself).
Value fieldAt(Session& s, int i) {
  Value v;
  (void)data::readFieldAt(s, i, v);  // a read: the empty text stands for what could not be read
  return v;
}

}  // namespace

bool sameValue(const runtime::FieldDef& f, const Value& a, const Value& b) {
  if (f.type == 'M') return a.isStr() && b.isStr() ? a.asStr() == b.asStr() : a.isStr() == b.isStr();
  // The codec writes at the field's place in a record: a field-sized record here.
  runtime::FieldDef at = f;
  at.offset = 0;
  std::string x(static_cast<std::size_t>(f.len), ' '), y(static_cast<std::size_t>(f.len), ' ');
  bool okA = runtime::encodeField(at, a, x.data()).ok();
  bool okB = runtime::encodeField(at, b, y.data()).ok();
  return okA == okB && x == y;
}

ReadRecord readRecord(Session& s) {
  ReadRecord r;
  if (!data::areaUsed(s) || data::eof(s)) return r;
  r.recno = data::recno(s);
  r.deleted = data::deleted(s);
  const int n = data::fieldCount(s);
  for (int i = 0; i < n; ++i) r.values.push_back(fieldAt(s, i));
  return r;
}

bool askTakeMine(Session& s, const std::vector<std::string>& fields) {
  runtime::Screen& sc = s.screen();
  std::string names;
  for (const std::string& f : fields) names += (names.empty() ? "" : ", ") + f;
  if (names.size() > 66) names = names.substr(0, 63) + "...";
  desk::Window w(s, 9, 4, 14, 75);
  w.color("INVERSE");
  sc.clear(9, 4, 14, 75);
  sc.box(9, 4, 14, 75, runtime::kFrameDouble, sc.attr());
  sc.say(10, 6, "Another station changed this record while you edited it:");
  sc.say(11, 6, names);
  sc.say(13, 6, "M = take mine     T = keep theirs");
  desk::TTONE(s, 2323, 1);
  for (;;) {
    int k = desk::inkey(s, 0);
    if (k == 'm' || k == 'M') return true;
    if (k == 't' || k == 'T' || k == runtime::key::kEsc) return false;
  }
}

SaveResult saveEdited(Session& s, const ReadRecord& read, const std::vector<Value>& edited, int first,
                      int last, const ChooseMine& choose, bool withMemos) {
  if (!data::areaUsed(s) || read.recno == 0) return SaveResult::Unchanged;
  const std::vector<runtime::FieldDef> defs = data::fieldDefs(s);
  last = std::min<int>(last, static_cast<int>(std::min(defs.size(), edited.size())) - 1);
  auto considered = [&](int i) { return withMemos || defs[static_cast<std::size_t>(i)].type != 'M'; };
  std::vector<int> mine;
  for (int i = first; i <= last; ++i)
    if (considered(i) && !same(defs[static_cast<std::size_t>(i)], edited[static_cast<std::size_t>(i)],
                               read.values[static_cast<std::size_t>(i)]))
      mine.push_back(i);
  if (mine.empty()) return SaveResult::Unchanged;

  // What the operator chose for a field, and the value of the other station's it was
  // chosen against (asked again when that value has changed once more).
  struct Choice {
    bool takeMine;
    Value theirs;
  };
  std::vector<std::optional<Choice>> chosen(defs.size());
  for (;;) {
    if (data::recno(s) != read.recno) runtime::DBGOTO(s, read.recno);
    data::RecordLock lock(s);  // the lock re-reads the record
    // A lock refused for anything but another station's hold went to the error box.
    if (!lock.held()) return SaveResult::Failed;
    if (data::deleted(s) && !read.deleted) return SaveResult::Gone;
    std::vector<int> write, conflicts;
    for (int i : mine) {
      const runtime::FieldDef& f = defs[static_cast<std::size_t>(i)];
      Value now = fieldAt(s, i);
      bool theirs = !same(f, now, read.values[static_cast<std::size_t>(i)]);
      if (!theirs || same(f, now, edited[static_cast<std::size_t>(i)])) {
        write.push_back(i);
        continue;
      }
      std::optional<Choice>& c = chosen[static_cast<std::size_t>(i)];
      if (c && same(f, now, c->theirs)) {
        if (c->takeMine) write.push_back(i);
        continue;
      }
      conflicts.push_back(i);
    }
    if (!conflicts.empty()) {
      // Nobody is asked anything under a lock.
      std::vector<std::string> names;
      std::vector<Value> theirs;
      for (int i : conflicts) {
        names.push_back(defs[static_cast<std::size_t>(i)].name);
        theirs.push_back(fieldAt(s, i));
      }
      lock.release();
      bool takeMine = choose(names);
      for (std::size_t k = 0; k < conflicts.size(); ++k)
        chosen[static_cast<std::size_t>(conflicts[k])] = Choice{takeMine, theirs[k]};
      continue;
    }
    bool ok = true;
    for (int i : write) ok = runtime::FIELDPUT(s, i + 1, edited[static_cast<std::size_t>(i)]) && ok;
    // Written now, under the lock, so that a write that fails is told as the save's
    // failure (the error box has said why) and not tried again at the unlock.
    if (!write.empty() && !data::flush(s)) {
      data::discardChanges(s);
      ok = false;
    }
    lock.release();
    if (!ok) return SaveResult::Failed;
    return write.empty() ? SaveResult::Unchanged : SaveResult::Written;
  }
}

void sayGone(Session& s) {
  desk::LINE24(s, " Another station deleted this record meanwhile: your changes were not saved");
}

}  // namespace virivu::records
