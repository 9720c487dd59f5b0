/*
 * Reads every record and its memos, then walks each index in turn and compares its entries with
 * the keys the records give now. Problems are gathered as text and the check goes on past them,
 * except that a record unreadable in the first pass ends it. The area's own record position is
 * moved by all this.
 */
#include "runtime/table/table_check.h"

#include <unordered_map>

#include "runtime/table/work_area.h"

namespace virivu::runtime {

namespace {
constexpr std::size_t kMaxProblems = 50;  // a broken index would list every record
}

CheckReport checkArea(WorkArea& a) {
  CheckReport rep;
  auto problem = [&](std::string p) {
    // Problems past the cap are dropped silently, so a list of 50 may stand for more.
    if (rep.problems.size() < kMaxProblems) rep.problems.push_back(std::move(p));
  };
  if (!a.used()) {
    problem("no table open");
    return rep;
  }
  rep.records = a.recCount();
  const auto& fields = a.table()->fields();
  Value v;
  for (std::uint32_t r = 1; r <= rep.records; ++r) {
    if (Status s = a.goTo(r); !s) {
      problem("record " + std::to_string(r) + ": " + s.failure().message);
      return rep;
    }
    // Only memo fields are fetched; for them getField itself is the test, and its failure becomes
    // the report.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].type == 'M')
        if (Status s = a.getField(static_cast<int>(i), v); !s)
          problem("record " + std::to_string(r) + " field " + fields[i].name + ": " +
                  s.failure().message);
  }
  for (int o = 1; o <= a.orderCount(); ++o) {
    NtxIndex& x = *a.orderAt(o)->ntx;
    std::string name = x.path();
    // Maps a record number to its indexed key. When a record comes again, emplace keeps the first
    // key, and that one is compared below.
    std::unordered_map<std::uint32_t, std::string> entries;
    bool dup = false;
    std::uint32_t dupRec = 0, outside = 0;
    Status w = x.walk([&](std::string_view key, std::uint32_t recno) {
      if (recno < 1 || recno > rep.records) outside = recno;
      if (!entries.emplace(recno, std::string(key)).second) {
        dup = true;
        dupRec = recno;
      }
    });
    if (!w) {
      problem(name + ": " + w.failure().message);
      // After a broken walk entries is only partly filled, and comparing would report every record
      // not reached as missing.
      continue;
    }
    if (outside)
      problem(name + ": entry for record " + std::to_string(outside) + ", which does not exist");
    if (dup) problem(name + ": record " + std::to_string(dupRec) + " appears twice");
    std::string key;
    bool included;
    for (std::uint32_t r = 1; r <= rep.records; ++r) {
      if (Status s = a.goTo(r); !s) {
        problem(s.failure().message);
        break;
      }
      if (Status s = a.indexKey(o, key, included); !s) {
        problem(name + ": record " + std::to_string(r) + ": " + s.failure().message);
        continue;
      }
      auto it = entries.find(r);
      if (!included) {
        if (it != entries.end())
          problem(name + ": record " + std::to_string(r) + " is outside the condition but indexed");
        continue;
      }
      if (it == entries.end()) problem(name + ": record " + std::to_string(r) + " is missing");
      else if (it->second != key)
        problem(name + ": record " + std::to_string(r) + " is under an old key");
    }
  }
  (void)a.goTop();
  return rep;
}

}  // namespace virivu::runtime
