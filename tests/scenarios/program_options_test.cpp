// Every program answers --version and --help alike: exit 0, its name first, and no
// terminal or installation needed.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include "support/commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The program's exit status and output, its input closed.
int run(const std::string& cmd, std::string& out) {
  // With its input at end of file, a program that tries to read gets nothing instead of waiting on
  // the terminal and hanging the test.
  return virivu::testing::exitStatus(cmd + " </dev/null", out);
}

}  // namespace

TEST(ProgramOptions, EveryProgramAnswersVersionAndHelp) {
  const std::string dir = virivu::testing::binaryDir();
  int programs = 0;
  for (const auto& e :
       std::filesystem::directory_iterator(std::string(VIRIVU_SOURCE_DIR) + "/src/app")) {
    std::string file = e.path().filename().string();
    const std::string tail = "_main.cpp";
    // The length test comes first because the subtraction in the compare would wrap round for a
    // shorter name. A file called just "_main.cpp" is skipped too, as it would leave an empty
    // program name.
    if (file.size() <= tail.size() || file.compare(file.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    std::string name = file.substr(0, file.size() - tail.size());
    for (char& c : name)
      if (c == '_') c = '-';
    ++programs;
    std::string out;
    EXPECT_EQ(run(dir + "/" + name + " --version", out), 0) << name << ": " << out;
    // Searching backwards from position 0 can match only there, so this asks that the output begin
    // with the name and a space.
    EXPECT_EQ(out.rfind(name + " ", 0), 0u) << name << ": " << out;
    EXPECT_NE(out.find("4.00"), std::string::npos) << name << ": " << out;
    EXPECT_EQ(run(dir + "/" + name + " --help", out), 0) << name << ": " << out;
    EXPECT_NE(out.find(name), std::string::npos) << name << ": " << out;
    EXPECT_NE(out.find("--version"), std::string::npos) << name << ": " << out;
  }
  // Without a lower bound, a directory where no file matches would pass with nothing run.
  EXPECT_GE(programs, 4);
}
