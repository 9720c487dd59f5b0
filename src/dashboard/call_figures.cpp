/*
 * Turns the DBF tables of calls, waiting calls and PIN holders into per-day tallies and lists in
 * memory, and draws named chart figures from them. A refresh first brings the history up to date,
 * then recounts INCIDENT against it, then reads the log and the holders, passing over a table
 * whose file has not changed. Field texts become small ids in one shared name list, so the
 * history's and INCIDENT's tallies can be summed by id. The charts work on what the last refresh
 * left and do not touch the files, so a refresh must come first.
 */
#include "dashboard/call_figures.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_set>

#include "runtime/files/file.h"
#include "runtime/report/report_run.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/field_codec.h"
#include "runtime/value/date.h"

namespace virivu::dashboard {

using runtime::DbfFile;
using runtime::File;

namespace {

// A change this close to the moment a table was read may share its time stamp with a
// later change (the file system's time is coarse), so such a table is read again.
constexpr std::int64_t kRacyNs = 2'000'000'000;
// Records are read again for this long after they appear (filled in after the append).
constexpr std::int64_t kFreshNs = 60'000'000'000;

// Takes off NUL bytes as well as blanks, so a field padded either way gives the same name and the
// same id. The result still points into the caller's record.
std::string_view rtrim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// Fingerprint of a record's bytes, used to tell whether it changed since it was last read. The
// length goes into the start value, because the last, shorter piece is padded with zeros and would
// otherwise look like one with real zero bytes. The values stay in memory, so byte order does not
// matter.
std::uint64_t hashBytes(const char* p, std::size_t n) {
  std::uint64_t h = 0x243F6A8885A308D3ull ^ n;
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  h = (h ^ w) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 32;
  return h;
}

// Place of one field within a record. A field the table lacks keeps off at -1 and reads as an
// empty text, which then gives date 0, false or the blank name. The view is valid only as long as
// the record's buffer.
struct Span {
  int off = -1, len = 0;
  std::string_view in(const char* rec) const {
    return off < 0 ? std::string_view{} : std::string_view(rec + off, static_cast<std::size_t>(len));
  }
};

Span spanOf(const DbfFile& t, std::string_view name) {
  int i = t.fieldIndex(name);
  if (i < 0) return {};
  const runtime::FieldDef& f = t.fields()[static_cast<std::size_t>(i)];
  return {f.offset, f.len};
}

std::int32_t dateOf(std::string_view s) {
  std::int32_t j = 0;
  if (s.size() != 8 || !runtime::parseDtos(s, j)) return 0;
  return j;
}

long numberOf(std::string_view s) {
  double v = 0;
  if (!runtime::parseNumber(s, v)) return 0;
  return static_cast<long>(v);
}

bool logicalOf(std::string_view s) {
  char c = s.empty() ? ' ' : s[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// The fields of a call record (INCIDENT and HISTORY share one layout).
struct CallLayout {
  Span reference, date, time, technician, cat1, cat2, resolution, open, endDate, endTime;
  static CallLayout of(const DbfFile& t) {
    return {spanOf(t, "REFERENCE"),  spanOf(t, "DATE"),      spanOf(t, "TIME"),
            spanOf(t, "TECHNICIAN"), spanOf(t, "CATEGORY1"), spanOf(t, "CATEGORY2"),
            spanOf(t, "RESOLUTION"), spanOf(t, "OPEN"),      spanOf(t, "ENDDATE"),
            spanOf(t, "ENDTIME")};
  }
};

// Reduces a raw record to the values the tallies need. The length of a call is set only when it is
// closed and both dates and both times can be read; otherwise seconds keeps its default. add()
// counts minutes only when seconds is not negative.
CallRow parseCall(const char* rec, const CallLayout& L, Names& names) {
  CallRow r;
  r.live = rec[0] != '*';
  r.reference = static_cast<std::int32_t>(numberOf(L.reference.in(rec)));
  r.date = dateOf(L.date.in(rec));
  r.endDate = dateOf(L.endDate.in(rec));
  r.open = logicalOf(L.open.in(rec));
  r.cat1 = names.id(rtrim(L.cat1.in(rec)));
  r.cat2 = names.id(rtrim(L.cat2.in(rec)));
  r.resolution = names.id(rtrim(L.resolution.in(rec)));
  r.technician = names.id(rtrim(L.technician.in(rec)));
  int t0 = timeSeconds(L.time.in(rec)), t1 = timeSeconds(L.endTime.in(rec));
  if (!r.open && r.date > 0 && r.endDate > 0 && t0 >= 0 && t1 >= 0) {
    // Days are turned into seconds so that a call may run over midnight: taken at 23:50:00 and
    // closed at 00:10:00 the next day gives 86400 + 600 - 85800 = 1200. An end before the start,
    // or a length that does not fit 32 bits, is left out.
    std::int64_t s = std::int64_t(r.endDate - r.date) * 86400 + t1 - t0;
    if (s >= 0 && s < std::int64_t(1) << 31) r.seconds = static_cast<std::int32_t>(s);
  }
  return r;
}

bool sameRow(const CallRow& a, const CallRow& b) {
  return a.reference == b.reference && a.date == b.date && a.endDate == b.endDate &&
         a.seconds == b.seconds && a.cat1 == b.cat1 && a.cat2 == b.cat2 &&
         a.resolution == b.resolution && a.technician == b.technician && a.live == b.live &&
         a.open == b.open;
}

// What one table's file looked like when it was last read.
struct Watch {
  File file;  // kept open (no share lock): tells whether the name still names it
  File::Stamp seen;
  bool valid = false;

  // True when the table must be read: another file, or changed since (or changed so
  // close to the last reading that a later change could share its time).
  bool changed(const std::string& path, File::Stamp& now) {
    // Keeping the old file open lets isAt notice that the name now belongs to another file. The
    // new one is then opened with valid off, which makes refreshHistory start over.
    if (!valid || !file.isOpen() || !file.isAt(path)) {
      valid = false;
      auto f = File::open(path, runtime::Access::Read, runtime::Share::None);
      if (!f) return true;
      file = std::move(f.value());
    }
    auto st = file.stamp();
    if (!st) {
      valid = false;
      return true;
    }
    now = st.value();
    if (!valid) return true;
    // A stamp taken within two seconds of the change is not final: changed at 10.0 s and looked at
    // at 11.0 s, the table is read again; looked at at 12.5 s, it counts as settled.
    return !now.sameFileState(seen) || seen.changedNs + kRacyNs >= seen.nowNs;
  }
  // The stamp was taken before the records were read, so a change made during the reading shows as
  // a difference the next time.
  void read(const File::Stamp& st) {
    seen = st;
    valid = true;
  }
};

// Shape of a table as far as the kept spans, rows and hashes depend on it. When it differs they no
// longer fit the file, so refreshHistory compares it before it reuses anything.
struct Layout {
  int recLen = 0, headerLen = 0;
  std::vector<std::pair<std::string, char>> fields;
  static Layout of(const DbfFile& t) {
    Layout l{t.recLen(), t.header().headerLen, {}};
    for (const auto& f : t.fields()) l.fields.emplace_back(f.name + ":" + std::to_string(f.len), f.type);
    return l;
  }
  bool operator==(const Layout&) const = default;
};

}  // namespace

// Seconds since midnight, with -1 for a text that is no time, so midnight stays distinct from a
// missing time. A character that is no digit counts as -100, which outweighs any digit beside it:
// "1x" gives 10 - 100 = -90 and fails the range check.
int timeSeconds(std::string_view t) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return -1;
  auto d = [&](int i) { return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -100; };
  int h = d(0) * 10 + d(1), m = d(3) * 10 + d(4), s = d(6) * 10 + d(7);
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return -1;
  return h * 3600 + m * 60 + s;
}

// The last bound reached wins, which needs kMinuteBounds in rising order. A length equal to a
// bound goes to the bucket that starts there.
int minuteBucket(std::int32_t seconds) {
  int b = 0;
  for (int i = 1; i < kMinuteBuckets; ++i)
    if (seconds >= kMinuteBounds[i] * 60) b = i;
  return b;
}

// Gives a name the same number each time it is asked for; 0 is kept for the blank name. A new
// name's id is its position in names_, so entries must not be removed or reordered while rows or
// tallies hold ids.
std::uint32_t Names::id(std::string_view name) {
  if (name.empty()) return 0;
  auto it = ids_.find(name);
  if (it != ids_.end()) return it->second;
  auto id = static_cast<std::uint32_t>(names_.size());
  names_.emplace_back(name);
  ids_.emplace(std::string(name), id);
  return id;
}

// Remembers the last day looked up, to spare a search when the next call has the same day. This
// needs a map whose elements stay put while others are added, and last_ must be dropped when days_
// is cleared.
Tally::Day& Tally::day(std::int32_t d) {
  if (last_ && lastDay_ == d) return *last_;
  lastDay_ = d;
  last_ = &days_[d];
  return *last_;
}

// Changes one counter of a day by a signed amount, creating it at its first use. A counter that
// reaches 0 is removed, so taking a row out with the opposite sign leaves no trace of it.
void Tally::bump(Day& day, Dim d, std::uint64_t id, std::int64_t by) {
  auto& v = day.dims[d];
  for (auto it = v.begin(); it != v.end(); ++it)
    if (it->first == id) {
      it->second += by;
      if (it->second == 0) v.erase(it);
      return;
    }
  if (by != 0) v.emplace_back(id, by);
}

std::int64_t Tally::on(Dim d, std::int32_t dayNo) const {
  auto it = days_.find(dayNo);
  if (it == days_.end()) return 0;
  for (const auto& [id, n] : it->second.dims[d])
    if (id == 0) return n;
  return 0;
}

// Adds a row with sign +1 and takes it out with -1, so a row given for removal must hold the very
// values added before. Deleted rows count nowhere.
void Tally::add(const CallRow& r, int sign) {
  if (!r.live) return;
  Day& t = day(r.date);
  bump(t, Taken, 0, sign);
  bump(t, Cat1, r.cat1, sign);
  // Both category ids share one key, the first in the upper 32 bits: ids 3 and 7 give 3 * 2^32 +
  // 7. byName splits it again.
  bump(t, Pair, (std::uint64_t(r.cat1) << 32) | r.cat2, sign);
  bump(t, Technician, r.technician, sign);
  if (r.open) {
    bump(t, Open, 0, sign);
    return;
  }
  bump(t, Resolution, r.resolution, sign);
  if (r.seconds >= 0) {
    bump(t, TechSeconds, r.technician, sign * std::int64_t(r.seconds));
    bump(t, TechTimed, r.technician, sign);
    bump(t, Bucket, static_cast<std::uint64_t>(minuteBucket(r.seconds)), sign);
  }
  // The counts above go to the day the call was taken; this one goes to the day it ended, so one
  // call can touch two days.
  bump(day(r.endDate), Closed, 0, sign);
}

// --- The tables ---

namespace {

// A call waiting in the incoming log: when it came.
struct Waiting {
  std::int32_t date = 0;
  int seconds = -1;
};

}  // namespace

struct CallFigures::Impl {
  Names names;

