/*
 * Checks the DOS file functions against a real temporary directory mapped as drive C:, first by
 * direct calls, then by name through the function registry and from compiled expressions. Most
 * checks pair a result with FERROR, because the failure result alone does not say what went wrong.
 * The steps inside a test build on each other: file positions, open handles and current
 * directories carry over from one line to the next, so a step put in between can change the
 * numbers expected further down.
 */
#include "syslib/dos_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/files/dos_error.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/value/value.h"
#include "syslib/sysinfo.h"

using namespace virivu;
using namespace virivu::syslib;
using runtime::Session;
using runtime::Value;
namespace fs = std::filesystem;
namespace dos = runtime::dos;

namespace {
// Gives each test its own directory tree and session, so handles, current directories and the last
// error start fresh.
struct Station : ::testing::Test {
  fs::path root;
  Session s;
  void SetUp() override {
    char tmpl[] = "/tmp/virivu-dosfn-XXXXXX";
    // mkdtemp fills in the X's of the array in place, which is why it is not a string literal.
    // canonical() resolves symbolic links, so root is the real path of the directory.
    root = fs::canonical(mkdtemp(tmpl));
    fs::create_directories(root / "DATA");
    std::ofstream(root / "DATA" / "notes.txt", std::ios::binary) << "hello, world";
    // The length is given because the text starts with a zero byte; without it the string would
    // come out empty.
    std::ofstream(root / "zero.bin", std::ios::binary) << std::string("\0abc", 4);
    ASSERT_TRUE(s.files().mapDrive('C', root.string()).ok());
  }
  void TearDown() override {
    // Handles are closed first, so no file is still open in the session when the tree is deleted.
    s.files().handles().closeAll();
    fs::remove_all(root);
  }
  // Reads the file through the host's own path, past the functions under test, so that it shows
  // what is really on disk.
  std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};
}  // namespace

TEST_F(Station, HandlesReadWriteAndSeekLikeDos) {
  int h = FOPEN(s, "\\data\\NOTES.TXT");
  ASSERT_EQ(h, 5);  // 0 to 4 are DOS's own devices
  EXPECT_EQ(FERROR(s), 0);
  std::string buf(5, '.');
  EXPECT_EQ(FREAD(s, h, buf, 100), 5);  // never past the buffer
  EXPECT_EQ(buf, "hello");
  // The read before stopped at 5, so this takes bytes 5 to 7 and leaves the position at 8.
  EXPECT_EQ(FREADSTR(s, h, 3), ", w");
  EXPECT_EQ(FSEEK(s, h, 0, 1), 8);
  EXPECT_EQ(FSEEK(s, h, 0, 2), 12);  // the file's length
  // 12 - 5 = 7, the offset of the "w" of "world".
  EXPECT_EQ(FSEEK(s, h, -5, 2), 7);
  EXPECT_EQ(FREADSTR(s, h, 100), "world");
  EXPECT_EQ(FREADSTR(s, h, 100), "");  // at the end
  EXPECT_EQ(FERROR(s), 0);
  EXPECT_EQ(FSEEK(s, h, -1, 0), -1);
  EXPECT_EQ(FERROR(s), dos::kSeekError);

  // An empty write writes nothing and does not cut the file at the pointer.
  EXPECT_EQ(FSEEK(s, h, 5, 0), 5);
  EXPECT_EQ(FWRITE(s, h, ""), 0);
  EXPECT_EQ(FWRITE(s, h, "abc", 0), 0);
  EXPECT_EQ(slurp(root / "DATA" / "notes.txt"), "hello, world");
  // The position is still 5 after the empty writes. "!?" replaces bytes 5 and 6, then "xy"
  // replaces 7 and 8, which turns "hello, world" into "hello!?xyrld" with its length unchanged.
  EXPECT_EQ(FWRITE(s, h, "!?*", 2), 2);
  EXPECT_EQ(FWRITE(s, h, "xy", 10), 2);  // never past the string
  EXPECT_EQ(slurp(root / "DATA" / "notes.txt"), "hello!?xyrld");

  int h2 = FOPEN(s, "zero.bin", kReadOnly);
  // The first handle still holds 5, so the next number is given.
  EXPECT_EQ(h2, 6);
  EXPECT_EQ(FREADSTR(s, h2, 4), "");  // the text stops at the first zero byte
  EXPECT_EQ(FSEEK(s, h2, 0, 1), 4);   // ... but all four were read
  EXPECT_EQ(FWRITE(s, h2, "x"), 0);   // opened for reading
  EXPECT_NE(FERROR(s), 0);
  EXPECT_TRUE(FCLOSE(s, h));
  EXPECT_FALSE(FCLOSE(s, h));
  EXPECT_EQ(FERROR(s), dos::kInvalidHandle);
  EXPECT_EQ(FOPEN(s, "\\DATA\\notes.txt", kReadOnly), 5);  // the lowest free number again
  // The buffer has room for 4 bytes, so the 0 that follows comes from the unknown handle and not
  // from an empty buffer.
  std::string b(4, ' ');
  EXPECT_EQ(FREAD(s, 99, b, 4), 0);
  EXPECT_EQ(FERROR(s), dos::kInvalidHandle);
}

