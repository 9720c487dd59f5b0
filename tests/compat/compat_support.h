// What the compatibility tests share: running another tool and reading its output, a
// station whose every error is a test failure, and the desk's own reading of a table
// in the canonical lines the independent readers print (table_dbf_read.py).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"
#include "support/commands.h"
#include "support/station.h"

namespace virivu::testing::compat {

inline const std::string kDir = std::string(VIRIVU_SOURCE_DIR) + "/tests/compat/";

using testing::run;

struct Station {
  runtime::Session s;
  Station() { failOnErrors(s); }
};

struct DumpOptions {
  bool deleted = true;   // deleted records too, as "D" lines after the live ones
  bool lfMemos = false;  // memo line ends as LF (a spreadsheet's reading), not CR LF
};

// The current table, read by the desk: per record "L" or "D", then per field a unit
// separator and the value (C without trailing blanks, N with the field's decimals, D
// as YYYYMMDD or "", L as T/F, M the memo text).
inline std::string dumpOurs(runtime::Session& s, DumpOptions o = {}) {
  using namespace runtime;
  std::string live, dead;
  WorkArea& a = s.areas().current();
  const auto& fields = a.table()->fields();
  for (DBGOTOP(s); !a.eof(); DBSKIP(s)) {
    if (a.deleted() && !o.deleted) continue;
    std::string line = a.deleted() ? "D" : "L";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldDef& f = fields[i];
      Value v = FIELDGET(s, static_cast<int>(i) + 1);
      line += '\x1f';
      switch (f.type) {
        case 'N': {
          char b[64];
          std::snprintf(b, sizeof b, "%.*f", f.dec, v.asNum());
          line += b;
          break;
        }
        case 'D': {
          std::string t;
          dateToDtos(t, v.asDate());
          line += v.asDate() ? t : "";
          break;
        }
        case 'L': line += v.asLogical() ? "T" : "F"; break;
        case 'C': line += v.asStr().substr(0, v.asStr().find_last_not_of(' ') + 1); break;
        default: {
          std::string m = v.asStr();
          if (o.lfMemos)
            for (std::size_t p; (p = m.find("\r\n")) != std::string::npos;) m.replace(p, 2, "\n");
          line += m;
        }
      }
    }
    (a.deleted() ? dead : live) += line + "\n";
  }
  return live + dead;
}

}  // namespace virivu::testing::compat