  // HISTORY, record by record.
  struct History {
    Watch watch;
    Layout layout;
    CallLayout fields;
    // rows[r - 1] and hashes[r - 1] belong to record r, deleted records included, so the two must
    // grow together.
    std::vector<CallRow> rows;
    std::vector<std::uint64_t> hashes;
    std::vector<std::pair<std::uint32_t, std::int64_t>>
        fresh;                 // first record of a batch, when it appeared
    std::uint32_t cursor = 0;  // the next record the rolling check looks at (0-based)
    long toCheck = 0;          // records the rolling check still owes since the last change
    Tally tally;
  } history;

  // INCIDENT, counted whole.
  struct Incident {
    Watch watch;
    std::vector<CallRow> rows;  // live rows only, duplicates of history left out
    Tally tally;
  } incident;

  Watch logWatch;
  std::vector<Waiting> waiting;

  Watch pinWatch;
  std::vector<Holder> holders;

  // Searches from the end, since newly closed calls are appended there. A deleted history record
  // does not count, so the same call in INCIDENT is then counted instead.
  bool historyHas(std::int32_t reference) const {
    for (auto it = history.rows.rbegin(); it != history.rows.rend(); ++it)
      if (it->reference == reference && it->live) return true;
    return false;
  }
};

CallFigures::CallFigures(Locate locate) : impl_(std::make_unique<Impl>()), locate_(std::move(locate)) {}
CallFigures::~CallFigures() = default;

long CallFigures::historyRecords() const { return static_cast<long>(impl_->history.rows.size()); }

namespace {

std::optional<std::unique_ptr<DbfFile>> openTable(const std::string& path, std::string& error) {
  auto t = DbfFile::open(path, runtime::OpenMode{true, true});
  if (!t) {
    error = path + ": " + t.failure().message;
    return std::nullopt;
  }
  return std::move(t.value());
}

// A table counted whole each time its file changed (or when force): begin(tab) before
// its records, then row(rec) for every record that could be read (through the table's
// mapping when inPlace, else by read()). Unchanged when the table is not there or as
// it was.
enum class Whole { Unchanged, Read, Failed };

template <class Begin, class Row>
Whole readWhole(const std::string& path, Watch& watch, bool force, bool inPlace, std::string& err,
                Begin begin, Row row) {
  File::Stamp st;
  // changed() is called first even when force is set, because it also fills in st; the other order
  // would skip it and store an empty stamp at the end.
  if (path.empty() || !(watch.changed(path, st) || force)) return Whole::Unchanged;
  auto t = openTable(path, err);
  if (!t) return Whole::Failed;
  DbfFile& tab = **t;
  begin(tab);
  std::string buf(static_cast<std::size_t>(tab.recLen()), ' ');
  for (std::uint32_t r = 1; r <= tab.count(); ++r) {
    const char* rec = inPlace ? tab.recordInPlace(r) : nullptr;
    if (!rec) {
      if (!tab.read(r, buf.data())) continue;
      rec = buf.data();
    }
    row(rec);
  }
  watch.read(st);
  return Whole::Read;
}

}  // namespace

// HISTORY, record by record: the records added since the last reading, those still
// fresh and a slice of the rest again; the whole table when it is another file, its
// layout changed or it shrank. True when the figures follow a new reading.
bool CallFigures::refreshHistory(RefreshStats& rs, std::int64_t nowNs) {
  Impl& m = *impl_;
  bool historyChanged = false;
  auto& h = m.history;
  std::string path = locate_("HISTORY.DBF");
  File::Stamp st;
  if (path.empty()) {
    lastError_ = "HISTORY.DBF is not there";
  } else if (bool fileChanged = h.watch.changed(path, st); fileChanged || h.toCheck > 0) {
    if (auto t = openTable(path, lastError_)) {
      DbfFile& tab = **t;
      std::uint32_t n = tab.count();
      // valid is off on the first run, after the file was replaced and after a failed reading. A
      // smaller count means that records went away, so the kept rows may no longer match their
      // record numbers.
      bool full = !h.watch.valid || !(Layout::of(tab) == h.layout) || n < h.rows.size();
      std::uint32_t recLen = static_cast<std::uint32_t>(tab.recLen());
      auto readRow = [&](std::uint32_t recno, CallRow& row, std::uint64_t& hash) -> bool {
        const char* rec = tab.recordInPlace(recno);
        std::string buf;
        if (!rec) {
          buf.resize(recLen);
          if (!tab.read(recno, buf.data())) return false;
          rec = buf.data();
        }
        hash = hashBytes(rec, recLen);
        row = parseCall(rec, h.fields, m.names);
        row.open = false;  // the history holds closed calls, whatever a hand-made record says
        return true;
      };
      bool ok = true;
      if (full) {
        rs.fullHistory = true;
        h.layout = Layout::of(tab);
        h.fields = CallLayout::of(tab);
        h.rows.clear();
        h.hashes.clear();
        h.tally.clear();
        h.fresh.clear();
        h.cursor = 0;
        h.toCheck = 0;
        // Room to grow: the calls closed after a cold start are appended without
        // moving the whole table's rows.
        h.rows.reserve(n + n / 4 + 4096);
        h.hashes.reserve(n + n / 4 + 4096);
      }
      // Records added since the last reading.
      std::uint32_t had = static_cast<std::uint32_t>(h.rows.size());
      for (std::uint32_t r = had + 1; r <= n && ok; ++r) {
        CallRow row;
        std::uint64_t hash;
        if (!readRow(r, row, hash)) {
          ok = false;
          break;
        }
        h.rows.push_back(row);
        h.hashes.push_back(hash);
        h.tally.add(row, +1);
        ++rs.readRecords;
      }
      // Each batch stores its first record. Batches are added in rising order, so the front one is
      // both the oldest and the lowest. A whole reading of 1000 records marks 745 to 1000, the
      // last 256.
      if (!full && n > had) h.fresh.emplace_back(had + 1, nowNs);
      // After a whole reading, its last records may still be being filled in.
      if (full && n > 0) h.fresh.emplace_back(n > 256 ? n - 255 : 1, nowNs);
      // One record again: the tally follows it when its bytes changed.
      std::string buf;
      auto recheck = [&](std::uint32_t r) {
        ++rs.checkedRecords;
        const char* rec = tab.recordInPlace(r);
        if (!rec) {
          buf.resize(recLen);
          if (!tab.read(r, buf.data())) return false;
          rec = buf.data();
        }
        std::uint64_t hash = hashBytes(rec, recLen);
        if (hash == h.hashes[r - 1]) return true;
        h.hashes[r - 1] = hash;
        CallRow row = parseCall(rec, h.fields, m.names);
        row.open = false;
        if (!sameRow(row, h.rows[r - 1])) {
          // The old row has to leave the tally before it is overwritten, since its values are what
          // was added for this record.
          h.tally.add(h.rows[r - 1], -1);
          h.tally.add(row, +1);
          h.rows[r - 1] = row;
          ++rs.readRecords;
        }
        return true;
      };
      if (!full && ok) {
        // The fresh records, then a slice of the rest.
        while (!h.fresh.empty() && nowNs - h.fresh.front().second > kFreshNs)
          h.fresh.erase(h.fresh.begin());
        // Without a fresh batch this starts past had and the loop does nothing. Records above had
        // were read a moment ago and are not checked again.
        std::uint32_t firstFresh = h.fresh.empty() ? had + 1 : h.fresh.front().first;
        for (std::uint32_t r = firstFresh; r <= had && ok; ++r) ok = recheck(r);
        // A change may lie anywhere: the rolling check owes a whole round from here.
        if (fileChanged) h.toCheck = static_cast<long>(h.rows.size());
        // At least a 64th of the rows per refresh: with 64000 rows that is 1000, so a round takes
        // at most 64 refreshes unless another change starts it anew.
        long budget = std::max(checkBudget_, static_cast<long>(h.rows.size() / 64));
        for (long i = 0; i < budget && h.toCheck > 0 && ok && !h.rows.empty(); ++i, --h.toCheck) {
          // The cursor is 0-based and recheck takes a record number, so the increment below both
          // converts and advances: 0 checks record 1.
          if (h.cursor >= h.rows.size()) h.cursor = 0;
          ok = recheck(++h.cursor);
        }
      }
      if (ok) {
        h.watch.read(st);
        rs.changed = true;
        historyChanged = true;
      } else {
        // Rows and tally may be half updated by now; with valid off, the next refresh reads the
        // whole table again.
        h.watch.valid = false;
        lastError_ = path + ": a record could not be read";
      }
    }
  }
  return historyChanged;
}

// Brings the four tables up to date and raises version_ when one was read. A failing table does
// not stop the others; lastError_ then holds the message of the last failure.
RefreshStats CallFigures::refresh(std::int64_t nowNs) {
  RefreshStats rs;
  Impl& m = *impl_;
  lastError_.clear();
  const bool historyChanged = refreshHistory(rs, nowNs);
  auto whole = [&](const char* name, Watch& watch, bool force, bool inPlace, auto begin, auto row) {
    std::string err;
    Whole got = readWhole(locate_(name), watch, force, inPlace, err, begin, row);
    if (got == Whole::Read) rs.changed = true;
    if (got == Whole::Failed) lastError_ = err;
  };

  // INCIDENT: counted whole when it (or the history it is checked against) changed.
  CallLayout calls;
  whole(
      "INCIDENT.DBF", m.incident.watch, historyChanged, true,
      [&](DbfFile& tab) {
        calls = CallLayout::of(tab);
        m.incident.rows.clear();
        m.incident.tally.clear();
      },
      [&](const char* rec) {
        CallRow row = parseCall(rec, calls, m.names);
        ++rs.readRecords;
        if (!row.live) return;
        // A closed call can stand in both tables, and then the history's copy is the one counted.
        // While HISTORY lacks it, it is counted from here, which is why a changed history forces a
        // recount.
        if (!row.open && m.historyHas(row.reference)) return;
        m.incident.rows.push_back(row);
        m.incident.tally.add(row, +1);
      });

  // LOG: the calls waiting.
  Span date, time, closed;
  whole(
      "LOG.DBF", m.logWatch, false, false,
      [&](DbfFile& tab) {
        date = spanOf(tab, "DATE");
        time = spanOf(tab, "TIME");
        closed = spanOf(tab, "CLOSED");
        m.waiting.clear();
      },
      [&](const char* rec) {
        if (rec[0] == '*' || logicalOf(closed.in(rec))) return;
        // The time is kept rather than an age, so the chart can work out ages afresh without the
        // log being read again.
        m.waiting.push_back({dateOf(date.in(rec)), timeSeconds(time.in(rec))});
      });

  // PIN: the holders with a call limit or an end to their support.
  Span pin, fname, lname, company, count, limit, end;
  whole(
      "PIN.DBF", m.pinWatch, false, true,
      [&](DbfFile& tab) {
        pin = spanOf(tab, "PIN");
        fname = spanOf(tab, "FNAME");
        lname = spanOf(tab, "LNAME");
        company = spanOf(tab, "COMPANY");
        count = spanOf(tab, "CALLS");
        limit = spanOf(tab, "CALLIMIT");
        end = spanOf(tab, "ENDDATE");
        m.holders.clear();
      },
      [&](const char* rec) {
        if (rec[0] == '*') return;
        Holder hd;
        hd.callLimit = numberOf(limit.in(rec));
        hd.endDate = dateOf(end.in(rec));
        // Without a limit and without an end date a holder can never come near either, so it is
        // not kept.
        if (hd.callLimit <= 0 && hd.endDate == 0) return;
        hd.pin = std::string(rtrim(pin.in(rec)));
        std::string first(rtrim(fname.in(rec))), last(rtrim(lname.in(rec)));
        hd.name = first.empty() ? last : last.empty() ? first : first + " " + last;
        hd.company = std::string(rtrim(company.in(rec)));
        hd.calls = numberOf(count.in(rec));
        m.holders.push_back(std::move(hd));
      });
  if (rs.changed) ++version_;
  return rs;
}

// --- The charts ---

namespace {

std::string label(const Names& names, std::uint32_t id) {
  const std::string& n = names.name(id);
  return n.empty() ? "(blank)" : runtime::textToUtf8(n);
}

std::string isoDate(std::int32_t j) {
  runtime::Ymd d = runtime::ymdFromJulian(j);
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
  return b;
}

// Sums per name over the range, both tallies; sorted by count, then name.
void byName(const Names& names, const Tally* const* tallies, Tally::Dim dim, const Query& q, Figure& f,
            std::uint32_t within = 0, bool pairs = false) {
  // Counts of the same name from both tallies meet in one entry here. With pairs, the upper half
  // of the key must equal within, and the lower half becomes the entry.
  std::map<std::uint32_t, std::int64_t> sum;
  for (int i = 0; i < 2; ++i)
    tallies[i]->each(dim, q.from, q.to, [&](std::uint64_t id, std::int64_t n) {
      if (!pairs) sum[static_cast<std::uint32_t>(id)] += n;
      else if ((id >> 32) == within) sum[static_cast<std::uint32_t>(id & 0xFFFFFFFF)] += n;
    });
  std::vector<std::pair<std::uint32_t, std::int64_t>> v(sum.begin(), sum.end());
  // The largest count comes first; equal counts are ordered by the stored name, not by the label
  // shown.
  std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return names.name(a.first) < names.name(b.first);
  });
  f.values.assign(1, {});
  for (const auto& [id, n] : v) {
    if (n == 0) continue;
    f.labels.push_back(label(names, id));
    f.values[0].push_back(static_cast<double>(n));
  }
}

}  // namespace

