// The key search of the browsers: FINDER on a function key's order, FINDERX on the
// current order with the typed key, and the answers when nothing is found.
#include <gtest/gtest.h>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "records/key_search.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/table/work_area.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::Station;

namespace {

// A customer table in area 1 with the orders a customer browse has: 1 number, 2 name,
// 3 ship name, 4 the last four digits of the phone, and 5 a logical key.
void customers(Station& st) {
  Session& s = st.s;
  data::selectArea(s, 1);
  ASSERT_TRUE(data::createFromStructure(s, "cust.$$$", "CUST.DBF",
                                        {{"CUSTOMER", 'N', 6},
                                         {"NAME", 'C', 30},
                                         {"SHIPNAME", 'C', 30},
                                         {"PHONE", 'C', 14},
                                         {"ACTIVE", 'L', 1}}));
  ASSERT_TRUE(data::openTable(s, "CUST.DBF", false));
  struct Row {
    int no;
    const char* name;
    const char* phone;
  } rows[] = {{100003, "SMITHSON TOOLS", "(612) 555-1234"},
              {100001, "ACME SUPPLY", "(800) 555-9876"},
              {100002, "SMALLWARE", "(212) 777-1234"},
              {100004, "SMITH & SONS", "555-4321"}};
  for (const Row& r : rows) {
    ASSERT_TRUE(data::appendBlank(s));
    data::putField(s, "CUSTOMER", Value::num(r.no, 6, 0));
    data::putField(s, "NAME", Value::str(r.name));
    data::putField(s, "SHIPNAME", Value::str(r.name));
    data::putField(s, "PHONE", Value::str(r.phone));
    data::putField(s, "ACTIVE", Value::logical(true));
    data::unlock(s);
  }
  for (auto [ntx, key] : {std::pair{"CUSTNO.NTX", "CUSTOMER"},
                          {"CUSTNAME.NTX", "NAME"},
                          {"CUSTSHIP.NTX", "SHIPNAME"},
                          {"CUSTPHON.NTX", "RIGHT(SPACE(4)+RTRIM(PHONE),4)"},
                          {"CUSTACT.NTX", "ACTIVE"}})
    ASSERT_TRUE(data::createIndex(s, ntx, key));
  data::clearIndexes(s);
  for (const char* ntx : {"CUSTNO.NTX", "CUSTNAME.NTX", "CUSTSHIP.NTX", "CUSTPHON.NTX", "CUSTACT.NTX"})
    ASSERT_TRUE(data::setIndex(s, ntx));
  data::setOrder(s, 1);
  data::goTop(s);
}

std::string nameHere(Session& s) {
  auto v = data::fieldValue(s, "NAME");
  return v && v->isStr() ? desk::trimmed(v->asStr()) : "";
}

}  // namespace

TEST(KeySearch, F8AsksForTheLastFourPhoneDigitsAndStaysInThatOrder) {
  Station st;
  customers(st);
  std::string prompt;
  st.driver.onWait([&] {
    prompt = st.at(15, 12, 40);
    st.driver.typeText("1234\r");
  });
  st.s.keyboard().setLastKey(key::f(8));
  EXPECT_EQ(records::FINDER(st.s, 3), 2);
  EXPECT_EQ(prompt.substr(0, 28), "Enter right 4 digits Phone: ");
  EXPECT_EQ(st.s.areas().current().order(), 4);
  // Both 1234 phones sit together in the order; the first in it is found.
  std::string first = nameHere(st.s);
  EXPECT_TRUE(first == "SMITHSON TOOLS" || first == "SMALLWARE") << first;
  (void)st.s.areas().current().skip(1);
  std::string second = nameHere(st.s);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second == "SMITHSON TOOLS" || second == "SMALLWARE") << second;
}

TEST(KeySearch, APrefixFindsTheFirstNameAndNothingFoundStaysOnTheRecord) {
  Station st;
  customers(st);
  st.driver.onWait([&] { st.driver.typeText("SMI\r"); });
  st.s.keyboard().setLastKey(key::f(6));  // order 2, the name
  EXPECT_EQ(records::FINDER(st.s, 3), 2);
  EXPECT_EQ(nameHere(st.s), "SMITH & SONS");

  std::uint32_t before = st.s.areas().current().recno();
  std::string sorry;
  int waits = 0;
  st.driver.onWait([&] {
    if (waits++ == 0) {
      st.driver.typeText("ZEBRA\r");
    } else {
      sorry = st.at(15, 12, 40);
    }
  });
  st.s.screen().clearTones();
  st.s.keyboard().setLastKey(key::f(6));
  EXPECT_EQ(records::FINDER(st.s, 3), 2);
  EXPECT_EQ(desk::trimmed(sorry), "SORRY, ZEBRA NOT FOUND!");
  EXPECT_EQ(st.s.areas().current().recno(), before);
  ASSERT_FALSE(st.s.screen().tones().empty());
  EXPECT_EQ(st.s.screen().tones().back(), (Tone{3223, 1}));
  EXPECT_EQ(st.at(15, 12, 10), std::string(10, ' '));  // the box is gone
}

