// Start-up: the configuration file, the first start, the parameters, the colours.
#include <gtest/gtest.h>

#include <fstream>

#include "data/catalogue.h"
#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/vars.h"
#include "runtime/memvar/memvar.h"
#include "runtime/memvar/varfile.h"
#include "setup/table_writer.h"
#include "shell/colorset.h"
#include "shell/startup.h"
#include "startup_fixture.h"

namespace virivu::testing {
namespace {

using runtime::Value;

// Binary mode keeps NULs and the end byte as they are on disk. A file that cannot be opened reads
// as an empty string, so a test that compares two files must also show that one of them exists.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Decodes the file anew from disk, so a test sees what start-up saved and not what the session
// holds in memory.
runtime::VarFileContents readConfig(const TempDir& d) {
  return runtime::decodeVarFile(readFile(d.file("VIRIVU.cfg")));
}

// The pointer leads into the records of c and lasts only as long as c does: a temporary from
// readConfig() serves within one expression, a longer use needs a named variable. Null when no
// record has the name; the first match wins.
const Value* findVar(const runtime::VarFileContents& c, const std::string& name) {
  for (const auto& r : c.records)
    if (r.name == name) return &r.value;
  return nullptr;
}

// What the main menu finds when start-up hands over.
struct AtMenu {
  // Stays false when start-up ends before the menu; the other fields then hold just their initial
  // values.
  bool reached = false;
  std::vector<int> keys;  // waiting in the keyboard
  std::string inverse, user, loglog;
  bool dColor = false;
};

// Runs start-up as far as the main menu: the hook notes the state the menu would see, then quits
// in its place. A HooksGuard must be alive before the station is built, because the station takes
// the guard's desk in its constructor and testHooks() throws without one. The hook writes to the
// local m, so it serves this one run; the next call puts its own hook in place.
AtMenu runDesk(StartStation& st, const std::vector<std::string>& params) {
  AtMenu m;
  testHooks().mainMenu = [&m](runtime::Session& s) {
    m.reached = true;
    // Polling until 0 empties the keyboard, so keys holds what start-up left over, in the order
    // the menu would read it.
    for (int k; (k = s.keyboard().poll()) != 0;) m.keys.push_back(k);
    m.inverse = desk::strVar(s, "INVERSE");
    m.user = desk::strVar(s, "THEUSER");
    m.loglog = desk::strVar(s, "D_LOGLOC");
    m.dColor = desk::logVar(s, "D_COLOR");
    // The exception ends the run from inside the menu; VIRIVU turns it into the return value 0
    // that is checked below.
    throw runtime::QuitException{0};
  };
  EXPECT_EQ(shell::VIRIVU(st.s, params, {.logo = false}), 0);
  return m;
}

TEST(StartupConfig, FirstStartInAnEmptyDirectoryMakesBothFilesAndWarnsTwice) {
  HooksGuard hooks;
  TempDir d;
  StartStation st(d.path);
  AtMenu m = runDesk(st, {});
  EXPECT_TRUE(d.has("VIRIVU.cfg"));
  EXPECT_TRUE(d.has("pdriver.cfg"));
  for (const char* made :
       {"PDRIVER.DBF", "MORACUST.CFG", "MORAHELP.DBF", "CUSTOMER.DBF", "CUSTMEMO.DBF"})
    EXPECT_TRUE(d.has(made)) << made;
  // ALLHERE ran twice (the missing file, then the regular call): each time the
  // supplied PIN table is missing and the four warnings follow.
  // (The "4" that the first ALLHERE pushed answers the first wait of its warnings.)
  EXPECT_GE(st.countRow24("Could not open the PIN database"), 1);
  EXPECT_EQ(st.countRow24("Could not open all the databases!"), 2);
  EXPECT_EQ(st.countRow24("Could someone be using the files exclusively? (ie: on a network?)"), 2);
  EXPECT_TRUE(m.reached);
  EXPECT_EQ(m.user, "System Manager");
  auto pd = runtime::decodeVarFile(readFile(d.file("pdriver.cfg")));
  ASSERT_TRUE(findVar(pd, "PD_NAME"));
  EXPECT_EQ(findVar(pd, "PD_NAME")->asStr(), "NO Printer Selected");
  EXPECT_TRUE(findVar(pd, "PD_16"));
}

// With the supplied tables in place no warning waits for a key, so the '4' pushed because
// VIRIVU.cfg was missing is still in the keyboard at the menu. The second start finds the file
// left by the first and pushes nothing.
TEST(StartupConfig, FirstStartOfAnInstallationLeavesOneFourForTheMenu) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  {
    StartStation st(d.path);
    AtMenu m = runDesk(st, {});
    ASSERT_TRUE(m.reached);
    EXPECT_EQ(m.keys, std::vector<int>{'4'});
    EXPECT_EQ(st.countRow24("Could not open"), 0);
  }
  StartStation again(d.path);
  EXPECT_TRUE(runDesk(again, {}).keys.empty());
}

TEST(StartupConfig, AnOlderFileGainsItsMissingVariablesAndKeepsItsValues) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  {
    StartStation old(d.path);
    old.s.memvars().declarePublic("D_NAME");
    old.s.memvars().assign("D_NAME", Value::str("OLD SOFTWARE HOUSE"));
    old.s.memvars().declarePublic("D_INTEN");
    old.s.memvars().assign("D_INTEN", Value::logical(false));
    ASSERT_TRUE(runtime::saveVariables(old.s, "VIRIVU.cfg", "d_*"));
  }
  StartStation st(d.path);
  AtMenu m = runDesk(st, {});
  auto cfg = readConfig(d);
  EXPECT_TRUE(cfg.complete());
  // Walks the program's own list of defaults, so a variable added there is checked here too.
  for (const auto& def : desk::configDefaults(st.s)) EXPECT_TRUE(findVar(cfg, def.name)) << def.name;
  EXPECT_TRUE(findVar(cfg, "D_PIN") && findVar(cfg, "D_START"));
  EXPECT_EQ(findVar(cfg, "D_NAME")->asStr(), "OLD SOFTWARE HOUSE");
  EXPECT_FALSE(findVar(cfg, "D_INTEN")->asLogical());
  EXPECT_TRUE(findVar(cfg, "D_SHOAPPS")->asLogical());
  EXPECT_EQ(findVar(cfg, "D_SMODE")->asNum(), 50);
  // D_INTEN off: the normal (not bright) colours.
  EXPECT_EQ(m.inverse, "W/R,n/w,n/w,,n/w");
}