std::vector<std::string> CallFigures::categories() const {
  // The map drops doubles between the two tallies and sorts by the stored text, before the
  // conversion to UTF-8.
  std::map<std::string, bool> seen;
  for (const Tally* t : {&impl_->history.tally, &impl_->incident.tally})
    t->each(Tally::Cat1, INT32_MIN, INT32_MAX, [&](std::uint64_t id, std::int64_t n) {
      if (n > 0) seen[impl_->names.name(static_cast<std::uint32_t>(id))] = true;
    });
  std::vector<std::string> out;
  for (const auto& [name, _] : seen)
    if (!name.empty()) out.push_back(runtime::textToUtf8(name));
  return out;
}

std::vector<Holder> CallFigures::holders(const Query& q) const {
  std::vector<std::pair<long, Holder>> near;
  for (const Holder& h : impl_->holders) {
    // A missing limit or end date gets 2^30, so that min() below picks the other one: 2 calls left
    // and 5 days to go sort as 2.
    long left = h.callLimit > 0 ? h.callLimit - h.calls : 1L << 30;
    long days = h.endDate > 0 ? h.endDate - q.today : 1L << 30;
    // A holder over the limit still counts as near, because left is then negative; support that
    // ended before today does not.
    bool callsNear = h.callLimit > 0 && left <= q.holderCalls;
    bool endNear = h.endDate > 0 && days >= 0 && days <= q.holderDays;
    if (!callsNear && !endNear) continue;
    near.emplace_back(std::min(left, days), h);
  }
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second.pin < b.second.pin;
  });
  std::vector<Holder> out;
  for (auto& [_, h] : near) out.push_back(std::move(h));
  return out;
}

