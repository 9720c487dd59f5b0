/*
 * Checks the password forms from three sides: the key derivation against fixed results, each
 * stored form through a full check, and values that must match nothing. Stored texts are made by
 * the module's own functions, so the fixed results are what ties the PBKDF2 code to the standard
 * and not merely to itself.
 */
#include "data/password_hash.h"

#include <gtest/gtest.h>

namespace virivu::data {
namespace {

// One iteration covers the first HMAC alone; 4096 also exercises the XOR loop.
TEST(PasswordHash, KitFormFollowsThePublishedVectors) {
  EXPECT_EQ(pbkdf2Sha256Hex("passwd", "salt", 1),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  EXPECT_EQ(pbkdf2Sha256Hex("password", "NaCl", 4096),
            "14681269a9dc355d9872c44c3ea290a369f804b4fd2b2f71c7be3b22dbd5b898");
}

TEST(PasswordHash, EachStoredFormMatchesItsPasswordAndTheOldOnesAskToBeReplaced) {
  // Hashed with blanks around it, so the later match with other blanks shows that both sides trim.
  std::string argon = hashPassword(" s3cret ");
  EXPECT_EQ(argon.rfind("$argon2id$", 0), 0u);
  EXPECT_LE(argon.size(), 128u);  // CALLOG.CFG's field
  EXPECT_EQ(argon.find("s3cret"), std::string::npos);
  EXPECT_NE(argon, hashPassword("s3cret"));  // a new salt each time

  struct Case {
    const char* what;
    std::string stored;
    PasswordForm form;
  };
  const Case cases[] = {
      {"argon2id", argon, PasswordForm::Argon2id},
      {"argon2id, field padded", argon + "      ", PasswordForm::Argon2id},
      {"kit's PBKDF2", pbkdf2Text("s3cret", "0123456789abcdef", 1000), PasswordForm::Pbkdf2},
      {"scramble", IN_CRYPT("s3cret"), PasswordForm::Scrambled},
      {"scramble, padded", IN_CRYPT("s3cret") + "   ", PasswordForm::Scrambled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(passwordForm(c.stored), c.form);
    PasswordCheck ok = checkPassword("  s3cret ", c.stored);  // blanks never count
    EXPECT_TRUE(ok.matches);
    // The Argon2id text was made at the current cost, so it alone must not ask for replacement.
    EXPECT_EQ(ok.replace, c.form != PasswordForm::Argon2id);
    // One character short, one too many, the wrong case, then empty and blank entries.
    for (const char* wrong : {"s3cre", "s3crett", "S3CRET", "", "   "}) {
      PasswordCheck no = checkPassword(wrong, c.stored);
      EXPECT_FALSE(no.matches) << wrong;
      EXPECT_FALSE(no.replace) << wrong;
    }
  }
}

TEST(PasswordHash, TheScrambleIsThePositionShiftAndNothingElseIsAPassword) {
  // Position i (1-based) raised by 2i + 1.
  EXPECT_EQ(IN_CRYPT(" AB "), std::string("D") + char('B' + 5));
  // 0xF0 rises by 3 to 0xF3, while 0xFE rises by 5 and wraps to 0x03; the way back has to wrap as
  // well.
  EXPECT_EQ(DE_CRYPT(IN_CRYPT("\xF0\xFE zz")), "\xF0\xFE zz");  // wraps past 255
  EXPECT_EQ(hashPassword("   "), kNoPassword);
  // These fail at different points: no password at all, a tag with a broken body, an empty
  // iteration count, and a text over 20 characters without a tag.
  for (const char* none : {"", "   ", "!", "! ", "$argon2id$v=19$garbage", "PBKDF2-SHA256$x$y$z",
                           "PBKDF2-SHA256$$00$00", "a value far too long to be an old scramble"}) {
    SCOPED_TRACE(none);
    EXPECT_FALSE(checkPassword("!", none).matches);
    // The last stored value is this very text, so a plain comparison of typed and stored would
    // show up here.
    EXPECT_FALSE(checkPassword("a value far too long to be an old scramble", none).matches);
  }
}

}  // namespace
}  // namespace virivu::data
