/*
 * Runs a shell command as a child process in the foreground and puts the screen and current
 * directory back afterwards. OVERLAY builds the child's environment, picks the swap directories
 * with its help, and writes the environment block and screen image to a SwapStore. It then
 * suspends the display and lets runChild fork, wait and collect the result. Settings and results
 * sit in one OverlaySettings per session. Errors travel as numbers, with 0 for success, until the
 * finish step stores the number and turns it into the boolean result.
 */
#include "launcher/overlay.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "launcher/swap_store.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/screen/screen.h"
#include "runtime/value/value.h"

extern char** environ;

namespace virivu::launcher {

using namespace runtime;

namespace {

constexpr std::size_t kMaxSwapDir = 66;       // one location's text
constexpr std::size_t kMaxFirstSwapDir = 63;  // the part before a ";"

std::vector<std::string> processEnvironment() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) out.emplace_back(*e);
  return out;
}

// The value of NAME in an environment; nothing when it is not there.
std::optional<std::string> envValue(const std::vector<std::string>& env, std::string_view name) {
  // The "=" must follow the name directly, so TMP does not match TMPDIR=/x. The first match wins,
  // which lets added strings, placed in front by childEnvironment, count before inherited ones.
  for (const std::string& e : env)
    if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
      return e.substr(name.size() + 1);
  return std::nullopt;
}

// The identification text for child programs; outer launchers' texts move one
// number up (OVERLAY_ID to OVERLAY_ID2, OVERLAY_ID2 to OVERLAY_ID3, ...).
void addIdentification(std::vector<std::string>& env, const OverlaySettings& st) {
  static constexpr std::string_view kId = "OVERLAY_ID";
  for (std::string& e : env) {
    if (e.compare(0, kId.size(), kId) != 0) continue;
    std::size_t eq = e.find('=');
    if (eq == std::string::npos) continue;
    // What stands between OVERLAY_ID and "=" is the number. None counts as 1, so OVERLAY_ID=x
    // becomes OVERLAY_ID2=x; a non-digit, as in OVERLAY_IDX=x, gives -1 and leaves the string
    // alone.
    std::string_view num(e.data() + kId.size(), eq - kId.size());
    int n = 1;
    if (!num.empty()) {
      n = 0;
      for (char c : num) {
        if (c < '0' || c > '9') {
          n = -1;
          break;
        }
        n = n * 10 + (c - '0');
      }
    }
    if (n < 1) continue;
    e = std::string(kId) + std::to_string(n + 1) + e.substr(eq);
  }
  std::size_t len = static_cast<std::size_t>(std::clamp(st.idLength, 0, 61));
  std::string text = st.idText.substr(0, std::min(len, st.idText.size()));
  // An environment string ends at its first zero byte, so the text is cut there.
  if (std::size_t z = text.find('\0'); z != std::string::npos) text.resize(z);
  // Added only after the loop, or the new string would be renumbered as well.
  env.push_back(std::string(kId) + "=" + text);
}

// The shell that runs the command: COMSPEC, else the user's shell.
std::string shellOf(const std::vector<std::string>& env) {
  if (auto c = envValue(env, "COMSPEC"); c && !c->empty()) return *c;
  if (auto sh = envValue(env, "SHELL"); sh && !sh->empty()) return *sh;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell)
    return pw->pw_shell;
  return "/bin/sh";
}

