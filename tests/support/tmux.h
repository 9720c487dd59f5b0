// A tmux server of the test's own (its socket named by the test) running the desk in
// a session "desk": keys go in with send-keys, the screen comes back with
// capture-pane.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/commands.h"

namespace virivu::testing {

// The desk's programs in the build directory (VIRIVU_BINARY_DIR from the environment,
// else the directory the tests were built for); ready() when tmux and the desk and
// the kit are there, as the terminal tests need.
struct DeskPrograms {
  std::string desk, setup, db;
  bool ready() const {
    return !run("command -v tmux").empty() && std::filesystem::exists(desk) &&
           std::filesystem::exists(setup);
  }
};

inline DeskPrograms deskPrograms() {
  const std::string dir = binaryDir();
  return {dir + "/virivu", dir + "/virivu-setup", dir + "/virivu-db"};
}

// An installation made by the kit (virivu-setup with `kitArgs`) in the folder "desk"
// of a fresh directory under /tmp, removed with it at the end; made() is false when
// the kit failed.
class KitInstallation {
 public:
  explicit KitInstallation(const DeskPrograms& p, const std::string& kitArgs = "--demo --pins 20") {
    char tmpl[] = "/tmp/virivu-tmux-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    base_ = tmpl;
    inst = base_ + "/desk";
    made_ = std::system((p.setup + " " + inst + " " + kitArgs + " >/dev/null 2>&1").c_str()) == 0;
  }
  ~KitInstallation() {
    std::error_code ec;
    if (!base_.empty()) std::filesystem::remove_all(base_, ec);
  }
  KitInstallation(const KitInstallation&) = delete;
  KitInstallation& operator=(const KitInstallation&) = delete;
  bool made() const { return made_; }
  std::string inst;  // the installation's directory

 private:
  std::string base_;
  bool made_ = false;
};

// A tmux server of the test's own and one session in it; killed at the end.
class Tmux {
 public:
  // The server on the named socket (tmux -L), its session "desk".
  explicit Tmux(const std::string& socket) : Tmux("tmux -L " + socket, "desk") {}
  ~Tmux() { run(cmd("kill-server") + " 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // The tmux command line of this server, with the arguments.
  std::string cmd(const std::string& args) const { return server_ + " " + args; }
  const std::string& server() const { return server_; }  // the command line alone
  const std::string& session() const { return session_; }
  // Opens the session (80x25) running `command` in the directory (in the shell's
  // double quotes: no double quote in it).
  void startIn(const std::string& dir, const std::string& command) const {
    run(cmd("new-session -d -s " + session_ + " -x 80 -y 25 \"cd " + dir + " && " + command + "\""));
  }
  void keys(const std::string& k) const { run(cmd("send-keys -t " + session_ + " " + k)); }
  // Bytes as the terminal would send them (escape sequences, mouse reports); no
  // single quote among them.
  void bytes(const std::string& b) const { run(cmd("send-keys -t " + session_ + " -l '" + b + "'")); }
  // What the pane shows: with `joined` the lines the terminal wrapped are one, with
  // `escapes` the colours and attributes come as escape sequences.
  std::string capture(bool escapes = false, bool joined = false) const {
    return run(cmd(std::string("capture-pane -p") + (joined ? " -J" : "") + (escapes ? " -e" : "") +
                   " -t " + session_));
  }
  std::vector<std::string> screen() const {
    std::string text = capture();
    std::vector<std::string> rows;
    std::size_t a = 0;
    for (std::size_t b; (b = text.find('\n', a)) != std::string::npos; a = b + 1)
      rows.push_back(text.substr(a, b - a));
    return rows;
  }
  // Polls the pane until `row` holds `text` (any row when row < 0); false after 20 s.
  bool waitFor(const std::string& text, int row = -1) const {
    for (int i = 0; i < 400; ++i) {
      auto rows = screen();
      for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if ((row < 0 || r == row) && rows[static_cast<std::size_t>(r)].find(text) != std::string::npos)
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // The screen column (code points, as the terminal shows them) where a text starts
  // on a row; -1 when it is not there.
  int column(int r, const std::string& text) const {
    std::string line = row(r);
    std::size_t at = line.find(text);
    if (at == std::string::npos) return -1;
    int col = 0;
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
    return col;
  }
  std::string row(int r) const {
    auto rows = screen();
    return r < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(r)] : "";
  }

 protected:
  // Another server: `server` is the tmux command line naming it, `session` the session.
  Tmux(std::string server, std::string session)
      : server_(std::move(server)), session_(std::move(session)) {}

 private:
  std::string server_, session_;
};

}  // namespace virivu::testing
