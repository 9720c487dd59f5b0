/*
 * Exercises path translation, the drive table, current directories, listing and file changes
 * against real files in temporary directories. Most tests use a fixture that maps C: to a small
 * tree with mixed-case names, act through DOS-style paths, and then compare the host path, the DOS
 * error number or the state of the disk seen through std::filesystem. Pattern matching and path
 * parsing are checked as plain functions without a disk. The tree is built anew for each test, so
 * a test may change or delete its files, but within a test the steps build on one another.
 */
#include "runtime/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "runtime/files/dos_error.h"
#include "runtime/files/dos_path.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"
#include "support/file_dates.h"
#include "support/temp_dir.h"

using namespace virivu::runtime;
namespace fs = std::filesystem;

namespace {
struct TempDir : virivu::testing::TempDir {
  // Parent directories are made on demand, so a test can name a nested file directly. The stream
  // is a temporary that closes at the end of the statement, so the bytes are in the file before
  // the next step looks at it.
  void write(const std::string& rel, const std::string& bytes = "x") const {
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel, std::ios::binary) << bytes;
  }
  std::string host(const std::string& rel) const { return file(rel); }
};

// An installation below a temporary directory that drive C: maps to.
struct Desk : ::testing::Test {
  TempDir d;
  Files files;
  // MIX.TXT and Mix.txt must be two separate files, which needs a host file system that tells case
  // apart; the exact-match rows depend on it. Mapping with a lower-case 'c' also covers letter
  // folding, and it moves C: from the process's directory to the root of the tree.
  void SetUp() override {
    d.write("MORAAR/CUSTOMER.DBF");
    d.write("data/pin.dbf", "0123456789");
    d.write("data/Sub/x.ntx");
    fs::create_directories(d.path / "Tools");
    d.write("MIX.TXT");
    d.write("Mix.txt");
    ASSERT_TRUE(files.mapDrive('c', d.path.string()).ok());
  }
};
}  // namespace

