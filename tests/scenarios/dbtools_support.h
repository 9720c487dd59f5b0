// Shared pieces of the database tools' scenarios: a station in a fresh directory
// whose unexpected errors fail the test, small table makers and readers, and the
// run of an independent reader over a table.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "runtime/keys/key_codes.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"
#include "shell_support.h"

namespace virivu::testing {

// Keys are typed one at each wait, as an operator types them: the program sees
// every rest point between two keys (a browser calls its user function there).
// kPass lets one timed wait pass without a key.
constexpr int kPass = 0;

struct ToolStation : ShellStation {
  std::vector<std::string> errors;  // errors that reached the handler
  std::deque<int> script;
  ToolStation() {
    s.setErrorHandler([this](runtime::Session&, const runtime::ErrorDescription& e) {
      errors.push_back(e.description + " (" + e.operation + ") " + e.detail);
      return runtime::ErrorAction::Default;
    });
    driver.onWait([this] {
      if (std::getenv("VIRIVU_DUMP"))
        for (int r = 0; r < 25; ++r) std::fprintf(stderr, "%2d|%s|\n", r, row(r).c_str());
      if (script.empty()) return;
      const int k = script.front();
      script.pop_front();
      if (k != kPass) driver.type(k);
    });
  }
  void keys(std::initializer_list<int> k) { script.insert(script.end(), k); }
  void text(const std::string& t) {
    for (unsigned char c : t) script.push_back(c);
  }
  void pass(int n = 1) { script.insert(script.end(), static_cast<std::size_t>(n), kPass); }
  // Every scripted key was read.
  bool allRead() const { return script.empty(); }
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
        runtime::Value v = d.type == 'N' ? runtime::Value::num(std::stod(rows[r][i]))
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
    runtime::WorkArea& a = s.areas().current();
    if (!a.used()) return out;
    for (runtime::DBGOTOP(s); !a.eof(); runtime::DBSKIP(s, 1)) {
      std::string line = a.deleted() ? "*" : " ";
      for (int i = 0; i < a.fieldCount(); ++i) {
        runtime::Value v;
        EXPECT_TRUE(a.getField(i, v));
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

// Runs a command; its output (with standard error) in `out`; true when it exited 0.
inline bool runCommand(const std::string& cmd, std::string& out) {
  out.clear();
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return false;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace virivu::testing
