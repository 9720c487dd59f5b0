// The screen and keys in a real terminal: tmux runs the programs, sends keys and
// captures what the pane shows. Each test has its own tmux server (a socket in its
// own temporary directory) and kills it at the end.
#include <gtest/gtest.h>

#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "runtime/keys/key_codes.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using namespace virivu::runtime;

namespace {

using virivu::testing::run;

std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool haveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// A pane of a private tmux server (its socket in the test's own directory, no
// configuration read), running programs in that directory with the given TERM.
class TermPane : public virivu::testing::Tmux {
 public:
  explicit TermPane(const std::string& term) : TermPane(term, newDir()) {}
  ~TermPane() {
    run(tmux() + " kill-server 2>/dev/null");  // while its socket is there
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  const std::string& tmux() const { return server(); }
  const std::string& dir() const { return dir_; }
  bool console() const { return term_ == "linux"; }

  // Starts a shell command in an 80x25 pane with the given TERM.
  void start(const std::string& command) {
    std::string cmd =
        "cd " + quote(dir_) + " && env TERM=" + term_ + " LANG=C.UTF-8 LC_ALL=C.UTF-8 " + command;
    run(tmux() + " new-session -d -s t -x 80 -y 25 " + quote("sh -c " + quote(cmd + "; sleep 30")));
  }
  std::string capture(bool escapes = false) const { return Tmux::capture(escapes, true); }
  // Waits (a guard of a few seconds of real time) until the pane shows `text`.
  bool waitFor(const std::string& text, double seconds = 5) const {
    return waitUntil([&] { return capture().find(text) != std::string::npos; }, seconds);
  }
  bool waitGone(const std::string& text, double seconds = 5) const {
    return waitUntil([&] { return capture().find(text) == std::string::npos; }, seconds);
  }
  bool waitForFile(const std::string& name, double seconds = 5) const {
    return waitUntil([&] { return fs::exists(fs::path(dir_) / name); }, seconds);
  }
  std::string file(const std::string& name) {
    std::ifstream in(fs::path(dir_) / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  TermPane(const std::string& term, const std::string& dir)
      : Tmux("tmux -S " + quote(dir + "/tmux.sock") + " -f /dev/null", "t"), term_(term), dir_(dir) {}
  static std::string newDir() {
    char tmpl[] = "/tmp/virivu-term-XXXXXX";
    return ::mkdtemp(tmpl) ? tmpl : "";
  }
  template <class Done>
  static bool waitUntil(Done done, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string term_, dir_;
};

std::string bin(const std::string& name) { return std::string(VIRIVU_BINARY_DIR) + "/" + name; }

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

class TerminalTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(TerminalTest, EveryKeyDecodesUnderKeys) {
  TermPane t(GetParam());
  t.start(quote(bin("virivu")) + " --keys");
  ASSERT_TRUE(t.waitFor("Esc twice ends")) << t.capture();
  struct K {
    std::string name;
    int code;
  };
  std::vector<K> keys;
  for (int f = 1; f <= 12; ++f) {
    std::string n = "F" + std::to_string(f);
    keys.push_back({n, key::f(f)});
    keys.push_back({"S-" + n, key::shiftF(f)});
    keys.push_back({"C-" + n, key::ctrlF(f)});
    keys.push_back({"M-" + n, key::altF(f)});
  }
  for (char c : std::string("abcdefghijklmnopqrstuvwxyz"))
    keys.push_back({std::string("M-") + c, key::alt(c)});
  for (char c : std::string("nuwy")) keys.push_back({std::string("C-") + c, key::ctrl(c)});
  std::vector<K> more = {
      {"Up", 5},      {"Down", 24},  {"Left", 19},    {"Right", 4},    {"Home", 1},
      {"End", 6},     {"PPage", 18}, {"NPage", 3},    {"IC", 22},      {"DC", 7},
      {"C-Home", 29}, {"C-End", 23}, {"C-PPage", 31}, {"C-NPage", 30}, {"C-Left", 26},
      {"C-Right", 2}, {"Enter", 13}, {"BSpace", 8},   {"Tab", 9},      {"a", 'a'},
  };
  keys.insert(keys.end(), more.begin(), more.end());
  int n = 0;
  for (const K& k : keys) {
    ++n;
    t.keys(k.name);
    std::string want = "Key " + std::to_string(n) + ": code ";
    ASSERT_TRUE(t.waitFor(want)) << k.name << " did not arrive\n" << t.capture();
    std::smatch m;
    std::string screen = t.capture();
    std::regex re("Key " + std::to_string(n) + ": code (-?[0-9]+)");
    ASSERT_TRUE(std::regex_search(screen, m, re));
    EXPECT_EQ(std::stoi(m[1]), k.code) << k.name;
  }
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("Esc once more ends"));
  t.keys("Escape");
  if (!t.console()) {
    EXPECT_TRUE(t.waitGone("Esc twice ends")) << "the viewer did not end";
  }
}

TEST_P(TerminalTest, GalleryShowsBoxesSeparatorsAndBlinking) {
  TermPane t(GetParam());
  t.start(quote(bin("virivu-gallery")));
  ASSERT_TRUE(t.waitFor("SELECT INCOMING")) << t.capture();
  ASSERT_TRUE(t.waitFor("11111111111"));
  auto rows = lines(t.capture());
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0].substr(0, 3 * 3), "╔══");
  EXPECT_NE(rows[0].find("╗"), std::string::npos);
  EXPECT_EQ(rows[9].substr(0, 3), "╚");
  EXPECT_NE(rows[1].find("PIN"), std::string::npos);
  EXPECT_NE(rows[2].find("───────────╥──────────╥"), std::string::npos) << rows[2];
  EXPECT_NE(rows[3].find("11111111111 ║ ST1      ║ CAT ONE"), std::string::npos) << rows[3];
  EXPECT_NE(rows[11].find("┌"), std::string::npos);
  EXPECT_NE(rows[16].find("░▒▓█ ↑↓→← ─╥─ ║ ╔═╗"), std::string::npos) << rows[16];
  // The bright swatches show all eight, dark grey (bold black on 8 colours) included.
  int blocks = 0;
  for (std::size_t p = rows[14].find("██"); p != std::string::npos; p = rows[14].find("██", p + 1))
    ++blocks;
  EXPECT_EQ(blocks, 8) << rows[14];
  EXPECT_NE(rows[24].find("Could not open the Incoming Log Database!"), std::string::npos);
  // The message blinks: its cells carry the blink attribute (SGR 5).
  auto styled = lines(t.capture(true));
  ASSERT_GE(styled.size(), 25u);
  EXPECT_TRUE(std::regex_search(styled[24], std::regex("\x1b\\[[0-9;]*\\b5[;m]"))) << styled[24];
  t.keys("Escape");
  if (!t.console()) {
    EXPECT_TRUE(t.waitGone("SELECT INCOMING")) << "the gallery did not end on Esc";
  }
}

TEST_P(TerminalTest, ASmallTerminalGetsAMessageUntilItGrows) {
  TermPane t(GetParam());
  t.start(quote(bin("virivu-gallery")));
  ASSERT_TRUE(t.waitFor("11111111111")) << t.capture();
  run(t.tmux() + " resize-window -t t -x 70 -y 20");
  ASSERT_TRUE(t.waitFor("needs at least")) << t.capture();
  // Wrapped to the 70 columns, nothing cut off at the edge.
  EXPECT_TRUE(t.waitFor("larger.")) << t.capture();
  EXPECT_NE(t.capture().find("80x25"), std::string::npos) << t.capture();
  run(t.tmux() + " resize-window -t t -x 80 -y 25");
  ASSERT_TRUE(t.waitFor("11111111111")) << t.capture();
  EXPECT_NE(t.capture().find("SELECT INCOMING"), std::string::npos);
  t.keys("Escape");
  if (!t.console()) {
    EXPECT_TRUE(t.waitGone("SELECT INCOMING"));
  }
}

// Runs the gallery under a shell that saves the terminal modes before and after.
void restoredAfter(TermPane& t, const std::string& args, const std::function<void()>& end) {
  t.start("sh -c " + quote("T=$(tty); stty -g > before; " + quote(bin("virivu-gallery")) + " " + args +
                           " < $T 2> err & echo $! > pid; wait; stty -g > after; echo done > finished"));
  ASSERT_TRUE(t.waitFor("SELECT INCOMING")) << t.capture();
  end();
  ASSERT_TRUE(t.waitForFile("finished")) << t.capture();
  EXPECT_FALSE(t.file("before").empty());
  EXPECT_EQ(t.file("before"), t.file("after"));
  // The alternate screen is gone: the pane no longer shows the gallery (the Linux
  // console has no alternate screen).
  if (!t.console()) {
    EXPECT_EQ(t.capture().find("SELECT INCOMING"), std::string::npos) << t.capture();
  }
}

// Ended by a signal while a screen is up: from outside (SIGTERM, a closed terminal's
// SIGHUP) or by a crash (SIGSEGV).
TEST_P(TerminalTest, RestoredAfterSigtermSighupAndACrash) {
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    TermPane t(GetParam());
    restoredAfter(t, "", [&] {
      ASSERT_TRUE(t.waitForFile("pid"));
      int pid = std::stoi(t.file("pid"));
      ASSERT_GT(pid, 1);
      ::kill(pid, sig);
    });
  }
}

TEST_P(TerminalTest, RestoredAfterAnError) {
  TermPane t(GetParam());
  restoredAfter(t, "--fail", [&] { t.keys("x"); });
  EXPECT_NE(t.file("err").find("asked to fail"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalTest,
                         ::testing::Values("tmux-256color", "xterm-256color", "linux"),
                         [](const auto& info) { return std::string(info.param).substr(0, 4); });

}  // namespace

// While the program works without waiting for a key, what it writes reaches the
// terminal: the maintenance run on 400,000 PIN holders shows CINDEX's window, with
// the bar part-way, while the build is still running.
// Everything the desk sends to the terminal is recorded (tmux's pipe-pane), so the
// check does not depend on sampling the pane at the right moment: the bar of the
// first PIN index (key PIN) must reach the terminal before the window of the second
// (key CUSTOMER) is drawn, that is while the first build is still sorting and
// writing, and not only once the next index's window replaces it.
TEST(TerminalWhileWorking, TheProgressWindowIsSeenDuringAnIndexBuild) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
  TermPane t("xterm-256color");
  t.start("sh -c " + quote("while [ ! -e go ]; do sleep 0.05; done; " + quote(bin("virivu-setup")) +
                           " inst --pins 400000 >/dev/null && cd inst && " + quote(bin("virivu")) +
                           " INDEX; echo done > ../finished"));
  const std::string raw = t.dir() + "/sent.raw";
  run(t.tmux() + " pipe-pane -o -t t " + quote("cat >> " + quote(raw)));
  std::ofstream(fs::path(t.dir()) / "go") << "";
  ASSERT_TRUE(t.waitForFile("finished", 120)) << t.capture();
  std::ifstream in(raw, std::ios::binary);
  const std::string sent((std::istreambuf_iterator<char>(in)), {});
  // Only the cells that change are sent: the first PIN index's window is where the
  // count 400,000 first appears (its labels stand from the window before).
  const std::size_t records = sent.find("400,000");
  ASSERT_NE(records, std::string::npos) << sent.size() << " bytes sent";
  const std::size_t second = sent.find("CUSTOMER", records);
  const std::size_t block = sent.find("\xE2\x96\x88", records);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(block, second) << "no bar block reached the terminal while the first index was built";
}
