// The supervisor options from the main menu's Alt Z: the settings saved or read
// back, their validations, the password list, the PIN blocks, the serial codes and
// the pick lists.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/password_hash.h"
#include "data/serial_form.h"
#include "runtime/keys/key_codes.h"
#include "runtime/memvar/varfile.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"
#include "supervisor/login.h"
#include "supervisor_support.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::MainDesk;
namespace vt = virivu::testing;

namespace {

using Steps = std::vector<std::function<void()>>;

// Moves the options' list to option n and chooses it.
void choose(MainDesk& d, int option) {
  d.st.driver.type(key::kHome);
  for (int i = 1; i < option; ++i) d.st.driver.type(key::kDown);
  d.st.driver.type(key::kEnter);
}

void typeLine(MainDesk& d, const std::string& text, int end = key::kEnter) {
  d.st.driver.typeText(text);
  d.st.driver.type(end);
}

bool inOptions(MainDesk& d) { return d.st.at(2, 1, 24) == "   SUPERVISOR OPTIONS   "; }

// A setting as the configuration file holds it.
std::string savedSetting(MainDesk& d, const char* name) {
  vt::SideStation side(d.st.dir.path);
  EXPECT_TRUE(runtime::loadVariables(side.s, "VIRIVU.cfg").ok());
  const Value* v = side.s.memvars().find(name);
  if (!v) return "<none>";
  if (v->isLogical()) return v->asLogical() ? ".T." : ".F.";
  if (v->isNum()) return std::to_string(static_cast<long>(v->asNum()));
  return v->asStr();
}

void quit(MainDesk& d, Steps& steps) {
  steps.push_back([&d] { d.type({key::kEsc}); });  // the options
  steps.push_back([&d] { d.type({key::kEsc}); });  // the main menu's Exit
  steps.push_back([&d] { d.type({'Y'}); });
}

}  // namespace