namespace {

// What the charts are drawn from.
struct ChartData {
  const Names& names;
  const Tally* both[2];  // the history's and the open calls' tallies
  const std::vector<Waiting>& waiting;
  const std::vector<CallRow>& incidentRows;
};

void chartCallsPerDay(const ChartData& data, const Query& q, const std::string& range, Figure& f) {
  f.title = "Calls per day";
  f.xTitle = "Day";
  f.yTitle = "Calls";
  f.note = "taken, closed and still open, " + range;
  f.columns = {"Day", "Taken", "Closed", "Still open"};
  f.dates = true;
  f.values.assign(3, {});
  // Goes by the calendar, not by the days in the tallies, so a day without calls gets zeros and
  // the date axis has no gaps.
  for (std::int32_t d = q.from; d <= q.to; ++d) {
    f.labels.push_back(isoDate(d));
    for (int k = 0; k < 3; ++k) {
      Tally::Dim dim = k == 0 ? Tally::Taken : k == 1 ? Tally::Closed : Tally::Open;
      f.values[k].push_back(double(data.both[0]->on(dim, d) + data.both[1]->on(dim, d)));
    }
  }
}

void chartCategories(const ChartData& data, const Query& q, const std::string& range, Figure& f) {
  f.title = "Calls per problem category";
  f.xTitle = "Calls";
  f.yTitle = "Category 1";
  f.note = "calls taken " + range;
  f.columns = {"Category 1", "Calls"};
  f.horizontal = true;
  byName(data.names, data.both, Tally::Cat1, q, f);
}

void chartSubcategories(const ChartData& data, const Query& q, const std::string& range, Figure& f) {
  std::string chosen = q.category;
  f.title = "Calls per second category within " + (chosen.empty() ? std::string("(blank)") : chosen);
  f.xTitle = "Calls";
  f.yTitle = "Category 2";
  f.note = "calls taken " + range;
  f.columns = {"Category 2", "Calls"};
  f.horizontal = true;
  // The chosen category's name as stored: the names are kept in code page 437.
  std::uint32_t within = 0;
  bool known = chosen.empty();
  // The query holds UTF-8 while the list holds stored text, so names are converted one by one
  // until one matches. The list also holds names from other fields: one used only for a technician
  // matches too, and then gives no pairs.
  for (std::uint32_t id = 1; id < data.names.size() && !known; ++id)
    if (runtime::textToUtf8(data.names.name(id)) == chosen) {
      within = id;
      known = true;
    }
  if (!known) {
    f.values.assign(1, {});
    return;
  }
  byName(data.names, data.both, Tally::Pair, q, f, within, true);
}

void chartResolutions(const ChartData& data, const Query& q, const std::string& range, Figure& f) {
  f.title = "Closed calls per resolution";
  f.xTitle = "Calls";
  f.yTitle = "Resolution";
  f.note = "closed calls taken " + range;
  f.columns = {"Resolution", "Calls"};
  f.horizontal = true;
  // Calls are chosen by the day they were taken, as add() files them, so one closed after the
  // range still appears.
  byName(data.names, data.both, Tally::Resolution, q, f);
}

void chartTechnicians(const ChartData& data, const Query& q, const std::string& range, Figure& f) {
  f.title = "Calls per technician";
  f.xTitle = "Calls";
  f.yTitle = "Technician";
  f.note = "calls taken " + range;
  f.columns = {"Technician", "Calls"};
  f.horizontal = true;
  byName(data.names, data.both, Tally::Technician, q, f);
}

void chartMinutes(const ChartData& data, const Query& q, const std::string& range, Figure& f) {
  f.title = "Minutes per call";
  f.xTitle = "Minutes from taken to closed";
  f.yTitle = "Calls";
  f.note = "closed calls taken " + range + " with start and end times";
  f.columns = {"Minutes", "Calls"};
  f.values.assign(1, std::vector<double>(kMinuteBuckets, 0));
  // The upper number of a range is where the next begins, so a call of exactly that many minutes
  // is counted there; the last bucket has no upper end.
  for (int b = 0; b < kMinuteBuckets; ++b)
    f.labels.push_back(b + 1 < kMinuteBuckets ? std::to_string(kMinuteBounds[b]) + "-" +
                                                    std::to_string(kMinuteBounds[b + 1])
                                              : std::to_string(kMinuteBounds[b]) + "+");
  for (const Tally* t : data.both)
    t->each(Tally::Bucket, q.from, q.to,
            [&](std::uint64_t b, std::int64_t n) { f.values[0][b] += double(n); });
}

void chartMinutesPerTechnician(const ChartData& data, const Query& q, const std::string& range,
                               Figure& f) {
  f.title = "Mean minutes per call by technician";
  f.xTitle = "Minutes (mean)";
  f.yTitle = "Technician";
  f.note = "closed calls taken " + range + " with start and end times";
  f.columns = {"Technician", "Mean minutes", "Calls"};
  f.horizontal = true;
  f.decimals = 1;
  // Seconds and calls are summed before dividing, so each call weighs the same whatever its day:
  // calls of 600 and 1200 seconds give 1800 / 60 / 2 = 15.0 minutes.
  std::map<std::uint32_t, std::pair<std::int64_t, std::int64_t>> sum;  // seconds, calls
  for (const Tally* t : data.both) {
    t->each(Tally::TechSeconds, q.from, q.to,
            [&](std::uint64_t id, std::int64_t n) { sum[static_cast<std::uint32_t>(id)].first += n; });
    t->each(Tally::TechTimed, q.from, q.to,
            [&](std::uint64_t id, std::int64_t n) { sum[static_cast<std::uint32_t>(id)].second += n; });
  }
  std::vector<std::pair<std::string, std::pair<double, std::int64_t>>> rows;
  for (const auto& [id, sc] : sum)
    if (sc.second > 0)
      rows.push_back({label(data.names, id), {double(sc.first) / 60.0 / double(sc.second), sc.second}});
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    if (a.second.first != b.second.first) return a.second.first > b.second.first;
    return a.first < b.first;
  });
  f.values.assign(2, {});
  for (const auto& [lab, v] : rows) {
    f.labels.push_back(lab);
    f.values[0].push_back(v.first);
    f.values[1].push_back(double(v.second));
  }
}

