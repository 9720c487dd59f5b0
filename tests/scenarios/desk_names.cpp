// The program's desk has every procedure the desk runs by name: each name a part
// passes to runAction or hasAction in the sources, each main-menu prompt's procedure
// and each entry of the reports menu. A name without a procedure is a key or a menu
// choice that silently does nothing in the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/desk_build.h"
#include "desk/actions.h"
#include "reports/reports_menu.h"

namespace virivu {
namespace {

// name -> the first source file that runs it by name.
std::map<std::string, std::string> namesRunByName() {
  namespace fs = std::filesystem;
  const std::regex call(R"((?:runAction|hasAction)\s*\(\s*[A-Za-z_][\w.]*\s*,\s*"([^"]+)\")");
  std::map<std::string, std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(VIRIVU_SOURCE_DIR) / "src")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(e.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    for (std::sregex_iterator m(t.begin(), t.end(), call), end; m != end; ++m)
      names.emplace((*m)[1].str(), e.path().lexically_relative(VIRIVU_SOURCE_DIR).string());
  }
  return names;
}

TEST(DeskNames, EveryNameRunByNameIsInTheProgramsDesk) {
  desk::Desk d;
  app::buildDesk(d);
  const auto names = namesRunByName();
  // The scan itself reads the calls: the editors' import is one of them.
  ASSERT_TRUE(names.count("FIMPORT")) << "no call by name found under src/";
  for (const auto& [name, file] : names)
    EXPECT_NE(d.actions.find(name), nullptr)
        << name << " is run by name in " << file << " but the program's desk has no such procedure";
  for (const desk::MainAction& a : desk::kMainActions)
    EXPECT_NE(d.actions.find(a.proc), nullptr) << "main-menu prompt \"" << a.label << "\" runs "
                                               << a.proc << ", which the program's desk lacks";
  for (const std::string& proc : reports::menuProcs())
    EXPECT_NE(d.actions.find(proc), nullptr)
        << "the reports menu runs " << proc << ", which the program's desk lacks";
}

}  // namespace
}  // namespace virivu