TEST(StartupConfig, LogDirectoryReplacesTheConfiguredDropDirectory) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  {
    StartStation old(d.path);
    old.s.memvars().declarePublic("D_LOGLOC");
    old.s.memvars().assign("D_LOGLOC", Value::str("\\VRU\\CALLS\\"));
    ASSERT_TRUE(runtime::saveVariables(old.s, "VIRIVU.cfg", "d_*"));
  }
  StartStation st(d.path);
  AtMenu m = runDesk(st, {});
  std::string want = dosPathOf(d.path) + "\\LOG\\";
  EXPECT_EQ(m.loglog, want);
  EXPECT_EQ(findVar(readConfig(d), "D_LOGLOC")->asStr(), want);
  // The drop directory it names is the installation's LOG.
  auto hp = st.s.files().resolve(m.loglog);
  ASSERT_TRUE(hp);
  // Comparing host paths shows that the DOS name leads back through the drive mapping to the real
  // directory.
  EXPECT_EQ(fs::path(hp->host), fs::path(d.file("LOG")));
}

TEST(StartupConfig, AGarbledFileStartsWithTheDefaultsAndSaysSo) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  {
    // A readable D_NAME, then D_COLOR of the wrong type, then garbage.
    StartStation old(d.path);
    old.s.memvars().declarePublic("D_NAME");
    old.s.memvars().assign("D_NAME", Value::str("KEPT NAME"));
    old.s.memvars().declarePublic("D_COLOR");
    old.s.memvars().assign("D_COLOR", Value::str("YES"));
    ASSERT_TRUE(runtime::saveVariables(old.s, "VIRIVU.cfg", "d_*"));
    std::string bytes = readFile(d.file("VIRIVU.cfg"));
    // Without this the appended bytes would follow the end mark instead of standing where the next
    // record is read.
    bytes.pop_back();  // the end byte
    // The explicit 18 is needed because the text holds NULs: 8 letters, 3 NULs, the byte C3h, 4
    // NULs and two FFh. By the layout checked in the last test the length sits at offsets 16 and
    // 17, so this head claims FFFFh = 65535 bytes and itself stops after 18 of its 32.
    bytes += std::string("D_BROKEN\0\0\0\xC3\0\0\0\0\xFF\xFF", 18);
    std::ofstream(d.file("VIRIVU.cfg"), std::ios::binary | std::ios::trunc) << bytes;
  }
  StartStation st(d.path);
  AtMenu m = runDesk(st, {});
  ASSERT_TRUE(m.reached);
  EXPECT_TRUE(m.dColor);  // the default, not the text
  EXPECT_GE(st.countRow24("VIRIVU.cfg"), 1);
  EXPECT_GE(st.countRow24("D_COLOR"), 1);
  EXPECT_EQ(desk::strVar(st.s, "D_NAME"), "KEPT NAME");
  // What remains of the file says nothing of where the tables are: it is kept as it
  // is (and as VIRIVU.BAD) for the supervisor, not written over with defaults.
  EXPECT_GE(st.countRow24("kept as VIRIVU.BAD"), 1);
  EXPECT_TRUE(d.has("VIRIVU.BAD"));
  // This needs the check for VIRIVU.BAD above: two missing files would both read as empty and
  // compare equal.
  EXPECT_EQ(readFile(d.file("VIRIVU.cfg")), readFile(d.file("VIRIVU.BAD")));
}

