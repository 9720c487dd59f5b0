// Fuzz target: compile any text, ask TYPE() of it and evaluate it with no tables.
// The error handler answers Default, so every runtime error takes its default path.
// Texts with an assignment (":=", "+=", ...) are only compiled: an assignment can
// build a block or macro that calls itself twice per level, which is slow by design
// rather than a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/expr/expr.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"

using namespace virivu::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CompileError err;
  auto e = Expr::compile(text, &err);
  if (!e.ok()) {
    if (err.position < 0 || static_cast<std::size_t>(err.position) > size) __builtin_trap();
    return 0;
  }
  for (std::string_view op : {":=", "+=", "-=", "*=", "/=", "^=", "%="})
    if (text.find(op) != std::string_view::npos) return 0;
  static Session& s = *[] {
    auto* ses = new Session();
    ses->setErrorHandler([](Session&, const ErrorDescription&) { return ErrorAction::Default; });
    return ses;
  }();
  s.memvars().releaseAll();
  s.memvars().assign("XTEXT", Value::str("ABC "));
  s.memvars().assign("XNUM", Value::num(42, 6, 0));
  s.memvars().assign("XKEY", Value::str("XTEXT + 'x'"));
  std::string t = typeOfText(s, text);
  if (t.empty()) __builtin_trap();
  try {
    Value v;
    e->eval(s, v);
    e->eval(s, v);  // a second evaluation reuses the tree's buffers
  } catch (const BreakException&) {
  }
  return 0;
}
