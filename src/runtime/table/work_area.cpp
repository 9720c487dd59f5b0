#include "runtime/table/work_area.h"

#include <cstring>
#include <filesystem>

#include "runtime/error/error.h"
#include "runtime/files/dos_error.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"

namespace virivu::runtime {

namespace {

Failure refused(WorkAreas& w, int gen, const std::string& msg, const std::string& file = {}) {
  w.genHint = gen;
  return Failure::make(FailKind::Refused, msg, file);
}

}  // namespace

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
  if (Status s = close(); !s) return s;
  Result<std::unique_ptr<DbfFile>> t = DbfFile::open(hostPath, mode);
  if (!t) return t.takeFailure();
  dbf_ = std::move(*t);
  dbf_->setToday(owner_.today());
  alias_ = alias;
  buf_.assign(static_cast<std::size_t>(dbf_->recLen()), ' ');
  owner_.bump();
  return goTop();
}

Status WorkArea::close() {
  if (!dbf_) return {};
  Status s;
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
  return s ? c : s;
}

Status WorkArea::attachIndex(std::unique_ptr<NtxIndex> ntx) {
  IndexOrder o;
  Result<Expr> k = Expr::compile(ntx->header().keyExpr);
  if (!k) {
    owner_.genHint = gen::kSyntax;
    return Failure::make(FailKind::Corrupt, "index key \"" + ntx->header().keyExpr +
                                                "\" cannot be compiled: " + k.failure().message,
                         ntx->path(), dos::kInvalidData);
  }
  o.key = std::move(*k);
  if (!ntx->header().forExpr.empty()) {
    Result<Expr> f = Expr::compile(ntx->header().forExpr);
    if (!f) return Failure::make(FailKind::Corrupt, "index condition cannot be compiled", ntx->path());
    o.forCond = std::move(*f);
  }
  o.ntx = std::move(ntx);
  orders_.push_back(std::move(o));
  if (orders_.size() == 1) order_ = 1;
  cursorSynced_ = false;
  // A change a dead station left half done is repaired before the index is used.
  IndexOrder& added = orders_.back();
  std::error_code ec;
  std::uintmax_t pending = std::filesystem::file_size(NtxIndex::journalPath(added.ntx->path()), ec);
  if (dbf_ && !dbf_->readOnly() && !ec && pending > 0) {
    if (Status s = beginIndexUpdate(added); !s) return s;
    if (Status e = added.ntx->endUpdate(); !e) return e;
  }
  return {};
}

Status WorkArea::beginIndexUpdate(IndexOrder& o) {
  if (Status s = o.ntx->beginUpdate(); !s) return s;
  if (!o.ntx->journalHot()) return {};
  Status r = repairIndex(o);
  if (!r) (void)o.ntx->endUpdate(false);
  return r;
}

Status WorkArea::repairIndex(IndexOrder& o) {
  Result<std::vector<NtxMove>> moves = o.ntx->rollBack();
  if (!moves) return moves.takeFailure();
  std::string rec(static_cast<std::size_t>(dbf_->recLen()), ' '), key;
  for (const NtxMove& m : *moves) {
    // The index is as it was before that change: the record under its old key.
    if (m.wasIn)
      if (Result<bool> r = o.ntx->remove(m.oldKey, m.recno); !r) return r.takeFailure();
    Result<bool> here = dbf_->readIfPresent(m.recno, rec.data());
    if (!here) return here.takeFailure();
    if (!*here) continue;  // an append that never reached the table
    // The entry the record holds now.
    std::swap(buf_, rec);
    std::uint32_t at = recno_;
    recno_ = m.recno;
    Status k = keyOf(o, key);
    bool in = k.ok() && (o.forCond.empty() || testHere(o.forCond));
    recno_ = at;
    std::swap(buf_, rec);
    if (!k) return k;
    if (!in) continue;
    Result<bool> there = o.ntx->locate(key, m.recno);
    if (!there) return there.takeFailure();
    if (!*there)
      if (Status s = o.ntx->insert(key, m.recno); !s) return s;
  }
  cursorSynced_ = false;
  return {};
}

Status WorkArea::addIndex(const std::string& hostPath) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  Result<std::unique_ptr<NtxIndex>> x = NtxIndex::open(hostPath, dbf_->shared(), dbf_->readOnly());
  if (!x) return x.takeFailure();
  return attachIndex(std::move(*x));
}

