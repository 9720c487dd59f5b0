// The desk's work in figures: calls per day, per category, resolution and technician,
// minutes per call, what waits now, and the PIN holders near their limits, counted
// from HISTORY, INCIDENT, LOG and PIN through the table layer.
//
// A CallFigures keeps, per table, what each record contributes, and refresh() brings
// that up to date from the tables as the stations change them:
//  - HISTORY (large, growing) is kept record by record: each record's contribution
//    and a hash of its bytes. A refresh reads the records added since the last one,
//    reads again the records that appeared in the last minute (a call is appended
//    blank and filled in under its lock a moment later; a history record typed in by
//    hand is filled in over minutes), and re-checks a slice of the older records
//    against their hashes, going round the whole table in turn, so that a record
//    changed in place (edited, marked deleted, recalled) is counted as it now is
//    within a bounded number of refreshes. A table that shrank (pack, zap), was
//    replaced by another file or changed its structure is counted again from scratch.
//  - INCIDENT, LOG and PIN (the open calls, the waiting calls, the holders) change in
//    place all the time and are counted whole whenever their file changed.
//  A table whose file (size and time of change) is as it was at the last refresh,
//  and was last changed well before that refresh began, is not read at all; a change
//  within the file system's time granularity of a refresh is read again the next time.
//
// A call is counted once: a live (not deleted) record of HISTORY, or of INCIDENT
// unless the same reference is already in HISTORY (a close under way between its
// history append and the deletion of its call record). Calls per category and per
// technician count every call taken in the range (open ones included), resolutions
// and minutes only the closed ones; minutes run from DATE and TIME to ENDDATE and
// ENDTIME, and a call without valid times has none.
//
// Not thread-safe: one thread refreshes and asks (the dashboard holds a lock).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace virivu::dashboard {

// The host path of one of the desk's tables by its file name ("HISTORY.DBF"); "" when
// it cannot be found.
using Locate = std::function<std::string(std::string_view fileName)>;

// Names (categories, resolutions, technicians) as small numbers; 0 is the blank name.
class Names {
 public:
  Names() { names_.emplace_back(); }
  std::uint32_t id(std::string_view name);
  const std::string& name(std::uint32_t id) const { return names_[id]; }
  std::size_t size() const { return names_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> ids_;
};

// What one call record contributes.
struct CallRow {
  std::int32_t reference = 0;
  std::int32_t date = 0;      // Julian day taken, 0 none
  std::int32_t endDate = 0;   // Julian day closed, 0 none
  std::int32_t seconds = -1;  // from taken to closed, -1 when the times do not say
  std::uint32_t cat1 = 0, cat2 = 0, resolution = 0, technician = 0;
  bool live = false;  // not marked deleted
  bool open = false;
};

// Counts per day and name, for sums over a range of days.
class Tally {
 public:
  enum Dim {
    Taken,
    Closed,
    Open,
    Cat1,
    Pair,
    Resolution,
    Technician,
    TechSeconds,
    TechTimed,
    Bucket,
    kDims
  };
  void add(const CallRow& r, int sign);
  void clear() {
    days_.clear();
    last_ = nullptr;
  }
  // f(id, n) for every entry of a dimension on the days from..to (pairs: cat1 << 32 | cat2).
  template <class F>
  void each(Dim d, std::int32_t from, std::int32_t to, F f) const {
    for (auto it = days_.lower_bound(from); it != days_.end() && it->first <= to; ++it)
      for (const auto& [id, n] : it->second.dims[d]) f(id, n);
  }
  std::int64_t on(Dim d, std::int32_t day) const;  // the count of id 0 (Taken, Closed, Open)

 private:
  struct Day {
    std::vector<std::pair<std::uint64_t, std::int64_t>> dims[kDims];
  };
  Day& day(std::int32_t d);
  static void bump(Day& day, Dim d, std::uint64_t id, std::int64_t by);
  std::map<std::int32_t, Day> days_;
  std::int32_t lastDay_ = 0;
  Day* last_ = nullptr;  // the day last touched (records come mostly in date order)
};

// The minutes classes of the distribution: [0,5) [5,10) ... [120, up).
inline constexpr int kMinuteBounds[] = {0, 5, 10, 15, 20, 30, 45, 60, 90, 120};
inline constexpr int kMinuteBuckets = 10;
int minuteBucket(std::int32_t seconds);

// The age classes of waiting calls, in minutes: [0,5) [5,15) ... [1440, up).
inline constexpr int kAgeBounds[] = {0, 5, 15, 30, 60, 120, 240, 480, 1440};
inline constexpr int kAgeBuckets = 9;

struct Holder {
  std::string pin, name, company;
  long calls = 0, callLimit = 0;
  std::int32_t endDate = 0;
};

// One chart's numbers: a first column of labels and one column per series.
struct Figure {
  std::string name;                         // its route: "calls-per-day", ...
  std::string title;                        // "Calls per day"
  std::string xTitle, yTitle;               // the axes, with their units
  std::string note;                         // what is counted, shown under the title
  std::vector<std::string> columns;         // header: the label column, then the series
  std::vector<std::string> labels;          // one per row
  std::vector<std::vector<double>> values;  // [series][row]
  int decimals = 0;
  bool dates = false;       // labels are days (YYYY-MM-DD)
  bool horizontal = false;  // long labels: bars across
};

// What a chart is asked for: its range of days taken (inclusive), and for the
// second categories, the first category they lie within.
struct Query {
  std::int32_t from = 0, to = 0;
  std::string category;
  std::int32_t today = 0;
  std::int64_t nowSeconds = 0;  // seconds since midnight of today (ages of waiting calls)
  int holderDays = 30;          // support ending within this many days
  int holderCalls = 2;          // or this many calls left or fewer
};

struct RefreshStats {
  long readRecords = 0;     // records parsed this refresh
  long checkedRecords = 0;  // records whose bytes were compared with their hashes
  bool fullHistory = false;
  bool changed = false;
};

class CallFigures {
 public:
  explicit CallFigures(Locate locate);
  ~CallFigures();
  CallFigures(const CallFigures&) = delete;
  CallFigures& operator=(const CallFigures&) = delete;

  // Brings the figures up to date with the tables. nowNs: the wall clock, for judging
  // which records are still fresh. A table that cannot be read now keeps its last
  // figures (lastError says why).
  RefreshStats refresh(std::int64_t nowNs);
  // Goes up by one whenever a figure may have changed.
  std::uint64_t version() const { return version_; }
  const std::string& lastError() const { return lastError_; }
  long historyRecords() const;

  // The chart names, in the order the dashboard shows them.
  static const std::vector<std::string>& chartNames();
  // A chart's numbers; false for an unknown name.
  bool figure(std::string_view name, const Query& q, Figure& out) const;
  // The holders near their call limit or the end of their support, most urgent first.
  std::vector<Holder> holders(const Query& q) const;
  // The first categories seen (for the choice of one).
  std::vector<std::string> categories() const;

  // How many records each refresh re-checks at least (tests make it small).
  void setCheckBudget(long records) { checkBudget_ = records; }

 private:
  struct Impl;
  bool refreshHistory(RefreshStats& rs, std::int64_t nowNs);
  std::unique_ptr<Impl> impl_;
  Locate locate_;
  std::uint64_t version_ = 1;
  std::string lastError_;
  long checkBudget_ = 8192;
};

// Seconds since midnight of "HH:MM:SS" (hours 00-23); -1 when it is not such a time.
int timeSeconds(std::string_view t);

}  // namespace virivu::dashboard