// A confirmed setting is in the file at once; an abandoned one leaves the variables
// as the file has them, even one changed in memory before; the printer port takes
// 1 to 3 only; the customer location must hold CUSTOMER.DBF or be empty.
TEST(SupervisorOptions, SettingsAreSavedWhenConfirmedAndReadBackWhenAbandoned) {
  MainDesk d;
  d.withSupervisor();
  d.st.dir.write("WITHCUST/CUSTOMER.DBF", "");
  std::string highlighted;
  Steps steps = {
      [&] { d.type({key::kAltZ}); },
      [&] {
        EXPECT_TRUE(inOptions(d));
        EXPECT_EQ(d.st.at(23, 1, 24), "     Select Option      ");
        EXPECT_EQ(d.st.at(4, 2, 12), "Company Name");
        choose(d, 1);
      },
      [&] {
        EXPECT_EQ(d.st.at(10, 32, 16), "[ COMPANY NAME ]");
        EXPECT_EQ(d.st.at(11, 5, 25), "Enter Your Company Name: ");
        d.st.driver.type(key::kCtrlY);
        typeLine(d, "ACME SUPPORT");
      },
      [&] {
        // The option pushed Down: the highlight is on the next one.
        EXPECT_TRUE(inOptions(d));
        EXPECT_EQ(savedSetting(d, "D_NAME"), "ACME SUPPORT");
        // A change that never reached the file goes when an option is abandoned.
        desk::setVar(d.st.s, "D_TELE", Value::str("UNSAVED"));
        choose(d, 2);
      },
      [&] {
        d.st.driver.typeText("NEW STREET");
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_EQ(d.var("D_TELE"), "800-555-5555  ");
        EXPECT_EQ(d.var("D_ADDR1"), "Attn: Accounts Receivable" + std::string(5, ' '));
        choose(d, 23);
      },
      [&] {
        EXPECT_EQ(d.st.at(11, 5, 40), "Enter Your Report Printer Port (1,2,3): ");
        d.st.driver.typeText("7");  // a full field is left at once
      },
      [&] {
        EXPECT_EQ(d.st.at(11, 5, 40), "Enter Your Report Printer Port (1,2,3): ");  // still open
        EXPECT_EQ(savedSetting(d, "D_PORT"), "1");
        d.st.driver.typeText("3");
      },
      [&] {
        EXPECT_EQ(savedSetting(d, "D_PORT"), "3");
        choose(d, 6);
      },
      [&] { typeLine(d, "C:\\NOCUST\\"); },
      [&] {
        EXPECT_EQ(d.st.at(11, 5, 16), "Enter Location: ");  // refused
        d.st.driver.type(key::kHome);
        d.st.driver.type(key::kCtrlY);
        typeLine(d, "C:\\WITHCUST\\");
      },
      [&] {
        EXPECT_TRUE(inOptions(d));
        EXPECT_EQ(savedSetting(d, "D_CUSLOC"), "C:\\WITHCUST\\");
        choose(d, 6);
      },
      [&] {
        d.st.driver.type(key::kCtrlY);
        d.type({key::kEnter});  // empty: the current directory
      },
      [&] {
        EXPECT_EQ(savedSetting(d, "D_CUSLOC"), "");
        choose(d, 17);
      },
      [&] {
        EXPECT_EQ(d.st.at(11, 5, 21), "Use Passwords?  (Y/N)");
        d.type({'Y'});
      },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_EQ(savedSetting(d, "D_PASSWORD"), ".T.");
  EXPECT_EQ(savedSetting(d, "D_NAME"), "ACME SUPPORT");
  EXPECT_EQ(savedSetting(d, "D_ADDR1"), "Attn: Accounts Receivable" + std::string(5, ' '));  // untouched
}

// The password list: a new user gets the network name, the default exclusions and
// the default password; the edit form's hidden entry replaces the password, an empty
// one keeps it, and the login is upper-cased. No password, scrambled or plain, is
// ever in CALLOG.CFG or VIRIVU.cfg; the list shows only the mask.
TEST(SupervisorOptions, ThePasswordListKeepsOnlyHashes) {
  MainDesk d;
  d.withSupervisor(true);
  vt::setConfig(d, {{"D_PASSWORD", Value::logical(true)}});
  vt::setUsers(d, {{"SUPERVISOR", data::hashPassword("boss"), "", ""}});
  std::string mask, maskNew, frameRow;
  Steps steps = {
      [&] { typeLine(d, "boss"); },
      [&] { d.type({key::kAltZ}); },
      [&] { choose(d, 16); },
      [&] {
        EXPECT_EQ(d.st.at(12, 47, 7), std::string(7, ' '));
        d.st.driver.typeText("newbie");  // the default password of new users
        d.st.driver.type(key::kEnter);
        d.st.driver.type(key::kCtrlY);
        typeLine(d, "zr");
      },
      [&] {
        EXPECT_EQ(savedSetting(d, "D_EXCLUDE"), "ZR");
        choose(d, 18);
      },
      [&] {
        frameRow = d.st.row(1);
        mask = d.st.at(12, 51, 7);
        d.type({key::kCtrlN});
      },
      [&] {
        // The edit form of the new user: its password entry starts empty.
        EXPECT_EQ(d.st.at(12, 51, 7), std::string(7, ' '));
        typeLine(d, "NEW TECH", key::kPgDn);
      },
      [&] {
        maskNew = d.st.at(12, 51, 7);
        d.type({key::kUp, key::kF2});
      },
      [&] {
        d.st.driver.type(key::kEnter);  // the name stays
        typeLine(d, "chief", key::kPgDn);
      },
      [&] {
        d.type({key::kDown, key::kF2});
      },
      [&] {
        d.type({key::kEnter, key::kEnter, key::kEnter});  // name, password (empty), active
        typeLine(d, "jdoe", key::kPgDn);                  // login
      },
      [&] { d.type({key::kEsc}); },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_NE(frameRow.find("[ PASSWORDS MAINTENANCE ]"), std::string::npos);
  EXPECT_EQ(mask, "*******");
  EXPECT_EQ(maskNew, "*******");
  ASSERT_EQ(vt::userCount(d), 2u);
  EXPECT_TRUE(data::checkPassword("chief", vt::userField(d, 1, "PASSWORD").asStr()).matches);
  EXPECT_EQ(runtime::trimmed(vt::userField(d, 2, "NAME").asStr()), "NEW TECH");
  EXPECT_EQ(runtime::trimmed(vt::userField(d, 2, "LOGIN").asStr()), "JDOE");
  EXPECT_EQ(runtime::trimmed(vt::userField(d, 2, "EXCLUDE").asStr()), "ZR");
  EXPECT_TRUE(vt::userField(d, 2, "ACTIVE").asLogical());
  EXPECT_TRUE(data::checkPassword("newbie", vt::userField(d, 2, "PASSWORD").asStr()).matches);
  std::string users = d.st.dir.read("CALLOG.CFG"), config = d.st.dir.read("VIRIVU.cfg");
  for (const char* pw : {"boss", "chief", "newbie"}) {
    EXPECT_EQ(users.find(pw), std::string::npos) << pw;
    EXPECT_EQ(users.find(data::IN_CRYPT(pw)), std::string::npos) << pw;
    EXPECT_EQ(config.find(pw), std::string::npos) << pw;
    EXPECT_EQ(config.find(data::IN_CRYPT(pw)), std::string::npos) << pw;
  }
}

// The log-in box takes seven characters: a longer password is refused where one is
// set (the new users' password, the password list's form), saying the limit, and the
// cursor stays in the entry for another.
TEST(SupervisorOptions, APasswordLongerThanTheLogInBoxTakesIsRefusedSayingTheLimit) {
  MainDesk d;
  d.withSupervisor();
  std::string refusedNew, refusedUser;
  auto refused = [&](std::string& row) {
    row = d.st.driver.trimmedRow(24);
    d.st.driver.type(' ');  // the notice's wait takes a key
    d.st.driver.type(key::kCtrlY);
  };
  Steps steps = {
      [&] { d.type({key::kAltZ}); },
      [&] { choose(d, 16); },
      [&] { typeLine(d, "eightchr"); },
      [&] {
        refused(refusedNew);
        typeLine(d, "seven77");
        d.st.driver.type(key::kCtrlY);
        typeLine(d, "z");
      },
      [&] { choose(d, 18); },
      [&] { d.type({key::kCtrlN}); },
      [&] {
        typeLine(d, "NEW TECH");
        typeLine(d, "muchtoolong");
      },
      [&] {
        refused(refusedUser);
        typeLine(d, "short", key::kPgDn);
      },
      [&] { d.type({key::kEsc}); },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  for (const std::string& r : {refusedNew, refusedUser})
    EXPECT_EQ(r, " A password has at most 7 characters (what the log-in box takes)!");
  ASSERT_EQ(vt::userCount(d), 2u);
  const std::string stored = vt::userField(d, 2, "PASSWORD").asStr();
  EXPECT_TRUE(data::checkPassword("short", stored).matches);
  EXPECT_FALSE(data::checkPassword("muchtoolong", stored).matches);
  EXPECT_TRUE(data::checkPassword("seven77", savedSetting(d, "D_NEWPASS")).matches);
}

// A new user added with Ctrl N and left as it is gets the station's network name.
TEST(SupervisorOptions, ANewUserGetsTheNetworkNameAndNoUsablePasswordWithoutADefault) {
  MainDesk d;
  d.withSupervisor();
  Steps steps = {
      [&] { d.type({key::kAltZ}); }, [&] { choose(d, 18); }, [&] { d.type({key::kCtrlN}); },
      [&] { d.type({key::kEsc}); },  // the form abandoned: the record stays as added
      [&] { d.type({key::kEsc}); },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  ASSERT_EQ(vt::userCount(d), 2u);
  EXPECT_EQ(runtime::trimmed(vt::userField(d, 2, "LOGIN").asStr()), supervisor::networkName());
  EXPECT_EQ(runtime::trimmed(vt::userField(d, 2, "PASSWORD").asStr()), data::kNoPassword);
  EXPECT_FALSE(vt::userField(d, 2, "STATUS").asLogical());
}

// Option 14: one PIN when the starting and ending numbers are equal, with the
// customer's address and limits; a number already used is refused and counted.
TEST(SupervisorOptions, APinBlockOfOneAndARefusedNumber) {
  MainDesk d(true);
  d.withSupervisor();
  std::string refusedLine, refusedBox;
  std::string month, year;
  Steps steps = {
      [&] { d.type({key::kAltZ}); },
      [&] { choose(d, 14); },
      [&] {
        EXPECT_NE(d.st.row(1).find("[ ASSIGN PIN BLOCKS/NUMBERS ]"), std::string::npos);
        d.st.driver.typeText("100002");  // full fields are left without Enter
      },
      [&] {
        EXPECT_NE(d.st.at(7, 5, 30).find_first_not_of(' '), std::string::npos);  // the name
        // The six-digit fields end inside the full-width box; the options' list is gone.
        for (int r = 6; r <= 12; ++r) EXPECT_EQ(d.st.at(r, 79, 1), "\xBA") << "row " << r;
        EXPECT_EQ(d.st.at(24, 0, 26).find_first_not_of(' '), std::string::npos) << d.st.row(24);
        d.st.driver.typeText("7");             // type
        d.type({key::kEnter, key::kEnter});    // month, year
        d.st.driver.typeText("424242424242");  // starting, ending
        typeLine(d, "5");                      // calls
        typeLine(d, "90");                     // days
      },
      [&] { choose(d, 14); },
      [&] { d.st.driver.typeText("100002"); },
      [&] {
        d.st.driver.typeText("7");
        d.type({key::kEnter, key::kEnter});
        d.st.driver.typeText("424241424242");
        typeLine(d, "5");
        typeLine(d, "90");
      },
      [&] { refusedLine = d.st.row(24); },  // the row-24 notice waits; no key
      [&] {
        refusedBox = d.st.row(13);
        d.type({' '});
      },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_NE(refusedBox.find("1 PINs could not be assigned!"), std::string::npos) << refusedBox;

  vt::SideStation side(d.st.dir.path);
  Session& s = side.s;
  ASSERT_TRUE(data::openTable(s, "CUSTOMER.DBF", false));
  WorkArea& c = s.areas().current();
  std::string name, addr1;
  for (data::goTop(s); !c.eof(); (void)c.skip(1))
    if (data::fieldValue(s, "CUSTOMER")->asNum() == 100002) {
      name = runtime::trimmed(data::fieldValue(s, "NAME")->asStr());
      addr1 = data::fieldValue(s, "ADDR1")->asStr();
      break;
    }
  ASSERT_FALSE(name.empty());
  data::closeAll(s);
  ASSERT_TRUE(data::openTable(s, "PIN.DBF", false));
  WorkArea& p = s.areas().current();
  std::string today = runtime::dateToText(d.st.s.clock().today(), false);
  std::string made = "7" + today.substr(0, 2) + today.substr(6, 2);
  std::vector<std::string> issued;
  for (data::goTop(s); !p.eof(); (void)p.skip(1)) {
    std::string pin = data::fieldValue(s, "PIN")->asStr();
    if (pin.substr(0, 5) != made) continue;
    issued.push_back(pin);
    if (pin != made + "424242") continue;  // the last of its block: names and limits
    EXPECT_EQ(data::fieldValue(s, "CUSTOMER")->asNum(), 100002);
    EXPECT_EQ(data::fieldValue(s, "ADDRESS1")->asStr(), addr1);
    EXPECT_EQ(runtime::trimmed(data::fieldValue(s, "FNAME")->asStr()), name.substr(0, name.find(' ')));
    EXPECT_EQ(data::fieldValue(s, "CALLIMIT")->asNum(), 5);
    EXPECT_EQ(data::fieldValue(s, "DAYS")->asNum(), 90);
  }
  // The second block added 424241 (without names: not the last) and refused 424242.
  EXPECT_EQ(issued, (std::vector<std::string>{made + "424242", made + "424241"}));
  EXPECT_NE(refusedLine.find("PIN: " + made + "424242 already assigned!"), std::string::npos)
      << refusedLine;
}

// Option 12 sets the codes FSHOSER puts in place of the first five digits.
TEST(SupervisorOptions, SerialCodesChangeTheSerialForm) {
  MainDesk d;
  d.withSupervisor();
  Steps steps = {
      [&] { d.type({key::kAltZ}); },
      [&] { choose(d, 12); },
      [&] {
        EXPECT_EQ(d.st.at(9, 5, 16), "Convert '0' to: ");
        d.st.driver.typeText("X");      // 0 -> X (the field is full: on to 1)
        d.st.driver.type(key::kEnter);  // 1 stays
        d.st.driver.typeText("Q");      // 2 -> Q
        d.st.driver.type(key::kPgDn);
      },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  vt::SideStation side(d.st.dir.path);
  EXPECT_EQ(data::FSHOSER(side.s, "30291006000"), "3XQ91006000");
}

// The pick lists: Ctrl U marks the highlighted category deleted.
TEST(SupervisorOptions, APickListDeletesTheHighlightedEntry) {
  MainDesk d(true);
  d.withSupervisor();
  std::string title;
  Steps steps = {
      [&] { d.type({key::kAltZ}); },
      [&] { choose(d, 9); },
      [&] {
        title = d.st.at(3, 22, 36);
        d.type({key::kCtrlU});
      },
      [&] { d.type({key::kEsc}); },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_NE(title.find("[ BROWSE PROBLEM CATEGORY #1 ]"), std::string::npos) << title;
  vt::SideStation side(d.st.dir.path);
  ASSERT_TRUE(data::openTable(side.s, "CAT1.DBF", false));
  WorkArea& a = side.s.areas().current();
  int deleted = 0;
  for (data::goTop(side.s); !a.eof(); (void)a.skip(1)) deleted += a.deleted();
  EXPECT_EQ(deleted, 1);
}

// Option 22: this machine's figures under the page's labels, and the date and time
// set from it (here on the station's test clock).
TEST(SupervisorOptions, TheSystemPageShowsTheMachineAndSetsTheDateAndTime) {
  MainDesk d;
  d.withSupervisor();
  std::vector<std::string> rows;
  Steps steps = {
      [&] { d.type({key::kAltZ}); },
      [&] { choose(d, 22); },
      [&] {
        for (int r = 1; r <= 22; ++r) rows.push_back(d.st.row(r));
        d.type({'Y'});
      },
      [&] {
        d.st.driver.typeText("010299");  // the date, 01/02/99
        d.st.driver.typeText("093000");  // the time, 09:30:00
      },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  ASSERT_EQ(rows.size(), 22u);
  EXPECT_NE(rows[0].find("[ SYSTEM ]"), std::string::npos);
  EXPECT_EQ(rows[1].substr(5, 18), "     DOS Version: ");
  EXPECT_NE(rows[1].find("Linux "), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find(','), std::string::npos) << rows[2];  // the memory in bytes
  // The terminal is a colour text screen whose characters cannot be loaded: CGA's
  // display code, the one the font functions go by.
  EXPECT_EQ(rows[9].substr(23, 3), "CGA");
  EXPECT_EQ(rows[11].substr(23, 1), "C");
  EXPECT_NE(rows[14].find("% of Disk Open..."), std::string::npos) << rows[14];
  EXPECT_EQ(rows[19].substr(23, 8), "12/21/26");
  EXPECT_EQ(rows[21].substr(5, 31), "Change Date and/or Time?  (Y/N)");
  ClockReading now = d.st.s.clock().now();
  EXPECT_EQ(now.julian, julianFromYmd(1999, 1, 2));
  EXPECT_GE(now.centis, (9 * 3600 + 30 * 60) * 100);
}

// The current call is the station's own: opening the options and leaving them at
// once, or abandoning an option (both read VIRIVU.cfg back), keep it. The options
// open again on the option chosen last.
TEST(SupervisorOptions, TheCurrentCallStaysAndTheListOpensOnTheOptionChosenLast) {
  MainDesk d;
  d.withSupervisor();
  const std::string pin = "30725000024";
  Steps steps = {
      [&] {
        desk::setVar(d.st.s, "D_PIN", Value::str(pin));
        desk::setVar(d.st.s, "D_START", Value::str("10:00:00"));
        d.type({key::kAltZ});
      },
      [&] {
        EXPECT_TRUE(inOptions(d));
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_EQ(d.var("D_PIN"), pin);
        EXPECT_EQ(d.var("D_START"), "10:00:00");
        d.type({key::kAltZ});
      },
      [&] { choose(d, 3); },
      [&] {
        EXPECT_NE(d.st.driver.trimmedRow(10).find("[ COMPANY TELEPHONE ]"), std::string::npos);
        d.type({key::kEsc});  // abandoned: the settings are read back
      },
      [&] {
        EXPECT_TRUE(inOptions(d));
        EXPECT_EQ(d.var("D_PIN"), pin);
        d.type({key::kEsc});
      },
      [&] { d.type({key::kAltZ}); },
      [&] { d.type({key::kEnter}); },  // no move: the option chosen last
      [&] {
        EXPECT_NE(d.st.driver.trimmedRow(10).find("[ COMPANY TELEPHONE ]"), std::string::npos);
        d.type({key::kEsc});
      },
      [&] { d.type({key::kEsc}); },  // the options
      [&] { d.type({key::kEsc}); },  // the main menu's Exit
      [&] { d.type({'Y'}); },
  };
  EXPECT_EQ(d.run(steps), 0);
}

// Settings that cannot be read back or written are said on row 24: a damaged
// VIRIVU.cfg when the options read it, and the PIN blocks' limits file that cannot
// be written.
TEST(SupervisorOptions, SettingsThatFailToLoadOrSaveAreReported) {
  MainDesk d(true);
  d.withSupervisor();
  std::filesystem::create_directory(d.st.dir.path / "sclimits.cfg");  // cannot be written
  std::string loadNotice, saveNotice;
  Steps steps = {
      [&] {
        d.st.dir.write("VIRIVU.cfg", "\x01\x02 not a variable file");
        d.type({key::kAltZ});
      },
      // Each notice waits; no key. The damage, then what could not be read.
      [&] { loadNotice = d.st.row(24); },
      [&] { loadNotice += d.st.row(24); },
      [&] {
        EXPECT_TRUE(inOptions(d));
        choose(d, 14);
      },
      [&] { d.st.driver.typeText("100002"); },
      [&] {
        d.st.driver.typeText("7");
        d.type({key::kEnter, key::kEnter});
        d.st.driver.typeText("424242424242");
        typeLine(d, "5");
        typeLine(d, "90");
      },
      [&] { saveNotice = d.st.row(24); },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_NE(loadNotice.find("VIRIVU.cfg is damaged"), std::string::npos) << loadNotice;
  EXPECT_NE(saveNotice.find("Cannot write sclimits.cfg"), std::string::npos) << saveNotice;
}

// After Ctrl N in a browse the window shows the rows before the new one, and the
// status line has the new record and the new count at once.
TEST(SupervisorOptions, ARecordAddedInAListShowsWithItsNeighboursAndTheNewCount) {
  MainDesk d(true);
  d.withSupervisor();
  std::uint32_t count = 0;
  {
    vt::SideStation side(d.st.dir.path);
    ASSERT_TRUE(data::openTable(side.s, "CAT1.DBF", false));
    count = data::recordCount(side.s);
  }
  ASSERT_GE(count, 3u);
  Steps steps = {
      [&] { d.type({key::kAltZ}); },
      [&] { choose(d, 9); },
      [&] { d.type({key::kCtrlN}); },
      [&] {
        d.st.driver.typeText("ZZZ NEW CATEGORY");
        d.type({key::kPgDn});
      },
      [&] {
        const std::string newCount = std::to_string(count + 1);
        EXPECT_EQ(d.st.at(24, 58, 2 * newCount.size() + 1), newCount + "/" + newCount) << d.st.row(24);
        // The new row is the last of the window, below the rows before it.
        int newRow = -1, rowsShown = 0;
        for (int r = 5; r <= 21; ++r) {
          const std::string cell = d.st.at(r, 25, 16);
          if (cell == "ZZZ NEW CATEGORY") newRow = r;
          if (cell.find_first_not_of(' ') != std::string::npos && cell.find('\xC4') == std::string::npos)
            ++rowsShown;
        }
        EXPECT_GT(newRow, 6);
        EXPECT_GT(rowsShown, 2);
        d.type({key::kEsc});
      },
  };
  quit(d, steps);
  EXPECT_EQ(d.run(steps), 0);
}