Status WorkArea::clearIndexes() {
  if (Status s = flush(); !s) return s;
  orders_.clear();
  order_ = 0;
  return {};
}

Status WorkArea::keyOf(IndexOrder& o, std::string& key) {
  evalHere(o.key, scratch_);
  if (!encodeKey(scratch_, o.ntx->keySize(), o.ntx->header().keyDec, key)) {
    owner_.genHint = gen::kDataType;
    return Failure::make(FailKind::BadArg, "index key \"" + o.ntx->header().keyExpr +
                                               "\" does not give a text, number, date or logical",
                         o.ntx->path());
  }
  return {};
}

Status WorkArea::indexKey(int n, std::string& key, bool& included) {
  IndexOrder* o = orderAt(n);
  if (!o) return refused(owner_, gen::kNoOrder, "no index order " + std::to_string(n));
  if (Status s = keyOf(*o, key); !s) return s;
  included = o->forCond.empty() || testHere(o->forCond);
  return {};
}

Status WorkArea::createIndex(const std::string& hostPath, const std::string& keyText,
                             bool unique, const BuildHook& hook, const std::string& storedKey,
                             const IndexShape& shape) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (Status s = flush(); !s) return s;
  orders_.clear();
  order_ = 0;
  if (Status s = buildIndexFile(hostPath, keyText, storedKey.empty() ? keyText : storedKey,
                                unique, hook, shape);
      !s)
    return s;
  if (Status s = addIndex(hostPath); !s) return s;
  return goTop();
}

Status WorkArea::reindex(const BuildHook& hook) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (Status s = flush(); !s) return s;
  // Each index is built again as its file describes it: the key, the unique flag,
  // the FOR condition and the order (an index another program wrote descending
  // stays descending).
  struct Def {
    std::string path, key;
    bool unique;
    IndexShape shape;
  };
  std::vector<Def> defs;
  for (IndexOrder& o : orders_) {
    const NtxHeader& h = o.ntx->header();
    defs.push_back({o.ntx->path(), h.keyExpr, h.unique, IndexShape{h.forExpr, h.descending}});
  }
  int keepOrder = order_;
  orders_.clear();
  order_ = 0;
  for (const Def& d : defs) {
    if (Status s = buildIndexFile(d.path, d.key, d.key, d.unique, hook, d.shape); !s) return s;
    if (Status s = addIndex(d.path); !s) return s;
  }
  order_ = keepOrder <= orderCount() ? keepOrder : 0;
  return goTop();
}

