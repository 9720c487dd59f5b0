/*
 * Checks the mapping of port settings, the hand-over to the spooler and the writing of a printer
 * file. The spooler tests run a small shell script in place of lp, so no print system is needed,
 * and files are kept in a temporary directory.
 */
#include "printer/printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "support/temp_dir.h"

using namespace virivu;
using virivu::testing::TempDir;

namespace {
// Binary mode, so that control bytes compare exactly.
std::string slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

TEST(Printer, PortSettingsAndQueueNames) {
  struct Case {
    int port;
    const char* setting;
    bool lp;
    bool ok;
    printer::PortTarget::Kind kind;
    const char* name;
  };
  using K = printer::PortTarget::Kind;
  // In rows with ok false, kind and name are placeholders that the loop does not compare. Row 3
  // shows that blanks around a setting are trimmed and that "lp" does not depend on the lp flag.
  const Case cases[] = {
      {1, "", true, true, K::Queue, ""},
      {1, "", false, true, K::File, "LPT1.PRN"},
      {2, "", true, true, K::File, "LPT2.PRN"},
      {3, " lp ", false, true, K::Queue, ""},
      {1, "lp:office-2.a_b", true, true, K::Queue, "office-2.a_b"},
      {1, "file:C:\\OUT\\P.TXT", true, true, K::File, "C:\\OUT\\P.TXT"},
      {2, "REPORT.PRN", true, true, K::File, "REPORT.PRN"},
      {1, "lp:-oraw", true, false, K::Queue, ""},
      {1, "lp:a b", true, false, K::Queue, ""},
      {1, "lp:a;rm -rf", true, false, K::Queue, ""},
      {1, "lp:", true, false, K::Queue, ""},
      {4, "", true, false, K::Queue, ""},
      {1, "file:", true, false, K::File, ""},
  };
  for (const Case& c : cases) {
    auto t = printer::portTarget(c.port, c.setting, c.lp);
    ASSERT_EQ(t.ok(), c.ok) << c.port << " " << c.setting;
    if (!c.ok) continue;
    EXPECT_EQ(t->kind, c.kind) << c.setting;
    EXPECT_EQ(t->name, c.name) << c.setting;
  }
}

TEST(Printer, QueueJobsGoToLpAsSeparateArguments) {
  TempDir d;
  // A stand-in for lp that records its arguments and the job's bytes.
  std::string fake = d / "fake-lp";
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // is run. With "-d QUEUE FILE" its $2 is the queue, and the name "fail" makes it exit with 1.
  std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " << (d / "args")
                      << "\nfor a in \"$@\"; do last=$a; done\ncat \"$last\" > " << (d / "job") << "\n"
                      << "[ \"$2\" = fail ] && { echo 'no such queue' >&2; exit 1; }\nexit 0\n";
  ::chmod(fake.c_str(), 0755);
  std::string job = d / "job.in";
  // The literal is split because "\x1bE" would be read as one longer hex escape.
  std::ofstream(job) << "\x1b"
                        "E report";
  ASSERT_TRUE(printer::spool("office", job, fake).ok());
  EXPECT_EQ(slurp(d / "args"), "[-d]\n[office]\n[" + job + "]\n");
  EXPECT_EQ(slurp(d / "job"),
            "\x1b"
            "E report");
  // With no queue name, "-d" is left out and the path is the only argument.
  ASSERT_TRUE(printer::spool("", job, fake).ok());
  EXPECT_EQ(slurp(d / "args"), "[" + job + "]\n");
  auto st = printer::spool("fail", job, fake);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.failure().message.find("no such queue"), std::string::npos);
  // Refused by the name check, before any program is started.
  EXPECT_FALSE(printer::spool("x;y", job, fake).ok());
  EXPECT_FALSE(printer::spool("q", job, d / "missing-lp").ok());
}

TEST(Printer, FileDestinationTakesTheBytesAsTheyAre) {
  TempDir d;
  runtime::Session s;
  // Drive C: stands for the temporary directory, so the default name LPT2.PRN lands where slurp()
  // looks for it.
  ASSERT_TRUE(s.files().mapDrive('C', d.path.string()).ok());
  ASSERT_TRUE(s.files().chdir("C:\\").ok());
  auto t = printer::portTarget(2, "", false);
  auto dest = printer::openTarget(s, *t, "LPT2");
  ASSERT_TRUE(dest.ok());
  // The explicit length 7 includes the NUL byte and stops before the "x"; without it the string
  // would end at the NUL, after 6 bytes.
  ASSERT_TRUE((*dest)->write(std::string("\x1b&l1O\f\0x", 7)).ok());
  ASSERT_TRUE((*dest)->close().ok());
  EXPECT_EQ(slurp(d / "LPT2.PRN"), std::string("\x1b&l1O\f\0x", 7));
}
