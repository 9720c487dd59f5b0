/*
 * Pins the variable file format against bytes built by hand, then checks saving and loading
 * through a session. The helpers bytes and header assemble records without the encoder, so a
 * mistake shared by encoder and decoder would still show. The first tests work in memory on
 * encoding, limits and damaged input; those on the VarFileOnDisk fixture map a temporary directory
 * as drive C and compare what lands there.
 */
#include "runtime/memvar/varfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"

namespace virivu::runtime {
namespace {

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// A header: name, type byte, bytes 16 and 17; reserved bytes as given (default 0).
std::string header(const std::string& name, int type, int b16, int b17, char reserved = 0) {
  // Fills everything with the reserved byte first and then clears the name field, so that names
  // stay NUL-filled even when the reserved bytes are not zero. An 11-character name uses up the
  // whole field and leaves no NUL, which the damage table relies on.
  std::string h(32, reserved);
  for (int i = 0; i < 11; ++i) h[static_cast<std::size_t>(i)] = 0;
  h.replace(0, name.size(), name);
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(b16);
  h[17] = static_cast<char>(b17);
  return h;
}

// Covers each type that can be saved. The expected doubles are spelled out low byte first: 42 is
// 4045000000000000h, 1.5 is 3FF8000000000000h, and 1 January 2000 is day 2451545, or
// 4142B42C80000000h.
TEST(VarFile, EncodesEachTypeByteForByte) {
  std::vector<VarRecord> recs = {
      {"D_DBLOC", Value::str("AB")},     {"D_CUSNUM", Value::num(42)},
      {"X_RATE", Value::num(1.5, 6, 2)}, {"D_START", Value::date(julianFromYmd(2000, 1, 1))},
      {"D_COLOR", Value::logical(true)}, {"D_PASSWORD", Value::logical(false)},
  };
  auto out = encodeVarFile(recs);
  ASSERT_TRUE(out.ok());
  std::string want;
  want += header("D_DBLOC", 0xC3, 3, 0) + "AB" + bytes({0});
  want += header("D_CUSNUM", 0xCE, 10, 0) + bytes({0, 0, 0, 0, 0, 0, 0x45, 0x40});
  want += header("X_RATE", 0xCE, 6, 2) + bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
  want += header("D_START", 0xC4, 1, 0) + bytes({0, 0, 0, 0x80, 0x2C, 0xB4, 0x42, 0x41});
  want += header("D_COLOR", 0xCC, 1, 0) + bytes({1});
  want += header("D_PASSWORD", 0xCC, 1, 0) + bytes({0});
  want += bytes({0x1A});
  EXPECT_EQ(*out, want);

  VarFileContents back = decodeVarFile(*out);
  EXPECT_TRUE(back.complete());
  ASSERT_EQ(back.records.size(), recs.size());
  EXPECT_EQ(back.records[0].value.asStr(), "AB");
  EXPECT_EQ(back.records[1].value.asNum(), 42);
  // No width was given for 42, so the writer stored its default of 10 and the reader returns that:
  // the round trip turns an unset width into a set one.
  EXPECT_EQ(back.records[1].value.width(), 10);
  EXPECT_EQ(back.records[2].value.decimals(), 2);
  EXPECT_EQ(back.records[3].value.asDate(), julianFromYmd(2000, 1, 1));
  EXPECT_TRUE(back.records[4].value.asLogical());
  EXPECT_FALSE(back.records[5].value.asLogical());
}

// A length above 255 proves that both length bytes are used: 301 is 012Dh, so byte 16 holds 2Dh
// and byte 17 holds 01h. The value starts at 32, which puts its NUL at 32 + 300 = 332.
TEST(VarFile, TextOf300CharactersStores301) {
  std::string text(300, 'x');
  auto out = encodeVarFile({{"D_NAME", Value::str(text)}});
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out->size(), 32u + 301u + 1u);
  EXPECT_EQ(static_cast<unsigned char>((*out)[16]), 0x2D);
  EXPECT_EQ(static_cast<unsigned char>((*out)[17]), 0x01);
  EXPECT_EQ(out->substr(32, 300), text);
  EXPECT_EQ((*out)[332], '\0');
  EXPECT_EQ(static_cast<unsigned char>(out->back()), 0x1A);
  auto back = decodeVarFile(*out);
  ASSERT_EQ(back.records.size(), 1u);
  EXPECT_EQ(back.records[0].value.asStr(), text);
}

TEST(VarFile, SavingRefusesBadNamesAndOverlongTexts) {
  std::string out;
  EXPECT_FALSE(appendVarRecord(out, "ABCDEFGHIJK", Value::num(1)).ok());  // 11 characters
  EXPECT_TRUE(appendVarRecord(out, "ABCDEFGHIJ", Value::num(1)).ok());    // 10 are fine
  EXPECT_FALSE(appendVarRecord(out, "", Value::num(1)).ok());
  EXPECT_FALSE(appendVarRecord(out, "1X", Value::num(1)).ok());
  // These two lines sit on either side of the limit: 65535 characters and a NUL would need a
  // length of 65536, one more than 16 bits can hold.
  EXPECT_FALSE(appendVarRecord(out, "LONG", Value::str(std::string(65535, 'a'))).ok());
  EXPECT_TRUE(appendVarRecord(out, "LONG", Value::str(std::string(65534, 'a'))).ok());
  // Taken after the successful appends, so that the check below sees whether an array or a NIL
  // added even a single byte.
  std::size_t before = out.size();
  EXPECT_TRUE(appendVarRecord(out, "ARR", Value::array()).ok());  // not saved, no error
  EXPECT_TRUE(appendVarRecord(out, "NIL", Value()).ok());
  EXPECT_EQ(out.size(), before);
  EXPECT_FALSE(encodeVarFile({{"TOOLONGNAME", Value::num(1)}}).ok());
}

TEST(VarFile, ReadingDamagedFilesKeepsTheWholeRecords) {
  // Record a takes 40 bytes and b takes 35, a header and three value bytes. Cutting b to 20
  // therefore breaks its header, and cutting it to 33 leaves one value byte of three.
  std::string a = header("A", 0xCE, 10, 0) + bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
  std::string b = header("B", 0xC3, 3, 0) + "hi" + bytes({0});
  std::string end = bytes({0x1A});
  // Rows differ in what follows the damage. After an unknown type the whole record b is lost,
  // because the size of the value before it cannot be known; after a bad name, a NaN or the day -1
  // the size is known and b is still read. Bytes behind the end byte are no problem at all.
  struct Case {
    const char* what;
    std::string file;
    std::size_t records;
    bool complete;
  } cases[] = {
      {"sound", a + b + end, 2, true},
      {"empty file", "", 0, false},
      {"end byte only", end, 0, true},
      {"no end byte", a + b, 2, false},
      {"header cut", a + b.substr(0, 20), 1, false},
      {"value cut", a + b.substr(0, 33), 1, false},
      {"length beyond the file", a + header("B", 0xC3, 0xFF, 0xFF) + "x", 1, false},
      {"unknown type stops", a + header("Q", 0x99, 1, 0) + "z" + b + end, 1, false},
      {"name without NUL skipped", header("ABCDEFGHIJK", 0xCC, 1, 0) + bytes({1}) + b + end, 1, false},
      {"empty name skipped", header("", 0xCC, 1, 0) + bytes({1}) + b + end, 1, false},
      {"not a number skipped",
       header("N", 0xCE, 10, 0) + bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x7F}) + b + end, 1, false},
      {"not a day skipped", header("D", 0xC4, 1, 0) + bytes({0, 0, 0, 0, 0, 0, 0xF0, 0xBF}) + b + end, 1,
       false},
      {"garbage after the end byte", a + end + "garbage", 1, true},
  };
  for (const auto& c : cases) {
    VarFileContents got = decodeVarFile(c.file);
    EXPECT_EQ(got.records.size(), c.records) << c.what;
    EXPECT_EQ(got.complete(), c.complete) << c.what;
  }
}

