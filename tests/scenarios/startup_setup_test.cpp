// The installation kit, the desk's command line, and the restart loop.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "data/catalogue.h"
#include "data/password_hash.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/vars.h"
#include "runtime/memvar/memvar.h"
#include "runtime/memvar/varfile.h"
#include "runtime/table/work_area.h"
#include "setup/demo_data.h"
#include "shell/desk_main.h"
#include "shell/startup.h"
#include "startup_fixture.h"

namespace virivu::testing {
namespace {

using runtime::Value;

// The kit's own report (r) is checked first, then the result is read back through a station opened
// on the same directory and through the plain files. The last step runs the kit again on that
// directory with the same options.
TEST(StartupSetup, TheKitMakesACompleteInstallationAndNeverOverwritesOne) {
  TempDir d;
  setup::SetupOptions o;
  o.demo = true;
  o.today = testToday();
  o.supervisorPassword = "b4ttery";
  auto r = setup::makeInstallation(d.path, o);
  ASSERT_TRUE(r) << r.failure().message;
  EXPECT_EQ(r->pins, 300);
  EXPECT_EQ(r->customers, 40);
  for (const data::TableSpec& t : data::catalogue()) {
    // Tables flagged createdByDesk and the one named colorset are left out, so the kit may omit
    // them without failing here.
    if (!t.createdByDesk && std::string_view(t.name) != "colorset") {
      EXPECT_TRUE(d.has(t.fileName())) << t.name;
    }
  }
  EXPECT_TRUE(fs::is_directory(d.file("LOG")));
  EXPECT_EQ(r->callFiles, 5);

  StartStation st(d.path);
  // The supervisor's password is a salted hash in a field wide enough for it.
  ASSERT_TRUE(data::USE_NET(st.s, "CALLOG.CFG"));
  runtime::WorkArea& a = st.s.areas().current();
  // The variable a refers to the current work area rather than to one table. The USE_NET of PIN
  // further down opens in the same area, so a.skip(1) in the call file loop then moves through
  // PIN.
  EXPECT_GE(a.table()->fields()[static_cast<std::size_t>(a.fieldIndex("PASSWORD"))].len, 100);
  data::goTop(st.s);
  std::string stored = data::fieldValue(st.s, "PASSWORD")->asStr();
  EXPECT_EQ(stored.find("b4ttery"), std::string::npos);
  EXPECT_EQ(data::passwordForm(stored), data::PasswordForm::Argon2id);
  EXPECT_TRUE(data::checkPassword("b4ttery", stored).matches);

  // Each call file: an 8.3 name that is a PIN of the table, category cells, a station.
  ASSERT_TRUE(data::USE_NET(st.s, "PIN"));
  for (const auto& e : fs::directory_iterator(d.file("LOG"))) {
    std::string name = e.path().filename().string();
    // Twelve characters are eight, a dot and three. Cutting out the dot gives the 11-character
    // PIN: ABCDEFGH.IJK becomes ABCDEFGHIJK.
    ASSERT_EQ(name.size(), 12u);
    ASSERT_EQ(name[8], '.');
    std::string pin = name.substr(0, 8) + name.substr(9);
    bool known = false;
    data::goTop(st.s);
    // A linear search from the top for each call file. The skip still runs once after a match,
    // which does no harm because the next file starts with goTop again.
    while (!data::eof(st.s) && !known) {
      known = data::fieldValue(st.s, "PIN")->asStr() == pin;
      ASSERT_TRUE(a.skip(1));
    }
    EXPECT_TRUE(known) << name;
    std::ifstream in(e.path(), std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), {});
    // The first CR LF ends the line of category cells, which must hold at least one '1'. The
    // station number starts two bytes later; stoi reads its leading digits and throws if there are
    // none.
    std::size_t cr = body.find("\r\n");
    ASSERT_NE(cr, std::string::npos);
    EXPECT_NE(body.substr(0, cr).find('1'), std::string::npos);
    EXPECT_GT(std::stoi(body.substr(cr + 2, 10)), 0);
  }

  // Every phone number of the demo data fits the desk's picture for phones,
  // "999-999-9999 9999999" (digits where the picture has 9).
  int phones = 0;
  for (const auto& e : fs::directory_iterator(d.path)) {
    if (e.path().extension() != ".DBF") continue;
    ASSERT_TRUE(data::USE_NET(st.s, e.path().stem().string()));
    runtime::WorkArea& t = st.s.areas().current();
    for (const runtime::FieldDef& f : t.table()->fields()) {
      if (f.name.find("PHONE") == std::string_view::npos) continue;
      for (data::goTop(st.s); !data::eof(st.s); (void)t.skip(1)) {
        std::string v = data::fieldValue(st.s, f.name)->asStr();
        // For a value of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so
        // erase empties the string and the value is skipped as blank.
        v.erase(v.find_last_not_of(' ') + 1);
        if (v.empty()) continue;
        ++phones;
        // Only the bare 12-character form passes, with dashes at positions 3 and 7 and digits
        // elsewhere, as in 999-999-9999. A wrong length leaves fits false from the start, so the
        // loop never indexes into it.
        bool fits = v.size() == 12;
        for (std::size_t i = 0; i < v.size() && fits; ++i)
          fits = (i == 3 || i == 7) ? v[i] == '-' : std::isdigit(static_cast<unsigned char>(v[i])) != 0;
        EXPECT_TRUE(fits) << e.path().filename() << " " << f.name << " \"" << v << "\"";
      }
    }
  }
  // Without this count the loop above would also pass when no PHONE field was found or all of them
  // were blank.
  EXPECT_GT(phones, 300);