TEST(KeySearch, TypingADigitStartsTheSearchOnTheCurrentNumericOrder) {
  Station st;
  customers(st);
  std::string field;
  st.driver.onWait([&] {
    field = st.at(15, 12, 30);
    st.driver.typeText("00002\r");
  });
  st.s.keyboard().setLastKey('1');
  EXPECT_EQ(records::FINDERX(st.s), 2);
  // The typed 1 is already in the numeric field when the operator sees it.
  EXPECT_NE(field.find("Enter CUSTOMER:"), std::string::npos);
  EXPECT_NE(field.find('1'), std::string::npos) << field;
  EXPECT_EQ(nameHere(st.s), "SMALLWARE");  // 100002
  EXPECT_EQ(st.s.areas().current().order(), 1);
}

TEST(KeySearch, LogicalKeysAndMissingOrders) {
  Station st;
  customers(st);
  std::string msg;
  st.driver.onWait([&] { msg = st.at(15, 12, 50); });
  st.s.keyboard().setLastKey(key::f(9));  // F9: order 5, a logical key
  EXPECT_EQ(records::FINDER(st.s, 3), 2);
  EXPECT_EQ(msg, "SORRY, BUT I CAN'T FIND A LOGICAL OR MEMO FIELD...");

  st.s.screen().clearTones();
  st.s.keyboard().setLastKey(key::f(10));  // order 6: none
  EXPECT_EQ(records::FINDER(st.s, 3), 1);
  ASSERT_EQ(st.s.screen().tones().size(), 1u);
  EXPECT_EQ(st.s.screen().tones()[0], (Tone{4333, 0.1}));
  data::setOrder(st.s, 0);
  st.s.keyboard().setLastKey('A');
  EXPECT_EQ(records::FINDERX(st.s), 1);  // no controlling index
}

// The history's key, DESCEND(STR(REFERENCE)+DTOS(ENDDATE)): a reference typed as it
// is seen is found (STR() right-aligns it in the field's width), and the long
// prompt's entry stays inside its box.
TEST(KeySearch, AReferenceTypedAsSeenIsFoundInAKeyBuiltWithStr) {
  struct Case {
    const char* typed;
    double found;  // the REFERENCE the browser stands on afterwards (0: not found)
  } cases[] = {{"1064", 1064}, {"    1064", 1064}, {"998", 998}, {"1066", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Station st;
    Session& s = st.s;
    data::selectArea(s, 1);
    ASSERT_TRUE(data::createFromStructure(s, "hist.$$$", "HIST.DBF",
                                          {{"REFERENCE", 'N', 8}, {"ENDDATE", 'D', 8}}));
    ASSERT_TRUE(data::openTable(s, "HIST.DBF", false));
    for (double r : {998.0, 1063.0, 1064.0, 1065.0}) {
      ASSERT_TRUE(data::appendBlank(s));
      data::putField(s, "REFERENCE", Value::num(r, 8, 0));
      data::putField(s, "ENDDATE", Value::date(s.clock().today()));
      data::unlock(s);
    }
    ASSERT_TRUE(data::createIndex(s, "HIST.NTX", "DESCEND(STR(REFERENCE)+DTOS(ENDDATE))"));
    data::clearIndexes(s);
    ASSERT_TRUE(data::setIndex(s, "HIST.NTX"));
    data::goTop(s);
    const std::uint32_t start = s.areas().current().recno();
    std::string border;
    int waits = 0;
    st.driver.onWait([&] {
      if (waits++ == 0) {
        border = st.at(15, 72, 1);
        st.driver.typeText(std::string(c.typed) + "\r");
      }
    });
    s.keyboard().setLastKey(key::f(5));
    EXPECT_EQ(records::FINDER(s, 3), 2);
    EXPECT_EQ(border, "\xB3") << "the entry runs over the box's right border";
    if (c.found > 0) EXPECT_EQ(data::fieldValue(s, "REFERENCE")->asNum(), c.found);
    else EXPECT_EQ(s.areas().current().recno(), start);
  }
}
