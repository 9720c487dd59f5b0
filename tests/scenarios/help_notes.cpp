// Context help: the shared help notes, the key summaries, and a help table that is
// missing or held by another station.
#include <gtest/gtest.h>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "runtime/files/file.h"
#include "runtime/keys/key_codes.h"
#include "runtime/table/work_area.h"
#include "shell/help.h"
#include "shell/startup.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::Station;

namespace {

// Runs shell::MORAHELP against a help table in a temporary station directory and checks both the
// screens shown and the records left behind. helpTable makes the empty table and sets the module
// and user variables. Each test then installs an onWait callback that plays the operator: the
// callback runs whenever the program waits for a key, reads the screen and usually types the next
// key. It must be installed before MORAHELP is called, because the whole dialogue happens inside
// that call. Afterwards records() reads the table back through a second session on the same
// directory.
void helpTable(Station& st) {
  shell::registerDeskFunctions();  // the index build's progress hooks
  Session& s = st.s;
  desk::setVar(s, "D_MODULE", Value::str("VIRIVU"));
  desk::setVar(s, "THEUSER", Value::str("Pat Operator"));
  data::AreaGuard g(s);
  data::selectArea(s, 15);
  ASSERT_TRUE(data::createFromStructure(s, "MORAHELP.$$$", "MORAHELP.DBF",
                                        {{"MODULE", 'C', 10},
                                         {"CALLPRG", 'C', 10},
                                         {"HELPVAR", 'C', 10},
                                         {"LASTDATE", 'D', 8},
                                         {"LASTUSER", 'C', 30},
                                         {"HELP_NOTE", 'M', 10}}));
  data::closeArea(s);
}

// The first five members are filled by position in records(), so their order must match the
// initializer there. All but user keep the padding of their fields.
struct HelpRecord {
  std::string module, prog, var, note, user;
  std::int32_t date = 0;
};

// Reads through a session of its own, so it sees what another station would see rather than the
// tested session's buffers. A table that cannot be opened gives an empty list, which is why
// callers check the size before indexing.
std::vector<HelpRecord> records(Station& st) {
  virivu::testing::SideStation probeSide(st.dir.path);
  Session& probe = probeSide.s;
  data::selectArea(probe, 1);
  std::vector<HelpRecord> out;
  if (!data::openTable(probe, "MORAHELP.DBF", false)) return out;
  WorkArea& a = probe.areas().current();
  for (data::goTop(probe); !a.eof(); (void)a.skip(1)) {
    // A field that is missing or is not text becomes "?", so it cannot pass for an empty note.
    auto text = [&](const char* f) {
      auto v = data::fieldValue(probe, f);
      return v && v->isStr() ? v->asStr() : std::string("?");
    };
    HelpRecord r{text("MODULE"), text("CALLPRG"), text("HELPVAR"), text("HELP_NOTE"),
                 desk::rtrimmed(text("LASTUSER"))};
    auto d = data::fieldValue(probe, "LASTDATE");
    // -1 marks a date that could not be read and cannot equal today's date.
    r.date = d && d->isDate() ? d->asDate() : -1;
    out.push_back(r);
  }
  return out;
}

}  // namespace

TEST(HelpNotes, ANewContextGetsOneEmptyRecordAndEscKeepsItEmpty) {
  Station st;
  helpTable(st);
  st.s.screen().say(10, 10, "the caller's screen");
  // The first pass finds no record and adds one; the second finds that record, still without a
  // note, and must show the same two screens.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::string> seen;
    st.driver.onWait([&] {
      seen.push_back(st.row(11) + "|" + st.row(1));
      // The size is taken after the push, so 1 means the first wait: a space dismisses the
      // message, and Esc then leaves the editor.
      st.driver.type(seen.size() == 1 ? ' ' : key::kEsc);
    });
    shell::MORAHELP(st.s, "EDITPIN", 120, "P_NAME");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("No Online Help Messages Exist for this prompt..."), std::string::npos);
    EXPECT_NE(seen[1].find("[ MORA HELP    Called by Program: EDITPIN   Variable: P_NAME ]"),
              std::string::npos);
    EXPECT_EQ(st.at(10, 10, 19), "the caller's screen");  // restored
  }
  auto recs = records(st);
  ASSERT_EQ(recs.size(), 1u);  // the second F1 found the record the first one added
  // Character fields come back padded to their width of 10.
  EXPECT_EQ(recs[0].module, "VIRIVU    ");
  EXPECT_EQ(recs[0].prog, "EDITPIN   ");
  EXPECT_EQ(recs[0].var, "P_NAME    ");
  EXPECT_EQ(recs[0].note, "");
  // Every index file name is upper case, as the other indexes are.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(st.dir.path))
    names.push_back(e.path().filename());
  EXPECT_NE(std::find(names.begin(), names.end(), "MORAHELP.NTX"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "moraHELP.NTX"), names.end());
}

