/*
 * Brings the signature index level with the selected table: records past the index's count are
 * signed in record order, and LEXI_KEEP then writes the current record's own signature. Both entry
 * points go through catchUp, which moves the area's record pointer and puts it back. LEXI_KEEP
 * opens and closes a handle of its own, while LEXI_CATCHUP works on the caller's.
 */
#include "fulltext/bind/lexi_keep.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "desk/line24.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/engine/lexi_codes.h"
#include "fulltext/engine/lexi_station.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"

namespace virivu::fulltext {

using runtime::Session;

namespace {

constexpr int kLineCount = 10;
constexpr int kLinePut = 20;
constexpr int kLineOpen = 30;

// Another station's header lock is held for one write: asked for again for a while.
bool busy(int rc) { return rc == lexi::kLockFailed; }

// Calls f at once, then up to 2000 more times a millisecond apart, and returns its last code. A
// busy code coming back therefore means that the last try was refused too. f must be harmless to
// repeat.
template <class F>
int withRetry(F f) {
  int rc = f();
  for (int i = 0; busy(rc) && i < 2000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rc = f();
  }
  return rc;
}

void busyNotice(Session& s) {
  desk::LINE24(s, " PIN.VEZ busy: the change is found after the next re-index");
}

// Catches the index up to `last`; the index's count, or a busy code (the notice shown).
int catchUp(Session& s, int handle, std::string_view iafunc, std::uint32_t last) {
  LexiEngine& e = lexiEngine(s);
  const std::int32_t n = withRetry([&] { return int(e.count(handle)); });
  if (busy(n)) {
    busyNotice(s);
    return n;
  }
  if (n < 0) LEXI_ERR(s, "LEXI_CATCHUP", kLineCount, n);
  if (std::uint32_t(n) >= last) return n;
  runtime::WorkArea& a = s.areas().current();
  const std::uint32_t back = a.recno();
  // With a count of 10 and a last record of 12, records 11 and 12 are written. They must go in
  // ascending order, because put refuses a record more than one past the count.
  for (std::uint32_t r = std::uint32_t(n) + 1; r <= last; ++r) {
    runtime::DBGOTO(s, r);
    const CopyText text = indexedCopyText(s, iafunc);
    const int rc = withRetry([&] { return int(e.put(handle, r, text.text, true, &text)); });
    if (busy(rc)) {
      runtime::DBGOTO(s, back);
      busyNotice(s);
      return rc;
    }
    if (rc < 0) {
      runtime::DBGOTO(s, back);
      LEXI_ERR(s, "LEXI_CATCHUP", kLinePut, rc);
    }
  }
  runtime::DBGOTO(s, back);
  return int(last);
}

}  // namespace

int LEXI_CATCHUP(Session& s, int handle, std::string_view iafunc) {
  runtime::WorkArea& a = s.areas().current();
  if (!a.used()) return 0;
  return catchUp(s, handle, iafunc, a.recCount());
}

int LEXI_KEEP(Session& s, std::string_view fspec, std::string_view iafunc) {
  runtime::WorkArea& a = s.areas().current();
  if (!a.used() || a.eof() || !s.files().isFile(fspec)) return 0;
  runtime::Result<runtime::HostPath> host = s.files().resolve(fspec);
  if (!host) return 0;
  LexiEngine& e = lexiEngine(s);
  const int h = e.open(host->host, 32, false);
  // Held for a rebuild (exclusive), or not an index: the rebuild makes it anew.
  if (h == lexi::kOpenErr || h == lexi::kBadRead) return 0;
  if (h < 0) LEXI_ERR(s, "LEXI_KEEP", kLineOpen, h);
  const std::uint32_t record = a.recno();
  LexiHandleScope open(e, h);  // the handle is not left open across the restart
  // Stopping one record short leaves the current one to the put below, which appends it or
  // overwrites its old signature. A busy code skips that put and is returned as it is.
  int result = catchUp(s, h, iafunc, record - 1);
  if (result >= 0) {
    const CopyText text = indexedCopyText(s, iafunc);
    const int rc = withRetry([&] { return int(e.put(h, record, text.text, false, &text)); });
    if (busy(rc)) busyNotice(s);
    else if (rc < 0) LEXI_ERR(s, "LEXI_KEEP", kLinePut, rc);
    // Read again because other stations may have appended meanwhile; an error code here becomes 0.
    result = int(std::max<std::int32_t>(e.count(h), 0));
  }
  LEXI_CLOSE(s, open.release());
  return result;
}

}  // namespace virivu::fulltext
