// The launcher: a command or a shell runs with the screen handed over, in the
// environment the desk builds for it, and the desk comes back as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/overlay.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/headless.h"
#include "runtime/value/value.h"
#include "support/temp_dir.h"

using namespace virivu;
using launcher::O_DIREXIST;
using launcher::OVERLAY;
using launcher::overlaySettings;
namespace fs = std::filesystem;

namespace {

// Runs real shell commands through OVERLAY and checks what the child saw, what was reported and
// what state the desk is left in. The fixture gives each test a session whose drive C is a
// temporary directory, a headless screen that counts how often the terminal was handed over, and a
// fixed caller environment. Commands write their findings to files in that directory, which read()
// and lines() fetch afterwards. Error code, exit code and swap file names come back in
// overlaySettings(s), which also carries the options into the next call, so tests check the
// results before launching again. Tests outside the fixture cover the environment and swap
// location rules without launching anything.
struct Launch : ::testing::Test {
  virivu::testing::TempDir dir;
  runtime::Session s;
  std::shared_ptr<runtime::Headless> screen = std::make_shared<runtime::Headless>();

  void SetUp() override {
    // One headless object serves as both parts of the backend, so its counters cover the whole
    // terminal.
    runtime::installBackend(s, {screen, screen});
    ASSERT_TRUE(s.files().mapDrive('C', dir.path.string()).ok());
    fs::create_directories(dir.path / "TOOLS");
    fs::create_directories(dir.path / "SWAPA");
    fs::create_directories(dir.path / "SWAPB");
    // Replaces the environment of the test process, so the expected lists can be exact on any
    // machine.
    overlaySettings(s).callerEnvironment = inherited();
  }
  static std::vector<std::string> inherited() {
    return {"COMSPEC=/bin/sh", "PATH=/usr/bin:/bin", "PROMPT=$P$G", "OVERLAYED=N", "LANG=C"};
  }
  // A file that does not exist reads as an empty string, so an empty result alone does not prove
  // that the command ran.
  std::string read(const std::string& rel) const {
    std::ifstream in(dir.path / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::vector<std::string> lines(const std::string& rel) const {
    std::vector<std::string> out;
    std::istringstream in(read(rel));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  // The environment exactly as the shell received it, one string a line.
  static constexpr const char* kDumpEnv = "tr '\\000' '\\n' < /proc/$$/environ > env.out";
};

TEST_F(Launch, CommandsUpTo115CharactersRunAndLongerOnesAreRefusedUntouched) {
  // The closing # turns the filler into a shell comment: 20 characters of command and 95 of "x"
  // make 115 without changing what runs.
  std::string cmd = "echo ran > ran.out #";
  std::string exact = cmd + std::string(launcher::kMaxCommand - cmd.size(), 'x');
  ASSERT_EQ(exact.size(), 115u);
  EXPECT_TRUE(OVERLAY(s, exact));
  EXPECT_EQ(overlaySettings(s).errorCode, 0);
  EXPECT_EQ(read("ran.out"), "ran\n");
  EXPECT_EQ(screen->suspends(), 1);  // the terminal was asked for

  // Without this, the output of the first run would hide whether the refused command ran.
  fs::remove(dir.path / "ran.out");
  EXPECT_FALSE(OVERLAY(s, exact + "x"));
  EXPECT_EQ(overlaySettings(s).errorCode, 2);
  EXPECT_FALSE(dir.has("ran.out"));  // nothing ran
  EXPECT_EQ(screen->suspends(), 1);  // the terminal was not asked for again
  EXPECT_TRUE(overlaySettings(s).swapFiles.empty());
}

TEST_F(Launch, TheChildEnvironmentBeginsWithTheAddedStrings) {
  // The strings are separated by NUL, which has to be appended as a character because a literal
  // would end there.
  std::string add = std::string("PROMPT=Type EXIT to return to MORA SC...$_$P$G") + '\0' + "OVERLAYED=Y";
  ASSERT_TRUE(OVERLAY(s, kDumpEnv, 0, "", add));
  // Added strings come first, in their own order, and push out inherited ones of the same name;
  // the rest keep their order. OVERLAY_ID comes last, with "NO ID" while no idText is set.
  EXPECT_EQ(
      lines("env.out"),
      (std::vector<std::string>{"PROMPT=Type EXIT to return to MORA SC...$_$P$G", "OVERLAYED=Y",
                                "COMSPEC=/bin/sh", "PATH=/usr/bin:/bin", "LANG=C", "OVERLAY_ID=NO ID"}));

  // NAME= removes NAME; empty strings between NULs are ignored; an outer launcher's
  // identification moves one place up.
  auto env = inherited();
  env.push_back("OVERLAY_ID=OUTER");
  overlaySettings(s).callerEnvironment = env;
  overlaySettings(s).idText = "VIRIVU";
  std::string remove = std::string("LANG=") + '\0' + '\0' + "X=1";
  ASSERT_TRUE(OVERLAY(s, kDumpEnv, 0, "", remove));
  EXPECT_EQ(lines("env.out"),
            (std::vector<std::string>{"X=1", "COMSPEC=/bin/sh", "PATH=/usr/bin:/bin", "PROMPT=$P$G",
                                      "OVERLAYED=N", "OVERLAY_ID2=OUTER", "OVERLAY_ID=VIRIVU"}));
}

TEST(LaunchEnvironment, NamesCompareCaseSensitivelyUpToTheirEqualsSign) {
  // A name counts up to its equals sign, so "A=2" replaces "A=1" but leaves "AB=1", and "PATH="
  // does not remove "path=/bin". An inherited string without an equals sign passes through
  // unchanged.
  struct Case {
    std::vector<std::string> inherited;
    std::string add;
    std::vector<std::string> child;
  } cases[] = {
      {{"PATH=/bin", "A=1"}, std::string("PATH=") + '\0', {"A=1"}},
      {{"path=/bin", "A=1"}, std::string("PATH="), {"path=/bin", "A=1"}},
      {{"NOEQUALS", "A=1"}, "A=2", {"A=2", "NOEQUALS"}},
      {{"AB=1", "A=1"}, "A=2", {"A=2", "AB=1"}},
      {{"A=1"}, "", {"A=1"}},
      {{"A=1"}, std::string("B=2") + '\0' + "C=3", {"B=2", "C=3", "A=1"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(launcher::childEnvironment(c.inherited, c.add), c.child) << c.add;
}

TEST_F(Launch, TheExitCodeOfTheLastProgramIsReported) {
  EXPECT_TRUE(OVERLAY(s, "exit 5"));
  EXPECT_EQ(overlaySettings(s).exitCode, 5);
  EXPECT_EQ(overlaySettings(s).errorCode, 0);
  // The shell ends with the status of its last command, so the 3 is lost behind true.
  EXPECT_TRUE(OVERLAY(s, "sh -c 'exit 3'; true"));
  EXPECT_EQ(overlaySettings(s).exitCode, 0);

  // An interactive shell (empty command): a program ending with 5, then EXIT.
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  std::string typed = "sh -c 'exit 5'\nexit\n";
  // The text is short enough for the pipe's buffer, so it can be written before anyone reads. With
  // the write end closed, the shell meets end of input after these lines.
  ASSERT_EQ(::write(in[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ::close(in[1]);
  int saved = ::dup(0);
  ::dup2(in[0], 0);
  ::close(in[0]);
  // The result is kept and checked only after standard input is restored; a fatal assertion here
  // would leave the rest of the test run reading from the pipe.
  bool ok = OVERLAY(s, "");
  ::dup2(saved, 0);
  ::close(saved);
  EXPECT_TRUE(ok);
  // A bare exit passes on the status of the last command, here 5.
  EXPECT_EQ(overlaySettings(s).exitCode, 5);
}

TEST_F(Launch, TheShellIsComspecAndAMissingOneIsAnErrorThatLeavesTheDeskAsItWas) {
  s.screen().say(3, 4, "the desk's screen");
  std::string before = s.screen().saveAll();
  auto env = inherited();
  // COMSPEC is the first entry of inherited(); the erase further down relies on that too.
  env[0] = "COMSPEC=" + (dir.path / "NOSHELL").string();
  overlaySettings(s).callerEnvironment = env;
  EXPECT_FALSE(OVERLAY(s, "echo x > x.out"));
  EXPECT_EQ(overlaySettings(s).errorCode, 21);
  EXPECT_FALSE(dir.has("x.out"));
  EXPECT_EQ(s.screen().saveAll(), before);
  // The terminal had already been handed over when the shell failed to start, so the screen above
  // was really brought back.
  EXPECT_EQ(screen->suspends(), 1);

  // Without COMSPEC the user's shell runs the command.
  env.erase(env.begin());
  env.push_back("SHELL=/bin/sh");
  overlaySettings(s).callerEnvironment = env;
  EXPECT_TRUE(OVERLAY(s, "echo x > x.out"));
  EXPECT_EQ(read("x.out"), "x\n");
}

TEST_F(Launch, ItRunsInTheStationsDirectoryAndTheScreenComesBack) {
  ASSERT_TRUE(s.files().chdir("\\TOOLS").ok());
  s.screen().say(10, 10, "before the run");
  std::string before = s.screen().saveAll();
  // The cd moves only the child; the station's directory is checked below.
  ASSERT_TRUE(OVERLAY(s, "pwd > here.out; cd /"));
  EXPECT_EQ(read("TOOLS/here.out"), (dir.path / "TOOLS").string() + "\n");
  EXPECT_EQ(*s.files().curdirWithDrive(), "C:\\TOOLS");
  EXPECT_EQ(s.screen().saveAll(), before);
  // Cells are stored row by row, 80 to a row, so this is row 10, column 10: the "b" of "before".
  // It checks the display itself, not just the session's copy.
  EXPECT_EQ(screen->frame().cells[10 * 80 + 10].ch, 'b');  // shown again
}

TEST(LaunchSwap, LocationsFollowTheSwapDirectoryText) {
  virivu::testing::TempDir d;
  runtime::Session s;
  ASSERT_TRUE(s.files().mapDrive('C', d.path.string()).ok());
  fs::create_directories(d.path / "HERE");
  // A current directory other than the root shows which entries are relative: "\A" lies under the
  // root, "B" under HERE.
  ASSERT_TRUE(s.files().chdir("\\HERE").ok());
  std::string here = (d.path / "HERE").string(), root = d.path.string();
  std::vector<std::string> noTmp = {"PATH=/bin"}, tmp = {"TMP=/var/tmp", "PATH=/bin"};
  // An empty place beside a semicolon, or a missing second one, means the current directory. A
  // wholly empty text takes TMP first if it is set. The last or only directory may have 66
  // characters and one before a semicolon 63; one more gives error 3 and no locations. The
  // directories need not exist.
  struct Case {
    std::string dirs;
    const std::vector<std::string>* env;
    std::vector<std::string> want;
    int error;
  } cases[] = {
      {"\\A;\\B", &noTmp, {root + "/A", root + "/B"}, 0},
      {";\\B", &noTmp, {here, root + "/B"}, 0},
      {"\\A", &noTmp, {root + "/A", here}, 0},
      {"\\A;", &noTmp, {root + "/A", here}, 0},
      {"", &tmp, {"/var/tmp", here}, 0},
      {"", &noTmp, {here}, 0},
      {std::string(66, 'A'), &noTmp, {here + "/" + std::string(66, 'A'), here}, 0},
      {std::string(67, 'A'), &noTmp, {}, 3},
      {std::string(63, 'A') + ";B", &noTmp, {here + "/" + std::string(63, 'A'), here + "/B"}, 0},
      {std::string(64, 'A') + ";B", &noTmp, {}, 3},
      {"A;" + std::string(67, 'B'), &noTmp, {}, 3},
  };
  for (const Case& c : cases) {
    auto got = launcher::swapLocations(s, c.dirs, *c.env);
    EXPECT_EQ(got.error, c.error) << c.dirs;
    EXPECT_EQ(got.dirs, c.want) << c.dirs;
  }
}

TEST_F(Launch, SwapFilesLieAtTheFirstLocationWhileTheChildRunsAndAreDeletedAfter) {
  ASSERT_TRUE(OVERLAY(s, "ls SWAPA > a.out; ls SWAPB > b.out", 0, "\\SWAPA;\\SWAPB"));
  auto a = lines("a.out");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].size(), 8u);  // a unique name of eight digits, no extension
  EXPECT_EQ(a[0].find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(read("b.out"), "");
  ASSERT_EQ(overlaySettings(s).swapFiles.size(), 1u);
  // The name stays in swapFiles after the file itself has been deleted.
  EXPECT_EQ(overlaySettings(s).swapFiles[0], (dir.path / "SWAPA" / a[0]).string());
  EXPECT_TRUE(fs::is_empty(dir.path / "SWAPA"));

  // Own naming: TEMPnnnn.RAM, skipping a name that exists.
  overlaySettings(s).ownSwapNames = true;
  std::ofstream(dir.path / "SWAPB" / "TEMP0001.RAM") << "left";
  ASSERT_TRUE(OVERLAY(s, "ls SWAPB > b.out", 0, "\\SWAPB"));
  // The existing TEMP0001.RAM makes the launcher take the next number, and only its own file is
  // removed afterwards.
  EXPECT_EQ(lines("b.out"), (std::vector<std::string>{"TEMP0001.RAM", "TEMP0002.RAM"}));
  EXPECT_FALSE(fs::exists(dir.path / "SWAPB" / "TEMP0002.RAM"));

  // A location that does not exist: the swap file cannot be made, nothing runs.
  overlaySettings(s).ownSwapNames = false;
  EXPECT_FALSE(OVERLAY(s, "echo x > x.out", 0, "\\NOWHERE"));
  EXPECT_EQ(overlaySettings(s).errorCode, 13);
  EXPECT_FALSE(dir.has("x.out"));
  // Two launches got as far as the terminal; the third failed before asking for it.
  EXPECT_EQ(screen->suspends(), 2);
}

TEST_F(Launch, ASwapFileLostWhileTheChildRanOrAnEnvironmentTooLargeIsAnErrorNotALoss) {
  s.screen().say(5, 5, "kept on the screen");
  std::string before = s.screen().saveAll();
  // The child deletes the launcher's own swap file, so the call fails although the command itself
  // ran.
  EXPECT_FALSE(OVERLAY(s, "rm SWAPA/*", 0, "\\SWAPA"));
  EXPECT_EQ(overlaySettings(s).errorCode, 14);  // gone: it cannot be opened again
  EXPECT_EQ(s.screen().saveAll(), before);      // the desk's own copy stands in
  EXPECT_EQ(screen->suspends(), 1);

  // More than the program loader takes in one string: refused, nothing ran.
  std::string big = "BIG=" + std::string(200000, 'x');
  EXPECT_FALSE(OVERLAY(s, "echo x > x.out", 0, "", big));
  EXPECT_EQ(overlaySettings(s).errorCode, 4);
  EXPECT_FALSE(dir.has("x.out"));
  // With no swap directory given and no TMP in the environment, the swap file belongs in the
  // current directory, here the root of drive C. Only the fixture's directories may remain there.
  for (const auto& e : fs::directory_iterator(dir.path))  // no swap file left behind either
    EXPECT_TRUE(e.is_directory()) << e.path();
}

TEST_F(Launch, ADirectoryTest) {
  fs::create_directories(dir.path / "DATA" / ".hidden");
  std::ofstream(dir.path / "DATA" / "FILE.TXT") << "x";
  // Makes sure that Q: is no drive, whatever the session mapped by itself.
  ASSERT_TRUE(s.files().unmapDrive('Q').ok());
  // Letter case does not matter, so "data" finds DATA. A closing backslash is accepted for the
  // root only, and files and names starting with a dot do not count as directories.
  struct Case {
    const char* path;
    bool is;
  } cases[] = {
      {"C:", true},
      {"c:\\", true},
      {"Q:", false},
      {"\\DATA", true},
      {"data", true},
      {"C:\\DATA\\", false},
      {"\\DATA\\FILE.TXT", false},
      {"\\NONE", false},
      {"\\DATA\\.hidden", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(O_DIREXIST(s, c.path), c.is) << c.path;

  runtime::FunctionRegistry& r = runtime::functions();
  launcher::addLauncherFunctions(r);
  // Calls a function by name, as an expression would. The registration above must come first,
  // because the result of find is used directly.
  auto call = [&](const char* name, std::vector<runtime::Value> args) {
    runtime::Value out;
    runtime::Call c(s, args, name);
    EXPECT_TRUE(r.find(name)->fn(c, out));
    return out;
  };
  // An argument that is not text gives false instead of an error.
  EXPECT_FALSE(call("O_DIREXIST", {runtime::Value::num(1)}).asLogical());
  EXPECT_TRUE(call("O_DIREXIST", {runtime::Value::str("DATA")}).asLogical());
  EXPECT_TRUE(call("OVERLAY", {runtime::Value::str("exit 7")}).asLogical());
  EXPECT_EQ(overlaySettings(s).exitCode, 7);
  EXPECT_FALSE(call("OVERLAY", {runtime::Value::str(std::string(116, 'x'))}).asLogical());
}

}  // namespace