TEST_F(Station, FailuresSetTheLastErrorUntilTheNextOperation) {
  EXPECT_EQ(FOPEN(s, "MISSING.DBF"), -1);
  EXPECT_EQ(FERROR(s), dos::kFileNotFound);
  EXPECT_EQ(FERROR(s), dos::kFileNotFound);  // reading it does not clear it
  // A missing directory on the way is reported apart from a missing file in a directory that
  // exists.
  EXPECT_EQ(FOPEN(s, "\\NODIR\\X.DBF"), -1);
  EXPECT_EQ(FERROR(s), dos::kPathNotFound);
  EXPECT_EQ(CURDRIVE(s), "C:");  // cannot fail, leaves it
  EXPECT_EQ(FERROR(s), dos::kPathNotFound);
  EXPECT_TRUE(ISDIR(s, "DATA"));  // the next operation clears it
  EXPECT_EQ(FERROR(s), 0);

  // The mode is 2 | 0x10 = 0x12: read-write, with the whole file locked. The second opening asks
  // for a shared lock and is refused, although it comes from the same session.
  int a = FOPEN(s, "data\\notes.txt", kReadWrite | kDenyAll);
  ASSERT_GE(a, 5);
  EXPECT_EQ(FOPEN(s, "data\\notes.txt", kReadOnly | kDenyNone), -1);
  EXPECT_EQ(FERROR(s), dos::kSharingViolation);
  // Access 7 is refused before the file is opened, so the error is about the mode and not about
  // the lock that handle a still holds.
  EXPECT_EQ(FOPEN(s, "data\\notes.txt", 7), -1);
  EXPECT_EQ(FERROR(s), dos::kInvalidAccess);

  int c = FCREATE(s, "\\DATA\\Locked.Txt", runtime::attr::kReadOnly);
  ASSERT_GE(c, 5);
  EXPECT_EQ(FWRITE(s, c, "kept"), 4);  // the creating handle may still write
  EXPECT_TRUE(FCLOSE(s, c));
  // The default mode asks for writing, which the read-only attribute now forbids.
  EXPECT_EQ(FOPEN(s, "\\DATA\\LOCKED.TXT"), -1);
  EXPECT_EQ(FERROR(s), dos::kAccessDenied);
  // A POSIX unlink looks at the directory's permissions, not the file's, so this refusal is a DOS
  // rule that remove() has to keep.
  EXPECT_FALSE(FERASE(s, "\\DATA\\LOCKED.TXT"));
  EXPECT_EQ(FERROR(s), dos::kAccessDenied);
  EXPECT_EQ(FCREATE(s, "\\NODIR\\X"), -1);
  EXPECT_EQ(FERROR(s), dos::kPathNotFound);
}