Status WorkArea::buildIndexFile(const std::string& path, const std::string& keyText,
                                const std::string& stored, bool unique, const BuildHook& hook,
                                const IndexShape& shape) {
  WorkArea& a = *this;
  Result<Expr> k = Expr::compile(keyText);
  if (!k) return Failure::make(FailKind::BadArg, "index key: " + k.failure().message, path);
  Expr forCond;
  if (shape.forCond.find_first_not_of(' ') != std::string::npos) {
    Result<Expr> f = Expr::compile(shape.forCond);
    if (!f) return Failure::make(FailKind::BadArg, "index FOR condition: " + f.failure().message, path);
    forCond = std::move(*f);
  }
  DbfFile& t = *a.table();
  if (Status st = t.refresh(); !st) return st;
  std::uint32_t n = t.count();
  // The build covers the records counted now. The key (a progress display in it)
  // may ask for LASTREC() at every record: it gets this count, without going to the
  // file again (held exclusively the count cannot change; shared, records appended
  // meanwhile are not part of this build anyway).
  struct HoldCount {
    bool& held;
    ~HoldCount() { held = false; }
  } hold{countHeld_};
  countHeld_ = true;
  // The key's type and width come from the first record (the phantom when empty).
  if (Status st = a.goTo(n > 0 ? 1 : n + 1); !st) return st;
  Value v;
  a.evalHere(*k, v);
  // A key with a progress hook (the stored key plus a call that adds "" or 0) takes
  // the stored key's width: a number plus 0 has no field width of its own, and the
  // file is to be the one the stored key builds.
  if (stored != keyText && v.type() == Type::Numeric) {
    Result<Expr> plain = Expr::compile(stored);
    Value pv;
    if (plain) a.evalHere(*plain, pv);
    if (plain && pv.type() == Type::Numeric && pv.width() > 0)
      v.setNum(v.asNum(), pv.width(), pv.decimals());
  }
  int keySize = 0, keyDec = 0;
  switch (v.type()) {
    case Type::Character: keySize = static_cast<int>(v.asStr().size()); break;
    case Type::Numeric:
      keySize = v.width() > 0 ? v.width() : 10;
      keyDec = v.decimals() > 0 ? v.decimals() : 0;
      if (keyDec > 0 && keySize < keyDec + 2) keySize = keyDec + 2;
      break;
    case Type::Date: keySize = 8; break;
    case Type::Logical: keySize = 1; break;
    default:
      return Failure::make(FailKind::BadArg, "index key \"" + keyText + "\" does not give a text, number, date or logical", path);
  }
  if (keySize < 1) return Failure::make(FailKind::BadArg, "index key \"" + keyText + "\" is empty", path);
  if (keySize > kNtxMaxKey) keySize = kNtxMaxKey;
  NtxBuildInput in;
  in.keys.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(keySize));
  in.recnos.reserve(n);
  std::string key, run;
  const std::uint32_t kRun = 512;  // records read at a time
  const std::size_t recLen = static_cast<std::size_t>(t.recLen());
  for (std::uint32_t r = 1; r <= n; ++r) {
    if ((r - 1) % kRun == 0) {
      std::uint32_t m = n - r + 1 < kRun ? n - r + 1 : kRun;
      run.resize(m * recLen);
      if (Status st = t.readRun(r, m, run.data()); !st) return st;
    }
    a.standOn(r, run.data() + ((r - 1) % kRun) * recLen);
    if (!forCond.empty() && !a.testHere(forCond)) {
      if (hook) hook(r);
      continue;
    }
    a.evalHere(*k, v);
    if (!encodeKey(v, keySize, keyDec, key))
      return Failure::make(FailKind::BadArg, "index key changes type at record " + std::to_string(r), path);
    in.keys += key;
    in.recnos.push_back(r);
    if (hook) hook(r);
  }
  (void)a.goTo(n + 1);
  NtxHeader h = makeNtxHeader(keySize, keyDec, stored, unique);
  h.forExpr = forCond.empty() ? std::string() : runtime::trimmed(shape.forCond);
  h.descending = shape.descending;
  return NtxIndex::build(path, std::move(h), std::move(in));
}

Status WorkArea::setOrder(int n) {
  if (n < 0 || n > orderCount()) return refused(owner_, gen::kNoOrder, "no index order " + std::to_string(n));
  if (Status s = flush(); !s) return s;
  order_ = n;
  cursorSynced_ = false;
  return {};
}

