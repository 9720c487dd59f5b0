// scratch probe (removed before the report)
#include <gtest/gtest.h>
#include <cstdio>
#include "runtime/expr/expr.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/value/format.h"
#include "runtime/value/date.h"
namespace virivu::runtime {
// Evaluates expressions read line by line from a text file in a single session and prints type
// letter, display text, width and decimals for the reader to compare. Lines such as "#century" or
// "#exact" change the session's settings and so affect the lines after them, until the opposite
// line comes. "#type " lines print a type instead of a value.
TEST(ZzProbe, Print) {
  Session s;
  s.setErrorHandler([](Session&, const ErrorDescription& e) {
    std::printf("   [error %d %s %s]\n", e.genCode, e.operation.c_str(), e.description.c_str());
    return ErrorAction::Default;
  });
  s.memvars().assign("XN", Value::num(0));
  s.memvars().assign("XS", Value::str("abc"));
  const char* env = getenv("PROBE_FILE");
  FILE* f = fopen(env ? env : "/tmp/review2_probe.txt", "r");
  char line[1000];
  // Testing f first ends the loop at once when the file could not be opened.
  while (f && fgets(line, sizeof line, f)) {
    std::string t(line);
    while (!t.empty() && (t.back() == '\n')) t.pop_back();
    if (t.empty()) continue;
    if (t == "#century") { s.set().century = true; continue; }
    if (t == "#nocentury") { s.set().century = false; continue; }
    if (t == "#exact") { s.set().exact = true; continue; }
    if (t == "#noexact") { s.set().exact = false; continue; }
    // The 6 is the length of "#type ", so "#type XN" asks for the type of "XN".
    if (t.rfind("#type ", 0) == 0) { std::printf("TYPE(%s) = %s\n", t.c_str()+6, typeOfText(s, t.substr(6)).c_str()); continue; }
    auto e = Expr::compile(t);
    // A line that does not compile is reported and the loop goes on with the next one.
    if (!e.ok()) { std::printf("%-50s => COMPILE FAIL %s\n", t.c_str(), e.failure().message.c_str()); continue; }
    Value v = e->eval(s);
    std::string d; displayText(d, v, s.set());
    std::printf("%-50s => %c [%s] w=%d d=%d\n", t.c_str(), v.typeLetter(), d.c_str(), v.isNum()?v.width():0, v.isNum()?v.decimals():0);
  }
}
}
