// Positioning: the record count, loading a record, moving through the table in
// record or index order (filter and SET DELETED applied), seeking a key.
#include "runtime/table/work_area.h"

#include <cstring>

#include "runtime/error/error.h"
#include "runtime/files/dos_error.h"
#include "runtime/session/session.h"
#include "runtime/table/work_area_parts.h"

namespace virivu::runtime {

using work_area_parts::refused;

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

// Copies buf_.size() bytes, so the caller must supply a whole record. Neither the visibility rule
// nor the relations are applied, and unwritten changes in the buffer are lost.
void WorkArea::standOn(std::uint32_t recno, const char* bytes) {
  std::memcpy(buf_.data(), bytes, buf_.size());
  recno_ = recno;
  eof_ = bof_ = found_ = false;
  dirty_ = false;
  cursorSynced_ = false;
}

// With 20 records the area stands on number 21. bof_ and found_ are left for the calling movement
// to set.
void WorkArea::setPhantom() {
  recno_ = dbf_->count() + 1;
  buf_.assign(static_cast<std::size_t>(dbf_->recLen()), ' ');
  eof_ = true;
  dirty_ = false;
  cursorSynced_ = false;
}

Status WorkArea::load(std::uint32_t recno) {
  // The known count may be behind what other stations have appended, so it is read again before
  // the number is judged out of range.
  if (recno > dbf_->count() && dbf_->shared())
    if (Status s = dbf_->refresh(); !s) return s;
  // An out-of-range number, 0 included, is not a failure: it gives the phantom record.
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
  // The phantom counts as visible, which ends the skipping loops at the end of the table instead
  // of testing a filter on blanks.
  if (eof_) return true;
  if (session().set().deleted && buf_[0] == '*') return false;
  if (!filter_.empty() && !testHere(filter_)) return false;
  return true;
}

// Finds the current record's entry again after a move that did not use the index. The key is
// computed from buf_, so buf_ must hold the record as it was indexed; the movements flush before
// they get here.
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

// Moves one entry along the index without testing visibility. When off comes back true the area
// still stands on its old record, and the caller decides where it goes.
Status WorkArea::indexStep(IndexOrder& o, bool forward, bool& off) {
  off = false;
  Result<bool> r = false;
  if (forward) {
    if (eof_) {
      off = true;
      return {};
    }
    if (Status s = syncCursor(o); !s) return s;
    // When the record is not in the index, the cursor is already on the next entry. If the index
    // holds records 4 and 9 and the current record 6 falls between them, going forward must take 9
    // as it stands; next() would pass over it. Going back needs no such case, since prev() from 9
    // gives 4.
    if (cursorAhead_) r = o.ntx->positioned();
    else r = o.ntx->next();
  } else {
    if (eof_) {
      // Going back from the phantom record starts at the last entry, as there is no key to locate.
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
  // The index may already name a record that another station appended after the count was read;
  // only a number still too high after the refresh is treated as corruption.
  if (r > dbf_->count())
    if (Status s = dbf_->refresh(); !s) return s;
  if (r < 1 || r > dbf_->count()) {
    owner_.genHint = gen::kCorruption;
    return Failure::make(FailKind::Corrupt,
                         "index points to record " + std::to_string(r) + " beyond the end of the table",
                         o.ntx->path(), dos::kInvalidData);
  }
  if (Status s = load(r); !s) return s;
  // Set after load(), which clears the flag. Here the cursor really is on this record, so the next
  // step needs no locate().
  cursorSynced_ = true;
  return {};
}

// Stays put when the current record is visible. Running out in either direction ends on the
// phantom record, so goBottom() on a table with nothing visible gives EOF.
Status WorkArea::skipVisible(long dir) {
  bool off = false;
  while (!eof_ && !visible()) {
    if (order_) {
      if (Status s = indexStep(orders_[static_cast<std::size_t>(order_ - 1)], dir > 0, off); !s)
        return s;
    } else {
      if (dir > 0) {
        // Past the last record load() sets the phantom, and eof_ then ends the loop.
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
  // Only an empty table, or one with nothing visible, gets here with eof_ set, and then both flags
  // are true.
  bof_ = eof_;
  found_ = false;
  return afterMove();
}

// The visibility rule is not applied here, so a marked or filtered record can be reached by its
// number.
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
    // A move of 0 reads the record again and positions the children again, without testing
    // visibility.
    if (Status s = load(recno_); !s) return s;
    return afterMove();
  }
  long dir = n > 0 ? 1 : -1;
  // Each round ends on a visible record, so hidden ones do not count. From record 3 with 4 hidden,
  // a skip of 2 goes to 5 and then 6.
  for (long k = 0; k < (n > 0 ? n : -n); ++k) {
    bool off = false;
    do {
      if (order_) {
        if (Status s = indexStep(orders_[static_cast<std::size_t>(order_ - 1)], dir > 0, off); !s)
          return s;
      } else if (dir > 0) {
        if (eof_) off = true;
        else if (Status s = load(recno_ + 1); !s) return s;
        if (eof_) off = true;
      } else {
        if (eof_)
          if (Status s = dbf_->refresh(); !s) return s;
        // The phantom counts as one past the last record: with 20 records, going back from it
        // loads 20. The refresh before this lets newly appended records count too.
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
        // goTop() sets bof_ itself, so the flag is raised after it. It has also moved the
        // children, hence the return without afterMove().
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
    // A text shorter than the key stays short and matches as a prefix: with a key size of 10, SMI
    // finds SMITH. With EXACT on it is padded with blanks to 10, and SMITH no longer matches.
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
    // This run leaves the cursor beyond the equal keys, so only the record number is kept; a
    // second seek returns to the first of them and steps forward to that number.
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
  // Skipping hidden records may have led to another key. If the only match is hidden, the area now
  // stands on a later key: found turns false, and without softseek the area goes to the phantom
  // record.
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
  // The depth is shared by all areas because a child's seek() or goTo() runs its own afterMove().
  // The guard lowers it again on failures and exceptions too.
  ++owner_.relationDepth;
  struct Depth {
    WorkAreas& w;
    ~Depth() { --w.relationDepth; }
  } depth{owner_};
  for (Relation& rel : relations_) {
    WorkArea& child = owner_.area(rel.child);
    if (!child.used()) continue;
    evalHere(rel.key, scratch_);
    // Copied because a chain that comes back to this area would overwrite scratch_ while the child
    // is still using the key.
    Value k = scratch_;
    if (child.order_ > 0) {
      if (Status s = child.seek(k, false); !s) return s;
    } else if (k.isNum()) {
      // Zero and negative numbers become 0, which puts the child on its phantom record.
      if (Status s = child.goTo(static_cast<std::uint32_t>(k.asNum() > 0 ? k.asNum() : 0)); !s) return s;
    } else {
      return refused(owner_, gen::kNoOrder, "relation child " + child.alias() + " has no index");
    }
  }
  return {};
}

}  // namespace virivu::runtime
