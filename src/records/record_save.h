// Saving a full-screen edit of a shared record without losing another station's
// changes.
//
// An edit keeps the record as the station read it (readRecord). At the save, under
// the record's lock, the record as it is on disk now is compared field by field with
// that copy and with the edit:
// - a field only this station changed is written;
// - a field it did not change is never written back from its old copy, so a change
//   another station saved meanwhile stays;
// - a field both changed (to different values) is a conflict: the lock is let go,
//   the operator is shown which fields another station changed and chooses to keep
//   theirs or take mine, and the save is made again under the lock (asking again
//   should those fields have changed once more meanwhile).
// A record deleted meanwhile (a call another station closed, a record removed) is
// not written at all: the caller is told, and tells the operator.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/session/session.h"
#include "runtime/table/field_codec.h"
#include "runtime/value/value.h"

namespace virivu::records {

using runtime::Session;
using runtime::Value;

// The current record of the current work area, as read.
struct ReadRecord {
  std::uint32_t recno = 0;
  bool deleted = false;
  std::vector<Value> values;  // one per field of the table (memo fields hold their text)
};
ReadRecord readRecord(Session& s);

enum class SaveResult {
  Written,    // the changes (and the operator's choices) are in the record
  Unchanged,  // nothing to write: the edit changed nothing, or every change was given up
  Gone,       // the record was deleted meanwhile: nothing written
  Failed,     // the table refused a write (the error box has said so)
};

// The operator's choice for the fields another station changed too (their names):
// true takes this station's values, false keeps the other station's.
using ChooseMine = std::function<bool(const std::vector<std::string>& fields)>;

// Whether two values of a field would be stored as the same bytes (a text typed
// shorter than the field equals the padded one).
bool sameValue(const runtime::FieldDef& f, const Value& a, const Value& b);

// The desk's question: a box naming the fields, "M" takes mine, "T" (or Esc) keeps theirs.
bool askTakeMine(Session& s, const std::vector<std::string>& fields);

// Saves `edited` (one value per field, as readRecord gives them) over the current
// record of the current area, which must still stand on read.recno; only fields
// first..last (0-based) are considered, memo fields only when withMemos.
SaveResult saveEdited(Session& s, const ReadRecord& read, const std::vector<Value>& edited, int first,
                      int last, const ChooseMine& choose, bool withMemos = false);
inline SaveResult saveEdited(Session& s, const ReadRecord& read, const std::vector<Value>& edited) {
  return saveEdited(s, read, edited, 0, static_cast<int>(edited.size()) - 1,
                    [&s](const std::vector<std::string>& f) { return askTakeMine(s, f); });
}

// The row-24 word for a record that was deleted meanwhile; the caller's own message
// may say more (a call closed by another station).
void sayGone(Session& s);

}  // namespace virivu::records