  // The manual has its contents list.
  std::ifstream doc(d.file("VIRIVU.DOC"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(doc)), {});
  EXPECT_NE(text.find("TABLE OF CONTENTS"), std::string::npos);
  // The file is read in binary so that the byte FE is compared as it stands. The escape ends at
  // the blank, which is not a hex digit.
  EXPECT_NE(text.find("\xFE INTRODUCTION"), std::string::npos);

  // A second run writes nothing.
  auto size = fs::file_size(d.file("PIN.DBF"));
  auto again = setup::makeInstallation(d.path, o);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.failure().kind, runtime::FailKind::Exists);
  EXPECT_EQ(fs::file_size(d.file("PIN.DBF")), size);
}

// The log-in box takes seven characters: a longer supervisor's password would lock the
// supervisor out, so the kit refuses it, says the limit and writes nothing.
TEST(StartupSetup, ASupervisorPasswordLongerThanTheLogInBoxTakesIsRefused) {
  // Both passwords are longer than seven characters as typed: the first has 8, the second 10.
  // Without its blanks the second has 6, so it shows that the limit applies after trimming.
  for (const char* pw : {"8chars!!", "  seven7  "}) {
    SCOPED_TRACE(pw);
    TempDir d;
    setup::SetupOptions o;
    o.today = testToday();
    o.supervisorPassword = pw;
    auto r = setup::makeInstallation(d.path, o);
    if (std::string_view(pw) == "8chars!!") {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.failure().kind, runtime::FailKind::BadArg);
      EXPECT_NE(r.failure().message.find("at most 7 characters"), std::string::npos)
          << r.failure().message;
      // The refusal has to come before any table is written, or a half-made installation would be
      // left behind.
      EXPECT_FALSE(d.has("CALLOG.CFG"));
      EXPECT_FALSE(d.has("PIN.DBF"));
    } else {
      ASSERT_TRUE(r) << r.failure().message;  // blanks around it do not count
    }
  }
}

// The demo's calls and holders agree: a holder's company is its customer's name, and
// every past and open call carries its holder's customer and telephone.
TEST(StartupSetup, TheDemosCallsCarryTheirHoldersCustomerAndPhone) {
  for (unsigned seed : {1u, 7u, 2027u}) {
    SCOPED_TRACE(seed);
    setup::DemoData demo = setup::makeDemoData(true, -1, testToday(), seed);
    // Returns a copy of the first field with that name, or an empty Value when the record has
    // none. The isNum and isStr checks below therefore also catch a missing field.
    auto get = [](const setup::Record& r, std::string_view f) {
      for (const auto& [name, v] : r)
        if (name == f) return v;
      return Value();
    };
    std::map<double, std::string> customers;
    for (const setup::Record& c : demo.tables["CUSTOMER"])
      customers[get(c, "CUSTOMER").asNum()] = get(c, "NAME").asStr();
    // These point into demo.tables["PIN"], so the records of that table must not be moved or
    // replaced while the map is in use.
    std::map<std::string, const setup::Record*> holders;
    for (const setup::Record& p : demo.tables["PIN"]) {
      holders[get(p, "PIN").asStr()] = &p;
      // The count check must come before the lookup below, because operator[] would quietly insert
      // an empty name for an unknown customer.
      ASSERT_TRUE(customers.count(get(p, "CUSTOMER").asNum())) << get(p, "PIN").asStr();
      EXPECT_EQ(get(p, "COMPANY").asStr(), customers[get(p, "CUSTOMER").asNum()])
          << get(p, "PIN").asStr();
    }
    std::size_t calls = 0;
    for (const char* table : {"HISTORY", "INCIDENT"}) {
      for (const setup::Record& c : demo.tables[table]) {
        ++calls;
        const std::string pin = get(c, "PIN").asStr();
        ASSERT_TRUE(holders.count(pin)) << table << " " << pin;
        const setup::Record& h = *holders[pin];
        ASSERT_TRUE(get(c, "CUSTOMER").isNum()) << table << " " << pin;
        EXPECT_EQ(get(c, "CUSTOMER").asNum(), get(h, "CUSTOMER").asNum()) << table << " " << pin;
        ASSERT_TRUE(get(c, "PHONE").isStr()) << table << " " << pin;
        EXPECT_FALSE(get(c, "PHONE").asStr().empty()) << table << " " << pin;
        EXPECT_EQ(get(c, "PHONE").asStr(), get(h, "PHONE1").asStr()) << table << " " << pin;
      }
    }
    // HISTORY and INCIDENT together hold 63 calls for each of the three seeds, so the seed may
    // change the contents but not the number. It also proves that the loops above ran.
    EXPECT_EQ(calls, 63u);
  }
}

