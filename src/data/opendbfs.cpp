#include "data/opendbfs.h"

#include "fulltext/engine/lexi_copy.h"
#include "fulltext/engine/lexi_format.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"

#include <array>
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/file_funcs.h"
#include "data/table_stamps.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/vars.h"
#include "runtime/clock/clock.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::data {
using namespace desk;

using runtime::Value;

namespace {

// Calls an application procedure registered by name (the full-text bindings register
// theirs); false when it is not there.
bool callProcedure(runtime::Session& s, const char* name, std::vector<Value> args, Value& out) {
  const runtime::FunctionRegistry::Entry* e = runtime::functions().find(name);
  if (!e) return false;
  runtime::Call call(s, args, name);
  return e->fn(call, out);
}

// True when the signature file cannot serve a search: shorter than its header, a
// header the engine refuses, or fewer signatures than its count says (bytes past the
// counted signatures are another station's append in progress, and harmless).
bool damagedSignatureFile(runtime::Session& s, const std::string& vez) {
  auto f = s.files().open(vez, runtime::Access::Read, runtime::Share::None);
  if (!f) return false;  // held or unreadable: the rebuild's own open reports it
  auto size = f->size();
  if (!size || *size < fulltext::kLexiHeaderSize) return true;
  fulltext::LexiHeader h;
  auto got = f->readAt(0, h.bytes.data(), h.bytes.size());
  if (!got || *got != h.bytes.size() || !h.usable()) return true;
  const std::uint64_t need =
      fulltext::kLexiHeaderSize + std::uint64_t(h.count()) * std::uint64_t(h.sigSize());
  return *size < need;
}

// The PIN fast-find index, rebuilt from the PIN table when missing, damaged or stale.
void rebuildFastFind(runtime::Session& s, const std::string& dbloc, bool force) {
  if (!runtime::functions().find("LEXI_INDEX")) return;  // the full-text bindings are not linked in
  std::string vez = dbloc + "PIN.VEZ";
  bool missing = !s.files().isFile(vez) || damagedSignatureFile(s, vez);
  // The kept copy of its texts is made by the same rebuild: one missing, damaged or
  // out of step with the index is made anew (fast find reads the records meanwhile).
  if (!missing) {
    runtime::Result<runtime::HostPath> host = s.files().resolve(vez);
    missing = host && !fulltext::copyInStepOnDisk(host->host);
  }
  bool stale = (desk::logVar(s, "D_AINDEX", true) && FIL_DATE(s, vez) != s.clock().today()) ||
               tableChangedElsewhere(s, dbloc + "PIN.DBF");
  if (!missing && !stale && !force) return;
  desk::say24(s, "Making/Reindexing the PIN Fast Find (PIN.VEZ) Index");
  if (!USE_NET(s, dbloc + "PIN", false, 3)) {
    desk::TTONE(s, 2323, 3);
    desk::say24(s, "Cannot Reindex PIN.VEZ Index!  Being Used Exclusively!");
    closeArea(s);
    return;
  }
  Value handle;
  if (callProcedure(s, "LEXI_INDEX",
                    {Value::str(vez), Value::num(32), Value::str("iastring"), Value::logical(true)},
                    handle) &&
      handle.isNum() && handle.asNum() >= 0) {
    Value ignored;
    callProcedure(s, "LEXI_CLOSE", {handle}, ignored);
  }
}

bool fail(runtime::Session& s, const char* message, bool resetColor = true) {
  desk::LINE24(s, message);
  if (resetColor) desk::useColor(s, "WHITE");
  return false;
}

// Opens the table's indexes, waiting with the count-down for one another program
// holds. A table whose index cannot be opened is closed: run on, its changes would
// leave that index stale.
bool indexes(runtime::Session& s, const std::string& prefix, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (!INDEX_NET(s, prefix + n, 6)) {
      closeArea(s);
      return false;
    }
  return true;
}

}  // namespace

bool OPENDBFS(runtime::Session& s, bool force) {
  runtime::ProcGuard chain(s, "OPENDBFS");
  desk::useColor(s, "WBLINK");
  desk::say24(s, "Opening All Databases...");
  std::string cusloc = desk::strVar(s, "D_CUSLOC");
  std::string dbloc = desk::strVar(s, "D_DBLOC");

  selectArea(s, kAreaCustomer);
  if (!USE_NET(s, cusloc + "CUSTOMER", false, 5))
    return fail(s, " Could not open the CUSTOMER database");
  if (!indexes(s, cusloc, {"customer", "custname", "custship", "custphon", "custzip"}))
    return fail(s, " Could not open the CUSTOMER database");
  setOrder(s, 1);

  selectArea(s, kAreaPin);
  rebuildFastFind(s, dbloc, force);
  selectArea(s, kAreaPin);
  if (!USE_NET(s, dbloc + "PIN.DBF", false, 6)) return fail(s, " Could not open the PIN database");
  if (!indexes(s, dbloc, {"PIN", "PINCUST", "PINFNAME", "PINLNAME"}))
    return fail(s, " Could not open the PIN database");
  setOrder(s, 1);

  selectArea(s, kAreaIncident);
  if (!USE_NET(s, dbloc + "INCIDENT.DBF", false, 6))
    return fail(s, " Could not open the INCIDENT database");
  if (!indexes(s, dbloc, {"INCIDENT", "INCIPIN", "INCIOPEN"}))
    return fail(s, " Could not open the INCIDENT database");
  setOrder(s, 3);

  selectArea(s, kAreaLog);
  if (!USE_NET(s, dbloc + "LOG.DBF", false, 6)) return fail(s, " Could not open the LOG database");
  goBottom(s);

  selectArea(s, kAreaHistory);
  if (!USE_NET(s, dbloc + "HISTORY.DBF", false, 6))
    return fail(s, " Could not open the HISTORY database", /*resetColor=*/false);
  if (!indexes(s, dbloc, {"HISTORY", "HISTPIN"}))
    return fail(s, " Could not open the HISTORY database", /*resetColor=*/false);
  setOrder(s, 2);
  goTop(s);  // the history starts on the first call of its PIN order

  selectArea(s, kAreaInlog);
  if (!USE_NET(s, dbloc + "INLOG.DBF", false, 6)) return fail(s, " Could not open the INLOG database");
  goBottom(s);

  selectArea(s, kAreaPinapps);
  if (!USE_NET(s, dbloc + "PINAPPS.DBF", false, 6))
    return fail(s, " Could not open the PINAPPS database");

  desk::useColor(s, "WHITE");
  desk::clearRow24(s);
  selectArea(s, kAreaPin);
  setRelation(s, kAreaCustomer, "CUSTOMER");
  selectArea(s, kAreaIncident);
  setRelation(s, kAreaPin, "PIN");
  return true;
}

}  // namespace virivu::data
