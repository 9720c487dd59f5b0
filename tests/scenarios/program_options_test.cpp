// Every program answers --version and --help alike: exit 0, its name first, and no
// terminal or installation needed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Runs the built programs through the shell and checks their exit status and output. The list
// comes from the source tree: each src/app file ending in _main.cpp stands for one binary. run()
// replaces the caller's string with standard output and errors together, and gives -1 if the pipe
// fails or the shell does not exit normally.
int run(const std::string& cmd, std::string& out) {
  out.clear();
  FILE* p = popen((cmd + " </dev/null 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

TEST(ProgramOptions, EveryProgramAnswersVersionAndHelp) {
  const char* bin = std::getenv("VIRIVU_BINARY_DIR");
  const std::string dir = bin ? bin : VIRIVU_BINARY_DIR;
  int programs = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::string(VIRIVU_SOURCE_DIR) + "/src/app")) {
    std::string file = e.path().filename().string();
    const std::string tail = "_main.cpp";
    if (file.size() <= tail.size() || file.compare(file.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    // For example, a_b_main.cpp gives a_b, then the program name a-b.
    std::string name = file.substr(0, file.size() - tail.size());
    for (char& c : name)
      if (c == '_') c = '-';
    ++programs;
    std::string out;
    EXPECT_EQ(run(dir + "/" + name + " --version", out), 0) << name << ": " << out;
    // rfind from position 0 matches only at the very start.
    EXPECT_EQ(out.rfind(name + " ", 0), 0u) << name << ": " << out;
    EXPECT_NE(out.find("4.00"), std::string::npos) << name << ": " << out;
    EXPECT_EQ(run(dir + "/" + name + " --help", out), 0) << name << ": " << out;
    EXPECT_NE(out.find(name), std::string::npos) << name << ": " << out;
    EXPECT_NE(out.find("--version"), std::string::npos) << name << ": " << out;
  }
  // Keeps the test from passing when the loop finds no programs.
  EXPECT_GE(programs, 4);
}
