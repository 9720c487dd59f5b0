// An installation whose directory cannot be written (here made immutable, which even
// a privileged user cannot write into): start-up says so once in plain words, and the
// choices that write the call tables are refused with the same words instead of
// failing deep in a journal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "calls/calls_actions.h"
#include "data/places.h"
#include "desk/actions.h"
#include "main_support.h"
#include "runtime/error/error.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;

TEST(ReadOnlyInstallation, StartUpSaysItOnceAndTheCallChoicesAreRefused) {
  vt::MainDesk d;
  calls::addActions(d.theDesk());
  const std::string dir = d.st.dir.path.string();
  Session& s = d.st.s;
  ASSERT_TRUE(data::directoryWritable(s, ""));
  if (std::system(("chattr +i '" + dir + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this file system cannot make a directory immutable";
  struct Mutable {
    std::string dir;
    ~Mutable() { (void)std::system(("chattr -i '" + dir + "'").c_str()); }
  } giveBack{dir};
  EXPECT_FALSE(data::directoryWritable(s, ""));

  std::vector<ErrorDescription> boxes;
  s.setErrorHandler([&](Session&, const ErrorDescription& e) {
    boxes.push_back(e);
    return ErrorAction::Default;
  });
  // The screen as it stands while the message waits (it is put back afterwards).
  std::string said;
  d.st.driver.onWait([&] {
    for (int r = 9; r <= 13; ++r) said += d.st.row(r) + "\n";
    said += d.st.row(24) + "\n";
  });
  data::checkInstallationWritable(s);
  EXPECT_NE(said.find("The installation directory"), std::string::npos) << said;
  EXPECT_NE(said.find(dir), std::string::npos) << said;
  EXPECT_NE(said.find("cannot be written: calls cannot be taken"), std::string::npos) << said;

  for (const char* choice : {"INCOMING", "CLOSEPIN", "EDITPIN", "EDITNOTE"}) {
    SCOPED_TRACE(choice);
    said.clear();
    desk::runAction(s, choice);
    EXPECT_NE(said.find("cannot be written: calls cannot be taken"), std::string::npos) << said;
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front().operation << " " << boxes.front().fileName;
  EXPECT_FALSE(data::mayWrite(s));

  (void)std::system(("chattr -i '" + dir + "'").c_str());
  data::checkInstallationWritable(s);
  EXPECT_TRUE(data::mayWrite(s));
}
