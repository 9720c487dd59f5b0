// Helpers of the supervisor scenarios: the user table and the configuration of a
// MainDesk's installation, set before the desk starts and read after it ended.
#pragma once

#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/vars.h"
#include "main_support.h"
#include "runtime/table/work_area.h"

namespace virivu::testing {

struct UserRow {
  std::string name;
  std::string password;  // the stored value
  std::string login;
  std::string exclude;
  bool active = true;
  bool deleted = false;
};

// A station of its own on the installation, for setting up and reading back.
struct SideStation {
  runtime::Session s;
  explicit SideStation(MainDesk& d) {
    EXPECT_TRUE(s.files().mapDrive('C', d.st.dir.path.string()).ok());
  }
  ~SideStation() { data::closeAll(s); }
};

// Replaces the user table's records by these users, in this order.
inline void setUsers(MainDesk& d, const std::vector<UserRow>& users) {
  SideStation side(d);
  runtime::Session& s = side.s;
  ASSERT_TRUE(data::openTable(s, "CALLOG.CFG", true));
  runtime::WorkArea& a = s.areas().current();
  ASSERT_TRUE(a.zap().ok());
  for (const UserRow& u : users) {
    ASSERT_TRUE(data::appendBlank(s));
    data::putField(s, "NAME", runtime::Value::str(u.name));
    data::putField(s, "PASSWORD", runtime::Value::str(u.password));
    data::putField(s, "LOGIN", runtime::Value::str(u.login));
    data::putField(s, "EXCLUDE", runtime::Value::str(u.exclude));
    data::putField(s, "ACTIVE", runtime::Value::logical(u.active));
    data::putField(s, "STATUS", runtime::Value::logical(false));
    if (u.deleted) {
      ASSERT_TRUE(a.setDeleted(true).ok());
    }
    data::unlock(s);
  }
}

// Writes VIRIVU.cfg with the defaults and the given settings before the first start.
inline void setConfig(MainDesk& d, const std::vector<std::pair<const char*, runtime::Value>>& vars) {
  SideStation side(d);
  desk::assignConfigDefaults(side.s);
  for (const auto& [name, v] : vars) desk::setVar(side.s, name, v);
  ASSERT_TRUE(desk::saveConfig(side.s, desk::kConfigFile));
}

// A field of the n-th (1-based) record of the user table, as it stands on the disk.
inline runtime::Value userField(MainDesk& d, std::uint32_t recno, const char* field) {
  SideStation side(d);
  runtime::Session& s = side.s;
  EXPECT_TRUE(data::openTable(s, "CALLOG.CFG", false));
  runtime::WorkArea& a = s.areas().current();
  EXPECT_TRUE(a.goTo(recno).ok());
  auto v = data::fieldValue(s, field);
  return v ? *v : runtime::Value::str("?");
}

inline std::uint32_t userCount(MainDesk& d) {
  SideStation side(d);
  EXPECT_TRUE(data::openTable(side.s, "CALLOG.CFG", false));
  return data::recordCount(side.s);
}

}  // namespace virivu::testing
