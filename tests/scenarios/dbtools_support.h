// The database tools' scenarios: a station in a fresh directory that keeps the
// errors reaching the handler, with small table makers and readers; and the run of
// an independent reader over a table (support/commands.h).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "runtime/keys/key_codes.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"
#include "support/commands.h"
#include "support/station.h"

namespace virivu::testing {

struct ToolStation : Station {
  ToolStation() { collectErrors(); }
  // Makes a table of the fields with records given as field texts (values by type).
  void table(const std::string& name, const std::vector<runtime::FieldDef>& defs,
             const std::vector<std::vector<std::string>>& rows, const std::vector<bool>& deleted = {}) {
    data::selectArea(s, 1);
    ASSERT_TRUE(data::createFromStructure(s, "mk.$$$", name, defs));
    ASSERT_TRUE(data::openTable(s, name, true));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_TRUE(data::appendBlank(s));
      for (std::size_t i = 0; i < defs.size() && i < rows[r].size(); ++i) {
        const auto& d = defs[i];
        runtime::Value v = d.type == 'N'   ? runtime::Value::num(std::stod(rows[r][i]))
                           : d.type == 'L' ? runtime::Value::logical(rows[r][i] == "T")
                                           : runtime::Value::str(rows[r][i], d.type == 'M');
        ASSERT_TRUE(data::putField(s, d.name, v));
      }
      if (r < deleted.size() && deleted[r]) runtime::DBDELETE(s);
      data::unlock(s);
    }
    data::closeArea(s);
  }
  // The records as "*"/" " + the trimmed texts of the fields joined by "|".
  std::vector<std::string> records(const std::string& name) {
    std::vector<std::string> out;
    data::selectArea(s, 10);
    EXPECT_TRUE(data::openTable(s, name, false));
    if (!data::areaUsed(s)) return out;
    const std::vector<std::string> fields = data::fieldNames(s);
    for (runtime::DBGOTOP(s); !data::eof(s); runtime::DBSKIP(s, 1)) {
      std::string line = data::deleted(s) ? "*" : " ";
      for (std::size_t i = 0; i < fields.size(); ++i) {
        auto got = data::fieldValue(s, fields[i]);
        EXPECT_TRUE(got.has_value()) << fields[i];
        const runtime::Value v = got ? *got : runtime::Value();
        std::string t;
        if (v.isStr()) t = runtime::trimmed(v.asStr());
        else if (v.isNum()) t = std::to_string(static_cast<long>(v.asNum()));
        else if (v.isLogical()) t = v.asLogical() ? "T" : "F";
        else if (v.isDate()) runtime::dateToDtos(t, v.asDate());
        line += (i ? "|" : "") + t;
      }
      out.push_back(line);
    }
    data::closeArea(s);
    data::selectArea(s, 1);
    return out;
  }
};

}  // namespace virivu::testing