// An explicit number of holders works without the demo data: PIN gets 1500 records while CAT1
// exists but stays empty.
TEST(StartupSetup, PinsSetsTheNumberOfPinHolders) {
  TempDir d;
  makeInstallation(d.path, false, 1500);
  StartStation st(d.path);
  ASSERT_TRUE(data::USE_NET(st.s, "PIN"));
  EXPECT_EQ(data::recordCount(st.s), 1500u);
  ASSERT_TRUE(data::USE_NET(st.s, "CAT1"));
  EXPECT_EQ(data::recordCount(st.s), 0u);
}

TEST(StartupSetup, OurOptionsComeBeforeTheDesksParameters) {
  struct Case {
    std::vector<std::string> args;
    bool help, version;
    std::vector<std::string> params;
    bool error;
  };
  // Options are read only up to the first word that is not one. After "index", "--help" is passed
  // on as a parameter; a bare "--" is dropped and ends the options, so "--odd" passes too. An
  // unknown option in front is an error, and four parameters are accepted here without complaint.
  const Case cases[] = {
      {{}, false, false, {}, false},
      {{"--help"}, true, false, {}, false},
      {{"--version", "INDEX"}, false, true, {"INDEX"}, false},
      {{"index", "--help"}, false, false, {"index", "--help"}, false},
      {{"--", "--odd"}, false, false, {"--odd"}, false},
      {{"--frobnicate"}, false, false, {}, true},
      {{"a", "b", "c", "d"}, false, false, {"a", "b", "c", "d"}, false},
  };
  for (const Case& c : cases) {
    auto cl = shell::parseDeskCommandLine(c.args);
    EXPECT_EQ(cl.help, c.help);
    EXPECT_EQ(cl.version, c.version);
    EXPECT_EQ(cl.params, c.params);
    EXPECT_EQ(!cl.error.empty(), c.error);
  }
}

TEST(StartupSetup, ABreakRestartsFromTheTopKeepingOnlyParmpass) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  int passes = 0;
  std::vector<std::string> parms, passed;
  // Starts as true so that the check fails unless a second pass really runs and finds SCRATCH
  // gone.
  bool leftoverVar = true;
  testHooks().mainMenu = [&](runtime::Session& s) {
    ++passes;
    parms.push_back(desk::strVar(s, "PARM"));
    passed.push_back(desk::strVar(s, "PARMPASS"));
    // Only the first pass breaks. The second falls through to the QuitException, whose code 3
    // becomes the return value of VIRIVU and ends the loop.
    if (passes == 1) {
      s.memvars().declarePublic("PARMPASS");
      s.memvars().assign("PARMPASS", Value::str("KEEP ME"));
      s.memvars().declarePublic("SCRATCH");
      s.memvars().assign("SCRATCH", Value::num(42));
      throw runtime::BreakException("test break");
    }
    leftoverVar = s.memvars().exists("SCRATCH");
    throw runtime::QuitException{3};
  };
  StartStation st(d.path);
  EXPECT_EQ(shell::VIRIVU(st.s, {"abc"}, {.logo = false}), 3);
  EXPECT_EQ(passes, 2);
  // The parameter arrives in upper case on the first pass. After the restart PARM is a single
  // blank, so the command line is not applied twice.
  EXPECT_EQ(parms, (std::vector<std::string>{"ABC", " "}));
  EXPECT_EQ(passed.back(), "KEEP ME");
  EXPECT_FALSE(leftoverVar);
  EXPECT_TRUE(d.has("MORAERRP.CFG"));
  bool restartTone = false;
  for (const runtime::Tone& t : st.s.screen().tones())
    restartTone = restartTone || (t.hz == 3233 && t.ticks == 1);
  EXPECT_TRUE(restartTone);
}

TEST(StartupSetup, ABreakThatRepeatsBeforeTheMenuEndsTheProgram) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  int calls = 0;
  // The break comes from the log-in, before the menu is reached. One restart is tried; the second
  // break ends the program with code 1, so getPass runs exactly twice instead of looping forever.
  testHooks().getPass = [&](runtime::Session&) -> bool {
    ++calls;
    throw runtime::BreakException("the user table is damaged");
  };
  StartStation st(d.path);
  EXPECT_EQ(shell::VIRIVU(st.s, {}, {.logo = false}), 1);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace virivu::testing