// Two kinds of damage to a complete file, told apart by whether D_CUSLOC can still be read. If it
// can, the tables in AR are opened; if not, only the default location is left, and a new
// CUSTOMER.DBF there would stand in for the real one in AR.
TEST(StartupConfig, ADamagedFileIsKeptAsBadAndNoTableIsMadeWhereOnlyADefaultPoints) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  fs::create_directory(d.file("AR"));
  const std::string cusloc = dosPathOf(d.path) + "\\AR\\";
  {
    StartStation old(d.path);
    old.s.memvars().declarePublic("D_CUSLOC");
    old.s.memvars().assign("D_CUSLOC", Value::str(cusloc));
    ASSERT_TRUE(runtime::saveVariables(old.s, "VIRIVU.cfg", "d_*"));
  }
  {
    StartStation first(d.path);
    // This undamaged start makes the customer table in AR and leaves a configuration file with
    // further records after D_CUSLOC, which the cut below needs.
    runDesk(first, {});
    ASSERT_TRUE(d.has("AR/CUSTOMER.DBF"));
  }
  const std::string sound = readFile(d.file("VIRIVU.cfg"));
  std::string random(sound.size(), '\0');
  // A fixed seed gives the same bytes at each run. It must not be 0, since shifting and XORing 0
  // gives 0 again.
  std::uint32_t x = 2463534242u;
  for (char& c : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  struct Case {
    const char* what;
    std::string bytes;
    bool locationRead;  // D_CUSLOC is in what can still be read
  };
  // Cut ten bytes into the record after D_CUSLOC's (32-byte head, text and its NUL).
  const std::size_t at = sound.find("D_CUSLOC");
  ASSERT_NE(at, std::string::npos);
  // Counted from the name, which opens the head. For a path of 20 characters the cut is at + 32 +
  // 20 + 1 + 10 = at + 63: D_CUSLOC stays whole, and the next record keeps 10 of its 32 head
  // bytes.
  const std::size_t cut = at + 32 + cusloc.size() + 1 + 10;
  ASSERT_LT(cut, sound.size());
  for (const Case& c :
       {Case{"random bytes", random, false}, Case{"cut short", sound.substr(0, cut), true}}) {
    std::ofstream(d.file("VIRIVU.cfg"), std::ios::binary | std::ios::trunc) << c.bytes;
    // Takes away the copy made in the pass before, so that the one found below comes from this
    // start.
    fs::remove(d.file("VIRIVU.BAD"));
    StartStation st(d.path);
    AtMenu m = runDesk(st, {});
    ASSERT_TRUE(m.reached) << c.what;
    EXPECT_EQ(readFile(d.file("VIRIVU.BAD")), c.bytes) << c.what;
    EXPECT_GE(st.countRow24("kept as VIRIVU.BAD"), 1) << c.what;
    EXPECT_FALSE(d.has("CUSTOMER.DBF")) << c.what << ": a new customer table in the start directory";
    if (c.locationRead) {
      EXPECT_EQ(desk::strVar(st.s, "D_CUSLOC"), cusloc) << c.what;
      EXPECT_EQ(st.countRow24("Could not open the CUSTOMER database"), 0) << c.what;
    } else {
      EXPECT_GE(st.countRow24("Not creating"), 1) << c.what;
      EXPECT_EQ(readFile(d.file("VIRIVU.cfg")), c.bytes)
          << c.what << ": the damaged file was written over";
    }
  }
}

