#include "fulltext/bind/lexi_bind.h"

#include <sys/stat.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desk/line24.h"
#include "desk/vars.h"
#include "fulltext/engine/lexi_calls.h"
#include "fulltext/engine/lexi_codes.h"
#include "fulltext/engine/lexi_grams.h"
#include "fulltext/engine/lexi_station.h"
#include "runtime/error/error.h"
#include "runtime/expr/expr.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"
#include "runtime/value/text.h"

namespace virivu::fulltext {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace desk;

using runtime::Session;
using runtime::Value;

namespace {

// Stable numbers of the engine calls, shown by LEXI_ERR.
constexpr int kLineCreate = 30;
constexpr int kLineAdd = 40;
// This and kLineClose are both 10; the procedure name shown before the number tells the two apart.
constexpr int kLineOneAdd = 10;
constexpr int kLineClose = 10;

// Calls the text builder by name; "" when it gives no text. A builder that is not
// there is an undefined function for the error handler (an index of empty texts
// would find nothing).
std::string buildText(Session& s, std::string_view iafunc) {
  // The name is looked up in upper case, so "iastring" finds IASTRING.
  const runtime::FunctionRegistry::Entry* e = runtime::functions().find(upper(iafunc));
  // Each failed lookup goes to the error handler. A true answer means look again, so a builder
  // registered meanwhile is used; false gives the empty text.
  while (!e) {
    runtime::ErrorDescription err;
    err.genCode = runtime::gen::kNoFunc;
    err.subsystem = "BASE";
    err.operation = upper(iafunc);
    err.canRetry = true;
    if (!s.raiseOrBreak(err)) return {};
    e = runtime::functions().find(upper(iafunc));
  }
  std::vector<Value> none;
  runtime::Call call(s, none, e->name);
  Value out;
  // A builder that fails or gives a non-string yields "". LEXI_INDEX still adds that text, because
  // skipping it would shift the number of every later signature.
  if (!e->fn(call, out) || !out.isStr()) return {};
  return out.asStr();
}

std::string hostPath(Session& s, std::string_view dos) {
  runtime::Result<runtime::HostPath> p = s.files().resolve(dos);
  return p ? p->host : std::string(dos);
}

// Another station holds the index open: the desk's DOS would refuse to delete it.
bool heldElsewhere(Session& s, std::string_view fspec) {
  // The exclusive open is only a probe: the file object ends with this function. Failures other
  // than a lock count as not held and are left to the rebuild itself.
  runtime::Result<runtime::File> f =
      s.files().open(fspec, runtime::Access::Read, runtime::Share::Exclusive);
  return !f && f.failure().kind == runtime::FailKind::Locked;
}

}  // namespace

std::optional<TableState> tableState(runtime::WorkArea& a) {
  if (!a.used()) return std::nullopt;
  struct stat st;
  if (::stat(a.table()->path().c_str(), &st) != 0) return std::nullopt;
  return TableState{std::uint64_t(st.st_size),
                    std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

namespace {

// Keys typed earlier are dropped before the tones, so that they do not cut short the three-second
// wait that follows.
void inUseWarning(Session& s) {
  desk::useColor(s, "RBLINK");
  desk::clearRow24(s);
  s.screen().say(24, 21, " Sorry, but this QUICK FIND Index is in use!");
  desk::useColor(s, "WHITE");
  s.keyboard().clear();
  for (auto [hz, ticks] : {std::pair{2323, 2}, {4323, 3}, {3323, 2}, {2323, 3}, {66, 4}})
    desk::TTONE(s, hz, ticks);
  desk::inkey(s, 3);
  desk::clearRow24(s);
}

}  // namespace

// Gives single-record updates the same text a rebuild would use for that record.
std::string indexedText(Session& s, std::string_view iafunc) { return buildText(s, iafunc); }

CopyText indexedCopyText(Session& s, std::string_view iafunc) {
  CopyText t;
  if (upper(iafunc) != "IASTRING") {
    t.text = buildText(s, iafunc);
    return t;
  }
  // IASTRING's text, built here from its fields so that their lengths are known.
  std::size_t i = 0;
  for (const char* name : {"PIN", "LNAME", "FNAME", "PHONE1", "ZIP"}) {
    Value v = runtime::fieldGet(s, name);
    if (i) t.text += ' ';
    const std::string part = v.isStr() ? rtrimmed(v.asStr()) : std::string();
    t.text += part;
    t.parts[i++] = part.size();
  }
  t.withParts = true;
  return t;
}

int LEXI_INDEX(Session& s, std::string_view fspec, int iabuff, std::string_view iafunc, bool fmode) {
  runtime::ProcGuard chain(s, "LEXI_INDEX");
  LexiEngine& e = lexiEngine(s);
  if (s.files().isFile(fspec) && heldElsewhere(s, fspec)) {
    inUseWarning(s);
    return -1;
  }
  const std::string host = hostPath(s, fspec);
  // Built under a temporary name beside the index and renamed over it when whole:
  // a rebuild cut short, by an error or by the station's death, leaves the old index.
  runtime::Result<runtime::FileReplacement> repl = runtime::FileReplacement::begin(host);
  if (!repl) {
    if (repl.failure().kind == runtime::FailKind::Locked) {
      inUseWarning(s);
      return -1;
    }
    LEXI_ERR(s, "LEXI_INDEX", kLineCreate, lexi::kCreateFail);
  }
  int h = e.create(repl->tempPath(), iabuff, 1, true, 1);
  if (h < 0) LEXI_ERR(s, "LEXI_INDEX", kLineCreate, h);
  // The kept copy of the texts, made beside it the same way; without it (its old
  // file held by a station searching with it) the index is built as ever.
  std::optional<runtime::FileReplacement> copyRepl;
  if (runtime::Result<runtime::FileReplacement> c = runtime::FileReplacement::begin(copyPathFor(host)))
    copyRepl.emplace(std::move(*c));
  if (copyRepl && e.createCopy(h, copyRepl->tempPath()) != 1) copyRepl.reset();
  // Its trigram lists likewise, made from the finished copy.
  std::optional<runtime::FileReplacement> gramRepl;
  if (copyRepl)
    if (runtime::Result<runtime::FileReplacement> g = runtime::FileReplacement::begin(gramPathFor(host)))
      gramRepl.emplace(std::move(*g));
  if (gramRepl && e.createGrams(h, gramRepl->tempPath()) != 1) gramRepl.reset();
  // An error box's Break leaves through here: the handle goes, the old index stays.
  LexiHandleScope building(e, h);

  runtime::WorkArea& area = s.areas().current();
  const int order = area.order();
  const std::uint32_t recno = area.recno();
  // The table as it stands before any record is read. The copy's file was written
  // just now, so its change time is the file system's clock now: a table last
  // changed before it, and found the same after the last record is read, was not
  // written meanwhile (a later write gets a later change time), and the copy then
  // holds every record's text.
  const std::int64_t copyStarted = copyRepl ? e.copyChangedNs(h) : 0;
  const std::optional<TableState> before = tableState(area);
  s.set().deleted = false;  // every record, deleted or not: signature n is record n
  runtime::DBSETORDER(s, 0);
  runtime::DBGOTOP(s);
  s.screen().flush();  // the message about the rebuild is seen while it runs
  while (!s.areas().current().eof()) {
    s.screen().keepCurrent();
    const CopyText t = indexedCopyText(s, iafunc);
    const std::int32_t r = e.add(h, t.text, &t);
    if (r < 1) {
      s.set().deleted = true;
      LEXI_ERR(s, "LEXI_INDEX", kLineAdd, r);
    }
    runtime::DBSKIP(s, 1);
  }
  s.set().deleted = true;
  if (copyRepl && before && before->changedNs < copyStarted && tableState(area) == before)
    e.setCopyTable(h, before->size, before->changedNs);
  const int closed = e.close(building.release());
  if (closed < 0) LEXI_ERR(s, "LEXI_CLOSE", kLineClose, closed);
  if (!repl->commit()) LEXI_ERR(s, "LEXI_INDEX", kLineCreate, lexi::kBadWrite);
  // After the index: a copy left behind by a failure here is tied to the old index
  // file, and so not believed.
  // The lists before the copy: a copy left without them is not tied to them.
  if (gramRepl && !gramRepl->commit()) gramRepl.reset();
  // Not placed, the copy's temporary file goes (the old copy, tied to the old index,
  // is not believed; the next start makes it anew).
  if (copyRepl && !copyRepl->commit()) copyRepl.reset();
  const int reopened = e.open(host, iabuff, fmode);
  runtime::DBGOTO(s, recno);
  runtime::DBSETORDER(s, order);
  return reopened;
}

int LEXI_ADD(Session& s, int handle, std::string_view iafunc) {
  runtime::ProcGuard chain(s, "LEXI_ADD");
  const CopyText t = indexedCopyText(s, iafunc);
  const std::int32_t r = lexiEngine(s).add(handle, t.text, &t);
  if (r < 1) LEXI_ERR(s, "LEXI_ADD", kLineOneAdd, r);
  return 0;
}

int LEXI_CLOSE(Session& s, int handle) {
  runtime::ProcGuard chain(s, "LEXI_CLOSE");
  const int r = lexiEngine(s).close(handle);
  if (r < 0) LEXI_ERR(s, "LEXI_CLOSE", kLineClose, r);
  return 0;
}

void LEXI_ERR(Session& s, std::string_view pname, int pline, int perr) {
  // A code without a message of its own is shown by its number.
  const char* msg = lexiMessage(perr);
  const std::string text = msg ? msg : "LEXI error " + std::to_string(perr);
  s.set().console = true;
  runtime::Screen& scr = s.screen();
  scr.clear(0, 0, 0, scr.maxCol());
  scr.say(0, 0, "Proc " + std::string(pname) + " line " + std::to_string(pline) + ", " + text);
  desk::TTONE(s, 2322, 3);
  desk::inkey(s, 3);
  throw runtime::BreakException(std::string(pname) + ": " + text);
}

std::string IASTRING(Session& s) {
  std::string out;
  bool first = true;
  // Each field after the first brings its blank even when it is empty or not a string: a holder
  // without a phone gets two blanks before the ZIP. The flag, rather than a test for empty output,
  // keeps that blank after an empty PIN too.
  for (const char* name : {"PIN", "LNAME", "FNAME", "PHONE1", "ZIP"}) {
    Value v = runtime::fieldGet(s, name);
    if (!first) out += ' ';
    first = false;
    if (v.isStr()) out += rtrimmed(v.asStr());
  }
  return out;
}

void registerFulltext() {
  using runtime::Call;
  using runtime::FunctionKind;
  runtime::FunctionRegistry& r = runtime::functions();
  auto engineFn = [&r](const char* name, Value (*fn)(LexiEngine&, LexiArgs)) {
    r.add(
        name,
        [fn](Call& c, Value& out) {
          out = fn(lexiEngine(c.session()), c.args());
          return true;
        },
        FunctionKind::Procedure);
  };
  engineFn("LEXICREA", LEXICREA);
  engineFn("LEXIOPEN", LEXIOPEN);
  engineFn("LEXIADD", LEXIADD);
  engineFn("LEXISET", LEXISET);
  engineFn("LEXINEXT", LEXINEXT);
  engineFn("LEXIVERI", LEXIVERI);
  engineFn("LEXICLOSE", LEXICLOSE);

  auto num = [](const Value& v) { return v.isNum() ? lexiInt16(v.asNum()) : 0; };
  auto str = [](const Value& v) { return v.isStr() ? v.asStr() : std::string(); };
  r.add(
      "LEXI_INDEX",
      [=](Call& c, Value& out) {
        if (!c.arg(0).isStr() || !c.arg(2).isStr()) return c.fail(runtime::gen::kArgument);
        out.setNum(LEXI_INDEX(c.session(), str(c.arg(0)), num(c.arg(1)), str(c.arg(2)),
                              c.arg(3).isLogical() && c.arg(3).asLogical()));
        return true;
      },
      FunctionKind::Procedure);
  r.add(
      "LEXI_ADD",
      [=](Call& c, Value& out) {
        out.setNum(LEXI_ADD(c.session(), num(c.arg(0)), str(c.arg(1))));
        return true;
      },
      FunctionKind::Procedure);
  r.add(
      "LEXI_CLOSE",
      [=](Call& c, Value& out) {
        out.setNum(LEXI_CLOSE(c.session(), num(c.arg(0))));
        return true;
      },
      FunctionKind::Procedure);
  r.add(
      "LEXI_ERR",
      [=](Call& c, Value&) -> bool {
        LEXI_ERR(c.session(), str(c.arg(0)), num(c.arg(1)), num(c.arg(2)));
      },
      FunctionKind::Procedure);
  r.add("IASTRING", [](Call& c, Value& out) {
    out.setStr(IASTRING(c.session()));
    return true;
  });
}

}  // namespace virivu::fulltext
