// MemoryFields: a FieldAccess over tables held in memory, for tests of expressions.
// Each area holds a table (alias, field names, rows) and a current row; readField
// copies the row's value, writeField stores it. generation() moves when a table is
// put into or taken out of an area.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "runtime/expr/expr.h"

namespace virivu::testing {

class MemoryFields : public runtime::FieldAccess {
 public:
  struct Table {
    std::string alias;
    std::vector<std::string> fields;
    std::vector<std::vector<runtime::Value>> rows;
    std::size_t row = 0;
    std::vector<bool> deleted;
  };

  void put(int area, Table t) {
    if (t.deleted.size() < t.rows.size()) t.deleted.resize(t.rows.size(), false);
    areas_[area] = std::move(t);
    gen_ = runtime::nextGeneration();
  }
  void close(int area) {
    areas_.erase(area);
    gen_ = runtime::nextGeneration();
  }
  Table& table(int area) { return areas_.at(area); }
  void go(int area, std::size_t row) { areas_.at(area).row = row; }
  int reads = 0;
  int lookups = 0;

  int currentArea() override { return current_; }
  void selectArea(int area) override { current_ = area; }
  int areaOfAlias(std::string_view alias) override {
    for (auto& [n, t] : areas_)
      if (t.alias == alias) return n;
    return 0;
  }
  bool findField(int area, std::string_view name, runtime::FieldHandle& out) override {
    ++lookups;
    auto it = areas_.find(area);
    if (it == areas_.end()) return false;
    for (std::size_t i = 0; i < it->second.fields.size(); ++i)
      if (it->second.fields[i] == name) {
        out = runtime::FieldHandle{area, static_cast<int>(i)};
        return true;
      }
    return false;
  }
  runtime::Status readField(const runtime::FieldHandle& h, runtime::Value& out) override {
    ++reads;
    Table& t = areas_.at(h.area);
    if (t.row >= t.rows.size())
      return runtime::Failure::make(runtime::FailKind::NotFound, "no current record");
    out = t.rows[t.row][static_cast<std::size_t>(h.index)];
    return {};
  }
  runtime::Status writeField(const runtime::FieldHandle& h, const runtime::Value& v) override {
    Table& t = areas_.at(h.area);
    if (t.row >= t.rows.size())
      return runtime::Failure::make(runtime::FailKind::NotFound, "no current record");
    t.rows[t.row][static_cast<std::size_t>(h.index)] = v;
    return {};
  }
  std::uint64_t generation() override { return gen_; }

 private:
  std::map<int, Table> areas_;
  int current_ = 1;
  std::uint64_t gen_ = runtime::nextGeneration();
};

}  // namespace virivu::testing