TEST(HelpNotes, CtrlWSavesTheNoteForEveryStation) {
  Station st;
  helpTable(st);
  int wait = 0;
  std::string status;
  st.driver.onWait([&] {
    if (wait == 0) st.driver.type(' ');
    if (wait == 1) st.driver.typeText("Ask for the PIN first.");
    if (wait == 2) {
      status = st.at(22, 68, 10);
      st.driver.type(key::kCtrlW);
    }
    ++wait;
  });
  shell::MORAHELP(st.s, "INCOMING", 1, "X_PIN");
  EXPECT_EQ(status, "1/22      ");  // HELP_UDF: line/column after the typing
  auto recs = records(st);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].note, "Ask for the PIN first.");
  EXPECT_EQ(recs[0].user, "Pat Operator");
  EXPECT_EQ(recs[0].date, st.s.clock().today());

  // Another station's F1 in the same context opens the note at once.
  Station other;
  // Drive C of the second station is mapped to the first one's directory, so both open the same
  // MORAHELP.DBF.
  ASSERT_TRUE(other.s.files().mapDrive('C', st.dir.path.string()).ok());
  // helpTable ran for the first station only, so this one needs its own module name.
  desk::setVar(other.s, "D_MODULE", Value::str("VIRIVU"));
  std::string shown;
  other.driver.onWait([&] {
    shown = other.row(2);
    other.driver.type(key::kEsc);
  });
  shell::MORAHELP(other.s, "INCOMING", 1, "X_PIN");
  // The text begins at column 1 of row 2, so column 0 is skipped.
  EXPECT_EQ(shown.substr(1, 22), "Ask for the PIN first.");
}

// A note whose memo cannot be read is reported to the error handler, not shown as a
// context without a note.
TEST(HelpNotes, ANoteThatCannotBeReadIsReported) {
  Station st;
  helpTable(st);
  int wait = 0;
  st.driver.onWait([&] {
    if (wait == 0) st.driver.type(' ');
    if (wait == 1) st.driver.typeText("Ask for the PIN first.");
    if (wait == 2) st.driver.type(key::kCtrlW);
    ++wait;
  });
  shell::MORAHELP(st.s, "INCOMING", 1, "X_PIN");
  ASSERT_EQ(records(st).at(0).note, "Ask for the PIN first.");
  data::closeAll(st.s);
  // The record's memo pointer names a block far past the end of MORAHELP.DBT.
  std::string dbf = st.dir.read("MORAHELP.DBF");
  // Bytes 8 and 9 of a DBF header hold the header length, low byte first; the first record starts
  // right after it.
  std::size_t header = std::uint8_t(dbf[8]) | std::uint8_t(dbf[9]) << 8;
  // One byte of deletion mark and the 68 bytes of the five fields before HELP_NOTE put the pointer
  // 69 bytes into the record. The sum follows the structure in helpTable and must change with it.
  std::size_t memoAt = header + 1 + 10 + 10 + 10 + 8 + 30;
  // The new block number is right-aligned in ten characters, the width of the field, so no other
  // byte moves.
  dbf.replace(memoAt, 10, "    999999");
  st.dir.write("MORAHELP.DBF", dbf);

  std::vector<ErrorDescription> errors;
  st.s.setErrorHandler([&](Session&, const ErrorDescription& e) {
    errors.push_back(e);
    return ErrorAction::Default;
  });
  bool noNoteText = false;
  st.driver.onWait([&] {
    // Each wait looks at all 25 rows, and the flag stays set once the message has been seen.
    for (int r = 0; r < 25; ++r)
      noNoteText |= st.row(r).find("No Online Help Messages") != std::string::npos;
    st.driver.type(key::kEsc);
  });
  shell::MORAHELP(st.s, "INCOMING", 1, "X_PIN");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kCorruption);
  EXPECT_FALSE(noNoteText);
}