Status WorkArea::setFilter(const std::string& text) {
  if (text.find_first_not_of(' ') == std::string::npos) {
    filter_ = Expr();
    filterText_.clear();
    return {};
  }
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

std::uint32_t WorkArea::recCount() {
  if (!dbf_) return 0;
  // A count that cannot be read again goes to the error handler (Retry reads it
  // again, Default answers the last count known) instead of passing as current.
  // During a build the count the build started with stands (countHeld_).
  for (int tries = 1; !countHeld_; ++tries) {
    Status st = dbf_->refresh();
    if (st) break;
    ErrorDescription e = describe(st.failure(), gen::kRead, "DBFNTX", "RECCOUNT");
    e.tries = tries;
    e.canRetry = true;
    e.canDefault = true;
    if (!session().raiseOrBreak(e)) break;
  }
  return dbf_->count();
}

void WorkArea::standOn(std::uint32_t recno, const char* bytes) {
  std::memcpy(buf_.data(), bytes, buf_.size());
  recno_ = recno;
  eof_ = bof_ = found_ = false;
  dirty_ = false;
  cursorSynced_ = false;
}

void WorkArea::setPhantom() {
  recno_ = dbf_->count() + 1;
  buf_.assign(static_cast<std::size_t>(dbf_->recLen()), ' ');
  eof_ = true;
  dirty_ = false;
  cursorSynced_ = false;
}

Status WorkArea::load(std::uint32_t recno) {
  if (recno > dbf_->count() && dbf_->shared())
    if (Status s = dbf_->refresh(); !s) return s;
  if (recno < 1 || recno > dbf_->count()) {
    setPhantom();
    return {};
  }
  // Through the table's mapping where it can be mapped: the same bytes a read gives
  // (another station's writes included), without a system call for each move.
  if (const char* p = dbf_->recordInPlace(recno)) {
    std::memcpy(buf_.data(), p, buf_.size());
  } else if (Status s = dbf_->read(recno, buf_.data()); !s) {
    return s;
  }
  recno_ = recno;
  eof_ = false;
  dirty_ = false;
  cursorSynced_ = false;
  return {};
}

bool WorkArea::visible() {
  if (eof_) return true;
  if (session().set().deleted && buf_[0] == '*') return false;
  if (!filter_.empty() && !testHere(filter_)) return false;
  return true;
}

Status WorkArea::syncCursor(IndexOrder& o) {
  if (cursorSynced_ || eof_) return {};
  std::string key;
  if (Status s = keyOf(o, key); !s) return s;
  Result<bool> r = o.ntx->locate(key, recno_);
  if (!r) return r.takeFailure();
  cursorSynced_ = true;
  if (!*r) cursorAhead_ = true;  // not in the index: the cursor stands on its successor
  return {};
}

Status WorkArea::indexStep(IndexOrder& o, bool forward, bool& off) {
  off = false;
  Result<bool> r = false;
  if (forward) {
    if (eof_) {
      off = true;
      return {};
    }
    if (Status s = syncCursor(o); !s) return s;
    if (cursorAhead_) r = o.ntx->positioned();
    else r = o.ntx->next();
  } else {
    if (eof_) {
      r = o.ntx->last();
    } else {
      if (Status s = syncCursor(o); !s) return s;
      r = o.ntx->prev();
    }
  }
  cursorAhead_ = false;
  if (!r) return r.takeFailure();
  if (!*r) {
    off = true;
    return {};
  }
  return positionOnIndex(o, true);
}

Status WorkArea::positionOnIndex(IndexOrder& o, bool on) {
  cursorAhead_ = false;
  if (!on) {
    setPhantom();
    return {};
  }
  std::uint32_t r = o.ntx->recno();
  if (r > dbf_->count())
    if (Status s = dbf_->refresh(); !s) return s;
  if (r < 1 || r > dbf_->count()) {
    owner_.genHint = gen::kCorruption;
    return Failure::make(FailKind::Corrupt, "index points to record " + std::to_string(r) +
                                                " beyond the end of the table",
                         o.ntx->path(), dos::kInvalidData);
  }
  if (Status s = load(r); !s) return s;
  cursorSynced_ = true;
  return {};
}

Status WorkArea::skipVisible(long dir) {
  bool off = false;
  while (!eof_ && !visible()) {
    if (order_) {
      if (Status s = indexStep(orders_[static_cast<std::size_t>(order_ - 1)], dir > 0, off); !s) return s;
    } else {
      if (dir > 0) {
        if (Status s = load(recno_ + 1); !s) return s;
      } else if (recno_ <= 1) {
        off = true;
      } else if (Status s = load(recno_ - 1); !s) {
        return s;
      }
    }
    if (off) {
      setPhantom();
      break;
    }
  }
  return {};
}

Status WorkArea::goTop() { return goEnd(true); }
Status WorkArea::goBottom() { return goEnd(false); }

Status WorkArea::goEnd(bool top) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (Status s = flush(); !s) return s;
  if (Status s = dbf_->refresh(); !s) return s;
  if (order_) {
    IndexOrder& o = orders_[static_cast<std::size_t>(order_ - 1)];
    Result<bool> r = top ? o.ntx->first() : o.ntx->last();
    if (!r) return r.takeFailure();
    if (Status s = positionOnIndex(o, *r); !s) return s;
  } else if (Status s = load(top ? 1 : dbf_->count()); !s) {
    return s;
  }
  // From there to the first visible record, moving away from that end.
  if (Status s = skipVisible(top ? 1 : -1); !s) return s;
  bof_ = eof_;
  found_ = false;
  return afterMove();
}

Status WorkArea::goTo(std::uint32_t recno) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (Status s = flush(); !s) return s;
  if (Status s = load(recno); !s) return s;
  bof_ = false;
  found_ = false;
  return afterMove();
}

