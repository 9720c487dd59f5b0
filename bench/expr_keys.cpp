// Evaluations per second of two stored index keys over sample records:
//   INCIOPEN  IIF(OPEN,"0","1")+STR(REFERENCE)
//   CUSTPHON  RIGHT(SPACE(4)+RTRIM(PHONE),4)
// Each key is compiled once and evaluated one million times (the count can be given
// as the first argument), moving through 1000 records held in memory by a small
// FieldAccess of its own, as an index rebuild would move through a table.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/session/session.h"

using namespace virivu::runtime;

namespace {

// Answers field lookups from rows in memory, so the timing covers key evaluation without any table
// or file access. It has the single area 1, and the session reaches it through the pointer set in
// main.
class SampleRecords : public FieldAccess {
 public:
  explicit SampleRecords(int n) {
    for (int i = 0; i < n; ++i) {
      Row r;
      r.open = Value::logical(i % 3 != 0);
      r.reference = Value::num(100000 + i * 7, 8, 0);
      // Fourteen characters, ending in a number from 1000 to 9999. Every tenth record, from record
      // 0, gets "550" instead, which is shorter than the four characters the CUSTPHON key takes,
      // so its SPACE(4) padding matters there: the key is " 550".
      std::string phone = "(800) 555-" + std::to_string(1000 + (i * 37) % 9000);
      if (i % 10 == 0) phone = "55" + std::to_string(i % 10);
      phone.resize(14, ' ');
      r.phone = Value::str(phone);
      rows_.push_back(r);
    }
  }
  // Wraps around, so the count may exceed the number of rows; there must be at least one row, or
  // the remainder divides by zero.
  void go(std::size_t i) { cur_ = i % rows_.size(); }

  int currentArea() override { return 1; }
  void selectArea(int) override {}
  int areaOfAlias(std::string_view) override { return 0; }
  bool findField(int area, std::string_view name, FieldHandle& out) override {
    // The index chosen here is what readField switches on, so the two must keep the same
    // numbering.
    int idx = name == "OPEN" ? 0 : name == "REFERENCE" ? 1 : name == "PHONE" ? 2 : -1;
    if (area != 1 || idx < 0) return false;
    out = FieldHandle{1, idx};
    return true;
  }
  Status readField(const FieldHandle& h, Value& out) override {
    const Row& r = rows_[cur_];
    out = h.index == 0 ? r.open : h.index == 1 ? r.reference : r.phone;
    return {};
  }
  Status writeField(const FieldHandle&, const Value&) override {
    return Failure::make(FailKind::Refused, "read-only sample");
  }
  std::uint64_t generation() override { return gen_; }

 private:
  struct Row {
    Value open, reference, phone;
  };
  std::vector<Row> rows_;
  std::size_t cur_ = 0;
  // Drawn once per object and then constant, as the field layout never changes during its life.
  std::uint64_t gen_ = nextGeneration();
};

// Compiles the key before the clock starts, so the rate is of evaluation alone. With the default
// count the last record is 999, whose phone ends in 1963, so the CUSTPHON key leaves "1963" in
// last.
double run(Session& s, SampleRecords& recs, const char* key, long count, std::string& last) {
  auto e = Expr::compile(key);
  if (!e.ok()) {
    std::fprintf(stderr, "%s: %s\n", key, e.failure().message.c_str());
    std::exit(1);
  }
  Value out;
  std::size_t checksum = 0;
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    recs.go(static_cast<std::size_t>(i));
    e->eval(s, out);
    // Uses each result, so that the work cannot be dropped as unused. The key must give at least
    // one character, as size() - 1 would wrap on an empty string.
    checksum += static_cast<unsigned char>(out.asStr()[out.asStr().size() - 1]);
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  last = out.asStr() + " checksum " + std::to_string(checksum);
  return count / secs;
}

}  // namespace

int main(int argc, char** argv) {
  long count = argc > 1 ? std::atol(argv[1]) : 1000000;
  Session s;
  SampleRecords recs(1000);
  s.fieldAccess = &recs;
  const char* keys[] = {"IIF(OPEN,\"0\",\"1\")+STR(REFERENCE)", "RIGHT(SPACE(4)+RTRIM(PHONE),4)"};
  for (const char* k : keys) {
    std::string last;
    double rate = run(s, recs, k, count, last);
    std::printf("%-40s %12.0f evaluations/s  (%ld evaluations, last \"%s\")\n", k, rate, count,
                last.c_str());
  }
  return 0;
}
