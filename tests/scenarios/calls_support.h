// The call scenarios' desk: a MainDesk with the call lifecycle's real procedures
// (and DISPPIN) and the code tables filled, tables changed by the test before the
// desk starts, call files dropped into the installation's LOG directory, and the
// tables read back afterwards (support/station.h's table helpers).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "calls/calls_actions.h"
#include "data/workarea_ops.h"
#include "main_support.h"
#include "reference/reference_actions.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "support/station.h"

namespace virivu::testing {

class CallDesk {
 public:
  CallDesk() {
    calls::addActions(d.theDesk());
    reference::addActions(d.theDesk());
    d.logIn("ANNA KOWALSKI", "");
    fill("INLOG", "CATEGORY", {"PRINTER", "NETWORK", "E-MAIL", "SPREADSHEET"});
    fill("CAT1", "CATEGORY", {"HARDWARE", "SOFTWARE", "TRAINING"});
    fill("CAT2", "CATEGORY", {"LASER", "INKJET"});
    fill("RESOLUTE", "RESOLUTION", {"", "FIXED ON THE PHONE", "SENT A PATCH"});
  }

  // Replaces the records of a one-field code table.
  void fill(const std::string& table, const std::string& field, const std::vector<std::string>& values) {
    std::vector<Row> rows;
    for (const std::string& v : values) rows.push_back({{field, runtime::Value::str(v)}});
    fillTable(dir(), table, rows);
  }
  // Changes fields of the record of a table whose `key` field is `value`.
  void change(const std::string& table, const std::string& key, const std::string& value,
              const Row& fields) {
    SideStation side(dir());
    runtime::Session& s = side.s;
    data::selectArea(s, 1);
    ASSERT_TRUE(data::openTable(s, table, false));
    std::uint32_t n = data::recordCount(s);
    for (std::uint32_t r = 1; r <= n; ++r) {
      runtime::DBGOTO(s, r);
      if (rtrim(data::fieldValue(s, key)->asStr()) != value) continue;
      ASSERT_TRUE(data::recordLock(s));
      for (const auto& [f, v] : fields) data::putField(s, f, v);
      data::unlock(s);
    }
  }
  // An open call of the operator in INCIDENT: the log-in scan makes it current.
  void openCall(const std::string& pin, const std::string& resolution = "", double reference = 500) {
    SideStation side(dir());
    runtime::Session& s = side.s;
    data::selectArea(s, 1);
    ASSERT_TRUE(data::openTable(s, "INCIDENT.DBF", false));
    ASSERT_TRUE(data::appendBlank(s));
    data::putField(s, "REFERENCE", runtime::Value::num(reference));
    data::putField(s, "PIN", runtime::Value::str(pin));
    data::putField(s, "TECHNICIAN", runtime::Value::str("ANNA KOWALSKI"));
    data::putField(s, "OPEN", runtime::Value::logical(true));
    data::putField(s, "CATEGORY1", runtime::Value::str("HARDWARE"));
    data::putField(s, "CATEGORY2", runtime::Value::str("LASER"));
    data::putField(s, "RESOLUTION", runtime::Value::str(resolution));
    data::putField(s, "DATE", runtime::Value::date(s.clock().today()));
    data::putField(s, "TIME", runtime::Value::str("09:00:00"));
    data::unlock(s);
  }
  // A PIN of the installation (the kit's first holders).
  std::string pin(int i = 0) { return text(rows("PIN").at(static_cast<std::size_t>(i)), "PIN"); }
  // Drops a call file into the installation's LOG directory.
  void drop(const std::string& name, const std::string& bytes) { d.st.dir.write("LOG/" + name, bytes); }
  static std::string nameOf(const std::string& pin) { return pin.substr(0, 8) + "." + pin.substr(8, 3); }
  std::vector<Row> rows(const std::string& table) { return readTable(dir(), table); }
  // The records not marked deleted.
  std::vector<Row> live(const std::string& table) {
    std::vector<Row> out;
    for (Row& r : rows(table))
      if (!flag(r, "_DELETED")) out.push_back(std::move(r));
    return out;
  }
  fs::path dir() { return d.st.dir.path; }
  runtime::Session& s() { return d.st.s; }
  std::string row(int r) { return d.st.row(r); }
  void type(std::initializer_list<int> keys) { d.type(keys); }
  void typeText(const std::string& t) { d.st.driver.typeText(t); }

  MainDesk d;
};

}  // namespace virivu::testing