TEST(StartupConfig, TheCustomerTablesAreMadeWhereDCuslocPoints) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  fs::create_directory(d.file("AR"));
  struct Case {
    std::string cusloc;
    bool made;
  };
  for (const Case& c : {Case{dosPathOf(d.path) + "\\AR\\", true}, Case{"\\NOWHERE\\AT\\ALL\\", false}}) {
    {
      StartStation old(d.path);
      old.s.memvars().declarePublic("D_CUSLOC");
      old.s.memvars().assign("D_CUSLOC", Value::str(c.cusloc));
      // Saved anew for each case, since the start before left its own VIRIVU.cfg in the shared
      // directory.
      ASSERT_TRUE(runtime::saveVariables(old.s, "VIRIVU.cfg", "d_*"));
    }
    StartStation st(d.path);
    runDesk(st, {});
    if (c.made) {
      ASSERT_TRUE(d.has("AR/CUSTOMER.DBF"));
      EXPECT_TRUE(d.has("AR/MORACUST.CFG") && d.has("AR/CUSTMEMO.DBF"));
      EXPECT_FALSE(d.has("CUSTOMER.DBF"));
      data::selectArea(st.s, 1);
      ASSERT_EQ(data::alias(st.s), "CUSTOMER");
      data::goTop(st.s);
      EXPECT_EQ(data::fieldValue(st.s, "CUSTOMER")->asNum(), 999999);
      // Character fields are filled up with blanks to their width, so only the 18 characters of
      // the name are compared.
      EXPECT_EQ(data::fieldValue(st.s, "NAME")->asStr().substr(0, 18), "YOUR COMPANY, INC.");
      EXPECT_EQ(data::fieldValue(st.s, "DATE")->asDate(), testToday());
      EXPECT_EQ(st.countRow24("Could not open"), 0);
    } else {
      // A directory that cannot be written: a clear message, then the warnings.
      EXPECT_GE(st.countRow24("Cannot create \\NOWHERE\\AT\\ALL\\MORACUST.CFG"), 1);
      EXPECT_GE(st.countRow24("Could not open the CUSTOMER database"), 1);
      EXPECT_GE(st.countRow24("Could not open all the databases!"), 1);
    }
  }
}

TEST(StartupConfig, FourParametersGiveTheMonochromeScheme) {
  HooksGuard hooks;
  TempDir d;
  makeInstallation(d.path);
  struct Case {
    std::vector<std::string> params;
    std::string inverse;
  };
  for (const Case& c : {Case{{}, "W+/R,n/w,n/w,,n/w"}, Case{{"a", "b", "c"}, "W+/R,n/w,n/w,,n/w"},
                        Case{{"a", "b", "c", "d"}, "N/W,N/W"}}) {
    StartStation st(d.path);
    // The number of parameters decides here: three letters leave the bright colours, a fourth
    // switches to N/W.
    EXPECT_EQ(runDesk(st, c.params).inverse, c.inverse) << c.params.size() << " parameters";
  }
}

TEST(StartupConfig, ColorsetDatOverridesTheBuiltInSets) {
  TempDir d;
  StartStation st(d.path);
  shell::COLORSET(st.s);
  EXPECT_EQ(desk::strVar(st.s, "YELLOW"), "RG+/n,n/w,n/w,,n/w");
  shell::COLORSET(st.s, "Nocolor");
  EXPECT_EQ(desk::strVar(st.s, "RBLINK"), "W*/N,N/W");
  // The table wins over both sets; a field that is not a colour keeps the set's value.
  ASSERT_TRUE(setup::writeTable(st.s, *data::findTable("colorset.dat"),
                                {{{"XYELLOW", Value::str("GR+/B")}, {"XRED", Value::str("bogus/zz")}}}));
  // The table is read while COLORSET runs, so its colours show only after another call. The field
  // XYELLOW sets the variable YELLOW.
  shell::COLORSET(st.s, "Nocolor");
  EXPECT_EQ(desk::strVar(st.s, "YELLOW"), "GR+/B");
  EXPECT_EQ(desk::strVar(st.s, "RED"), "W/N,N/W");
  EXPECT_EQ(data::currentArea(st.s), 1);
  // The file exists by now, so this holds only if the selected area is free: COLORSET must close
  // the table it has read.
  EXPECT_FALSE(st.s.files().exists("colorset.dat") && data::areaUsed(st.s));
}

TEST(StartupConfig, ATextOf300CharactersStoresItsLengthIn16And17) {
  TempDir d;
  StartStation st(d.path);
  desk::assignConfigDefaults(st.s);
  st.s.memvars().assign("D_NAME", Value::str(std::string(300, 'N')));
  ASSERT_TRUE(desk::saveConfig(st.s, "VIRIVU.cfg"));
  std::string bytes = readFile(d.file("VIRIVU.cfg"));
  // The explicit 7 takes in the NUL after the name, so a longer name that begins with D_NAME does
  // not match.
  std::size_t at = bytes.find(std::string("D_NAME\0", 7));
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(bytes[at + 11]), 0xC3);
  // The length counts the closing NUL: 300 + 1 = 301 = 012Dh, with the low byte 2Dh at 16 and the
  // high byte 01h at 17. Kept in byte 16 alone it would come back as 45.
  EXPECT_EQ(static_cast<unsigned char>(bytes[at + 16]), 0x2D);
  EXPECT_EQ(static_cast<unsigned char>(bytes[at + 17]), 0x01);
  EXPECT_EQ(bytes.substr(at + 32, 301), std::string(300, 'N') + '\0');
  EXPECT_EQ(findVar(readConfig(d), "D_NAME")->asStr(), std::string(300, 'N'));
}

}  // namespace
}  // namespace virivu::testing
