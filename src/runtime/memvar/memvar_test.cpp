/*
 * Checks the memory variable store: public and private scope, name folding, release, pattern
 * matching and its place in a session. Levels are opened either by a PrivateLevel guard, whose
 * scope end drops the privates made in it, or by a bare pushLevel that releaseAll must undo.
 * Lookups go through find, which gives a null pointer for an unknown name, so tests dereference it
 * just where the variable must exist.
 */
#include "runtime/memvar/memvar.h"

#include <gtest/gtest.h>

#include "runtime/session/session.h"

namespace virivu::runtime {
namespace {

TEST(Memvars, PublicAndPrivateByLevel) {
  Memvars m;
  m.declarePublic("D_PIN") = Value::str("30191006000");
  EXPECT_TRUE(m.isPublic("d_pin"));
  {
    PrivateLevel proc(m);
    // Hides the public of the same name while this level lasts; line by line the block then proves
    // that the public value comes back untouched.
    m.declarePrivate("D_PIN") = Value::str("hidden");
    EXPECT_EQ(m.find("D_PIN")->asStr(), "hidden");
    EXPECT_FALSE(m.isPublic("D_PIN"));
    m.assign("TEMP", Value::num(1));  // undeclared: a private of this level
    {
      PrivateLevel inner(m);
      EXPECT_EQ(m.find("TEMP")->asNum(), 1);  // visible to called procedures
      m.assign("TEMP", Value::num(2));        // assigns the caller's private
    }
    EXPECT_EQ(m.find("TEMP")->asNum(), 2);
  }
  EXPECT_EQ(m.find("D_PIN")->asStr(), "30191006000");
  EXPECT_EQ(m.find("TEMP"), nullptr);
}

TEST(Memvars, NamesIgnoreCaseAndHaveTenSignificantCharacters) {
  Memvars m;
  // Twelve characters go in and the last two are dropped, so KL here and XYZ below name the same
  // variable.
  m.assign("abcdefghijKL", Value::num(5));
  ASSERT_NE(m.find("ABCDEFGHIJ"), nullptr);
  EXPECT_EQ(m.find("AbCdEfGhIjXYZ")->asNum(), 5);
  EXPECT_EQ(m.visible().at(0).name, "ABCDEFGHIJ");
}

TEST(Memvars, PublicKeepsAValueAndStartsFalse) {
  Memvars m;
  Value& v = m.declarePublic("OPT");
  EXPECT_TRUE(v.isLogical());
  EXPECT_FALSE(v.asLogical());
  v = Value::num(3);
  // Declaring again returns the existing variable, so the 3 written through v survives instead of
  // being reset to false.
  EXPECT_EQ(m.declarePublic("opt").asNum(), 3);
}

TEST(Memvars, ReleaseAllForARestartAndGenerationMoves) {
  Memvars m;
  auto g0 = m.generation();
  m.declarePublic("A");
  m.pushLevel();
  m.declarePrivate("B");
  EXPECT_NE(m.generation(), g0);
  auto g1 = m.generation();
  m.releaseAll();
  EXPECT_NE(m.generation(), g1);
  EXPECT_EQ(m.level(), 0);
  EXPECT_TRUE(m.visible().empty());
  m.assign("C", Value::num(1));
  m.release("C");
  EXPECT_FALSE(m.exists("C"));
  Memvars other;
  EXPECT_NE(other.generation(), m.generation());  // never repeats across instances
}

TEST(Memvars, SavePatterns) {
  // The D_ row shows that * also matches nothing, and the DX row that the underscore is an
  // ordinary character.
  struct Case {
    const char *name, *pattern;
    bool want;
  } cases[] = {
      {"D_PIN", "d_*", true},
      {"D_", "d_*", true},
      {"DX", "d_*", false},
      {"PD_NAME", "pd_*", true},
      {"D_PIN", "pd_*", false},
      {"PARMPASS", "parmpass", true},
      {"PARMPASS2", "parmpass", false},
      {"PARM", "parmpass", false},
      {"X1", "x?", true},
      {"ANY", "*", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(memvarMatches(c.name, c.pattern), c.want) << c.name << " " << c.pattern;
}

TEST(Memvars, SessionOwnsOne) {
  Session s;
  s.memvars().assign("X", Value::num(1));
  EXPECT_EQ(&s.memvars(), &s.memvars());
  EXPECT_TRUE(s.memvars().exists("x"));
}

}  // namespace
}  // namespace virivu::runtime
