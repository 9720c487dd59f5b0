// The work area itself: opening and closing its table, evaluating expressions on
// its record, its filter and its relations.
#include "runtime/table/work_area.h"

#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/work_area_parts.h"

namespace virivu::runtime {

using work_area_parts::refused;

// Destructors must not let an exception out, so anything close() throws ends here, and its
// returned status has no one to go to.
WorkArea::~WorkArea() {
  try {
    (void)close();
  } catch (...) {
    // A key that raises while the last record is written: the area is closed.
  }
}

Session& WorkArea::session() { return owner_.session(); }

bool WorkArea::hidesDeleted() { return session().set().deleted; }

std::int32_t WorkArea::today() { return owner_.today(); }

// The guard's destructor restores the selection even when the expression throws: with area 3
// selected, evaluating on area 1 selects 1 and then goes back to 3.
void WorkArea::evalHere(const Expr& e, Value& out) {
  int before = owner_.currentNumber();
  owner_.select(number_);
  struct Back {
    WorkAreas& w;
    int n;
    ~Back() { w.select(n); }
  } back{owner_, before};
  e.eval(session(), out);
}

bool WorkArea::testHere(const Expr& e) {
  int before = owner_.currentNumber();
  owner_.select(number_);
  struct Back {
    WorkAreas& w;
    int n;
    ~Back() { w.select(n); }
  } back{owner_, before};
  return e.test(session());
}

Status WorkArea::open(const std::string& hostPath, const std::string& alias, OpenMode mode) {
  // The old table goes first, so an open that fails afterwards leaves the area without a table. On
  // an unused area close() does nothing and succeeds.
  if (Status s = close(); !s) return s;
  Result<std::unique_ptr<DbfFile>> t = DbfFile::open(hostPath, mode);
  if (!t) return t.takeFailure();
  dbf_ = std::move(*t);
  dbf_->setToday(owner_.today());
  alias_ = alias;
  // The buffer needs its full record length before goTop(), because load() copies as many bytes as
  // buf_ holds.
  buf_.assign(static_cast<std::size_t>(dbf_->recLen()), ' ');
  owner_.bump();
  return goTop();
}

Status WorkArea::close() {
  if (!dbf_) return {};
  Status s;
  // If the flush throws, dirty_ is cleared first so that the nested close() has no changed record
  // to write again; the exception then goes on to the caller.
  try {
    s = flush();
  } catch (...) {
    // The handler broke off writing the last record: the area still closes.
    dirty_ = false;
    (void)close();
    throw;
  }
  orders_.clear();
  order_ = 0;
  filter_ = Expr();
  filterText_.clear();
  relations_.clear();
  Status c = dbf_->close(owner_.today());
  dbf_.reset();
  alias_.clear();
  buf_.clear();
  orig_.clear();
  dirty_ = false;
  recno_ = 0;
  eof_ = bof_ = true;
  found_ = false;
  owner_.bump();
  // A failed flush does not stop the closing, but its failure is returned ahead of one from
  // closing the file.
  return s ? c : s;
}

Status WorkArea::setFilter(const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos) {
    filter_ = Expr();
    filterText_.clear();
    return {};
  }
  // Compiled before anything is replaced, so a text with a syntax error leaves the previous filter
  // in force.
  Result<Expr> e = Expr::compile(text);
  if (!e) {
    owner_.genHint = gen::kSyntax;
    return e.takeFailure();
  }
  filter_ = std::move(*e);
  filterText_ = text;
  return {};
}

Status WorkArea::setRelation(int childArea, const std::string& keyText) {
  if (childArea < 1 || childArea > kMaxAreas || childArea == number_)
    return refused(owner_, gen::kNoAlias, "invalid child area for a relation");
  Result<Expr> e = Expr::compile(keyText);
  if (!e) {
    owner_.genHint = gen::kSyntax;
    return e.takeFailure();
  }
  relations_.push_back(Relation{childArea, std::move(*e), keyText});
  return {};
}

}  // namespace virivu::runtime