Status WorkArea::skip(long n) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (Status s = flush(); !s) return s;
  bof_ = false;
  if (n == 0) {
    if (Status s = load(recno_); !s) return s;
    return afterMove();
  }
  long dir = n > 0 ? 1 : -1;
  for (long k = 0; k < (n > 0 ? n : -n); ++k) {
    bool off = false;
    do {
      if (order_) {
        if (Status s = indexStep(orders_[static_cast<std::size_t>(order_ - 1)], dir > 0, off); !s) return s;
      } else if (dir > 0) {
        if (eof_) off = true;
        else if (Status s = load(recno_ + 1); !s) return s;
        if (eof_) off = true;
      } else {
        if (eof_)
          if (Status s = dbf_->refresh(); !s) return s;
        std::uint32_t from = eof_ ? dbf_->count() + 1 : recno_;
        if (from <= 1) off = true;
        else if (Status s = load(from - 1); !s) return s;
      }
    } while (!off && !visible());
    if (off) {
      if (dir > 0) {
        setPhantom();
      } else {
        // Before the first record: stand on the first visible one, BOF true.
        if (Status s = goTop(); !s) return s;
        bof_ = true;
        return {};
      }
      break;
    }
  }
  found_ = false;
  return afterMove();
}

Status WorkArea::seek(const Value& key, bool softseek, bool last) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (!order_) return refused(owner_, gen::kNoOrder, "work area not indexed");
  if (Status s = flush(); !s) return s;
  IndexOrder& o = orders_[static_cast<std::size_t>(order_ - 1)];
  const int ks = o.ntx->keySize();
  std::string want;
  if (key.isStr()) {
    want = key.asStr().substr(0, static_cast<std::size_t>(ks));
    if (session().set().exact) want.resize(static_cast<std::size_t>(ks), ' ');
  } else if (!encodeKey(key, ks, o.ntx->header().keyDec, want)) {
    owner_.genHint = gen::kDataType;
    return Failure::make(FailKind::BadArg, "a seek needs a text, number, date or logical");
  }
  if (Status s = dbf_->refresh(); !s) return s;
  bool found = false;
  Result<bool> r = o.ntx->seek(want, found);
  if (!r) return r.takeFailure();
  if (*r && found && last) {
    // The last of the equal keys: run to the end of them, then one back.
    std::uint32_t lastRec;
    do {
      lastRec = o.ntx->recno();
      r = o.ntx->next();
      if (!r) return r.takeFailure();
    } while (*r && o.ntx->key().compare(0, want.size(), want) == 0);
    bool dummy;
    r = o.ntx->seek(want, dummy);
    if (!r) return r.takeFailure();
    while (*r && o.ntx->recno() != lastRec) {
      r = o.ntx->next();
      if (!r) return r.takeFailure();
    }
  }
  if (Status s = positionOnIndex(o, *r); !s) return s;
  if (Status s = skipVisible(1); !s) return s;
  if (found && !eof_) found = o.ntx->key().compare(0, want.size(), want) == 0;
  else found = false;
  if (!found && !softseek) setPhantom();
  found_ = found;
  bof_ = false;
  return afterMove();
}

Status WorkArea::afterMove() {
  if (relations_.empty()) return {};
  // Relations may chain through areas; a chain that comes back round is cut.
  if (owner_.relationDepth >= kMaxAreas) return refused(owner_, gen::kLimit, "relations form a loop");
  ++owner_.relationDepth;
  struct Depth {
    WorkAreas& w;
    ~Depth() { --w.relationDepth; }
  } depth{owner_};
  for (Relation& rel : relations_) {
    WorkArea& child = owner_.area(rel.child);
    if (!child.used()) continue;
    evalHere(rel.key, scratch_);
    Value k = scratch_;
    if (child.order_ > 0) {
      if (Status s = child.seek(k, false); !s) return s;
    } else if (k.isNum()) {
      if (Status s = child.goTo(static_cast<std::uint32_t>(k.asNum() > 0 ? k.asNum() : 0)); !s) return s;
    } else {
      return refused(owner_, gen::kNoOrder, "relation child " + child.alias() + " has no index");
    }
  }
  return {};
}

int WorkArea::fieldCount() const { return dbf_ ? static_cast<int>(dbf_->fields().size()) : 0; }

int WorkArea::fieldIndex(std::string_view name) const { return dbf_ ? dbf_->fieldIndex(name) : -1; }

