// Helpers of the supervisor scenarios: the user table and the configuration of a
// MainDesk's installation, set before the desk starts and read after it ended, each
// through a side station of its own.
#pragma once

#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/vars.h"
#include "main_support.h"
#include "runtime/table/db_api.h"
#include "support/station.h"

namespace virivu::testing {

struct UserRow {
  std::string name;
  std::string password;  // the stored value
  std::string login;
  std::string exclude;
  bool active = true;
  bool deleted = false;
};

// Replaces the user table's records by these users, in this order.
inline void setUsers(MainDesk& d, const std::vector<UserRow>& users) {
  SideStation side(d.st.dir.path);
  runtime::Session& s = side.s;
  ASSERT_TRUE(data::openTable(s, "CALLOG.CFG", true));
  ASSERT_TRUE(runtime::__DBZAP(s));
  for (const UserRow& u : users) {
    ASSERT_TRUE(data::appendBlank(s));
    data::putField(s, "NAME", runtime::Value::str(u.name));
    data::putField(s, "PASSWORD", runtime::Value::str(u.password));
    data::putField(s, "LOGIN", runtime::Value::str(u.login));
    data::putField(s, "EXCLUDE", runtime::Value::str(u.exclude));
    data::putField(s, "ACTIVE", runtime::Value::logical(u.active));
    data::putField(s, "STATUS", runtime::Value::logical(false));
    if (u.deleted) {
      ASSERT_TRUE(data::setDeleted(s, true));
    }
    data::unlock(s);
  }
}

// Writes VIRIVU.cfg with the defaults and the given settings before the first start.
inline void setConfig(MainDesk& d, const std::vector<std::pair<const char*, runtime::Value>>& vars) {
  SideStation side(d.st.dir.path);
  desk::assignConfigDefaults(side.s);
  for (const auto& [name, v] : vars) desk::setVar(side.s, name, v);
  ASSERT_TRUE(desk::saveConfig(side.s, desk::kConfigFile));
}

// A field of the n-th (1-based) record of the user table, as it stands on the disk.
inline runtime::Value userField(MainDesk& d, std::uint32_t recno, const char* field) {
  SideStation side(d.st.dir.path);
  runtime::Session& s = side.s;
  EXPECT_TRUE(data::openTable(s, "CALLOG.CFG", false));
  EXPECT_TRUE(data::goTo(s, recno));
  auto v = data::fieldValue(s, field);
  return v ? *v : runtime::Value::str("?");
}

inline std::uint32_t userCount(MainDesk& d) {
  SideStation side(d.st.dir.path);
  EXPECT_TRUE(data::openTable(side.s, "CALLOG.CFG", false));
  return data::recordCount(side.s);
}

}  // namespace virivu::testing