void chartWaiting(const ChartData& data, const Query& q, const std::string&, Figure& f) {
  f.title = "Calls waiting now, by age";
  f.xTitle = "Minutes waiting";
  f.yTitle = "Calls";
  f.note = "calls in the incoming log not yet taken";
  f.columns = {"Minutes waiting", "Calls"};
  f.values.assign(1, std::vector<double>(kAgeBuckets, 0));
  for (int b = 0; b < kAgeBuckets; ++b)
    f.labels.push_back(b + 1 < kAgeBuckets
                           ? std::to_string(kAgeBounds[b]) + "-" + std::to_string(kAgeBounds[b + 1])
                           : std::to_string(kAgeBounds[b]) + "+");
  for (const auto& w : data.waiting) {
    // An entry from yesterday at 23:30:00 seen at 00:15:00 is 86400 + 900 - 84600 = 2700 seconds
    // old, 45 minutes. An unreadable time (-1) counts as midnight.
    std::int64_t age = (std::int64_t(q.today) - w.date) * 86400 + q.nowSeconds - std::max(w.seconds, 0);
    // Without a date the age is unknown; the entry goes to the last bucket, so it still shows.
    if (w.date == 0) age = std::int64_t(kAgeBounds[kAgeBuckets - 1]) * 60;
    if (age < 0) age = 0;
    int b = 0;
    for (int i = 1; i < kAgeBuckets; ++i)
      if (age >= std::int64_t(kAgeBounds[i]) * 60) b = i;
    f.values[0][static_cast<std::size_t>(b)] += 1;
  }
}