Status WorkArea::getField(int index, Value& out) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (index < 0 || index >= fieldCount()) return refused(owner_, gen::kBound, "no such field");
  const FieldDef& f = dbf_->fields()[static_cast<std::size_t>(index)];
  decodeField(f, buf_.data(), out);
  if (f.type != 'M') return {};
  if (!dbf_->memo()) {
    out.setStr("", true);
    return Failure::make(FailKind::Corrupt, "memo file missing", dbf_->path());
  }
  Result<std::uint32_t> block = memoBlock(out.asNum(), dbf_->memo()->path());
  Result<std::string> text = block ? dbf_->memo()->read(*block) : Result<std::string>(block.takeFailure());
  if (!text) {
    out.setStr("", true);
    owner_.genHint = gen::kCorruption;
    return text.takeFailure();
  }
  out.setStr(*text, true);
  return {};
}

Status WorkArea::requireLock() {
  if (dbf_->readOnly()) return refused(owner_, gen::kReadOnly, "table opened read-only", dbf_->path());
  if (dbf_->shared() && !dbf_->holdsRecordLock(recno_))
    return refused(owner_, gen::kUnlocked, "record " + std::to_string(recno_) + " is not locked", dbf_->path());
  return {};
}

Status WorkArea::putField(int index, const Value& v) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (index < 0 || index >= fieldCount()) return refused(owner_, gen::kBound, "no such field");
  if (eof_) return {};  // the phantom record takes no values
  if (Status s = requireLock(); !s) return s;
  const FieldDef& f = dbf_->fields()[static_cast<std::size_t>(index)];
  if (!dirty_) orig_ = buf_;
  if (f.type == 'M') {
    if (!v.isStr()) {
      owner_.genHint = gen::kDataType;
      return Failure::make(FailKind::BadArg, "data type error in field " + f.name);
    }
    if (!dbf_->memo()) return Failure::make(FailKind::Corrupt, "memo file missing", dbf_->path());
    Result<std::uint32_t> block = dbf_->memo()->write(v.asStr());
    if (!block) return block.takeFailure();
    dirty_ = true;
    return encodeField(f, Value::num(*block), buf_.data());
  }
  Status s = encodeField(f, v, buf_.data());
  if (!s) {
    owner_.genHint = v.isNum() && f.type == 'N' ? gen::kDataWidth : gen::kDataType;
    return s;
  }
  dirty_ = true;
  return {};
}

Status WorkArea::setDeleted(bool mark) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (eof_) return {};
  if (Status s = requireLock(); !s) return s;
  if (!dirty_) orig_ = buf_;
  buf_[0] = mark ? '*' : ' ';
  dirty_ = true;
  return {};
}

Status WorkArea::flush() {
  if (!dbf_ || !dirty_) return {};
  // The entries the change moves, found before anything is written.
  struct Move {
    IndexOrder* o;
    std::string oldKey, newKey;
    bool oldIn, newIn;
  };
  std::vector<Move> moves;
  Status keyFail;
  for (IndexOrder& o : orders_) {
    Move m{&o, {}, {}, false, false};
    std::swap(buf_, orig_);
    Status k = keyOf(o, m.oldKey);
    m.oldIn = k.ok() && (o.forCond.empty() || testHere(o.forCond));
    std::swap(buf_, orig_);
    if (k) k = keyOf(o, m.newKey);
    if (!k) {
      keyFail = k;
      break;
    }
    m.newIn = o.forCond.empty() || testHere(o.forCond);
    if (m.oldKey != m.newKey || m.oldIn != m.newIn) moves.push_back(std::move(m));
  }
  if (!keyFail) {
    // A key that cannot be made: the record is written, its entries left.
    Status w = dbf_->write(recno_, buf_.data());
    if (w) dirty_ = false;
    orig_.clear();
    return w ? keyFail : w;
  }
  // Each index that moves is locked and told which entry moves, before the table is
  // written: a station that dies from here on leaves the journal that repairs it.
  std::size_t begun = 0;
  Status s;
  while (s && begun < moves.size()) {
    Move& m = moves[begun];
    s = beginIndexUpdate(*m.o);
    if (!s) break;
    ++begun;
    s = m.o->ntx->journal({NtxMove{recno_, m.oldIn, m.oldKey}});
  }
  if (s) s = dbf_->write(recno_, buf_.data());
  if (!s) {
    // Nothing written to the table: the journals are moot.
    for (std::size_t i = 0; i < begun; ++i) (void)moves[i].o->ntx->endUpdate();
    return s;
  }
  dirty_ = false;
  for (Move& m : moves) {
    if (s && m.oldIn) {
      Result<bool> r = m.o->ntx->remove(m.oldKey, recno_);
      if (!r) s = r.takeFailure();
    }
    if (s && m.newIn) s = m.o->ntx->insert(m.newKey, recno_);
    Status e = m.o->ntx->endUpdate(s.ok());
    if (s && !e) s = e;
  }
  orig_.clear();
  cursorSynced_ = false;
  return s;
}