// A shell name without a slash is looked for along the child's PATH.
std::string findProgram(const std::string& name, const std::vector<std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = envValue(env, "PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t a = 0;
  // The "<=" lets an empty last entry count: "/bin:" tries /bin and then ".", the meaning of an
  // empty PATH entry.
  while (a <= path.size()) {
    std::size_t b = path.find(':', a);
    if (b == std::string::npos) b = path.size();
    std::string dir = b > a ? path.substr(a, b - a) : ".";
    std::string full = dir + "/" + name;
    if (::access(full.c_str(), X_OK) == 0) return full;
    a = b + 1;
  }
  // Found nowhere: the bare name goes on to execve, whose failure the child reports.
  return name;
}

// error is 0 or a launcher error code; exitCode stays 0 when error is set.
struct ChildResult {
  int exitCode = 0;
  int error = 0;
};

// Runs the shell in the foreground and waits for it. The desk ignores the
// terminal's interrupt and quit keys meanwhile (they are the child's).
ChildResult runChild(const std::string& shell, std::string_view command, const std::string& cwd,
                     const std::vector<std::string>& env) {
  std::string shellPath = findProgram(shell, env);
  std::string cmd(command);
  std::vector<char*> argv;
  // The pointers in argv and envp borrow from strings that outlive the fork. execve takes
  // non-const pointers but does not write through them, hence the casts.
  argv.push_back(const_cast<char*>(shell.c_str()));
  static char dashC[] = "-c";
  if (!cmd.empty()) {
    argv.push_back(dashC);
    argv.push_back(cmd.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // The pipe tells a shell that could not start from one that ran and failed. Close-on-exec shuts
  // the child's end when execve succeeds, so the parent then reads end of file instead of an
  // errno.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {0, 21};
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  // Set before the fork, so that an interrupt key pressed just as the child starts cannot end the
  // desk.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = ::fork();
  if (pid == 0) {
    // The child: default signal handling, its directory, the shell.
    struct sigaction dfl {};
    // Ignored signals stay ignored across execve, and so does the signal mask. Without this reset
    // the shell could not be interrupted from the keyboard.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGWINCH, SIGPIPE, SIGCHLD})
      ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::close(report[0]);
    int err = 0;
    if (::chdir(cwd.c_str()) != 0) err = errno;
    else {
      ::execve(shellPath.c_str(), argv.data(), envp.data());
      err = errno;
    }
    // Reached only when chdir or execve failed. _exit skips the exit handlers and stream buffers
    // copied from the desk, which would otherwise run or be written twice.
    [[maybe_unused]] ssize_t w = ::write(report[1], &err, sizeof err);
    ::_exit(127);
  }
  ::close(report[1]);
  ChildResult r;
  if (pid < 0) {
    r.error = 21;
  } else {
    int err = 0;
    ssize_t n;
    // Waits until the shell has started (n is 0) or an errno arrives. The parent has closed its
    // own write end above; with it open, end of file would never come.
    do n = ::read(report[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    int status = 0;
    pid_t w;
    // Also done after a failed start, so that no zombie process is left.
    do w = ::waitpid(pid, &status, 0);
    while (w < 0 && errno == EINTR);
    // A complete errno means the shell never ran. A failed chdir ends up as 21 too.
    if (n == static_cast<ssize_t>(sizeof err)) {
      r.error = err == E2BIG ? 4 : 21;
    } else if (w == pid) {
      // Death by a signal is told as shells do: SIGINT, number 2, gives 130.
      r.exitCode = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? (128 + WTERMSIG(status)) & 0xFF
                                         : 0;
    }
  }
  ::close(report[0]);
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  return r;
}

// Each string with a zero byte after it, then one more zero: A=1 and B=2 make 9 bytes.
std::string envBlock(const std::vector<std::string>& env) {
  std::string b;
  for (const std::string& e : env) {
    b += e;
    b += '\0';
  }
  b += '\0';
  return b;
}

}  // namespace

OverlaySettings& overlaySettings(Session& s) {
  return appStateOf<OverlaySettings>(s, "launcher.overlay");
}

std::vector<std::string> childEnvironment(const std::vector<std::string>& inherited,
                                          std::string_view envStrings) {
  std::vector<std::string> given;
  std::size_t a = 0;
  while (a <= envStrings.size()) {
    std::size_t b = envStrings.find('\0', a);
    if (b == std::string_view::npos) b = envStrings.size();
    if (b > a) given.emplace_back(envStrings.substr(a, b - a));
    a = b + 1;
  }
  std::vector<std::string> out;
  // back() is valid because the split above dropped empty strings. Strings ending in "=" stay in
  // `given`, where they still suppress inherited ones: A=1 and B=2 with A=9 and B= added leave
  // only A=9.
  for (const std::string& g : given)
    if (g.back() != '=') out.push_back(g);
  for (const std::string& e : inherited) {
    std::size_t eq = e.find('=');
    bool replaced = false;
    if (eq != std::string::npos) {
      // The name includes its "=", so an added TMP= does not remove TMPDIR=/x. Inherited strings
      // without "=" are kept.
      std::string_view name(e.data(), eq + 1);
      for (const std::string& g : given)
        if (g.compare(0, name.size(), name) == 0) {
          replaced = true;
          break;
        }
    }
    if (!replaced) out.push_back(e);
  }
  return out;
}

SwapLocations swapLocations(Session& s, std::string_view swapDirs,
                            const std::vector<std::string>& environment) {
  Files& f = s.files();
  // Stays empty when the current directory cannot be read or resolved.
  std::string here;
  if (auto cur = f.curdirWithDrive(); cur)
    if (auto hp = f.resolve(*cur); hp) here = hp->host;
  // A location written as a DOS path goes through the drive table; a value from the
  // host's environment (TMP=/tmp) is a host path already.
  auto dosDir = [&](std::string_view text) -> std::string {
    if (auto hp = f.resolve(text); hp) return hp->host;
    return std::string(text);
  };
  SwapLocations out;
  std::size_t semi = swapDirs.find(';');
  if (swapDirs.empty()) {
    auto tmp = envValue(environment, "TMP");
    if (!tmp || tmp->empty()) tmp = envValue(environment, "TMPDIR");
    if (tmp && !tmp->empty()) {
      // The limits apply to the text as written, before the drive table turns it into a host path.
      if (tmp->size() > kMaxSwapDir) return {{}, 3};
      out.dirs = {(*tmp)[0] == '/' ? *tmp : dosDir(*tmp), here};
    } else {
      out.dirs = {here};
    }
  } else if (semi == std::string_view::npos) {
    if (swapDirs.size() > kMaxSwapDir) return {{}, 3};
    out.dirs = {dosDir(swapDirs), here};
  } else {
    std::string_view first = swapDirs.substr(0, semi), second = swapDirs.substr(semi + 1);
    if (first.size() > kMaxFirstSwapDir || second.size() > kMaxSwapDir) return {{}, 3};
    // An empty side stands for the current directory: ";D:\X" tries that first, then D:\X. Any
    // further ";" belongs to the second part.
    out.dirs = {first.empty() ? here : dosDir(first), second.empty() ? here : dosDir(second)};
  }
  return out;
}

bool OVERLAY(Session& s, std::string_view command, int /*kb*/, std::string_view swapDirs,
             std::string_view envStrings) {
  OverlaySettings& st = overlaySettings(s);
  st.exitCode = 0;
  st.swapFiles.clear();
  // The way out for success and failure alike, so the error code and keystroke count are set
  // whatever happened.
  auto finish = [&st](int error) {
    st.errorCode = error;
    st.keystrokeCount = 0;
    return error == 0;
  };
  if (command.size() > kMaxCommand) return finish(2);

  std::vector<std::string> env =
      childEnvironment(st.callerEnvironment ? *st.callerEnvironment : processEnvironment(), envStrings);
  // Uses the child's environment, so a TMP among the added strings decides the swap location.
  SwapLocations locs = swapLocations(s, swapDirs, env);
  if (locs.error) return finish(locs.error);
  // Comes after the merge, so an OVERLAY_ID given among the added strings moves up to OVERLAY_ID2
  // too.
  addIdentification(env, st);

  Files& f = s.files();
  char drive = f.currentDrive();
  auto curDir = f.curdirWithDrive();
  std::string dir = curDir ? *curDir : std::string(1, drive) + ":\\";
  // The child starts in the host's root when the current directory does not resolve.
  std::string cwd = "/";
  if (auto hp = f.resolve(dir); hp) cwd = hp->host;

  // The environment block and the screen image go to the swap store while the
  // child runs.
  Screen& scr = s.screen();
  std::string block = envBlock(env);
  std::string image = scr.saveAll();
  SwapStore store(locs.dirs, st.ownSwapNames, st.swapTemplate);
  // On failure the child is not started, and whatever part was written is deleted.
  if (int e = store.write(block + image); e) {
    store.release();
    return finish(e);
  }
  st.swapFiles = store.paths();

  scr.flush();
  // Only a display that really gave the terminal away is resumed.
  const bool gave = scr.display().suspend();
  ChildResult r = runChild(shellOf(env), command, cwd, env);
  if (gave) scr.display().resume();
  st.exitCode = r.exitCode;

  if (st.restoreDirectory) {
    // Back to the drive and directory of before, where they still are (the program
    // may have removed them); the desk goes on either way.
    (void)f.setCurrentDrive(drive);
    (void)f.chdir(dir);
  }
  // The child's error takes precedence; a failed read-back is reported only when there was none.
  int error = r.error;
  std::string back;
  // The image lies right behind the environment block, so the block's size is its offset.
  if (int e = store.read(block.size(), image.size(), back); e) {
    if (!error) error = e;
  } else {
    scr.restoreAll(back);
  }
  store.release();
  scr.flush();
  return finish(error);
}

bool O_DIREXIST(Session& s, std::string_view path) {
  Files& f = s.files();
  auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if ((path.size() == 2 || (path.size() == 3 && path[2] == '\\')) && isLetter(path[0]) &&
      path[1] == ':') {
    // Clearing bit 5 makes the letter upper case: 'c' (63h) becomes 'C' (43h). isLetter has made
    // sure it is a letter.
    char d = static_cast<char>(path[0] & ~0x20);
    if (!f.hasDrive(d)) return false;
    auto cur = f.curdirWithDrive(d);
    return cur && f.isDirectory(*cur);
  }
  if (path.empty() || path.back() == '\\' || path.back() == '/') return false;
  // Hidden and system entries are asked for as well; the exact comparison below then turns them
  // down.
  auto found = f.list(path, attr::kDirectory | attr::kHidden | attr::kSystem);
  if (!found || found->empty()) return false;
  // A plain directory: neither hidden nor a system entry. The read-only bit does
  // not count (a directory this user may not write to is still a directory).
  int a = found->front().attributes & ~attr::kReadOnly;
  return a == attr::kDirectory;
}

void addLauncherFunctions(FunctionRegistry& r) {
  r.add("OVERLAY", [](Call& c, Value& out) {
    // An argument that is not a string counts as empty, so a call without a command text opens an
    // interactive shell.
    auto text = [&c](int i) {
      return c.arg(i).isStr() ? std::string_view(c.arg(i).asStr()) : std::string_view{};
    };
    int kb = c.arg(1).isNum() ? static_cast<int>(c.arg(1).asNum()) : 0;
    out.setLogical(OVERLAY(c.session(), text(0), kb, text(2), text(3)));
    return true;
  });
  r.add("O_DIREXIST", [](Call& c, Value& out) {
    out.setLogical(c.arg(0).isStr() && O_DIREXIST(c.session(), c.arg(0).asStr()));
    return true;
  });
}

}  // namespace virivu::launcher
