#include "data/cindex.h"

#include <algorithm>
#include <functional>

#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/work_area.h"
#include "runtime/value/format.h"
#include "runtime/value/text.h"

namespace virivu::data {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace desk;

namespace {

std::string cut(std::string t, std::size_t n) {
  if (t.size() > n) t.resize(n);
  return t;
}

// True when the index cannot be replaced: another open of the file (another station's
// index) holds it, or it is read-only. DOS refused to delete such a file, and so do we.
// The old file itself stays until the new one is complete and renamed over it.
bool inUse(runtime::Session& s, const std::string& file) {
  auto info = s.files().stat(file);
  if (info && (info->attributes & runtime::attr::kReadOnly)) return true;
  auto f = s.files().open(file, runtime::Access::ReadWrite, runtime::Share::Exclusive);
  if (f) return false;
  return f.failure().kind == runtime::FailKind::Locked;
}

std::string scaleText() {
  std::string t;
  for (int n = 0; n <= 100; n += 10) {
    if (n) t += " \xC4 ";
    t += std::to_string(n);
  }
  return t + " %";
}

// The bar's length for record `rec` of `last`: whole blocks of 50.
std::size_t barWidth(std::uint32_t rec, std::uint32_t last) {
  return static_cast<std::size_t>(static_cast<double>(rec) / last * 50);
}

// CINDEX's per-record hook: drawIndexProgress, called only where it would draw or move
// the cursor. The record at which the bar next grows is worked out when it is drawn;
// the records before it, with nothing else drawn meanwhile, cost a few comparisons.
class ProgressHook {
 public:
  explicit ProgressHook(runtime::Session& s) : s_(s), scr_(s.screen()) {}

  void operator()(std::uint32_t rec) {
    if (rec < next_ && rec > drawnAt_ && scr_.cellChanges() == changes_ && scr_.row() == row_ &&
        scr_.col() == col_ && scr_.attr() == attr_)
      return;
    drawIndexProgress(s_);
    changes_ = scr_.cellChanges();
    row_ = scr_.row();
    col_ = scr_.col();
    attr_ = scr_.attr();
    drawnAt_ = rec;
    runtime::WorkArea& area = s_.areas().current();
    const std::uint32_t last = area.used() ? area.recCount() : 0;
    next_ = rec + 1;  // outside the table: every record is drawn
    if (last == 0 || rec < 1 || rec >= last) return;
    const std::size_t w = barWidth(rec, last);
    std::uint64_t g = static_cast<std::uint64_t>(w + 1) * last / 50;
    if (g <= rec) g = rec + 1;
    while (g <= last && barWidth(static_cast<std::uint32_t>(g), last) <= w) ++g;
    while (g > rec + 1 && barWidth(static_cast<std::uint32_t>(g - 1), last) > w) --g;
    next_ = static_cast<std::uint32_t>(g);
  }

