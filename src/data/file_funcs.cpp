/*
 * Answers questions about single files through the session's file layer and lets expressions ask
 * them by name. registerFileFunctions wraps the functions in lambdas that take the argument from
 * the Call and put the answer in the out Value as a date, a number or a logical.
 */
#include "data/file_funcs.h"

#include <string>

#include "desk/vars.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"

namespace virivu::data {
using namespace desk;

std::int32_t FIL_DATE(runtime::Session& s, std::string_view file) {
  // A directory of that name counts as no file, here and in FILESZ.
  auto st = s.files().stat(file);
  return st && !st->isDir() ? st->date : 0;
}

double FILESZ(runtime::Session& s, std::string_view file) {
  auto st = s.files().stat(file);
  // The figure marks a missing file but is no upper limit: a larger file still returns its true
  // size.
  if (!st || st->isDir()) return 9999999;
  return static_cast<double>(st->size);
}

bool OKFILE(runtime::Session& s) {
  std::string db = desk::strVar(s, "THEDB");
  // Only the ends are trimmed, so " my file " becomes "MY FILE"; a name of blanks alone ends in
  // false.
  std::size_t a = db.find_first_not_of(' ');
  std::size_t b = db.find_last_not_of(' ');
  db = a == std::string::npos ? "" : db.substr(a, b - a + 1);
  // The cast matters: toupper is undefined for a negative char, which a letter above 127 can be.
  for (char& c : db) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (db.empty()) return false;
  runtime::Files& fs = s.files();
  return fs.isFile(db) || fs.isFile(db + ".DBF");
}

bool ISDBF(runtime::Session&, std::string_view) { return true; }

void registerFileFunctions() {
  using runtime::Call;
  using runtime::Value;
  auto& r = runtime::functions();
  // An argument that is not text becomes an empty name instead of an error.
  auto fileArg = [](Call& c) { return c.arg(0).isStr() ? c.arg(0).asStr() : std::string(); };
  r.add(
      "FIL_DATE",
      [fileArg](Call& c, Value& out) {
        out.setDate(FIL_DATE(c.session(), fileArg(c)));
        return true;
      },
      runtime::FunctionKind::Procedure);
  r.add(
      "FILESZ",
      [fileArg](Call& c, Value& out) {
        out.setNum(FILESZ(c.session(), fileArg(c)));
        return true;
      },
      runtime::FunctionKind::Procedure);
  r.add(
      "OKFILE",
      [](Call& c, Value& out) {
        out.setLogical(OKFILE(c.session()));
        return true;
      },
      runtime::FunctionKind::Procedure);
  r.add(
      "ISDBF",
      [](Call&, Value& out) {
        out.setLogical(true);
        return true;
      },
      runtime::FunctionKind::Procedure);
}

}  // namespace virivu::data
