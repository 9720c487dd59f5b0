// A station killed at a chosen file change, for the crash tests: KillAt sends this
// process SIGKILL just before its nth counted change (n = 0 only counts), through the
// file layer's fault seam. runKilledAt() runs some work in a forked child under such a
// plan and tells whether the kill came, and how many changes a child that ran to its
// end made (so a test can first count, then kill at each change in turn).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string_view>

#include "runtime/files/file_faults.h"

namespace virivu::testing {

class KillAt : public runtime::FileFaults {
 public:
  enum class Counts { Writes, Changes };  // writes only, or writes, syncs and renames
  explicit KillAt(std::uint64_t n, Counts what = Counts::Writes) : n_(n), what_(what) {}
  int before(runtime::FileOp op, std::string_view) override {
    const bool counted =
        what_ == Counts::Writes ? op == runtime::FileOp::Write : op != runtime::FileOp::Read;
    if (counted && ++seen_ == n_) ::kill(::getpid(), SIGKILL);
    return 0;
  }
  std::uint64_t seen() const { return seen_; }

 private:
  std::uint64_t n_, seen_ = 0;
  Counts what_;
};

struct KilledRun {
  bool killed = false;        // the child died of the SIGKILL
  int status = 0;             // its wait status
  std::uint64_t counted = 0;  // the changes it made, when it ran to its end
};

inline KilledRun runKilledAt(std::uint64_t n, const std::function<void()>& work,
                             KillAt::Counts what = KillAt::Counts::Writes) {
  KilledRun r;
  int pipefd[2];
  if (pipe(pipefd) != 0) return r;
  pid_t p = fork();
  if (p == 0) {
    close(pipefd[0]);
    KillAt plan(n, what);
    {
      runtime::ScopedFileFaults on(plan);
      work();
    }
    std::uint64_t w = plan.seen();
    (void)!write(pipefd[1], &w, sizeof w);
    _exit(0);
  }
  close(pipefd[1]);
  std::uint64_t w = 0;
  if (read(pipefd[0], &w, sizeof w) == sizeof w) r.counted = w;
  close(pipefd[0]);
  waitpid(p, &r.status, 0);
  r.killed = WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGKILL;
  return r;
}

}  // namespace virivu::testing
