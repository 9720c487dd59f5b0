#include "data/carry_records.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"
#include "runtime/value/format.h"
#include "runtime/value/text.h"

namespace virivu::data {

using runtime::Session;
using runtime::trimmed;
using runtime::Value;

bool carryRecords(Session& s, int from, int to, const char* operation) {
  runtime::WorkArea& src = s.areas().area(from);
  runtime::WorkArea& dst = s.areas().area(to);
  std::vector<std::pair<int, int>> pairs;
  const auto& sf = src.table()->fields();
  const auto& df = dst.table()->fields();
  for (std::size_t i = 0; i < df.size(); ++i)
    for (std::size_t j = 0; j < sf.size(); ++j)
      if (sf[j].name == df[i].name) pairs.emplace_back(int(j), int(i));
  // Each step's failure goes to the error handler; a failure that comes back ends
  // the carry (the rebuilt table is then thrown away).
  auto step = [&s, operation](const std::function<runtime::Status()>& op) {
    return static_cast<bool>(runtime::tableOp(s, operation, runtime::gen::kWrite, op));
  };
  const std::uint32_t n = src.recCount();
  for (std::uint32_t r = 1; r <= n; ++r) {
    if (!step([&] { return src.goTo(r); })) return false;
    if (!step([&] { return dst.append(); })) return false;
    for (const auto& ji : pairs) {
      // Plain variables, not a structured binding: the lambdas below capture them,
      // which the fuzz build's clang does not allow for bindings.
      const int j = ji.first, i = ji.second;
      Value v;
      if (!step([&] { return src.getField(j, v); })) return false;
      const char want = df[static_cast<std::size_t>(i)].type;
      const char have = sf[static_cast<std::size_t>(j)].type;
      if (want != have) {
        // A changed type keeps what the old value says in the new type's terms.
        if (want == 'C' || want == 'M') {
          std::string t;
          if (v.isStr()) t = v.asStr();
          else if (v.isLogical()) t = v.asLogical() ? "T" : "F";
          else runtime::displayText(t, v, s.set());
          v = Value::str(trimmed(t), want == 'M');
        } else if (want == 'N' && v.isStr()) {
          v = Value::num(std::atof(trimmed(v.asStr()).c_str()));
        } else {
          continue;
        }
      }
      if (v.isStr() && !v.isMemo() && want == 'C') {
        const int len = df[static_cast<std::size_t>(i)].len;
        if (static_cast<int>(v.asStr().size()) > len) v = Value::str(v.asStr().substr(0, len));
      }
      if (!step([&] { return dst.putField(i, v); })) return false;
    }
    if (src.deleted() && !step([&] { return dst.setDeleted(true); })) return false;
    if (!step([&] { return dst.flush(); })) return false;
  }
  return true;
}

}  // namespace virivu::data
