#include "runtime/files/file_faults.h"

#include <cctype>

namespace virivu::runtime {

namespace {

std::atomic<FileFaults*> gPlan{nullptr};
// Scopes of either kind alive in the process: while there are none, an operation
// asks nothing more.
std::atomic<int> gScopes{0};

// The plan of the station on this thread; `set` tells a station with no plan from
// a thread with no station (which the process plan answers for).
struct ThreadStation {
  FileFaults* plan = nullptr;
  bool set = false;
};
thread_local ThreadStation tStation;

bool endsWithNoCase(std::string_view text, std::string_view end) {
  if (end.size() > text.size()) return false;
  text.remove_prefix(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(end[i])))
      return false;
  return true;
}

}  // namespace

int fileFault(FileOp op, std::string_view path) {
  if (gScopes.load(std::memory_order_acquire) == 0) return 0;
  FileFaults* plan = tStation.set ? tStation.plan : gPlan.load(std::memory_order_acquire);
  return plan ? plan->before(op, path) : 0;
}

ScopedFileFaults::ScopedFileFaults(FileFaults& plan)
    : previous_(gPlan.exchange(&plan, std::memory_order_acq_rel)) {
  gScopes.fetch_add(1, std::memory_order_acq_rel);
}

ScopedFileFaults::~ScopedFileFaults() {
  gPlan.store(previous_, std::memory_order_release);
  gScopes.fetch_sub(1, std::memory_order_acq_rel);
}

StationFileFaults::StationFileFaults(FileFaults* plan)
    : previousPlan_(tStation.plan), previousSet_(tStation.set) {
  tStation = {plan, true};
  gScopes.fetch_add(1, std::memory_order_acq_rel);
}

StationFileFaults::~StationFileFaults() {
  tStation = {previousPlan_, previousSet_};
  gScopes.fetch_sub(1, std::memory_order_acq_rel);
}

int FailAt::before(FileOp op, std::string_view path) {
  if (!suffix_.empty() && !endsWithNoCase(path, suffix_)) return 0;
  // Counted before any decision, so failed operations count too.
  std::uint64_t count = ++seen_[static_cast<int>(op)];
  // Reads still succeed afterwards.
  if (fired_ && sticky_ && op != FileOp::Read) return err_;
  if (op == op_ && n_ != 0 && count == n_) {
    fired_ = true;
    return err_;
  }
  return 0;
}

}  // namespace virivu::runtime