TEST(VarFile, ReservedBytesIgnoredAndLogicalNonZeroIsTrue) {
  // The logical carries 7 and 9 in bytes 16 and 17, which must not be taken for a length: its
  // value is one byte regardless. The last text has length 0, without even a NUL, so the end byte
  // follows its header directly.
  std::string f = header("L", 0xCC, 7, 9, '\x55') + bytes({7}) + header("T", 0xC3, 4, 0, '\x55') +
                  bytes({'a', 0, 'b', 0}) + header("E", 0xC3, 0, 0) + bytes({0x1A});
  auto got = decodeVarFile(f);
  ASSERT_EQ(got.records.size(), 3u);
  EXPECT_TRUE(got.records[0].value.asLogical());
  EXPECT_EQ(got.records[1].value.asStr(), "a");  // ends at the first NUL
  EXPECT_EQ(got.records[2].value.asStr(), "");   // a length of 0
  EXPECT_TRUE(got.complete());
}

// Each record takes 33 bytes, so the limit of 16777216 holds 508400 of them and 16 bytes of the
// next. That remainder is too short for a header, and the integer division in the last check
// leaves it out.
TEST(VarFile, OversizedFileIsReadOnlyToTheLimit) {
  std::string a = header("A", 0xCC, 1, 0) + bytes({1});
  std::string f;
  while (f.size() <= kMaxVarFileSize) f += a;
  auto got = decodeVarFile(f);
  EXPECT_FALSE(got.complete());
  EXPECT_EQ(got.records.size(), kMaxVarFileSize / a.size());
}