TEST(HelpNotes, F1InABrowseShowsTheBrowseKeysThenTheNoteOfThatContext) {
  Station st;
  helpTable(st);
  std::vector<std::string> first;
  int wait = 0;
  st.driver.onWait([&] {
    if (wait == 0)
      for (int r = 0; r < 25; ++r) first.push_back(st.row(r));
    // Two spaces pass the key summary and the message that no note exists; Esc then closes the
    // editor.
    st.driver.type(wait < 2 ? ' ' : key::kEsc);
    ++wait;
  });
  shell::MORAHELP(st.s, "DBEDIT", 0, "");
  ASSERT_EQ(first.size(), 25u);
  EXPECT_EQ(first[3].substr(3, 57), "- Special keys for 'moving around' the BROWSE screen are:");
  EXPECT_EQ(first[18].substr(5, 3), "Esc");
  EXPECT_EQ(first[24].substr(1, 28), "Press any key to continue...");
  EXPECT_NE(first[1].find("[ MORA VIRIVU HELP     Program:DBEDIT   Variable:  ]"), std::string::npos);
  auto recs = records(st);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].prog, "DBEDIT    ");
}

TEST(HelpNotes, NoHelpTableOrOneHeldExclusivelyReturnsToTheCaller) {
  {
    Station st;
    desk::setVar(st.s, "D_MODULE", Value::str("VIRIVU"));
    int waits = 0;
    st.driver.onWait([&] {
      ++waits;
      st.driver.type(' ');
    });
    shell::MORAHELP(st.s, "ACHOICE", 0, "");
    EXPECT_EQ(waits, 1);  // the pick-list key summary, then straight back
    EXPECT_FALSE(st.dir.has("MORAHELP.DBF"));
  }
  {
    Station st;
    helpTable(st);
    // The holder lives to the end of the block, so the table stays locked during the whole help
    // call.
    virivu::testing::SideStation holderSide(st.dir.path);
    Session& holder = holderSide.s;
    data::selectArea(holder, 1);
    ASSERT_TRUE(data::openTable(holder, "MORAHELP.DBF", true));  // exclusively
    std::vector<std::string> countDown;
    // No key is typed here: each of the five waits runs out and the count goes down by one.
    st.driver.onWait([&] { countDown.push_back(desk::trimmed(st.at(15, 12, 20))); });
    st.s.screen().say(10, 10, "caller");
    shell::MORAHELP(st.s, "EDITPIN", 0, "X");
    ASSERT_EQ(countDown.size(), 5u);
    EXPECT_EQ(countDown.front(), "Count Down: 5");
    EXPECT_EQ(countDown.back(), "Count Down: 1");
    EXPECT_EQ(st.at(10, 10, 6), "caller");
    EXPECT_FALSE(st.s.keyboard().hotKey(key::kF1) == nullptr);  // F1 is help again
  }
}

TEST(HelpNotes, AnOpenErrorOfTheHelpTableNamesEveryProcedureOfTheChain) {
  Station st;
  helpTable(st);
  // A header that is not a table's: the open fails with an error, not a count-down.
  st.dir.write("MORAHELP.DBF", std::string(40, '\xEE'));
  std::vector<std::pair<std::string, int>> chain;
  st.s.setErrorHandler([&](Session& s, const runtime::ErrorDescription&) {
    // The stack is copied inside the handler, while the procedures are still active, and only for
    // the first error.
    if (chain.empty())
      for (const runtime::Frame& f : s.callStack()) chain.emplace_back(f.proc, f.line);
    return runtime::ErrorAction::Default;
  });
  st.driver.onWait([&] { st.driver.type(key::kEsc); });
  {
    // Puts VIRIVU on the call stack as the outermost procedure, which the expected chain starts
    // with.
    runtime::ProcGuard start(st.s, "VIRIVU");
    shell::MORAHELP(st.s, "EDITPIN", 0, "X");
  }
  std::vector<std::string> names;
  for (const auto& [name, line] : chain) {
    names.push_back(name);
    EXPECT_GT(line, 0) << name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"VIRIVU", "MORAHELP", "USE_NET"}));
}
