// A work area's indexes: attaching them, their keys, building and rebuilding them,
// repairing one a dead station left in the middle of an update, the order.
#include "runtime/table/work_area.h"

#include <filesystem>

#include "runtime/error/error.h"
#include "runtime/files/dos_error.h"
#include "runtime/table/work_area_parts.h"
#include "runtime/value/text.h"

namespace virivu::runtime {

using work_area_parts::refused;

Status WorkArea::attachIndex(std::unique_ptr<NtxIndex> ntx) {
  IndexOrder o;
  Result<Expr> k = Expr::compile(ntx->header().keyExpr);
  if (!k) {
    owner_.genHint = gen::kSyntax;
    return Failure::make(
        FailKind::Corrupt,
        "index key \"" + ntx->header().keyExpr + "\" cannot be compiled: " + k.failure().message,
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
    return Failure::make(
        FailKind::BadArg,
        "index key \"" + o.ntx->header().keyExpr + "\" does not give a text, number, date or logical",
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

Status WorkArea::createIndex(const std::string& hostPath, const std::string& keyText, bool unique,
                             const BuildHook& hook, const std::string& storedKey,
                             const IndexShape& shape) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (Status s = flush(); !s) return s;
  orders_.clear();
  order_ = 0;
  if (Status s = buildIndexFile(hostPath, keyText, storedKey.empty() ? keyText : storedKey, unique, hook,
                                shape);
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
      return Failure::make(FailKind::BadArg,
                           "index key \"" + keyText + "\" does not give a text, number, date or logical",
                           path);
  }
  if (keySize < 1)
    return Failure::make(FailKind::BadArg, "index key \"" + keyText + "\" is empty", path);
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
      return Failure::make(FailKind::BadArg, "index key changes type at record " + std::to_string(r),
                           path);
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
  if (n < 0 || n > orderCount())
    return refused(owner_, gen::kNoOrder, "no index order " + std::to_string(n));
  if (Status s = flush(); !s) return s;
  order_ = n;
  cursorSynced_ = false;
  return {};
}

}  // namespace virivu::runtime
