// Tables of the installation filled before a scenario's desk starts: each table is
// emptied and given the test's records (fillTable, support/station.h), and every
// index of the installation is removed, so that the start-up builds them (and
// PIN.VEZ) anew over exactly these records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/value.h"
#include "support/station.h"

namespace virivu::testing {

inline void removeIndexes(const std::filesystem::path& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (ext == ".NTX" || ext == ".VEZ") std::filesystem::remove(e.path());
  }
}

// Types the text's characters, then the keys.
template <class D>
void typeText(D& d, const std::string& text, std::initializer_list<int> then = {}) {
  d.st.driver.typeText(text);
  for (int k : then) d.st.driver.type(k);
}

// A customer number as the panel shows it (picture 999999).
inline std::string numText6(double n) {
  std::string t = std::to_string(static_cast<long>(n));
  return std::string(t.size() < 6 ? 6 - t.size() : 0, ' ') + t;
}

inline Row holder(const std::string& pin, const std::string& lname, const std::string& fname,
                  double customer = 100001) {
  return {{"PIN", runtime::Value::str(pin)},
          {"LNAME", runtime::Value::str(lname)},
          {"FNAME", runtime::Value::str(fname)},
          {"CUSTOMER", runtime::Value::num(customer)}};
}

}  // namespace virivu::testing
