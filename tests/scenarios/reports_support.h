// A demo installation made by the kit, started as the desk starts it (configuration,
// indexes, tables open), for the reports' scenarios; and readers of what a report wrote.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/allhere.h"
#include "data/cindex.h"
#include "data/opendbfs.h"
#include "data/workarea_ops.h"
#include "desk/desk.h"
#include "desk/vars.h"
#include "reports/reports_menu.h"
#include "runtime/keys/key_codes.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"
#include "runtime/value/text.h"
#include "setup/installation.h"
#include "shell/startup.h"
#include "support/station.h"

namespace virivu::testing {

struct ReportDesk {
  Station st;

  ReportDesk() {
    reports::addActions(st.desk());
    makeInstallation(st.dir.path.string(), true, -1, st.s.clock().today());
    EXPECT_TRUE(st.s.files().chdir("C:\\").ok());
    runtime::registerTableFunctions();
    data::registerIndexHooks();
    st.onWait([this] { st.driver.type(runtime::key::kEnter); });  // start-up's notices
    EXPECT_TRUE(data::ALLHERE(st.s));
    EXPECT_TRUE(data::OPENDBFS(st.s));
    st.onWait({});
  }

  // Runs a procedure by name with the keys typed beforehand; every key must be read.
  // Row 24 at each wait is kept in row24.
  // `later` is typed at the wait number `atWait` (1-based) that finds no key queued.
  void run(const char* proc, const std::vector<int>& keys, std::vector<int> later = {}, int atWait = 0) {
    for (int k : keys) st.driver.type(k);
    row24.clear();
    int waits = 0;
    st.onWait([&] {
      row24.push_back(st.driver.trimmedRow(24));
      if (++waits == atWait)
        for (int k : later) st.driver.type(k);
    });
    try {
      EXPECT_TRUE(desk::runAction(st.s, proc)) << proc << " is not in the desk";
    } catch (const runtime::KeysExhausted&) {
      ADD_FAILURE() << proc << " waits for a key after its script; row 24: " << st.driver.trimmedRow(24);
    }
    st.onWait({});
  }
  bool saw24(const std::string& t) const {
    for (const std::string& r : row24)
      if (r.find(t) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> row24;

  std::string file(const std::string& name) { return st.dir.read(name); }
};

inline std::vector<int> text(std::string_view t) { return std::vector<int>(t.begin(), t.end()); }
inline std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline std::vector<std::string> splitCrLf(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t a = 0;
  while (a < bytes.size()) {
    std::size_t b = bytes.find("\r\n", a);
    if (b == std::string::npos) b = bytes.size();
    std::string l = bytes.substr(a, b - a);
    std::erase(l, '\f');
    out.push_back(l);
    a = b + 2;
  }
  return out;
}

// The report's lines below its page headers: each page header runs from "Page No."
// to the two blank lines after the column headings.
inline std::vector<std::string> bodyLines(const std::string& bytes) {
  std::vector<std::string> all = splitCrLf(bytes), out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].find("Page No.") != std::string::npos) {
      while (i + 1 < all.size() && !(all[i].empty() && all[i + 1].empty())) ++i;
      ++i;
      continue;
    }
    out.push_back(all[i]);
  }
  while (!out.empty() && out.front().empty()) out.erase(out.begin());
  return out;
}

// The first line of each record: body lines that start at the margin and are not
// group, subtotal or total lines.
// keyCol is a column the first line of every record fills (its first text column, or
// the last digit of a leading number).
inline std::vector<std::string> detailLines(const std::string& bytes, std::size_t keyCol = 2) {
  std::vector<std::string> out;
  for (const std::string& l : bodyLines(bytes))
    if (l.size() > keyCol && l[keyCol] != ' ' && l.rfind("  *", 0) != 0) out.push_back(l);
  return out;
}

// The expected first line of a record from its column texts (already cut/padded).
struct Col {
  std::function<runtime::Value(runtime::Session&)> value;
  int width;
  int decimals = 0;
};

inline std::string firstLineOf(const std::string& text, int width) {
  // The first line of the word-wrapped text, as a column shows it.
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    std::string w = text.substr(i, j - i);
    if (w.empty()) break;
    if (line.empty() && static_cast<int>(w.size()) > width)
      return w.substr(0, static_cast<std::size_t>(width));
    if (static_cast<int>(line.size() + (line.empty() ? 0 : 1) + w.size()) > width) break;
    line += (line.empty() ? "" : " ") + w;
    i = j;
  }
  return line;
}

inline std::string expectedLine(runtime::Session& s, const std::vector<Col>& cols) {
  std::string l = "  ";
  for (std::size_t i = 0; i < cols.size(); ++i) {
    if (i) l += ' ';
    runtime::Value v = cols[i].value(s);
    std::string t;
    if (v.isNum()) t = runtime::strOf(v.asNum(), cols[i].width, cols[i].decimals);
    else if (v.isDate()) t = runtime::dateToText(v.asDate(), false);
    else if (v.isStr()) t = firstLineOf(v.asStr().substr(0, v.asStr().find(';')), cols[i].width);
    t.resize(static_cast<std::size_t>(cols[i].width), ' ');
    l += t;
  }
  return runtime::rtrimmed(l);
}

inline std::function<runtime::Value(runtime::Session&)> fld(const char* name) {
  return [name](runtime::Session& s) { return runtime::fieldGet(s, name); };
}
inline std::string trimmedField(runtime::Session& s, const char* name) {
  runtime::Value v = runtime::fieldGet(s, name);
  return v.isStr() ? runtime::trimmed(v.asStr()) : "";
}

// Every record of the area `area` (record order) that passes `keep`, as expected
// lines, sorted by `sortKey` (stable, so equal keys stay in record order).
inline std::vector<std::string> expectedLines(
    runtime::Session& s, int area, const std::vector<Col>& cols,
    const std::function<bool(runtime::Session&)>& keep,
    const std::function<std::string(runtime::Session&)>& sortKey) {
  runtime::DBSELECTAR(s, area);
  int order = data::order(s);
  runtime::DBSETORDER(s, 0);
  std::vector<std::pair<std::string, std::string>> rows;
  for (runtime::DBGOTOP(s); !data::eof(s); runtime::DBSKIP(s, 1))
    if (!keep || keep(s)) rows.emplace_back(sortKey ? sortKey(s) : std::string(), expectedLine(s, cols));
  runtime::DBSETORDER(s, order);
  std::stable_sort(rows.begin(), rows.end(), [](auto& x, auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (auto& r : rows) out.push_back(r.second);
  return out;
}

}  // namespace virivu::testing
