// WorkAreas: the session's work areas, the fields they give the expression compiler,
// and the table functions of the expression language.
#include <cctype>
#include <mutex>

#include "runtime/clock/clock.h"
#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/work_area.h"

namespace virivu::runtime {

// Keeps a session's numbered work areas, works out which area a name, number or letter means, and
// answers the table functions of the expression language. The WorkAreas constructor sets itself as
// the session's fieldAccess. Field access then runs in two steps: a name is looked up into a
// FieldHandle, and the handle is later used to read or write. The table functions find their areas
// through the calling session. Area numbers start at 1, and in lookups 0 means no area.
WorkAreas& Session::makeAreas() {
  return attach(areasSlot, [this] {
    registerTableFunctions();
    return new WorkAreas(*this);
  });
}

WorkAreas::WorkAreas(Session& s) : s_(s), gen_(nextGeneration()) {
  // Each area exists from the start, open or not, so area n sits at index n - 1.
  for (int i = 1; i <= kMaxAreas; ++i) areas_.push_back(std::make_unique<WorkArea>(*this, i));
  s_.fieldAccess = this;
}

WorkAreas::~WorkAreas() {
  closeAll();
  // Clears the hook only while it still points here, so an object that has since taken it over
  // stays installed.
  if (s_.fieldAccess == this) s_.fieldAccess = nullptr;
}

std::int32_t WorkAreas::today() {
  if (s_.clockSlot) return s_.clock().today();
  return systemToday();
}

// The destructor runs this too, and an exception leaving a destructor would end the program.
// Catching inside the loop also lets the remaining areas close after one throws. Close results are
// dropped, and area 1 becomes current.
void WorkAreas::closeAll() {
  for (auto& a : areas_) {
    try {
      (void)a->close();
    } catch (...) {
      // An error handler's Break while a last record is written: go on closing.
    }
  }
  current_ = 1;
}

int WorkAreas::firstFree() const {
  for (int i = 1; i <= kMaxAreas; ++i)
    if (!areas_[static_cast<std::size_t>(i - 1)]->used()) return i;
  return 0;
}

// Tries a number first, then the aliases of open areas, then a single letter. An alias therefore
// beats a letter: if area 3 has the alias "A", "a" gives 3, not 1. Numbers and letters can name an
// area with no table open.
int WorkAreas::resolve(std::string_view name) const {
  std::size_t b = 0, e = name.size();
  while (b < e && name[b] == ' ') ++b;
  while (e > b && name[e - 1] == ' ') --e;
  name = name.substr(b, e - b);
  // Must come before the digit test: an empty name would pass it and make std::stoi throw.
  if (name.empty()) return 0;
  bool digits = true;
  for (char c : name) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (digits) {
    // The length limit keeps std::stoi within int range. It counts characters, so "0012" gives 0.
    int n = name.size() > 3 ? 0 : std::stoi(std::string(name));
    return n >= 1 && n <= kMaxAreas ? n : 0;
  }
  for (int i = 1; i <= kMaxAreas; ++i) {
    const WorkArea& a = *areas_[static_cast<std::size_t>(i - 1)];
    if (!a.used() || a.alias().size() != name.size()) continue;
    bool eq = true;
    for (std::size_t k = 0; k < name.size() && eq; ++k)
      eq = std::toupper(static_cast<unsigned char>(name[k])) ==
           std::toupper(static_cast<unsigned char>(a.alias()[k]));
    if (eq) return i;
  }
  if (name.size() == 1) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    // Letters count from A as 1, so "c" gives 3; K and later give 0.
    if (c >= 'A' && c <= 'J') return c - 'A' + 1;
  }
  return 0;
}

// Stricter than resolve: the area must also have a table open, otherwise the answer is 0.
int WorkAreas::areaOfAlias(std::string_view alias) {
  int n = resolve(alias);
  return n > 0 && area(n).used() ? n : 0;
}

// On failure `out` is left untouched.
bool WorkAreas::findField(int a, std::string_view name, FieldHandle& out) {
  if (a < 1 || a > kMaxAreas) return false;
  int i = area(a).fieldIndex(name);
  if (i < 0) return false;
  out.area = a;
  out.index = i;
  return true;
}

Status WorkAreas::readField(const FieldHandle& h, Value& out) {
  if (h.area < 1 || h.area > kMaxAreas) return Failure::make(FailKind::BadArg, "no such work area");
  return area(h.area).getField(h.index, out);
}

Status WorkAreas::writeField(const FieldHandle& h, const Value& v) {
  if (h.area < 1 || h.area > kMaxAreas) return Failure::make(FailKind::BadArg, "no such work area");
  return area(h.area).putField(h.index, v);
}

namespace {

// The area a table function works on: its first argument (alias, number or letter)
// when given, else the current one.
WorkArea& areaArg(Call& c, int i = 0) {
  WorkAreas& w = c.session().areas();
  const Value& a = c.arg(i);
  int n = 0;
  if (a.isNum()) n = static_cast<int>(a.asNum());
  else if (a.isStr()) n = w.resolve(a.asStr());
  // A missing argument, an unknown alias and a number out of range all fall back to the current
  // area, so w.area() gets a valid number.
  if (n < 1 || n > kMaxAreas) n = w.currentNumber();
  return w.area(n);
}

}  // namespace

