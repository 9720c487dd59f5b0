/*
 * Turns a port's setting into a queue or file target, opens that target as a Destination and
 * delivers the bytes written to it. The result of portTarget() goes to openTarget(), which opens a
 * DOS-named file directly or creates a temporary spool file for a queue. Writing is the same for
 * both kinds; they part at close(), where a queue's job is passed to spool() and its temporary
 * file removed. A queue destination destroyed without close() drops its job unprinted.
 */
#include "printer/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"

extern char** environ;

namespace virivu::printer {

using runtime::FailKind;
using runtime::Failure;

// A leading "-" is refused because lp could read the name as an option. Empty is refused too, so
// callers that accept the default queue test for an empty name first.
bool validQueueName(std::string_view q) {
  if (q.empty() || q.size() > 127 || q[0] == '-') return false;
  for (char c : q) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool lpAvailable() {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view p(path);
  while (!p.empty()) {
    std::size_t c = p.find(':');
    std::string dir(p.substr(0, c));
    // An empty PATH entry means the current directory: ":/usr/bin" tries "./lp" first.
    if (dir.empty()) dir = ".";
    std::string f = dir + "/lp";
    if (::access(f.c_str(), X_OK) == 0) return true;
    if (c == std::string_view::npos) break;
    p.remove_prefix(c + 1);
  }
  return false;
}

Result<PortTarget> portTarget(int port, std::string_view setting, bool lpFound) {
  if (port < 1 || port > 3) return Failure::make(FailKind::BadArg, "printer port must be 1 to 3");
  std::string t = runtime::trimmed(setting);
  PortTarget out;
  if (t.empty()) {
    // lpFound matters only for this default; an explicit "lp" stays a queue even when the program
    // was not found.
    if (port == 1 && lpFound) {
      out.kind = PortTarget::Kind::Queue;
    } else {
      out.name = "LPT" + std::to_string(port) + ".PRN";
    }
    return out;
  }
  // The upper-case copy serves only to match prefixes. Names are cut from `t` and keep their case:
  // "Lp:Office" gives the queue "Office".
  std::string low = runtime::upper(t);
  if (low == "LP") {
    out.kind = PortTarget::Kind::Queue;
    return out;
  }
  if (low.rfind("LP:", 0) == 0) {
    out.kind = PortTarget::Kind::Queue;
    out.name = t.substr(3);
    // A bare "lp:" leaves an empty name and is refused here; the default queue is spelled "lp".
    if (!validQueueName(out.name))
      return Failure::make(FailKind::BadArg, "not a print queue name: " + out.name);
    return out;
  }
  out.name = low.rfind("FILE:", 0) == 0 ? t.substr(5) : t;
  if (runtime::trimmed(out.name).empty())
    return Failure::make(FailKind::BadArg, "no file name for the printer");
  return out;
}

Status spool(const std::string& queue, const std::string& hostFile, const std::string& lpProgram) {
  if (!queue.empty() && !validQueueName(queue))
    return Failure::make(FailKind::BadArg, "not a print queue name: " + queue);
  std::vector<std::string> args{lpProgram};
  if (!queue.empty()) {
    args.push_back("-d");
    args.push_back(queue);
  }
  args.push_back(hostFile);
  std::vector<char*> argv;
  // argv borrows the strings' buffers, so `args` must be complete before this loop and outlive the
  // spawn call.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The spooler's messages go to a scratch file so that the screen stays clean.
  char errName[] = "/tmp/virivu-lp-XXXXXX";
  int errFd = ::mkstemp(errName);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (errFd >= 0) {
    posix_spawn_file_actions_adddup2(&fa, errFd, 1);
    posix_spawn_file_actions_adddup2(&fa, errFd, 2);
  }
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, lpProgram.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  std::string errText;
  auto readErr = [&] {
    if (errFd < 0) return;
    char buf[512];
    // The child writes through duplicates of this descriptor and so shares its file offset, which
    // its messages have moved. Reading at explicit offset 0 finds them from the start.
    ssize_t n = ::pread(errFd, buf, sizeof buf - 1, 0);
    if (n > 0) errText.assign(buf, static_cast<std::size_t>(n));
    std::size_t nl = errText.find('\n');
    if (nl != std::string::npos) errText.resize(nl);
    ::close(errFd);
    ::unlink(errName);
  };
  // posix_spawnp returns the error number instead of setting errno. readErr() runs on this path as
  // well, because it also closes and removes the scratch file.
  if (rc != 0) {
    readErr();
    return Failure::make(FailKind::Io, "cannot run " + lpProgram + ": " + std::strerror(rc));
  }
  int status = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR waits again.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  readErr();
  // The exit status has meaning only after a normal exit; a child killed by a signal counts as a
  // refusal.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return Failure::make(FailKind::Io,
                         "the print spooler refused the job" + (errText.empty() ? "" : ": " + errText));
  return {};
}

namespace {

class FileDestination : public Destination {
 public:
  FileDestination(int fd, std::string label) : fd_(fd), label_(std::move(label)) {}
  ~FileDestination() override {
    if (fd_ >= 0) ::close(fd_);
  }
  Status write(std::string_view b) override {
    // write() may accept only part of the bytes; the loop drops what was taken and offers the
    // rest.
    while (!b.empty()) {
      ssize_t n = ::write(fd_, b.data(), b.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Failure::make(FailKind::Io,
                             std::string("cannot write to the printer file: ") + std::strerror(errno));
      }
      b.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
  Status close() override {
    if (fd_ < 0) return {};
    int rc = ::close(fd_);
    // Cleared even when ::close reported an error, so that neither a second close() nor the
    // destructor closes a descriptor number that may have been reused.
    fd_ = -1;
    if (rc != 0) return Failure::make(FailKind::Io, "cannot close the printer file");
    return {};
  }
  std::string describe() const override { return label_; }

 protected:
  int fd_;
  std::string label_;
};

// Inherits the writing and adds the hand-over. `spoolFile_` is non-empty while the temporary file
// is this object's to remove.
class QueueDestination : public FileDestination {
 public:
  QueueDestination(int fd, std::string spoolFile, std::string queue, std::string label)
      : FileDestination(fd, std::move(label)),
        spoolFile_(std::move(spoolFile)),
        queue_(std::move(queue)) {}
  ~QueueDestination() override {
    if (!spoolFile_.empty()) ::unlink(spoolFile_.c_str());
  }
  Status close() override {
    if (fd_ < 0) return {};
    // Closing first brings out late write errors before lp reads the file. On failure nothing is
    // spooled, and the destructor removes the file.
    if (auto st = FileDestination::close(); !st) return st;
    struct stat sb {};
    Status st;
    // An empty job is not sent and counts as success. spool() waits for lp to exit, so the file
    // can be removed afterwards, whether or not the job was accepted.
    if (::stat(spoolFile_.c_str(), &sb) == 0 && sb.st_size > 0) st = spool(queue_, spoolFile_);
    ::unlink(spoolFile_.c_str());
    spoolFile_.clear();
    return st;
  }

 private:
  std::string spoolFile_, queue_;
};

}  // namespace

Result<std::unique_ptr<Destination>> openFile(Session& s, std::string_view dosName) {
  auto hp = s.files().resolve(dosName);
  if (!hp) return hp.takeFailure();
  // An existing file is emptied at opening, before the first write.
  int fd = ::open(hp->host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return Failure::make(
        FailKind::Io, std::string("cannot create ") + std::string(dosName) + ": " + std::strerror(errno),
        std::string(dosName));
  return std::unique_ptr<Destination>(new FileDestination(fd, std::string(dosName)));
}

Result<std::unique_ptr<Destination>> openTarget(Session& s, const PortTarget& t,
                                                const std::string& label) {
  if (t.kind == PortTarget::Kind::File) {
    auto d = openFile(s, t.name);
    return d;
  }
  // A PortTarget can be filled in without portTarget(), so the name is checked again before a
  // spool file is created.
  if (!t.name.empty() && !validQueueName(t.name))
    return Failure::make(FailKind::BadArg, "not a print queue name: " + t.name);
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/virivu-print-XXXXXX";
  // mkstemp replaces the X's inside `name`, which from here on holds the real path.
  int fd = ::mkstemp(name.data());
  if (fd < 0)
    return Failure::make(FailKind::Io, std::string("cannot make a spool file: ") + std::strerror(errno));
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return std::unique_ptr<Destination>(new QueueDestination(
      fd, name, t.name, label + (t.name.empty() ? " (default queue)" : " (queue " + t.name + ")")));
}

}  // namespace virivu::printer
