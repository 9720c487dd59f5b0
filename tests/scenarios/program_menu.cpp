// The program menu: browsing, adding, editing, deleting and running outside programs
// from the main menu, and the desk as it comes back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "external/program_menu.h"
#include "launcher/overlay.h"
#include "main_support.h"
#include "runtime/table/db_api.h"
#include "support/file_dates.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::MainDesk;
namespace fs = std::filesystem;

namespace {

const int kAltM = 306;

struct Entry {
  std::string file, location;
  double runs = 0;
};

void addEntries(MainDesk& d, const std::vector<Entry>& entries) {
  virivu::testing::SideStation side(d.st.dir.path);
  Session& s = side.s;
  data::selectArea(s, 8);
  ASSERT_TRUE(data::openTable(s, "MENU.DBF", false));
  for (const Entry& e : entries) {
    ASSERT_TRUE(data::appendBlank(s));
    data::putField(s, "FILENAME", Value::str(e.file));
    data::putField(s, "LOCATION", Value::str(e.location));
    data::putField(s, "DESC", Value::str("Tool " + e.file));
    data::putField(s, "RUNS", Value::num(e.runs));
    data::unlock(s);
  }
  data::closeAll(s);
}

// The menu's records after the run, read by another station: FILENAME -> fields.
struct Row {
  double runs;
  std::string lastUser, lastTime;
  std::int32_t lastDate;
  bool deleted;
};
std::map<std::string, Row> readMenu(MainDesk& d) {
  virivu::testing::SideStation side(d.st.dir.path);
  Session& s = side.s;
  data::selectArea(s, 8);
  EXPECT_TRUE(data::openTable(s, "MENU.DBF", false));
  std::map<std::string, Row> out;
  WorkArea& a = s.areas().current();
  for (DBGOTOP(s); !a.eof(); DBSKIP(s, 1)) {
    out[desk::trimmed(fieldGet(s, "FILENAME").asStr())] = {
        fieldGet(s, "RUNS").asNum(), desk::trimmed(fieldGet(s, "LASTUSER").asStr()),
        fieldGet(s, "LASTTIME").asStr(), fieldGet(s, "LASTDATE").asDate(), a.deleted()};
  }
  data::closeAll(s);
  return out;
}

// A file dated daysAgo days before the station's today.
void oldFile(MainDesk& d, const fs::path& p, int daysAgo) {
  std::ofstream(p) << "left";
  virivu::testing::setFileDate(p, d.st.s.clock().today() - daysAgo);
}

// A call of the logged-in operator stays open in INCIDENT: the log-in makes it current.
void addOpenCall(MainDesk& d, const std::string& pin) {
  virivu::testing::SideStation side(d.st.dir.path);
  Session& s = side.s;
  data::selectArea(s, 3);
  ASSERT_TRUE(data::openTable(s, "INCIDENT.DBF", false));
  ASSERT_TRUE(data::appendBlank(s));
  data::putField(s, "REFERENCE", Value::num(7));
  data::putField(s, "PIN", Value::str(pin));
  data::putField(s, "TECHNICIAN", Value::str("System Manager"));
  data::putField(s, "OPEN", Value::logical(true));
  data::unlock(s);
  data::closeAll(s);
}

struct ProgramMenu : ::testing::Test {
  MainDesk d;
  void SetUp() override {
    d.fake("SCMENU", external::SCMENU);
    fs::create_directories(d.st.dir.path / "TOOLS");
    // The program: a script in TOOLS whose name on disk is lower case.
    std::ofstream(d.st.dir.path / "TOOLS" / "runme")
        << "#!/bin/sh\npwd > ran.out\necho \"$OVERLAYED|$PROMPT|$OVERLAY_ID\" >> ran.out\nexit 5\n";
    fs::permissions(d.st.dir.path / "TOOLS" / "runme", fs::perms::owner_all);
    launcher::overlaySettings(d.st.s).callerEnvironment =
        std::vector<std::string>{"COMSPEC=/bin/sh", "PATH=/usr/bin:/bin"};
  }
};

TEST_F(ProgramMenu, AProgramRunsAndTheDeskComesBackWithItsTablesAndTheRunCounted) {
  addEntries(d, {{"RUNME", "\\TOOLS\\", 3}, {"MISSING", "\\TOOLS"}, {"ZED", ""}});
  addOpenCall(d, "30191006001");
  // Leftover swap files of a station that died while a program ran.
  oldFile(d, d.st.dir.path / "TOOLS" / "12345678", 3);
  oldFile(d, d.st.dir.path / "TOOLS" / "12345679", 0);  // from today: may be in use
  oldFile(d, d.st.dir.path / "TOOLS" / "python3", 3);   // not a swap file's name
  std::string pinBefore;
  int code = d.run({
      [&] {
        pinBefore = d.var("D_PIN");
        EXPECT_EQ(pinBefore, "30191006001");
        d.type({kAltM});
      },
      [&] {
        EXPECT_NE(d.st.row(10).find("[ 'RUN ANOTHER APPLICATION' MENU ]"), std::string::npos);
        EXPECT_EQ(d.st.row(10).find("[ 'RUN"), 23u);  // centred: (80 - 34) / 2
        EXPECT_EQ(d.st.row(21).substr(0, 24), " Esc (Exit)   F1 (Exit) ");
        EXPECT_NE(d.st.row(11).find("FILENAME"), std::string::npos);
        // Index order, and D_MENU empty: on the first record.
        EXPECT_NE(d.st.row(13).find("MISSING"), std::string::npos);
        d.type({key::kEnter});  // MISSING is not there
      },
      [&] {
        EXPECT_EQ(d.st.row(24).substr(0, 15), "File Not Found!");
        d.type({' '});
      },
      [&] {
        d.type({key::kDown, key::kEnter});
      },  // RUNME
      [&] {
        // After the run, the old swap file is erased with a notice and a tone.
        EXPECT_EQ(desk::trimmed(d.st.row(24)), "Erasing \\TOOLS\\12345678");
        EXPECT_EQ(d.st.s.screen().tones().back(), (Tone{3434, 4}));
        d.type({' '});
      },
      [&] {
        // Back on the main screen: the tables are open again, the call is still current.
        EXPECT_EQ(d.st.driver.headless().suspends(), 1);  // the terminal asked for once
        EXPECT_TRUE(d.st.s.areas().area(2).used());
        EXPECT_TRUE(d.st.s.areas().area(3).used());
        EXPECT_FALSE(d.st.s.areas().area(8).used());
        EXPECT_EQ(d.var("D_PIN"), pinBefore);
        EXPECT_EQ(desk::trimmed(d.var("D_MENU")), "RUNME");
        EXPECT_EQ(launcher::overlaySettings(d.st.s).exitCode, 5);
        EXPECT_EQ(*d.st.s.files().curdirWithDrive(), "C:\\");  // back in the start-up directory
        throw virivu::testing::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
  // The program ran in its location with the desk's environment strings.
  std::ifstream in(d.st.dir.path / "TOOLS" / "ran.out");
  std::string where, env;
  std::getline(in, where);
  std::getline(in, env);
  EXPECT_EQ(where, (d.st.dir.path / "TOOLS").string());
  EXPECT_EQ(env, "Y|Type EXIT to return to MORA SC...$_$P$G|NO ID");
  auto rows = readMenu(d);
  EXPECT_EQ(rows["RUNME"].runs, 4);
  EXPECT_EQ(rows["RUNME"].lastUser, "System Manager");
  EXPECT_EQ(rows["RUNME"].lastDate, d.st.s.clock().today());
  EXPECT_EQ(rows["RUNME"].lastTime.size(), 8u);
  EXPECT_EQ(rows["MISSING"].runs, 0);
  EXPECT_FALSE(fs::exists(d.st.dir.path / "TOOLS" / "12345678"));
  EXPECT_TRUE(fs::exists(d.st.dir.path / "TOOLS" / "12345679"));
  EXPECT_TRUE(fs::exists(d.st.dir.path / "TOOLS" / "python3"));
}

TEST_F(ProgramMenu, ACallThatIsNoLongerOpenIsNoLongerCurrentAfterARun) {
  addEntries(d, {{"RUNME", "\\TOOLS"}});
  int code = d.run({
      [&] {
        // A current call that INCIDENT does not hold open (closed at another station).
        desk::setVar(d.st.s, "D_PIN", Value::str("30191006099"));
        d.type({kAltM});
      },
      [&] { d.type({key::kEnter}); },
      [&] {
        EXPECT_EQ(d.var("D_PIN"), std::string(11, ' '));
        EXPECT_EQ(readMenu(d)["RUNME"].runs, 1);
        throw virivu::testing::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

TEST_F(ProgramMenu, AnEntryWithoutLocationRunsInTheStartDirectoryAndNothingIsSwept) {
  addEntries(d, {{"ALPHA", "\\TOOLS"}, {"ZED", ""}});
  std::ofstream(d.st.dir.path / "zed") << "#!/bin/sh\npwd > zed.out\n";
  fs::permissions(d.st.dir.path / "zed", fs::perms::owner_all);
  oldFile(d, d.st.dir.path / "12345678", 3);  // looks like a swap file, but not in a location
  int code = d.run({
      [&] {
        desk::setVar(d.st.s, "D_MENU", Value::str("ZED"));  // the menu opens on it
        d.type({kAltM});
      },
      [&] {
        EXPECT_NE(d.st.row(13).find("ZED"), std::string::npos);  // on the window's first row
        EXPECT_NE(d.st.row(24).find("2/2"), std::string::npos) << d.st.row(24);
        d.type({key::kEnter});
      },
      [&] {
        EXPECT_EQ(readMenu(d)["ZED"].runs, 1);
        throw virivu::testing::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
  std::ifstream in(d.st.dir.path / "zed.out");
  std::string where;
  std::getline(in, where);
  EXPECT_EQ(where, d.st.dir.path.string());
  EXPECT_TRUE(fs::exists(d.st.dir.path / "12345678"));
}

TEST_F(ProgramMenu, AddEditDeleteAndSearchInTheBrowser) {
  addEntries(d, {{"ALPHA", "\\TOOLS"}, {"BETA", "\\TOOLS"}, {"GAMMA", "\\TOOLS"}});
  int code = d.run({
      [&] {
        desk::setVar(d.st.s, "D_MENU", Value::str("GONE"));  // names no record: the first one
        d.type({kAltM});
      },
      [&] {
        EXPECT_NE(d.st.row(13).find("ALPHA"), std::string::npos);
        d.type({key::kDel});  // ALPHA hidden at once, on BETA
      },
      [&] {
        EXPECT_EQ(d.st.row(13).find("ALPHA"), std::string::npos);
        EXPECT_NE(d.st.row(13).find("BETA"), std::string::npos);
        d.type({'G'});  // a letter: incremental search with G typed
      },
      [&] {
        EXPECT_NE(d.st.row(15).find('G'), std::string::npos);  // the search value so far
        d.type({key::kEnter});
      },
      [&] {
        d.type({-1});  // F2 on GAMMA: the edit form
      },
      [&] {
        EXPECT_NE(d.st.row(0).find("[ EDIT MENU RECORD ]"), std::string::npos);
        EXPECT_EQ(d.st.at(1, 3, 14), "     File Name");
        EXPECT_EQ(d.st.at(8, 3, 14), "     Last User");
        // The form's box is cleared inside: nothing of the header shows between the
        // values and its right border.
        for (int r = 1; r <= 8; ++r)
          EXPECT_EQ(d.st.at(r, 50, 7), std::string(7, ' ')) << "row " << r << ": " << d.st.row(r);
        d.st.driver.typeText("delta");  // upper case by the picture
        d.type({key::kEnter, key::kEnter, key::kEnter});
      },
      [&] { d.type({key::kCtrlW}); },  // saves the form
      [&] { d.type({14}); },           // Ctrl-N: a new entry with its defaults
      [&] {
        d.st.driver.typeText("runme");
        d.type({key::kEnter});
        d.st.driver.typeText("\\TOOLS");
        d.type({key::kCtrlW});
      },
      [&] { d.type({key::kEsc}); },
      [&] { throw virivu::testing::ScriptDone{}; },
  });
  EXPECT_EQ(code, -1);
  auto rows = readMenu(d);
  EXPECT_TRUE(rows["ALPHA"].deleted);
  EXPECT_FALSE(rows["BETA"].deleted);
  EXPECT_EQ(rows.count("GAMMA"), 0u);
  EXPECT_EQ(rows.count("DELTA"), 1u);
  ASSERT_EQ(rows.count("RUNME"), 1u);
  EXPECT_EQ(rows["RUNME"].runs, 0);
  EXPECT_EQ(rows["RUNME"].lastUser, "System Manager");
  EXPECT_EQ(rows["RUNME"].lastDate, d.st.s.clock().today());
}

TEST_F(ProgramMenu, WithoutTheMenuTableTheMenuDoesNotAppear) {
  fs::remove(d.st.dir.path / "MENU.DBF");
  int code = d.run({
      [&] { d.type({kAltM}); },
      [&] {
        EXPECT_EQ(d.st.row(24).substr(0, 33), "Could not open the MENU database!");
        EXPECT_EQ(d.st.row(10).find("RUN ANOTHER"), std::string::npos);
        throw virivu::testing::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

TEST(ProgramMenuSweep, OnlyTheLaunchersOwnNamesAreSwapFiles) {
  for (const char* n : {"12345678", "00000000"}) EXPECT_TRUE(external::isLeftSwapFile(n)) << n;
  for (const char* n : {"python3", "1234567", "123456789", "1234567A", "TEMP0001.RAM", "$1234567"})
    EXPECT_FALSE(external::isLeftSwapFile(n)) << n;
}

}  // namespace