void chartOpenPerTechnician(const ChartData& data, const Query&, const std::string&, Figure& f) {
  f.title = "Open calls per technician";
  f.xTitle = "Open calls";
  f.yTitle = "Technician";
  f.note = "every open call now";
  f.columns = {"Technician", "Open calls"};
  f.horizontal = true;
  // Uses the rows, not the tally, because the tally is split by day and this chart takes open
  // calls whatever the range.
  std::map<std::uint32_t, std::int64_t> sum;
  for (const CallRow& r : data.incidentRows)
    if (r.live && r.open) ++sum[r.technician];
  std::vector<std::pair<std::uint32_t, std::int64_t>> v(sum.begin(), sum.end());
  std::sort(v.begin(), v.end(), [&](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return data.names.name(a.first) < data.names.name(b.first);
  });
  f.values.assign(1, {});
  for (const auto& [id, n] : v) {
    f.labels.push_back(label(data.names, id));
    f.values[0].push_back(double(n));
  }
}

void chartHolders(const ChartData&, const Query& q, const std::string&, Figure& f) {
  f.title = "PIN holders near their call limit or the end of their support";
  f.note = "support ending within " + std::to_string(q.holderDays) + " days, or " +
           std::to_string(q.holderCalls) + " calls left or fewer";
  // A table: its rows come from holders().
  f.columns = {"PIN", "Name", "Company", "Calls", "Call limit", "Calls left", "End date", "Days left"};
}

