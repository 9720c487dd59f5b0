// Calls by name: the argument checks and defaults of the DOS file functions.
#include <cmath>

#include "runtime/expr/expr.h"
#include "runtime/files/dos_error.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/value/value.h"
#include "syslib/dos_files.h"

namespace virivu::syslib {

using namespace runtime;

namespace {
// A wrong argument type: the failure result, and error 87 for FERROR.
bool refuse(Call& c, Value& out, Value failure) {
  // Set here directly because the function itself is not run. The return value is true, as after a
  // normal call; the failure shows only in the result and in FERROR.
  c.session().files().handles().lastError = dos::kInvalidParameter;
  out = std::move(failure);
  return true;
}

// For optional arguments: nil is accepted and later replaced by the default, while text or another
// type is refused.
bool isNumOrMissing(const Value& v) { return v.isNil() || v.isNum(); }
long numOr(const Value& v, long dflt) {
  // Fractions are cut towards zero: 2.9 becomes 2 and -2.9 becomes -2.
  return v.isNum() ? static_cast<long>(std::trunc(v.asNum())) : dflt;
}
// Drive arguments: any text; a missing or non-text argument means the current drive.
std::string_view driveArg(const Call& c) {
  return c.arg(0).isStr() ? std::string_view(c.arg(0).asStr()) : std::string_view{};
}

using DiskFn = double (*)(Session&, std::string_view);
// Makes one wrapper serve the six size functions. The drive is passed explicitly, since default
// arguments do not apply in a call through a function pointer.
Function disk(DiskFn fn) {
  return [fn](Call& c, Value& out) {
    out.setNum(fn(c.session(), driveArg(c)), -1, 0);
    return true;
  };
}
}  // namespace

// The entries that check types do so before calling, and hand refuse() the same failure result the
// function itself would give. A refused call never reaches the function's own clearing of the last
// error, so 87 stays there for FERROR.
void addDosFileFunctions(FunctionRegistry& r) {
  r.add("FCREATE", [](Call& c, Value& out) {
    if (!c.arg(0).isStr() || !isNumOrMissing(c.arg(1))) return refuse(c, out, Value::num(-1));
    out.setNum(FCREATE(c.session(), c.arg(0).asStr(), static_cast<int>(numOr(c.arg(1), 0))));
    return true;
  });
  r.add("FOPEN", [](Call& c, Value& out) {
    if (!c.arg(0).isStr() || !isNumOrMissing(c.arg(1))) return refuse(c, out, Value::num(-1));
    // Without a mode the file is opened for reading and writing with sharing bits 0, which takes
    // no share lock.
    out.setNum(FOPEN(c.session(), c.arg(0).asStr(), static_cast<int>(numOr(c.arg(1), kReadWrite))));
    return true;
  });
  r.add("FCLOSE", [](Call& c, Value& out) {
    if (!c.arg(0).isNum()) return refuse(c, out, Value::logical(false));
    out.setLogical(FCLOSE(c.session(), static_cast<int>(numOr(c.arg(0), -1))));
    return true;
  });
  r.add("FREAD", [](Call& c, Value& out) {
    // All three arguments are required, and the second must be text before mutArg hands it out for
    // writing.
    if (c.count() < 3 || !c.arg(0).isNum() || !c.arg(1).isStr() || !c.arg(2).isNum())
      return refuse(c, out, Value::num(0));
    // FREAD writes straight into this text and never lengthens it, so it must be long enough
    // beforehand: 10 characters with a count of 50 take at most 10 bytes.
    std::string& buf = c.mutArg(1).mutStr();
    out.setNum(static_cast<double>(
        FREAD(c.session(), static_cast<int>(numOr(c.arg(0), -1)), buf, numOr(c.arg(2), 0))));
    return true;
  });
  r.add("FREADSTR", [](Call& c, Value& out) {
    if (!c.arg(0).isNum() || !c.arg(1).isNum()) return refuse(c, out, Value::str(""));
    out.setStr(FREADSTR(c.session(), static_cast<int>(numOr(c.arg(0), -1)), numOr(c.arg(1), 0)));
    return true;
  });
  r.add("FWRITE", [](Call& c, Value& out) {
    if (!c.arg(0).isNum() || !c.arg(1).isStr() || !isNumOrMissing(c.arg(2)))
      return refuse(c, out, Value::num(0));
    // A missing count becomes -1, which FWRITE takes as the whole text; an explicit 0 writes
    // nothing.
    out.setNum(static_cast<double>(FWRITE(c.session(), static_cast<int>(numOr(c.arg(0), -1)),
                                          c.arg(1).asStr(), numOr(c.arg(2), -1))));
    return true;
  });
  r.add("FSEEK", [](Call& c, Value& out) {
    if (!c.arg(0).isNum() || !c.arg(1).isNum() || !isNumOrMissing(c.arg(2)))
      return refuse(c, out, Value::num(-1));
    // A missing origin means the start of the file, so an offset of 0 alone rewinds. Offset 0 with
    // origin 1 returns the present position without moving it.
    out.setNum(static_cast<double>(FSEEK(c.session(), static_cast<int>(numOr(c.arg(0), -1)),
                                         numOr(c.arg(1), 0), static_cast<int>(numOr(c.arg(2), 0)))));
    return true;
  });
  r.add("FERASE", [](Call& c, Value& out) {
    if (!c.arg(0).isStr()) return refuse(c, out, Value::logical(false));
    out.setLogical(FERASE(c.session(), c.arg(0).asStr()));
    return true;
  });
  r.add("FRENAME", [](Call& c, Value& out) {
    if (!c.arg(0).isStr() || !c.arg(1).isStr()) return refuse(c, out, Value::logical(false));
    out.setLogical(FRENAME(c.session(), c.arg(0).asStr(), c.arg(1).asStr()));
    return true;
  });
  r.add("FERROR", [](Call& c, Value& out) {
    // Also reports the 87 left by a refused call, and may be asked repeatedly since reading does
    // not clear it.
    out.setNum(FERROR(c.session()));
    return true;
  });
  r.add("CURDRIVE", [](Call& c, Value& out) {
    out.setStr(CURDRIVE(c.session()));
    return true;
  });
  r.add("CURDIR", [](Call& c, Value& out) {
    // An argument of the wrong type is not refused here but stands for the current drive, as it
    // does for GETVOLUME and the size functions.
    out.setStr(CURDIR(c.session(), driveArg(c)));
    return true;
  });
  r.add("CHDIR", [](Call& c, Value& out) {
    if (!c.arg(0).isStr()) return refuse(c, out, Value::logical(false));
    out.setLogical(CHDIR(c.session(), c.arg(0).asStr()));
    return true;
  });
  r.add("ISDIR", [](Call& c, Value& out) {
    if (!c.arg(0).isStr()) return refuse(c, out, Value::logical(false));
    out.setLogical(ISDIR(c.session(), c.arg(0).asStr()));
    return true;
  });
  r.add("DRIVESTR", [](Call& c, Value& out) {
    out.setStr(DRIVESTR(c.session()));
    return true;
  });
  r.add("GETVOLUME", [](Call& c, Value& out) {
    out.setStr(GETVOLUME(c.session(), driveArg(c)));
    return true;
  });
  r.add("SECTORS", disk(SECTORS));
  r.add("SECTORSIZE", disk(SECTORSIZE));
  r.add("CLUSTERS", disk(CLUSTERS));
  r.add("CLUSTSIZE", disk(CLUSTSIZE));
  r.add("DISKSIZE", disk(DISKSIZE));
  r.add("DISKSPACE", disk(DISKSPACE));
}

}  // namespace virivu::syslib
