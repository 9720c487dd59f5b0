// ISDATA and GET_PIC1, the helpers of the key search and the record editor.
#include <gtest/gtest.h>

#include "records/key_search.h"
#include "runtime/session/session.h"
#include "support/memory_fields.h"

using namespace virivu;
using namespace virivu::runtime;

TEST(KeySearchHelpers, IsDataBoundaries) {
  struct Case {
    int key;
    bool data;
  } cases[] = {{31, false}, {32, true},   {';', false}, {':', true}, {'A', true},
               {248, true}, {249, false}, {-4, false},  {28, false}, {305, false}};
  for (const Case& c : cases) EXPECT_EQ(records::ISDATA(c.key), c.data) << c.key;
}

TEST(KeySearchHelpers, PicturesByFieldTypeAndName) {
  Session s;
  virivu::testing::MemoryFields mf;
  virivu::testing::MemoryFields::Table t;
  t.alias = "CUSTOMER";
  t.fields = {"NAME",    "PHONE1",   "PHONE", "LONGNOTE", "CREDIT", "STATE",
              "TAXRATE", "CUSTOMER", "DATE",  "ACTIVE",   "WIDE",   "NOTES"};
  t.rows.push_back({Value::str(std::string(30, ' ')), Value::str(std::string(20, ' ')),
                    Value::str(std::string(14, ' ')), Value::str(std::string(40, ' ')),
                    Value::str(std::string(12, ' ')), Value::str("  "), Value::num(0.0625, 7, 5),
                    Value::num(999999, 6, 0), Value::date(2450000), Value::logical(true),
                    Value::str(std::string(100, 'x')), Value::str("memo", true)});
  mf.put(1, t);
  s.fieldAccess = &mf;
  struct Case {
    const char* field;
    const char* picture;
  } cases[] = {
      {"NAME", "@S20"},                    // 21 characters or more: a 20-column window
      {"PHONE1", "999-999-9999 9999999"},  // a phone field of width 20
      {"PHONE", "999-999-9999 9999999"},   // any phone field, whatever its width
      {"LONGNOTE", "@S20"},                // width 40
      {"CREDIT", "XXXXX-XXXXXX"},          // a ledger field
      {"STATE", "@KS2"},
      {"TAXRATE", "9.99999"},
      {"CUSTOMER", "999999"},
      {"DATE", ""},
      {"ACTIVE", ""},
      {"RIGHT(SPACE(4)+RTRIM(PHONE),4)", "999-999-9999 9999999"},  // a key naming PHONE
      {"right 4 digits Phone", ""},                                // no field, no picture, no error
      {"NOSUCH", ""},
  };
  int errors = 0;
  s.setErrorHandler([&](Session&, const ErrorDescription&) {
    ++errors;
    return ErrorAction::Default;
  });
  for (const Case& c : cases) EXPECT_EQ(records::GET_PIC1(s, c.field), c.picture) << c.field;
  EXPECT_EQ(errors, 0);
}