TEST(VarFile, DefaultExtension) {
  EXPECT_EQ(varFileName("PARMS"), "PARMS.MEM");
  EXPECT_EQ(varFileName("VIRIVU.cfg"), "VIRIVU.cfg");
  EXPECT_EQ(varFileName("\\MORA.X\\PARMS"), "\\MORA.X\\PARMS.MEM");
}

// Gives each test its own session and an empty directory behind drive C. Files written through the
// session can then be read back by plain host path, past the code under test.
class VarFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "varfile-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so the name may be copied to dir
    // only after this call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    ASSERT_TRUE(s.files().mapDrive('C', dir.string()).ok());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Session s;
  std::filesystem::path dir;
};

// Of the six variables three reach the file: PD_NAME and PARMPASS do not match d_*, and D_ARR
// matches but is an array, which adds no record. The names come back in upper case and in the
// order of their declaration.
TEST_F(VarFileOnDisk, SaveByPatternThenAdditiveLoad) {
  Memvars& m = s.memvars();
  m.declarePublic("D_NAME") = Value::str("ACME");
  m.declarePublic("D_CUSNUM") = Value::num(17, 6, 0);
  m.declarePublic("d_color") = Value::logical(true);
  m.declarePublic("PD_NAME") = Value::str("NO Printer Selected");
  m.declarePublic("PARMPASS") = Value::str(" ");
  m.declarePublic("D_ARR") = Value::array();  // not saved
  ASSERT_TRUE(saveVariables(s, "VIRIVU.cfg", "d_*").ok());
  auto contents = decodeVarFile(read("VIRIVU.cfg"));
  EXPECT_TRUE(contents.complete());
  std::vector<std::string> names;
  for (auto& r : contents.records) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"D_NAME", "D_CUSNUM", "D_COLOR"}));

  // Loading adds: existing variables take the stored values, others appear,
  // nothing else is released.
  m.releaseAll();
  // Differs from the saved value on purpose, so that ACME afterwards can only have come from the
  // file.
  m.declarePublic("D_NAME") = Value::str("changed");
  m.declarePublic("KEEP") = Value::num(1);
  auto r = loadVariables(s, "VIRIVU.cfg");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->loaded, 3);
  EXPECT_TRUE(r->problems.empty());
  EXPECT_EQ(m.find("D_NAME")->asStr(), "ACME");
  // Loading assigns to the variable already there, so a public stays public instead of being
  // hidden by a new private.
  EXPECT_TRUE(m.isPublic("D_NAME"));
  EXPECT_EQ(m.find("D_CUSNUM")->asNum(), 17);
  EXPECT_EQ(m.find("D_CUSNUM")->width(), 6);
  EXPECT_TRUE(m.find("D_COLOR")->asLogical());
  EXPECT_EQ(m.find("KEEP")->asNum(), 1);
  EXPECT_FALSE(m.exists("PD_NAME"));
}

// A pattern without a wildcard has to match the whole name, which keeps PARMPASS2 out although it
// begins the same way.
TEST_F(VarFileOnDisk, ExtensionAddedAndOnlyTheNamedVariableSaved) {
  s.memvars().assign("PARMPASS", Value::str("abc"));
  s.memvars().assign("PARMPASS2", Value::str("no"));
  ASSERT_TRUE(saveVariables(s, "MORAERRP", "parmpass").ok());
  EXPECT_TRUE(std::filesystem::exists(dir / "MORAERRP.MEM"));
  auto c = decodeVarFile(read("MORAERRP.MEM"));
  ASSERT_EQ(c.records.size(), 1u);
  EXPECT_EQ(c.records[0].name, "PARMPASS");
  // An existing file is found whatever the case of its name.
  s.memvars().releaseAll();
  auto r = loadVariables(s, "moraerrp.mem");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(s.memvars().find("PARMPASS")->asStr(), "abc");
}

TEST_F(VarFileOnDisk, DamagedFileLoadsWhatIsWholeAndMissingFileFails) {
  std::string good = header("D_PORT", 0xC3, 2, 0) + "1" + std::string(1, '\0');
  // Puts a whole record of 34 bytes before the first 10 bytes of another header. The load must
  // still succeed, with one variable assigned and the cut reported.
  std::ofstream(dir / "BAD.CFG", std::ios::binary) << good << header("D_X", 0xCE, 10, 0).substr(0, 10);
  auto r = loadVariables(s, "BAD.CFG");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->loaded, 1);
  EXPECT_FALSE(r->problems.empty());
  EXPECT_EQ(s.memvars().find("D_PORT")->asStr(), "1");
  auto missing = loadVariables(s, "NONE.CFG");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.failure().dosError, 2);
}

}  // namespace
}  // namespace virivu::runtime