void WorkArea::discardChanges() {
  if (!dirty_) return;
  buf_ = orig_;
  orig_.clear();
  dirty_ = false;
}

Status WorkArea::commit() {
  if (Status s = flush(); !s) return s;
  return dbf_ ? dbf_->flushPending() : Status{};
}

Status WorkArea::append() {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (dbf_->readOnly()) return refused(owner_, gen::kReadOnly, "table opened read-only", dbf_->path());
  if (Status s = flush(); !s) return s;
  // One record lock per area: the new record's lock replaces the others.
  if (!dbf_->holdsFileLock()) {
    std::vector<std::uint32_t> held(dbf_->recordLocks().begin(), dbf_->recordLocks().end());
    for (std::uint32_t r : held) (void)dbf_->unlockRecord(r);
  }
  // The blank record, made in the room of the area's last one (an append per record
  // of a load costs no allocation for it).
  std::string blank = std::move(blank_);
  blank.assign(static_cast<std::size_t>(dbf_->recLen()), ' ');
  // The blank record's entries, and the indexes that take it, locked and told of the
  // new record before it is written (see flush()).
  std::vector<std::pair<IndexOrder*, std::string>> entries;
  Status s;
  if (!orders_.empty()) {
    std::swap(buf_, blank);
    for (IndexOrder& o : orders_) {
      std::string key;
      s = keyOf(o, key);
      if (!s) break;
      if (o.forCond.empty() || testHere(o.forCond)) entries.emplace_back(&o, std::move(key));
    }
    std::swap(buf_, blank);
  }
  if (!s) return s;
  // The record number the append will take, for the journal (only when an index
  // takes the record: a table without indexes pays nothing for it).
  std::uint32_t expected = dbf_->count() + 1;
  if (!entries.empty() && dbf_->shared()) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(dbf_->path(), ec);
    std::uint32_t headerLen = dbf_->header().headerLen;
    if (!ec && size >= headerLen)
      expected = static_cast<std::uint32_t>((size - headerLen) / dbf_->recLen()) + 1;
  }
  std::size_t begun = 0;
  while (s && begun < entries.size()) {
    s = beginIndexUpdate(*entries[begun].first);
    if (!s) break;
    ++begun;
    s = entries[begun - 1].first->ntx->journal({NtxMove{expected, false, {}}});
  }
  // A table used alone and without indexes lets its new record wait with those
  // appended before it (DbfFile::append): no key can point to it before it is written.
  Result<std::uint32_t> r = s ? dbf_->append(blank.data(), true, orders_.empty())
                              : Result<std::uint32_t>(s.takeFailure());
  if (!r) {
    for (std::size_t i = 0; i < begun; ++i) (void)entries[i].first->ntx->endUpdate();
    if (r.failure().kind == FailKind::Locked) owner_.genHint = gen::kAppendLock;
    return r.takeFailure();
  }
  std::swap(buf_, blank);
  blank_ = std::move(blank);  // the previous record's room, for the next append
  recno_ = *r;
  eof_ = bof_ = found_ = false;
  dirty_ = false;
  cursorSynced_ = false;
  // Other stations follow the indexes to records they must find in the table: a
  // shared table's collected records go out before their keys do.
  if (s && dbf_->shared() && !entries.empty()) s = dbf_->flushPending();
  for (auto& [o, key] : entries) {
    // Another station without these indexes appended first: its record and ours.
    if (s && *r != expected) s = o->ntx->journal({NtxMove{expected, false, {}}, NtxMove{*r, false, {}}});
    if (s) s = o->ntx->insert(key, recno_);
    Status e = o->ntx->endUpdate(s.ok());
    if (s && !e) s = e;
  }
  return s;
}

