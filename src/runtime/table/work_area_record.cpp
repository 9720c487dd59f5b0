// The record buffer: reading and putting fields, the deletion mark, writing the
// record and its index keys back (flush), and appending a record.
#include "runtime/table/work_area.h"

#include <filesystem>

#include "runtime/error/error.h"
#include "runtime/table/work_area_parts.h"

namespace virivu::runtime {

using work_area_parts::refused;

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
  Result<std::string> text =
      block ? dbf_->memo()->read(*block) : Result<std::string>(block.takeFailure());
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
    return refused(owner_, gen::kUnlocked, "record " + std::to_string(recno_) + " is not locked",
                   dbf_->path());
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
  if (!dbf_->holdsFileLock())
    if (Status s = dbf_->unlockOtherRecords(0); !s) return s;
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
  Result<std::uint32_t> r =
      s ? dbf_->append(blank.data(), true, orders_.empty()) : Result<std::uint32_t>(s.takeFailure());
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

}  // namespace virivu::runtime