// Every chart by name, in the order the dashboard offers them.
struct Chart {
  const char* name;
  void (*fill)(const ChartData& data, const Query& q, const std::string& range, Figure& f);
};

// chartNames and figure both go through this list, so a new chart needs its function and a line
// here.
const Chart kCharts[] = {
    {"calls-per-day", chartCallsPerDay},
    {"categories", chartCategories},
    {"subcategories", chartSubcategories},
    {"resolutions", chartResolutions},
    {"technicians", chartTechnicians},
    {"minutes", chartMinutes},
    {"minutes-per-technician", chartMinutesPerTechnician},
    {"waiting", chartWaiting},
    {"open-per-technician", chartOpenPerTechnician},
    {"holders", chartHolders},
};

}  // namespace

const std::vector<std::string>& CallFigures::chartNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    for (const Chart& c : kCharts) v.emplace_back(c.name);
    return v;
  }();
  return names;
}

bool CallFigures::figure(std::string_view name, const Query& q, Figure& f) const {
  const Impl& m = *impl_;
  // Emptied first, so nothing of an earlier chart stays; for an unknown name f comes back with
  // just that name, and the result is false.
  f = Figure{};
  f.name = std::string(name);
  for (const Chart& c : kCharts) {
    if (name != c.name) continue;
    ChartData d{m.names, {&m.history.tally, &m.incident.tally}, m.waiting, m.incident.rows};
    c.fill(d, q, isoDate(q.from) + " to " + isoDate(q.to), f);
    return true;
  }
  return false;
}

}  // namespace virivu::dashboard
