#include "reference/fastfind.h"

#include <cctype>
#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "fulltext/bind/fastfind_search.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/bind/lexi_keep.h"
#include "fulltext/engine/lexi_station.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/pick_list.h"
#include "runtime/value/text.h"

namespace virivu::reference {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace fulltext;
using namespace desk;

using runtime::Session;
using runtime::Value;

namespace {

constexpr int kListTop = 6, kListBottom = 18, kListRows = kListBottom - kListTop + 1;
constexpr const char* kHeading =
    " PIN         Last Name       First Name      Phone 1              Zip       ";

void clearList(Session& s) { s.screen().clear(kListTop, 2, kListBottom, 77); }

}  // namespace

std::string CHOOSEPIN(Session& s, std::string_view cQuery, int nHandle, int /*nRecord*/) {
  runtime::ProcGuard chain(s, "CHOOSEPIN");
  runtime::Screen& scr = s.screen();
  runtime::Keyboard& kb = s.keyboard();
  const std::string query(cQuery);
  std::vector<std::string> hits;
  int shown = 0;  // lines written to the window so far
  bool stoppedBySpace = false;
  bool escaped = false;

  fastFindSearch(s, nHandle, query, kFastFindMaxHits, [&](const std::string& line) {
    hits.push_back(line);
    if (int(hits.size()) <= kListRows) {
      scr.say(kListTop + shown, 3, hits.back());
      ++shown;
      return true;
    }
    // The keyboard is polled once the window is full, so that keys typed ahead
    // are not lost while the first lines come.
    const int key = kb.poll();
    if (key == 0) return true;
    if (key == runtime::key::kEsc) {
      escaped = true;
      return false;
    }
    if (key == ' ') {
      stoppedBySpace = true;
      return false;
    }
    // Any other key shows more of what was collected, scrolling line by line.
    for (int i = 0; i < kListRows && shown < int(hits.size()); ++i, ++shown) {
      scr.scroll(kListTop, 2, kListBottom, 77, 1);
      scr.say(kListBottom, 3, hits[std::size_t(shown)]);
    }
    return true;
  });
  if (escaped || kb.lastKey() == runtime::key::kEsc) return "Escaped pressed";
  if (hits.empty()) return "None found";
  runtime::PickList list;
  list.top = kListTop;
  list.left = 3;
  list.bottom = kListBottom;
  list.right = 77;
  list.items = hits;
  list.initial = stoppedBySpace ? int(hits.size()) : 1;
  list.initialRow = stoppedBySpace ? std::min(int(hits.size()), kListRows) - 1 : 0;
  for (;;) {
    const int chosen = runtime::pickList(s, list);
    if (chosen > 0) return hits[std::size_t(chosen - 1)].substr(0, 11);
    if (kb.lastKey() == runtime::key::kEsc) return "Escaped pressed";
  }
}

void FASTFIND(Session& s) {
  runtime::ProcGuard chain(s, "FASTFIND");
  runtime::Screen& scr = s.screen();
  desk::useColor(s, "INVERSE1");
  scr.clear(22, 0, 23, scr.maxCol());
  scr.say(22, 0, "Esc (Exit)   Enter (Select)   F1 (Help)");
  desk::useColor(s, "BLUE");
  scr.clear(3, 1, 21, 78);
  scr.box(3, 1, 21, 78, runtime::kFrameDouble, scr.attr());
  scr.say(19, 1, "\xC7" + std::string(76, '\xC4') + "\xB6");
  desk::useColor(s, "INVERSE2");
  scr.say(5, 2, kHeading);
  scr.say(4, 2, std::string(76, ' '));
  desk::CENTER1(s, "PIN FAST FIND", 4);
  desk::useColor(s, "WHITE");

  const std::uint32_t startRecord = data::recno(s);
  s.set().cursor = true;
  LexiEngine& e = lexiEngine(s);
  const std::string vez = desk::strVar(s, "D_DBLOC") + "PIN.VEZ";
  runtime::Result<runtime::HostPath> host = s.files().resolve(vez);
  const int handle = e.open(host ? host->host : vez, 32, false);
  Value query = Value::str(std::string(50, ' '));
  std::string result;
  for (;;) {
    scr.say(20, 3, "Enter String(s): ");
    std::vector<runtime::EntryField> fields;
    fields.push_back(runtime::EntryField::over("CSTRING", 20, 20, query, "@K"));
    runtime::readModal(s, fields);
    clearList(s);
    const std::string q = upper(query.isStr() ? query.asStr() : std::string());
    if (q.rfind("QUIT", 0) == 0 || s.keyboard().lastKey() == runtime::key::kEsc || rtrimmed(q).empty())
      break;
    // PIN holders another program appended since the index was last written are
    // given their signatures first, so the search covers the whole table.
    if (handle >= 0) LEXI_CATCHUP(s, handle, "iastring");
    result = CHOOSEPIN(s, q, handle, int(startRecord));
    if (result.find("None found") != std::string::npos) {
      clearList(s);
      scr.say(8, 5, "String Not Found!");
      desk::TTONE(s, 343, 1);
      desk::inkey(s, 3);
      scr.say(8, 5, std::string(40, ' '));
    } else if (s.keyboard().lastKey() == runtime::key::kEnter) {
      break;
    }
    clearList(s);
  }
  // A handle that never opened is not closed: closing it would be an engine error
  // that restarts the desk.
  if (handle >= 0) LEXI_CLOSE(s, handle);
  desk::inkey(s, 1);
  runtime::DBSETORDER(s, 1);
  s.set().cursor = false;
  // With no search made there is no PIN to seek (an empty key would find the first
  // record): the table stays on the record fast find started on.
  runtime::DBGOTOP(s);
  if (result.empty() || !runtime::DBSEEK(s, Value::str(result.substr(0, 11))))
    runtime::DBGOTO(s, startRecord);
}

}  // namespace virivu::reference