// The lambdas capture nothing and take the session from the Call, so one registration serves every
// session.
void registerTableFunctions() {
  static std::once_flag once;
  std::call_once(once, [] {
    FunctionRegistry& r = functions();
    r.add("EOF", [](Call& c, Value& out) {
      WorkArea& a = areaArg(c);
      // With no table open, both EOF and BOF answer true.
      out.setLogical(!a.used() || a.eof());
      return true;
    });
    r.add("BOF", [](Call& c, Value& out) {
      WorkArea& a = areaArg(c);
      out.setLogical(!a.used() || a.bof());
      return true;
    });
    r.add("FOUND", [](Call& c, Value& out) {
      out.setLogical(areaArg(c).found());
      return true;
    });
    r.add("DELETED", [](Call& c, Value& out) {
      out.setLogical(areaArg(c).deleted());
      return true;
    });
    r.add("RECNO", [](Call& c, Value& out) {
      out.setNum(areaArg(c).recno(), 7, 0);
      return true;
    });
    auto count = [](Call& c, Value& out) {
      out.setNum(areaArg(c).recCount(), 7, 0);
      return true;
    };
    r.add("RECCOUNT", count);
    r.add("LASTREC", count);
    r.add("ALIAS", [](Call& c, Value& out) {
      WorkArea& a = areaArg(c);
      out.setStr(a.used() ? a.alias() : "");
      return true;
    });
    r.add("SELECT", [](Call& c, Value& out) {
      WorkAreas& w = c.session().areas();
      // Unlike areaArg, an unknown alias gives 0 here; an argument that isn't a string gives the
      // current area's number.
      out.setNum(c.arg(0).isStr() ? w.resolve(c.arg(0).asStr()) : w.currentNumber(), 3, 0);
      return true;
    });
    r.add("USED", [](Call& c, Value& out) {
      out.setLogical(areaArg(c).used());
      return true;
    });
    r.add("NETERR", [](Call& c, Value& out) {
      WorkAreas& w = c.session().areas();
      // A logical argument is stored before the answer is read, so the call returns the new value.
      // The flag is shared by all the session's areas.
      if (c.arg(0).isLogical()) w.netErr = c.arg(0).asLogical();
      out.setLogical(w.netErr);
      return true;
    });
    r.add("FCOUNT", [](Call& c, Value& out) {
      out.setNum(areaArg(c, 1).fieldCount(), 3, 0);
      return true;
    });
    auto fieldName = [](Call& c, Value& out) {
      WorkArea& a = c.session().areas().current();
      int i = c.arg(0).isNum() ? static_cast<int>(c.arg(0).asNum()) : 0;
      // Field numbers start at 1, so 1 reads fields()[0]. A number out of range or a closed area
      // gives an empty string.
      out.setStr(a.used() && i >= 1 && i <= a.fieldCount()
                     ? a.table()->fields()[static_cast<std::size_t>(i - 1)].name
                     : "");
      return true;
    };
    r.add("FIELDNAME", fieldName);
    r.add("FIELD", fieldName);
    r.add("INDEXORD", [](Call& c, Value& out) {
      out.setNum(areaArg(c, 1).order(), 3, 0);
      return true;
    });
    r.add("INDEXKEY", [](Call& c, Value& out) {
      WorkArea& a = c.session().areas().current();
      int n = c.arg(0).isNum() ? static_cast<int>(c.arg(0).asNum()) : 0;
      // Zero or a non-numeric argument means the area's current order.
      if (n == 0) n = a.order();
      IndexOrder* o = a.orderAt(n);
      out.setStr(o ? o->ntx->header().keyExpr : "");
      return true;
    });
    r.add("DBFILTER", [](Call& c, Value& out) {
      out.setStr(areaArg(c).filterText());
      return true;
    });
    r.add("RECSIZE", [](Call& c, Value& out) {
      WorkArea& a = areaArg(c);
      // table() is reached only when the area is in use; otherwise the size is 0.
      out.setNum(a.used() ? a.table()->recLen() : 0, 5, 0);
      return true;
    });
    r.add("HEADER", [](Call& c, Value& out) {
      WorkArea& a = areaArg(c);
      out.setNum(a.used() ? a.table()->header().headerLen : 0, 5, 0);
      return true;
    });
    r.add("RLOCK", [](Call& c, Value& out) {
      Result<bool> r = c.session().areas().current().rlock();
      // A refused lock and a failed attempt both answer false; the failure's details are not
      // passed on.
      out.setLogical(r.ok() && *r);
      return true;
    });
    r.add("FLOCK", [](Call& c, Value& out) {
      Result<bool> r = c.session().areas().current().flock();
      out.setLogical(r.ok() && *r);
      return true;
    });
  });
}

}  // namespace virivu::runtime