TEST_F(Station, NamesAndDirectories) {
  // The name is created in the case given, as the check on the host's tree shows, yet the rename
  // finds it in capitals.
  int h = FCREATE(s, "Err_1.Err");
  ASSERT_GE(h, 5);
  EXPECT_TRUE(FCLOSE(s, h));
  EXPECT_TRUE(fs::exists(root / "Err_1.Err"));
  EXPECT_TRUE(FRENAME(s, "ERR_1.ERR", "\\DATA\\ERR_2.ERR"));
  EXPECT_TRUE(fs::exists(root / "DATA" / "ERR_2.ERR"));
  // POSIX rename would silently replace the target; here an existing target is an error and both
  // files stay.
  EXPECT_FALSE(FRENAME(s, "\\DATA\\ERR_2.ERR", "\\DATA\\NOTES.TXT"));
  EXPECT_EQ(FERROR(s), dos::kAccessDenied);
  EXPECT_TRUE(FERASE(s, "data\\err_2.err"));
  EXPECT_FALSE(FERASE(s, "data\\err_2.err"));
  EXPECT_EQ(FERROR(s), dos::kFileNotFound);

  // CHDIR skips leading blanks and ends the path at the first blank.
  EXPECT_EQ(CURDIR(s), "C:\\");
  EXPECT_TRUE(CHDIR(s, "  \\DATA more"));
  EXPECT_EQ(CURDIR(s), "C:\\DATA");
  EXPECT_FALSE(CHDIR(s, "\\NONE"));
  EXPECT_EQ(FERROR(s), dos::kPathNotFound);
  // ISDIR of a file is false and leaves the current directory.
  EXPECT_FALSE(ISDIR(s, "notes.txt"));
  EXPECT_EQ(FERROR(s), dos::kPathNotFound);
  // After the blanks are cut only "\" is left: the root, a path without parts that still counts as
  // a directory.
  EXPECT_TRUE(ISDIR(s, " \\ "));
  EXPECT_TRUE(ISDIR(s, ".."));
  EXPECT_FALSE(ISDIR(s, ""));
  // None of the ISDIR calls above, true or false, has moved the current directory.
  EXPECT_EQ(CURDIR(s), "C:\\DATA");

  // Drive arguments: a letter names the drive, a digit or nothing the current one.
  fs::create_directories(root / "X" / "TOOLS");
  ASSERT_TRUE(s.files().mapDrive('X', (root / "X").string()).ok());
  // Changes the directory kept for X: only. C: stays the current drive, and each drive remembers
  // its own directory.
  EXPECT_TRUE(CHDIR(s, "x:tools"));
  EXPECT_EQ(CURDIR(s, "x"), "X:\\TOOLS");
  EXPECT_EQ(CURDIR(s, "1"), "C:\\DATA");
  EXPECT_EQ(CURDRIVE(s), "C:");
  ASSERT_TRUE(s.files().unmapDrive('Q').ok());
  EXPECT_EQ(CURDIR(s, "Q"), "");
  EXPECT_EQ(FERROR(s), dos::kInvalidDrive);
  EXPECT_EQ(DRIVESTR(s).find('Q'), std::string::npos);
  EXPECT_NE(DRIVESTR(s).find('X'), std::string::npos);
  machinePaths(s).proc = root.string();  // a machine whose mount table says nothing
  EXPECT_EQ(GETVOLUME(s), "");
  EXPECT_EQ(FERROR(s), dos::kNoMoreFiles);
}

TEST_F(Station, DiskGeometry) {
  ASSERT_TRUE(s.files().unmapDrive('Q').ok());
  EXPECT_EQ(SECTORS(s, "Q"), -1);
  EXPECT_EQ(FERROR(s), dos::kInvalidDrive);
  EXPECT_EQ(DISKSPACE(s, "q:"), -1);
  // No argument, a digit and the letter all name C: here, so the three figures describe the same
  // drive and can be multiplied together below.
  double spc = SECTORS(s), bps = SECTORSIZE(s, "1"), clusters = CLUSTERS(s, "c");
  EXPECT_GT(spc, 0);
  EXPECT_GT(bps, 0);
  EXPECT_EQ(CLUSTSIZE(s), spc * bps);
  EXPECT_EQ(DISKSIZE(s), spc * bps * clusters);
  // Zero is allowed, as a full disk has no free bytes; a failure would give -1.
  EXPECT_GE(DISKSPACE(s), 0);
  EXPECT_LE(DISKSPACE(s), DISKSIZE(s));
  EXPECT_EQ(FERROR(s), 0);
}

