#include "records/fempedit.h"

#include "runtime/table/db_api.h"

#include <algorithm>
#include <vector>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "records/key_search.h"
#include "records/record_save.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/ui/form_reader.h"

namespace virivu::records {
using namespace records;
using namespace desk;

using namespace runtime;

namespace {

constexpr int kPage = 42;
constexpr int kMaxFields = 84;

struct Fields {
  std::vector<FieldDef> defs;
  std::vector<Value> values;
  std::vector<std::string> pictures;
  ReadRecord read;  // the record as read, for the save's comparison
};

Fields readFields(Session& s) {
  Fields f;
  if (!data::areaUsed(s)) return f;
  f.read = readRecord(s);
  f.defs = data::fieldDefs(s);
  for (std::size_t i = 0; i < f.defs.size(); ++i) {
    Value v;
    (void)data::readFieldAt(s, static_cast<int>(i), v);  // memo fields are shown, never edited here
    f.values.push_back(v);
    f.pictures.push_back(records::GET_PIC1(s, f.defs[i].name));
  }
  return f;
}

// Lays out fields [first, last] (0-based) for one page; `include` picks the fields
// that get an entry. Returns false when the page was left with Esc.
bool editPage(Session& s, Fields& f, int first, int last, bool (*include)(const FieldDef&)) {
  Screen& sc = s.screen();
  std::vector<EntryField> entries;
  for (int i = first; i <= last; ++i) {
    const FieldDef& d = f.defs[static_cast<std::size_t>(i)];
    if (!include(d)) continue;
    auto [row, col] = fempeditLabelAt(i - first + 1);
    sc.say(row, col, PAD(d.name + ": ", 12));
    entries.push_back(EntryField::over(d.name, row, col + 13, f.values[static_cast<std::size_t>(i)],
                                       f.pictures[static_cast<std::size_t>(i)]));
  }
  for (EntryField& e : entries) e.display(sc, s.set());
  readModal(s, entries);
  return s.keyboard().lastKey() != key::kEsc;
}

// Writes the page's changes back under the record lock, as saveEdited does: only the
// fields the operator changed, the other station's changes kept or overruled as the
// operator chooses. A field the table refuses goes to the error handler (FIELDPUT),
// so the operator sees that the edit was not stored. Memo fields are never edited
// here. False when the record was deleted meanwhile and nothing could be written.
bool writeBack(Session& s, const Fields& f, int first, int last, const GoneHandler& gone) {
  if (f.read.recno == 0) return true;
  SaveResult r = saveEdited(s, f.read, f.values, first, last,
                            [&s](const std::vector<std::string>& n) { return askTakeMine(s, n); });
  if (r != SaveResult::Gone) return true;
  if (!gone || !gone(f.read, f.values)) sayGone(s);
  return false;
}

void pageTitle(Session& s, const char* title) {
  {
    ColorScope blink(s, "CBLINK");
    s.screen().say(1, 4, title);
  }
  useColor(s, "WHITE");
}

bool notMemo(const FieldDef& d) { return d.type != 'M'; }
bool isText(const FieldDef& d) { return d.type == 'C'; }

}  // namespace

std::pair<int, int> fempeditLabelAt(int k) {
  if (k <= 21) return {k + 1, 5};
  return {k - 21 + 1, 45};
}

std::string FEMPEDIT(Session& s) { return FEMPEDIT(s, {}); }

std::string FEMPEDIT(Session& s, const GoneHandler& gone) {
  runtime::ProcGuard chain(s, "FEMPEDIT");
  s.screen().setCursorShape(CursorShape::Underline);
  Fields f = readFields(s);
  const int n = static_cast<int>(f.defs.size());
  if (n == 0) return "";
  if (n > kPage) pageTitle(s, "[ Page 1 ]");
  const int last1 = std::min(n, kPage) - 1;
  if (editPage(s, f, 0, last1, notMemo) && !writeBack(s, f, 0, last1, gone)) return "";
  if (n > kPage) {
    s.screen().clear(2, 1, 22, 78);
    pageTitle(s, "[ Page 2 ]");
    const int last2 = std::min(n, kMaxFields) - 1;
    // The last step: a record gone meanwhile has been said by writeBack.
    if (editPage(s, f, kPage, last2, notMemo)) writeBack(s, f, kPage, last2, gone);
  }
  return "";
}

bool FEMPEDITNEW(Session& s, std::vector<Value>& values) {
  runtime::ProcGuard chain(s, "FEMPEDIT");
  s.screen().setCursorShape(CursorShape::Underline);
  if (!data::areaUsed(s)) return false;
  Fields f;
  f.defs = data::fieldDefs(s);
  f.values = values;
  f.values.resize(f.defs.size());
  for (const FieldDef& d : f.defs) f.pictures.push_back(records::GET_PIC1(s, d.name));
  const int n = static_cast<int>(f.defs.size());
  if (n == 0) return false;
  if (n > kPage) pageTitle(s, "[ Page 1 ]");
  if (!editPage(s, f, 0, std::min(n, kPage) - 1, notMemo)) return false;
  if (n > kPage) {
    s.screen().clear(2, 1, 22, 78);
    pageTitle(s, "[ Page 2 ]");
    Fields second = f;
    if (editPage(s, second, kPage, std::min(n, kMaxFields) - 1, notMemo)) f = std::move(second);
  }
  values = std::move(f.values);
  return true;
}

std::string FEMPEDIT5(Session& s) {
  runtime::ProcGuard chain(s, "FEMPEDIT5");
  s.screen().setCursorShape(CursorShape::Underline);
  Fields f = readFields(s);
  const int n = static_cast<int>(f.defs.size());
  if (n == 0) return "";
  // One page holds 42 entries; the fields after them are written back unchanged
  // rather than edited below the screen's last rows.
  // The last step: a record gone meanwhile has been said by writeBack.
  if (editPage(s, f, 0, std::min(n, kPage) - 1, isText)) writeBack(s, f, 0, n - 1, {});
  return "";
}

}  // namespace virivu::records