Result<bool> WorkArea::rlock(std::uint32_t recno) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (!dbf_->shared() || dbf_->holdsFileLock()) return true;
  std::uint32_t target = recno ? recno : recno_;
  if (Status s = flush(); !s) return s.takeFailure();
  std::vector<std::uint32_t> held(dbf_->recordLocks().begin(), dbf_->recordLocks().end());
  for (std::uint32_t r : held)
    if (r != target) (void)dbf_->unlockRecord(r);
  Result<bool> got = dbf_->lockRecord(target);
  if (!got || !*got) return got;
  // Granted: the record as the last writer left it.
  if (target == recno_ && !eof_)
    if (Status s = load(recno_); !s) return s.takeFailure();
  return true;
}

Result<bool> WorkArea::flock() {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (!dbf_->shared()) return true;
  if (Status s = flush(); !s) return s.takeFailure();
  Result<bool> got = dbf_->lockFile();
  if (!got || !*got) return got;
  if (!eof_)
    if (Status s = load(recno_); !s) return s.takeFailure();
  return true;
}

Status WorkArea::unlock() {
  if (!dbf_) return {};
  Status s = flush();
  Status u = dbf_->unlockAll();
  return s ? u : s;
}

Status WorkArea::requireExclusive(const char* what) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (dbf_->shared()) return refused(owner_, gen::kShared, std::string(what) + " needs the table exclusively", dbf_->path());
  if (dbf_->readOnly()) return refused(owner_, gen::kReadOnly, "table opened read-only", dbf_->path());
  return {};
}

Status WorkArea::pack(bool compactMemo) {
  if (Status s = requireExclusive("pack"); !s) return s;
  if (Status s = flush(); !s) return s;
  DbfFile& t = *dbf_;
  std::uint32_t n = t.count(), w = 0;
  std::string rec(static_cast<std::size_t>(t.recLen()), ' ');
  std::optional<MemoFile> newMemo;
  std::string memoTmp;
  if (compactMemo && t.memo()) {
    memoTmp = t.memo()->path() + ".pck";
    if (Status s = MemoFile::create(memoTmp); !s) return s;
    Result<MemoFile> m = MemoFile::open(memoTmp, false, false);
    if (!m) return m.takeFailure();
    newMemo = std::move(*m);
  }
  Value v;
  for (std::uint32_t r = 1; r <= n; ++r) {
    if (Status s = t.read(r, rec.data()); !s) return s;
    if (rec[0] == '*') continue;
    if (newMemo) {
      for (const FieldDef& f : t.fields()) {
        if (f.type != 'M') continue;
        decodeField(f, rec.data(), v);
        Result<std::uint32_t> block = memoBlock(v.asNum(), t.memo()->path());
        if (!block) return block.takeFailure();
        Result<std::string> text = t.memo()->read(*block);
        if (!text) return text.takeFailure();
        Result<std::uint32_t> b = newMemo->write(*text);
        if (!b) return b.takeFailure();
        if (Status s = encodeField(f, Value::num(*b), rec.data()); !s) return s;
      }
    }
    ++w;
    if (w != r || newMemo)
      if (Status s = t.write(w, rec.data()); !s) return s;
  }
  if (Status s = t.truncateTo(w); !s) return s;
  if (newMemo) {
    std::string memoPath = t.memo()->path();
    newMemo->close();
    std::error_code ec;
    std::filesystem::rename(memoTmp, memoPath, ec);
    if (ec) return Failure::make(FailKind::Io, "cannot replace the memo file: " + ec.message(), memoPath);
    // Reopen the table so that its memo handle is the new file.
    std::string path = t.path();
    std::string alias = alias_;
    std::vector<std::string> idx;
    for (IndexOrder& o : orders_) idx.push_back(o.ntx->path());
    int keep = order_;
    OpenMode mode{false, false};
    if (Status s = close(); !s) return s;
    if (Status s = open(path, alias, mode); !s) return s;
    for (const std::string& p : idx)
      if (Status s = addIndex(p); !s) return s;
    order_ = keep;
  }
  return reindex();
}

Status WorkArea::zap() {
  if (Status s = requireExclusive("zap"); !s) return s;
  if (Status s = flush(); !s) return s;
  if (Status s = dbf_->truncateTo(0); !s) return s;
  if (Status s = dbf_->resetMemo(); !s) return s;
  for (IndexOrder& o : orders_) {
    if (Status s = o.ntx->beginUpdate(); !s) return s;
    Status c = o.ntx->clear();
    Status e = o.ntx->endUpdate();
    if (!c) return c;
    if (!e) return e;
  }
  return goTop();
}

}  // namespace virivu::runtime