 private:
  runtime::Session& s_;
  runtime::Screen& scr_;
  std::uint32_t next_ = 0, drawnAt_ = 0;
  std::uint64_t changes_ = 0;
  int row_ = -1, col_ = -1;
  std::uint8_t attr_ = 0;
};

}  // namespace

std::string ntxName(std::string_view index) {
  std::string n = trimmed(index);
  if (n.find('.') == std::string::npos) n += ".NTX";
  return n;
}

void drawIndexProgress(runtime::Session& s) {
  // Called for every record of a build, so it costs next to nothing: no allocation,
  // no file access (the count is the one the build started with), and the bar is
  // drawn again only when it grows or something else has drawn on the screen.
  static const std::string kDone(50, '\xDB'), kEmpty(50, '\xB2');
  struct Drawn {
    const runtime::Screen* screen = nullptr;
    std::uint64_t changes = 0;
    const char* bar = nullptr;
    std::size_t width = 0;
    std::uint8_t attr = 0;
  };
  static thread_local Drawn drawn;
  runtime::WorkArea& area = s.areas().current();
  const std::uint32_t last = area.used() ? area.recCount() : 0;
  const std::uint32_t rec = area.recno();
  std::string_view bar = kEmpty;
  if (last > 0 && rec >= 1 && rec <= last) bar = std::string_view(kDone).substr(0, barWidth(rec, last));
  runtime::Screen& scr = s.screen();
  if (drawn.screen == &scr && drawn.changes == scr.cellChanges() && drawn.bar == bar.data() &&
      drawn.width == bar.size() && drawn.attr == scr.attr()) {
    const int col = std::min(21 + static_cast<int>(bar.size()), scr.maxCol());  // as say leaves it
    if (scr.row() != 14 || scr.col() != col) scr.setCursor(14, col);
    return;
  }
  scr.say(14, 21, bar);
  // The whole bar goes out at once: the build's sorting and writing follow with
  // nothing else drawn, and the operator is to see the reading done meanwhile.
  if (bar.data() == kDone.data() && bar.size() == kDone.size()) scr.flush();
  drawn = Drawn{&scr, scr.cellChanges(), bar.data(), bar.size(), scr.attr()};
}

void registerIndexHooks() {
  auto& r = runtime::functions();
  r.add("FCINDEX", [](runtime::Call& c, runtime::Value& out) {
    drawIndexProgress(c.session());
    out.mutStr().clear();  // ""
    return true;
  });
  r.add("FNINDEX", [](runtime::Call& c, runtime::Value& out) {
    drawIndexProgress(c.session());
    out.setNum(0);
    return true;
  });
}

bool CINDEX(runtime::Session& s, std::string_view table, std::string_view index, std::string_view key) {
  runtime::ProcGuard chain(s, "CINDEX");
  runtime::Screen& scr = s.screen();
  desk::Window w(s, 8, 17, 17, 76);  // the rectangle and the colour come back at the end
  w.color("WHITE");
  std::string ntx = ntxName(index);
  std::string tableName = trimmed(table);
  if (!openTable(s, tableName, /*exclusive=*/false)) return false;

  w.color("BLUE");
  scr.clear(8, 17, 17, 76);
  scr.box(8, 17, 17, 76, runtime::kFrameSingle, scr.attr());
  w.color("YELLOW");
  scr.say(9, 20, "    Database Name: ");
  scr.say(10, 20, "       Index Name: ");
  scr.say(11, 20, "        Index Key: ");
  scr.say(12, 20, "Number of Records: ");
  w.color("WHITE");
  std::string dbName = tableName;
  if (dbName.find('.') == std::string::npos) dbName += ".DBF";
  scr.say(9, 39, cut(dbName, 32));
  scr.say(10, 39, cut(ntx, 32));
  scr.say(11, 39, cut(trimmed(key), 32));
  std::string count = runtime::transform(runtime::Value::num(recordCount(s)), "999,999,999", s.set());
  scr.say(12, 39, trimmed(count));

  // Text and number keys get the progress bar (FCINDEX() and FNINDEX() draw it in a
  // key); dates, logicals and keys that cannot be evaluated build without it. The
  // build draws it itself, once per record after the record's key: the key and the
  // file stay the plain ones, and no call is added to the key's evaluation.
  std::string type = runtime::typeOfText(s, key);
  const bool progress = type == "C" || type == "N";

  w.color("CYAN");
  scr.box(13, 20, 15, 71, runtime::kFrameSingle, scr.attr());
  scr.say(16, 20, scaleText());

  runtime::Files& fs = s.files();
  if (fs.isFile(ntx) && inUse(s, ntx)) {
    w.color("RBLINK");
    scr.say(14, 21, " Sorry, but this index is in use!");
    w.color("WHITE");
    s.keyboard().clear();
    for (double hz : {2323.0, 4323.0, 3323.0, 2323.0}) desk::TTONE(s, hz, 3);
    desk::TTONE(s, 66, 4);
    desk::inkey(s, 3);
    return false;
  }

  w.color("RED");
  // The window of this index reaches the terminal before its build begins (the
  // previous index's full bar must not stand for this one's empty one).
  scr.flush();
  std::function<void(std::uint32_t)> bar;
  if (progress) bar = ProgressHook(s);
  bool built = createIndex(s, ntx, key, {}, bar);
  // An empty table never reaches the hook: its bar is drawn here.
  if (built && recordCount(s) == 0 && progress) drawIndexProgress(s);
  clearIndexes(s);
  return built;
}

}  // namespace virivu::data
