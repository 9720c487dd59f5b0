// A report printed to LPT1 mapped to a queue of a real CUPS scheduler: the scheduler
// runs with its own configuration in a temporary directory, listening only on a
// socket there, with one queue whose device appends each job to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "reports_support.h"
#include "runtime/keys/key_codes.h"
#include "support/temp_dir.h"

// Prints a report through a private cupsd and reads back the bytes that its queue delivers. The
// scheduler object writes the configuration and a small shell backend, starts the daemon, waits
// for its socket and then creates the queue. CUPS_SERVER has to be set before lpadmin or the
// report runs, so that both reach this daemon. The test then polls the output file, because the
// job arrives asynchronously, and compares it with the category table.
extern char** environ;

using namespace virivu;
using namespace virivu::testing;
namespace key = runtime::key;

namespace {

// Starts a program found through PATH with its output discarded, and returns its pid, or -1 if it
// could not be spawned. The caller has to wait for the child.
pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // argv needs writable char pointers, so they point into this local copy, which stays alive until
  // the spawn call has returned.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Returns the exit status, or -1 when the program could not be spawned or did not exit normally,
// so only 0 means success.
int runToEnd(const std::vector<std::string>& args) {
  pid_t pid = spawn(args);
  if (pid < 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct Scheduler {
  TempDir dir;
  pid_t pid = -1;
  std::string socket, output;

  // Returns false at the first step that fails, which makes the test skip; the destructor still
  // stops a daemon that was already started.
  bool start() {
    const char* cupsd = "/usr/sbin/cupsd";
    if (::access(cupsd, X_OK) != 0) return false;
    std::string d = dir.path.string();
    ::chmod(d.c_str(), 0777);
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "bin", "bin/backend", "bin/filter"})
      std::filesystem::create_directories(dir.path / sub);
    ::chmod((d + "/tmp").c_str(), 01777);
    // ServerBin points into the temporary directory, so the system's helper daemons are linked in
    // beside the test's own backend.
    std::filesystem::create_symlink("/usr/lib/cups/daemon", dir.path / "bin/daemon");
    socket = d + "/cups.sock";
    output = d + "/printed.prn";
    std::ofstream(output).close();
    ::chmod(output.c_str(), 0666);
    std::ofstream(d + "/cupsd.conf")
        << "Listen " << socket << "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
        << "<Location />\nOrder allow,deny\nAllow all\n</Location>\n";
    std::ofstream(d + "/cups-files.conf")
        << "ServerRoot " << d << "\nStateDir " << d << "/state\nCacheDir " << d << "/cache\nRequestRoot "
        << d << "/spool\nTempDir " << d << "/tmp\nServerBin " << d << "/bin\nDataDir /usr/share/cups\n"
        << "ErrorLog " << d << "/log/error_log\nAccessLog " << d << "/log/access_log\nPageLog " << d
        << "/log/page_log\n";
    // The queue's device: appends the job to the file named after "capture:".
    std::string be = d + "/bin/backend/capture";
    // Called without arguments, the script lists its device. For a job it takes the output path
    // from DEVICE_URI and copies the file in the sixth argument, or standard input if there is
    // none.
    std::ofstream(be)
        << "#!/bin/sh\n[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
        << "out=\"${DEVICE_URI#capture:}\"\nif [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; "
        << "else cat >> \"$out\"; fi\n";
    ::chmod(be.c_str(), 0700);
    pid = spawn({cupsd, "-f", "-c", d + "/cupsd.conf", "-s", d + "/cups-files.conf"});
    if (pid < 0) return false;
    // The socket's appearance shows that the daemon is listening; 100 tries of 100 ms allow it
    // about ten seconds.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!std::filesystem::exists(socket)) return false;
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    // The raw model passes the job through unfiltered, so the file can be compared with the bytes
    // the desk sent.
    return runToEnd({"lpadmin", "-p", "virivuq", "-E", "-v", "capture:" + output, "-m", "raw"}) == 0;
  }
  ~Scheduler() {
    ::unsetenv("CUPS_SERVER");
    // The guard matters because kill with pid -1 would signal every process this user may signal.
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      int st = 0;
      waitpid(pid, &st, 0);
    }
  }
};

}  // namespace

TEST(PrintSpooler, AReportToLpt1ReachesTheQueuesDevice) {
  Scheduler sched;
  if (!sched.start())
    GTEST_SKIP() << "cupsd could not be started as this user with its own configuration";
  // Created after the scheduler, so it is destroyed first, while the daemon is still running.
  ReportDesk d;
  desk::setVar(d.st.s, "D_LPT1", runtime::Value::str("lp:virivuq"));
  desk::setVar(d.st.s, "D_PORT", runtime::Value::str("1"));
  // Y: to the printer; the pre-print picker sends the form feed (entry 1) and closes.
  d.run("CAT1LIST", {'Y', key::kHome, key::kEnter, key::kEsc});
  std::string got;
  // Rereads the whole file for up to about 20 seconds, stopping once either marker text has
  // arrived.
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(sched.output, std::ios::binary);
    got.assign(std::istreambuf_iterator<char>(in), {});
    if (got.find("*** ") != std::string::npos || got.find("PROBLEM LISTING") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_NE(got.find("CATEGORY #1 PROBLEM LISTING"), std::string::npos)
      << got.size() << " bytes arrived";
  EXPECT_EQ(got[0], '\f');  // the eject sent from the pre-print options goes first, as its byte
  auto lines = splitCrLf(got);
  runtime::DBSELECTAR(d.st.s, 8);
  ASSERT_TRUE(runtime::DBUSEAREA(d.st.s, false, "", "CAT1"));
  runtime::DBGOTOP(d.st.s);
  std::string first = trimmedField(d.st.s, "CATEGORY");
  runtime::DBCLOSEAREA(d.st.s);
  // The first category in the table must open a printed line, indented by two spaces.
  EXPECT_NE(got.find("\r\n  " + first), std::string::npos);
}