// Each row is resolved from the root of C:, so relative and absolute spellings can share one
// expected host path. The check before the loop passes a length of 18 (12 for the name, 1 for the
// zero byte, 5 for "\junk"), because a string built without it would already stop at the zero.
TEST_F(Desk, TranslatesDosPathsToHostPaths) {
  struct Case {
    const char* dos;
    const char* host;  // below the drive's root; "" is the root
    bool exists;
    bool parentExists;
  } cases[] = {
      {"\\MORAAR\\CUSTOMER.DBF", "MORAAR/CUSTOMER.DBF", true, true},
      {"\\moraAR\\customer.dbf", "MORAAR/CUSTOMER.DBF", true, true},
      {"/moraar/Customer.Dbf", "MORAAR/CUSTOMER.DBF", true, true},
      {"C:\\TOOLS\\", "Tools", true, true},
      {"c:tools", "Tools", true, true},
      {"DATA\\PIN.DBF", "data/pin.dbf", true, true},
      {"data/SUB\\X.NTX", "data/Sub/x.ntx", true, true},
      {"\\DATA\\PIN.DBF   ", "data/pin.dbf", true, true},  // blank-padded name
      {"\\DATA   \\PIN.DBF", "data/pin.dbf", true, true},
      {"\\data\\New.Dbf", "data/New.Dbf", false, true},  // a new name as written
      {"\\NoDir\\NEW.DBF", "NoDir/NEW.DBF", false, false},
      {"\\MORAAR\\CUSTOMER.DBF\\X", "MORAAR/CUSTOMER.DBF/X", false, false},
      {"..\\..\\..\\data\\pin.dbf", "data/pin.dbf", true, true},  // stops at the root
      {"\\data\\sub\\..\\..\\..\\..", "", true, true},
      {".\\data\\.\\pin.dbf", "data/pin.dbf", true, true},
      {"MIX.TXT", "MIX.TXT", true, true},  // the exact name is preferred
      {"Mix.txt", "Mix.txt", true, true},
      {"mix.TXT", "MIX.TXT", true, true},  // else the first in byte order
      {"", "", true, true},
  };
  // The text ends at a zero byte, as the DOS call saw it.
  EXPECT_EQ(files.resolve(std::string("DATA\\PIN.DBF\0\\junk", 18))->host, d.host("data/pin.dbf"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    auto hp = files.resolve(c.dos);
    ASSERT_TRUE(hp.ok());
    // The root is compared with d.path itself, since resolve gives it without a trailing slash.
    // mapDrive stores the realpath, so the comparison needs a temporary path free of symbolic
    // links.
    std::string want = c.host[0] ? d.host(c.host) : d.path.string();
    EXPECT_EQ(hp->host, want);
    EXPECT_EQ(hp->exists, c.exists);
    EXPECT_EQ(hp->parentExists, c.parentExists);
    EXPECT_EQ(hp->drive, 'C');
  }
}

TEST_F(Desk, PrefixesOfTheConfigurationJoinWithNames) {
  // D_DBLOC + "PIN.DBF": an empty prefix is the current directory.
  ASSERT_TRUE(files.chdir("\\DATA").ok());
  // All four prefixes lead to the same file from \DATA: the empty one stays there, two are
  // absolute, and "..\data\" climbs to the root and comes down again.
  for (std::string prefix : {"", "\\data\\", "C:\\DATA\\", "..\\data\\"}) {
    SCOPED_TRACE(prefix);
    auto hp = files.resolve(prefix + "PIN.DBF");
    ASSERT_TRUE(hp.ok());
    EXPECT_EQ(hp->host, d.host("data/pin.dbf"));
  }
}

TEST_F(Desk, DrivesMapThroughTheTable) {
  TempDir other;
  other.write("UTIL/TOOL.EXE");
  ASSERT_TRUE(files.mapDrive('D', other.path.string()).ok());
  EXPECT_EQ(files.resolve("d:\\util\\tool.exe")->host, other.host("UTIL/TOOL.EXE"));
  // Without a backslash after the colon the path starts at D:'s current directory, which mapDrive
  // has just put at the root, so both ".." have nothing to remove.
  EXPECT_EQ(files.resolve("D:..\\..")->host, other.path.string());
  // Q can be unmapped without being mapped first because every letter starts out mapped to "/".
  ASSERT_TRUE(files.unmapDrive('Q').ok());
  auto q = files.resolve("Q:\\X");
  ASSERT_FALSE(q.ok());
  EXPECT_EQ(q.failure().dosError, dos::kInvalidDrive);
  EXPECT_EQ(files.drives().find('Q'), std::string::npos);
  EXPECT_NE(files.drives().find('D'), std::string::npos);
  EXPECT_FALSE(files.unmapDrive('C').ok());  // the current drive stays
  EXPECT_EQ(files.setCurrentDrive('Q').failure().dosError, dos::kInvalidDrive);
  // The host directory does not exist, so the mapping fails before the entry for E: is changed.
  EXPECT_FALSE(files.mapDrive('E', d.host("nothing-here")).ok());
}

TEST_F(Desk, CurrentDirectoryPerDriveAndPerStation) {
  EXPECT_EQ(*files.curdir(), "");
  EXPECT_EQ(*files.curdirWithDrive(), "C:\\");
  // Leading blanks count as part of the name, so "  data" is looked up literally and not found,
  // whereas trailing blanks are dropped in the translation test.
  ASSERT_TRUE(files.chdir("  data\\sub").ok() == false);  // blanks are not skipped here
  ASSERT_TRUE(files.chdir("data\\sub").ok());
  EXPECT_EQ(*files.curdir(), "data\\Sub");  // the names as on disk
  EXPECT_EQ(*files.curdirWithDrive('c'), "C:\\data\\Sub");
  EXPECT_TRUE(files.exists("X.NTX"));
  ASSERT_TRUE(files.chdir("..").ok());
  EXPECT_EQ(*files.curdir(), "data");

  // Changing another drive's directory leaves the current drive where it is.
  TempDir other;
  fs::create_directories(other.path / "LOG");
  ASSERT_TRUE(files.mapDrive('D', other.path.string()).ok());
  ASSERT_TRUE(files.chdir("D:\\log").ok());
  EXPECT_EQ(files.currentDrive(), 'C');
  EXPECT_EQ(*files.curdirWithDrive('D'), "D:\\LOG");
  // The directory of D: changed, yet a path without a letter still starts in C:'s own directory.
  EXPECT_EQ(*files.curdir(), "data");

  EXPECT_EQ(files.chdir("\\MORAAR\\CUSTOMER.DBF").failure().dosError, dos::kPathNotFound);
  EXPECT_EQ(files.chdir("\\NOPE").failure().dosError, dos::kPathNotFound);
  EXPECT_EQ(files.chdir("").failure().dosError, dos::kPathNotFound);
  // Three refused calls have gone before; the directory is still "data" because chdir stores the
  // new names only after its checks pass.
  EXPECT_EQ(*files.curdir(), "data");

  // Two stations in one process stand in different directories, and the process's
  // own directory does not move.
  std::string cwd = fs::current_path().string();
  // Both sessions map C: to the same tree, so only their current directories differ. The same
  // relative name "customer.dbf" is then found from MORAAR and not from DATA.
  Session a, b;
  ASSERT_TRUE(a.files().mapDrive('C', d.path.string()).ok());
  ASSERT_TRUE(b.files().mapDrive('C', d.path.string()).ok());
  ASSERT_TRUE(a.files().chdir("MORAAR").ok());
  ASSERT_TRUE(b.files().chdir("DATA").ok());
  EXPECT_TRUE(a.files().exists("customer.dbf"));
  EXPECT_FALSE(b.files().exists("customer.dbf"));
  EXPECT_TRUE(b.files().exists("pin.dbf"));
  EXPECT_EQ(fs::current_path().string(), cwd);
}

// With C: mapped to "/", the process's directory reads the same on both sides apart from the
// separators: "/a/b" becomes "C:\a\b". An empty path must lead back to that host directory.
TEST(FilesDefault, StartsInTheProcessDirectoryOnDriveC) {
  Files f;
  std::string cwd = fs::current_path().string();
  std::string want = "C:" + cwd;
  for (char& c : want)
    if (c == '/') c = '\\';
  if (cwd == "/") want = "C:\\";
  EXPECT_EQ(*f.curdirWithDrive(), want);
  EXPECT_EQ(f.startDirectory(), want);
  EXPECT_EQ(f.resolve("")->host, cwd);
  EXPECT_EQ(f.drives(), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// "?" may match padding only past the end of a name part. "ERR_?" accepts "ERR_" since nothing
// follows the "?", but "A?C" rejects "AC": the "?" takes the C and the pattern's own C is left
// facing a blank. "*.*" also takes names without a dot, while "*." takes only those.
TEST(DosPattern, WildcardsMatchAsDosDid) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.ERR", "ERR_1.ERR", true},     {"*.ERR", "err_2.err", true},
      {"*.ERR", "ERR_1.ERRX", false},   {"*.ERR", "ERR", false},
      {"ERR_?.ERR", "ERR_1.ERR", true}, {"ERR_?.ERR", "ERR_12.ERR", false},
      {"ERR_?.ERR", "ERR_.ERR", true},  // ? stands for the padding blank too
      {"*.*", "README", true},          {"*.*", "a.b.c", true},
      {"*", "notes.txt", true},         {"*.", "README", true},
      {"*.", "notes.txt", false},       {"README", "readme", true},
      {"README", "README.TXT", false},  {"A?C", "AC", false},
      {"A?C.DBF", "abc.dbf", true},     {"*.DBF", "CUSTOMER.DBF", true},
      {"P*.DB?", "PIN.DBF", true},      {"P*.DB?", "PIN.DB", true},
      {"*.db", "pin.dbf", false},       {"?.*", "ab.x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dosMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// The second argument of driveFromArg is the fallback, returned here for a digit and for empty
// text. In the parsed path the doubled backslash yields no empty part, and the final slash sets a
// flag instead of adding a part.
TEST(DosPathText, DriveArgumentsAndParsing) {
  EXPECT_EQ(driveFromArg("  x", 'C'), 'X');
  EXPECT_EQ(driveFromArg("D:", 'C'), 'D');
  EXPECT_EQ(driveFromArg("1", 'C'), 'C');  // a digit means the current drive
  EXPECT_EQ(driveFromArg("", 'C'), 'C');
  DosPath p = parseDosPath("c:\\A\\\\b/");
  EXPECT_EQ(p.drive, 'C');
  EXPECT_TRUE(p.absolute);
  EXPECT_TRUE(p.trailingSeparator);
  EXPECT_EQ(p.parts, (std::vector<std::string>{"A", "b"}));
}

TEST_F(Desk, ListsDirectoriesWithPatterns) {
  TempDir t;
  for (const char* n : {"ERR_1.ERR", "ERR_12.ERR", "err_2.err", "README", "notes.txt", ".hidden"})
    t.write(std::string("LOG/") + n);
  fs::create_directories(t.path / "LOG" / "SUB");
  ASSERT_TRUE(files.mapDrive('E', t.path.string()).ok());
  // The helper returns a value, so it uses EXPECT_TRUE: gtest's ASSERT macros return from the
  // function without a value and would not compile here. After a failure it returns an empty list.
  auto names = [&](const char* pattern, int attributes) {
    std::vector<std::string> out;
    auto l = files.list(pattern, attributes);
    EXPECT_TRUE(l.ok()) << pattern;
    if (l)
      for (const auto& fi : *l) out.push_back(fi.name);
    return out;
  };
  using V = std::vector<std::string>;
  // Sorting is by byte value, so "ERR_1.ERR" precedes "ERR_12.ERR" ('.' is 46, '2' is 50), and
  // upper-case names come before lower-case ones. That is why README stands ahead of err_2.err
  // below.
  EXPECT_EQ(names("E:\\log\\*.ERR", 0), (V{"ERR_1.ERR", "ERR_12.ERR", "err_2.err"}));
  EXPECT_EQ(names("E:\\LOG\\ERR_?.ERR", 0), (V{"ERR_1.ERR", "err_2.err"}));
  EXPECT_EQ(names("E:\\LOG\\*.*", 0),
            (V{"ERR_1.ERR", "ERR_12.ERR", "README", "err_2.err", "notes.txt"}));
  EXPECT_EQ(names("E:\\LOG\\*.", attr::kDirectory), (V{"README", "SUB"}));
  // A path ending in a separator has no last name to match and lists every entry the attribute
  // bits admit. The leading dot makes .hidden a hidden file, so it shows only with kHidden.
  EXPECT_EQ(names("E:\\LOG\\", attr::kHidden | attr::kDirectory),
            (V{".hidden", "ERR_1.ERR", "ERR_12.ERR", "README", "SUB", "err_2.err", "notes.txt"}));
  EXPECT_TRUE(names("E:\\LOG\\*.DBF", 0).empty());
  // A missing directory is a failure, unlike the *.DBF search above, which succeeds with an empty
  // list.
  auto none = files.list("E:\\NOLOG\\*.*");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.failure().dosError, dos::kPathNotFound);

  auto l = files.list("E:\\LOG\\*.*", attr::kDirectory | attr::kHidden);
  ASSERT_TRUE(l.ok());
  for (const auto& fi : *l) {
    if (fi.name == "SUB") {
      // Attributes are compared for equality, so a directory must not carry the archive bit that
      // ordinary files get.
      EXPECT_EQ(fi.attributes, attr::kDirectory);
    } else if (fi.name == ".hidden") {
      EXPECT_EQ(fi.attributes, attr::kArchive | attr::kHidden);
    } else if (fi.name == "README") {
      EXPECT_EQ(fi.attributes, attr::kArchive);
    }
  }
}

TEST_F(Desk, FactsOfAFile) {
  auto fi = files.stat("\\Data\\PIN.dbf");
  ASSERT_TRUE(fi.ok());
  EXPECT_EQ(fi->name, "pin.dbf");
  EXPECT_EQ(fi->size, 10u);
  EXPECT_EQ(fi->attributes, attr::kArchive);
  const std::int32_t day = julianFromYmd(1996, 2, 29);
  // The values written come from the helper, but the ones expected back are the plain day and
  // 13:05:09, which is 46800 + 300 + 9 = 47109 seconds.
  const virivu::testing::DayTime set =
      virivu::testing::againstShift(d.path / "data/pin.dbf", day, 13 * 3600 + 5 * 60 + 9);
  ASSERT_TRUE(files.setModified("\\DATA\\PIN.DBF", set.julian, set.secondsOfDay).ok());
  fi = files.stat("\\DATA\\PIN.DBF");
  EXPECT_EQ(fi->date, day);
  EXPECT_EQ(fi->time, 13 * 3600 + 5 * 60 + 9);
  EXPECT_TRUE(files.isFile("data\\pin.dbf"));
  EXPECT_FALSE(files.isDirectory("data\\pin.dbf"));
  EXPECT_TRUE(files.isDirectory("\\TOOLS"));
  EXPECT_FALSE(files.isFile("\\TOOLS"));
  EXPECT_TRUE(files.exists("\\TOOLS"));
  EXPECT_FALSE(files.exists("\\TOOLS\\NONE"));
  // Write permission is taken from owner, group and others alike, and the file must then report
  // the read-only bit beside the archive bit.
  fs::permissions(d.path / "data/pin.dbf",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(files.stat("data\\pin.dbf")->attributes, attr::kArchive | attr::kReadOnly);
  auto space = files.diskSpace();
  ASSERT_TRUE(space.ok());
  EXPECT_GT(space->totalClusters, 0u);
  EXPECT_LE(space->freeClusters, space->totalClusters);
  EXPECT_EQ(space->clusterBytes() % space->bytesPerSector, 0u);
}

TEST_F(Desk, CommonFailuresGiveTheirDosErrorNumbers) {
  fs::permissions(d.path / "MORAAR/CUSTOMER.DBF",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // This handle must stay open until the table below is built: it is what makes the later open of
  // the same file, under another spelling, fail with 32.
  auto shared = files.open("\\data\\pin.dbf", Access::ReadWrite, Share::Exclusive);
  ASSERT_TRUE(shared.ok());
  TempDir t;
  ASSERT_TRUE(files.mapDrive('F', t.path.string()).ok());
  // The calls run while the array is filled, from top to bottom, and each must fail, so no row
  // alters the tree for the next. Some refusals go beyond what POSIX does by itself: unlink
  // ignores a file's own write permission, and rename would replace an existing file.
  // removeDir("\") meets both reasons for 16, as C: still stands at its root.
  struct Case {
    const char* what;
    Failure failure;
    int dos;
  } cases[] = {
      {"open a missing file", files.open("\\DATA\\NONE.DBF", Access::Read, Share::None).failure(), 2},
      {"open in a missing directory", files.open("\\NONE\\PIN.DBF", Access::Read, Share::None).failure(),
       3},
      {"stat a missing file", files.stat("\\DATA\\NONE").failure(), 2},
      {"create in a missing directory", files.create("\\NONE\\X.DBF", Share::None).failure(), 3},
      {"open a directory", files.open("\\TOOLS", Access::Read, Share::None).failure(), 5},
      {"write a read-only file",
       files.open("\\MORAAR\\CUSTOMER.DBF", Access::ReadWrite, Share::None).failure(), 5},
      {"create over a read-only file", files.create("\\moraar\\customer.dbf", Share::None).failure(), 5},
      {"create over a directory", files.create("\\TOOLS", Share::None).failure(), 5},
      {"erase a read-only file", files.remove("\\MORAAR\\CUSTOMER.DBF").failure(), 5},
      {"erase a directory", files.remove("\\TOOLS").failure(), 5},
      {"erase a missing file", files.remove("\\DATA\\NONE").failure(), 2},
      {"open an exclusively opened file",
       files.open("DATA\\PIN.DBF", Access::Read, Share::Shared).failure(), 32},
      {"create a file that exists", files.createNew("\\data\\PIN.DBF", Share::None).failure(), 80},
      {"make an existing directory", files.makeDir("\\tools").failure(), 5},
      {"make a directory in a missing one", files.makeDir("\\NONE\\X").failure(), 3},
      {"rename onto an existing file", files.rename("MIX.TXT", "\\DATA\\PIN.DBF").failure(), 5},
      {"rename a missing file", files.rename("NONE.TXT", "X.TXT").failure(), 2},
      {"rename across drives", files.rename("MIX.TXT", "F:\\MIX.TXT").failure(), 17},
      {"remove a directory with files", files.removeDir("\\MORAAR").failure(), 5},
      {"remove the current directory", files.removeDir("\\").failure(), 16},
      {"remove a missing directory", files.removeDir("\\NONE").failure(), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.failure.dosError, c.dos) << c.what;
  // ESTALE arises on network file systems, so the translation is checked directly instead of
  // through a file operation.
  EXPECT_EQ(dosErrorFromErrno(ESTALE), dos::kNetworkError);  // the file server went away
  EXPECT_STREQ(dosErrorText(dos::kNetworkError), "Unexpected network error");
}

TEST_F(Desk, ChangesKeepNamesAsWritten) {
  {
    // The inner block ends the life of f, so the file is closed before the disk is examined. The
    // same holds for the next block.
    auto f = files.create("\\data\\New.Dbf", Share::None);
    ASSERT_TRUE(f.ok());
  }
  EXPECT_TRUE(fs::exists(d.path / "data/New.Dbf"));
  // Creating under another case truncates the same file, as DOS did.
  {
    auto f = files.create("\\DATA\\PIN.DBF", Share::None);
    ASSERT_TRUE(f.ok());
  }
  EXPECT_EQ(fs::file_size(d.path / "data/pin.dbf"), 0u);
  EXPECT_FALSE(fs::exists(d.path / "data/PIN.DBF"));

  // The source is found whatever its case, while the new name is stored exactly as written.
  ASSERT_TRUE(files.rename("\\data\\new.dbf", "\\MORAAR\\Moved.DBF").ok());
  EXPECT_TRUE(fs::exists(d.path / "MORAAR/Moved.DBF"));
  // Both paths resolve to the existing Moved.DBF. A target that is the source itself must not
  // count as already existing, or a change of case would be refused with 5.
  ASSERT_TRUE(files.rename("\\MORAAR\\MOVED.DBF", "\\MORAAR\\MOVED.DBF").ok());  // case only
  EXPECT_TRUE(fs::exists(d.path / "MORAAR/MOVED.DBF"));
  EXPECT_FALSE(fs::exists(d.path / "MORAAR/Moved.DBF"));
  ASSERT_TRUE(files.remove("moraar\\moved.dbf").ok());
  EXPECT_FALSE(fs::exists(d.path / "MORAAR/MOVED.DBF"));

  ASSERT_TRUE(files.makeDir("\\Log").ok());
  EXPECT_TRUE(fs::is_directory(d.path / "Log"));
  ASSERT_TRUE(files.chdir("\\LOG").ok());
  // The directory is current under the name "Log" and is asked for as "\log", so the refusal must
  // not depend on case. Stepping up with ".." is what lets the second attempt succeed.
  EXPECT_EQ(files.removeDir("\\log").failure().dosError, dos::kCannotRemoveDir);
  ASSERT_TRUE(files.chdir("..").ok());
  ASSERT_TRUE(files.removeDir("\\log").ok());
  EXPECT_FALSE(fs::exists(d.path / "Log"));
}
