#include "calls/intake.h"

#include "calls/drop_dir.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/text.h"
#include "runtime/value/value.h"

namespace virivu::calls {

using runtime::trimmed;
using runtime::Value;

namespace {

// INLOG's CATEGORY by record number: record n names the category of cell n.
std::vector<std::string> inlogCategories(Session& s) {
  data::AreaGuard back(s);
  data::selectArea(s, kAreaInlog);
  std::vector<std::string> out;
  if (!data::areaUsed(s)) return out;
  std::uint32_t n = data::recordCount(s);
  out.reserve(n);
  for (std::uint32_t r = 1; r <= n; ++r) {
    runtime::DBGOTO(s, r);
    auto v = data::fieldValue(s, "CATEGORY");
    out.push_back(v && v->isStr() ? v->asStr() : std::string());
  }
  return out;
}

// PINAPPS in area 9 in its PIN + category order (the desk keeps it open there, but
// without its index); false when it cannot be opened or its index not set.
bool pinappsOpen(Session& s) {
  data::selectArea(s, kAreaPinapps);
  const data::TableSpec* t = data::findTable("PINAPPS");
  std::string prefix = data::prefixOf(s, t->place);
  if (!(data::areaUsed(s) && data::alias(s) == "PINAPPS") &&
      !data::USE_NET(s, prefix + "PINAPPS", false, 15))
    return false;
  if (data::order(s) == 0) {
    if (!s.files().isFile(prefix + "PINAPPS.NTX") || !data::setIndex(s, prefix + "PINAPPS.NTX"))
      return false;
    data::setOrder(s, 1);
  }
  return true;
}

// One chosen category of a PIN into PINAPPS (area 9, PIN + category order).
void recordApp(Session& s, const std::string& pin, const std::string& category, std::int32_t today) {
  if (trimmed(category).empty()) return;
  if (runtime::DBSEEK(s, Value::str(pin + category), false)) {
    data::RecordLock lock(s);
    if (!lock.held()) return;
    auto count = data::fieldValue(s, "COUNT");
    data::putField(s, "COUNT", Value::num((count ? count->asNum() : 0) + 1));
    return;
  }
  // The new record is filled under the file lock its append took.
  if (!data::F_APPEND(s, /*keepLock=*/true)) return;
  data::HeldLock lock(s);
  data::putField(s, "PIN", Value::str(pin));
  data::putField(s, "DATE", Value::date(today));
  data::putField(s, "CATEGORY", Value::str(category));
}

}  // namespace

Categories categoriesOf(const std::vector<int>& cells, const std::vector<std::string>& inlog) {
  Categories c;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    int n = cells[i];
    bool known = n >= 1 && static_cast<std::size_t>(n) <= inlog.size();
    std::string name = known ? inlog[static_cast<std::size_t>(n) - 1] : std::string();
    if (i == 0) c.first = name;
    if (i == 1) c.second = name;
    if (known) c.all.push_back(name);
  }
  return c;
}

std::string dropDirMessage(std::string_view dropDir) {
  return "Could not read the Incoming Call directory " + std::string(dropDir) + " !";
}

ImportResult importCallFiles(Session& s, std::string_view dropDir, const ImportHooks& hooks) {
  ImportResult r;
  DropDir drop(s, dropDir);
  auto names = drop.names();
  if (!names) {
    r.dosError = names.failure().dosError;
    return r;
  }
  r.listed = true;
  data::AreaGuard back(s);
  std::vector<std::string> inlog = inlogCategories(s);
  runtime::Screen& scr = s.screen();
  for (const std::string& name : *names) {
    auto claimed = drop.claim(name);
    if (!claimed) continue;
    const CallFile& call = claimed->call;
    if (hooks.draw) {
      scr.scroll(1, 1, 8, 78, -1);
      scr.say(1, 1, call.pin);
    }
    data::selectArea(s, kAreaLog);
    if (!data::F_APPEND(s, /*keepLock=*/true)) {
      // The log's file lock never came: the claim file stays for the next import.
      ++r.deferred;
      continue;
    }
    Categories cats = categoriesOf(chosenCells(call.line1), inlog);
    runtime::Clock& clock = s.clock();
    std::int32_t today = clock.today();
    bool written = false;
    {
      // One locked write (under the file lock the append took): the whole record
      // appears to other stations at once.
      data::HeldLock lock(s);
      written = data::putField(s, "PIN", Value::str(call.pin)) &&
                data::putField(s, "STATION", Value::str(call.station)) &&
                (call.phone.empty() || data::putField(s, "PHONE", Value::str(call.phone))) &&
                data::putField(s, "DATE", Value::date(today)) &&
                data::putField(s, "TIME", Value::str(clock.time())) &&
                data::putField(s, "CATEGORY1", Value::str(cats.first)) &&
                data::putField(s, "CATEGORY2", Value::str(cats.second)) && data::flush(s);
      // Nothing of a record not written whole reaches the table.
      if (!written) data::discardChanges(s);
    }
    if (!written) {
      // The error box has said why; the claim file stays for the next import (an
      // entry left without its PIN is no call to anyone).
      ++r.deferred;
      continue;
    }
    // Off the new record: the next append's file lock then has no record to read
    // again (this one lies past the table's mapping, which would be made anew).
    runtime::DBGOTO(s, 0);
    drop.finish(*claimed);
    ++r.imported;
    if (hooks.draw) {
      std::string shown = trimmed(cats.first) + "   " + trimmed(cats.second);
      std::string station = call.station.substr(0, 8);
      station.resize(8, ' ');
      scr.say(1, 13, station + "   " + shown.substr(0, 52));
    }
    if (!pinappsOpen(s)) {
      if (hooks.notice) hooks.notice("Could not open the PIN Applications Database!");
      continue;
    }
    for (const std::string& c : cats.all) recordApp(s, call.pin, c, today);
  }
  return r;
}

}  // namespace virivu::calls