TEST_F(Station, CalledByNameTheyCheckTheirArguments) {
  runtime::FunctionRegistry& r = runtime::functions();
  addDosFileFunctions(r);
  // Calls a function as the registry would. The function must return true even when the operation
  // fails, since the failure is told by the value in out. FREAD also changes its second argument,
  // so for FREAD the count and the buffer come back together as an array.
  auto call = [&](const char* name, std::vector<Value> args) {
    const auto* e = r.find(name);
    EXPECT_NE(e, nullptr) << name;
    Value out;
    if (!e) return out;
    runtime::Call c(s, args, name);
    EXPECT_TRUE(e->fn(c, out));
    if (std::string(name) == "FREAD" && args.size() > 1) out = Value::array({out, args[1]});
    return out;
  };
  Value h = call("FOPEN", {Value::str("\\DATA\\NOTES.TXT")});
  ASSERT_TRUE(h.isNum());
  EXPECT_EQ(h.asNum(), 5);
  // The five blanks make room for the bytes: FREAD fills a buffer but does not lengthen it.
  Value rd = call("FREAD", {h, Value::str("     "), Value::num(5)});
  EXPECT_EQ(rd.asArray()[0].asNum(), 5);
  EXPECT_EQ(rd.asArray()[1].asStr(), "hello");  // written into the argument
  EXPECT_EQ(call("FSEEK", {h, Value::num(0), Value::num(2)}).asNum(), 12);
  EXPECT_TRUE(call("FCLOSE", {h}).asLogical());
  // A wrong type answers the failure result and error 87.
  EXPECT_EQ(call("FOPEN", {Value::num(1)}).asNum(), -1);
  EXPECT_EQ(call("FERROR", {}).asNum(), dos::kInvalidParameter);
  // A missing argument is treated like one of the wrong type.
  EXPECT_FALSE(call("ISDIR", {}).asLogical());
  EXPECT_EQ(call("FERROR", {}).asNum(), dos::kInvalidParameter);
  EXPECT_TRUE(call("ISDIR", {Value::str("DATA")}).asLogical());
  EXPECT_EQ(call("FERROR", {}).asNum(), 0);
  EXPECT_EQ(call("CURDIR", {}).asStr(), "C:\\");
  EXPECT_EQ(call("FOPEN", {Value::str("NONE")}).asNum(), -1);
  EXPECT_EQ(call("FERROR", {}).asNum(), dos::kFileNotFound);
  EXPECT_GT(call("DISKSIZE", {}).asNum(), 0);
  EXPECT_EQ(call("CURDRIVE", {}).asStr(), "C:");
}

TEST_F(Station, ReadIntoAVariablePassedByReference) {
  runtime::FunctionRegistry& r = runtime::functions();
  addDosFileFunctions(r);
  s.memvars().assign("BUF", Value::str(std::string(8, ' ')));
  // Each text is compiled and run in the same session, so H, assigned by one call, can be used by
  // the next. A text that does not compile gives an empty value instead of being run.
  auto run = [&](const char* text) {
    auto e = runtime::Expr::compile(text);
    EXPECT_TRUE(e.ok()) << text;
    return e.ok() ? e->eval(s) : Value();
  };
  run("H := FOPEN('\\DATA\\NOTES.TXT')");
  EXPECT_EQ(run("FREAD(H, @BUF, 5)").asNum(), 5);
  // Only the first five characters are replaced; the three blanks behind them stay.
  EXPECT_EQ(s.memvars().find("BUF")->asStr(), "hello   ");
  // Without '@' the variable is left alone (the function fills a copy).
  EXPECT_EQ(run("FREAD(H, BUF, 3)").asNum(), 3);
  // The read took ", w" from position 5; had it reached BUF, the variable would now be ", wlo   ".
  EXPECT_EQ(s.memvars().find("BUF")->asStr(), "hello   ");
  EXPECT_TRUE(run("FCLOSE(H)").asLogical());
}
