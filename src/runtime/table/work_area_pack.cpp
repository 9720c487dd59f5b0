// Pack and zap, on a table used exclusively.
#include "runtime/table/work_area.h"

#include <filesystem>

#include "runtime/error/error.h"
#include "runtime/table/work_area_parts.h"

namespace virivu::runtime {

using work_area_parts::refused;

// The first test must stay first, since the ones after it read through dbf_. The caller's word
// starts the shared-use message, as in "pack needs the table exclusively".
Status WorkArea::requireExclusive(const char* what) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (dbf_->shared())
    return refused(owner_, gen::kShared, std::string(what) + " needs the table exclusively",
                   dbf_->path());
  if (dbf_->readOnly()) return refused(owner_, gen::kReadOnly, "table opened read-only", dbf_->path());
  return {};
}

// Slides the kept records down in place: r reads, w writes, and w never passes r, so no record is
// overwritten before it is read. With record 2 of 3 marked '*', record 3 is written as 2 and the
// table is cut to 2.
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
        // The text goes to a new block number, so the field in the record must be encoded again.
        Result<std::uint32_t> b = newMemo->write(*text);
        if (!b) return b.takeFailure();
        if (Status s = encodeField(f, Value::num(*b), rec.data()); !s) return s;
      }
    }
    ++w;
    // A record that has not moved is already right on disk, unless its memo pointers changed.
    if (w != r || newMemo)
      if (Status s = t.write(w, rec.data()); !s) return s;
  }
  if (Status s = t.truncateTo(w); !s) return s;
  if (newMemo) {
    std::string memoPath = t.memo()->path();
    newMemo->close();
    std::error_code ec;
    std::filesystem::rename(memoTmp, memoPath, ec);
    if (ec)
      return Failure::make(FailKind::Io, "cannot replace the memo file: " + ec.message(), memoPath);
    // Reopen the table so that its memo handle is the new file.
    std::string path = t.path();
    std::string alias = alias_;
    // Index paths and order number are taken before close(), to be handed back after open().
    std::vector<std::string> idx;
    for (IndexOrder& o : orders_) idx.push_back(o.ntx->path());
    int keep = order_;
    // requireExclusive() has established that the table was neither shared nor read-only, so this
    // reopens it the same way.
    OpenMode mode{false, false};
    if (Status s = close(); !s) return s;
    if (Status s = open(path, alias, mode); !s) return s;
    for (const std::string& p : idx)
      if (Status s = addIndex(p); !s) return s;
    order_ = keep;
  }
  // Index entries carry record numbers, and packing has changed those.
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
    // Ends the update even when clear() failed; the failure of clear() is reported first.
    Status e = o.ntx->endUpdate();
    if (!c) return c;
    if (!e) return e;
  }
  return goTop();
}

}  // namespace virivu::runtime
