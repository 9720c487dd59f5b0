#include "data/table_swap.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "data/places.h"
#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"

namespace virivu::data {

namespace {

constexpr const char* kNoteName = "TABLSWAP.~";
constexpr std::size_t kBlock = 512;
const char* const kExts[] = {".DBF", ".DBT"};

bool exists(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

std::string baseOf(const std::string& dosPath) {
  std::size_t sep = dosPath.find_last_of("\\/:");
  std::string name = sep == std::string::npos ? dosPath : dosPath.substr(sep + 1);
  std::size_t dot = name.rfind('.');
  return runtime::upper(dot == std::string::npos ? name : name.substr(0, dot));
}

// The host directory of a DOS path's file (or of a DOS directory prefix), with its
// trailing slash; empty when it cannot be resolved.
std::string hostDirOf(runtime::Session& s, const std::string& dosFile) {
  auto hp = s.files().resolve(dosFile);
  if (!hp || !hp->parentExists) return {};
  std::size_t slash = hp->host.rfind('/');
  return slash == std::string::npos ? std::string() : hp->host.substr(0, slash + 1);
}

// A file of the directory by its name as the desk writes it: the name on disk when
// one differs only in case.
std::string inDir(const std::string& dir, const std::string& base, const char* ext) {
  std::string exact = dir + base + ext;
  if (exists(exact)) return exact;
  std::string lower = base + ext;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (exists(dir + lower)) return dir + lower;
  return exact;
}

using Note = std::map<std::string, std::string>;

std::string noteText(const Note& n) {
  std::string t;
  for (const auto& [k, v] : n) t += k + "=" + v + "\n";
  t += "END=1\n";
  if (t.size() < kBlock) t.resize(kBlock, ' ');
  return t;
}

std::optional<Note> parseNote(std::string_view text) {
  Note n;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    if (line == "END=1") return n;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    n[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  return std::nullopt;
}

bool report(runtime::Session& s, const runtime::Failure& f, const std::string& path, int tries) {
  runtime::ErrorDescription e = runtime::describe(f, runtime::gen::kWrite, "DBTOOLS", "TABLSWAP");
  e.fileName = path;
  e.tries = tries;
  e.canRetry = true;
  e.canDefault = true;
  return s.raiseOrBreak(e);
}

// Writes the note whole (one block), synced; false after the error box.
bool writeNote(runtime::Session& s, runtime::File& f, const std::string& path, const Note& n) {
  std::string block = noteText(n);
  for (int tries = 1;; ++tries) {
    runtime::Status w = f.writeAt(0, block);
    if (w) w = f.sync();
    if (w) return true;
    if (!report(s, w.failure(), path, tries)) return false;
  }
}

// A work file that cannot be removed is removed by the next swap of the table, which
// begins by putting right what a gone station left.
void removeWork(const std::string& dir, const std::string& base) {
  for (const char* ext : kExts) {
    std::string p = inDir(dir, base, ext);
    if (exists(p)) (void)runtime::removeFile(p);
  }
}

// The swap carried forward from wherever it stands; each step can be made again.
// A rebuilt file still under its work name means what stands under the table's name
// is the old one. (The old memo file of a structure without memo is the caller's.)
// False when a step failed (the note then stays).
bool rollForward(const std::string& dir, const std::string& table, const std::string& rebuilt,
                 const std::string& aside) {
  for (const char* ext : kExts) {
    std::string cur = inDir(dir, table, ext), neu = inDir(dir, rebuilt, ext), old = dir + aside + ext;
    if (exists(neu)) {
      // The rebuilt file not yet in place: what stands there is the old one.
      if (exists(cur) && !runtime::replaceFile(cur, old)) return false;
      if (!runtime::replaceFile(neu, cur)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<TableSwap> TableSwap::begin(runtime::Session& s, const std::string& table,
                                          const std::string& rebuilt, const std::string& aside) {
  TableSwap t;
  t.dir_ = hostDirOf(s, table);
  if (t.dir_.empty()) return std::nullopt;
  t.table_ = baseOf(table);
  t.rebuilt_ = baseOf(rebuilt);
  t.aside_ = baseOf(aside);
  t.notePath_ = t.dir_ + kNoteName;
  // A note another station is working under: only one change at a time here.
  for (int tries = 1;; ++tries) {
    auto f = runtime::File::open(t.notePath_, runtime::Access::ReadWrite, runtime::Share::None);
    if (!f) f = runtime::File::create(t.notePath_, runtime::Share::None);
    if (!f) {
      if (report(s, f.failure(), t.notePath_, tries)) continue;
      return std::nullopt;
    }
    auto locked = f->tryLock(0, 0);
    if (!locked || !*locked) return std::nullopt;
    t.note_ = std::move(*f);
    break;
  }
  // What a gone station left here is put right first.
  // The note is written whole below; what a failed truncate leaves past it is never
  // read (a note ends at END=1).
  (void)t.note_.truncate(0);
  removeWork(t.dir_, t.aside_);
  Note n{{"PHASE", "BUILD"}, {"TABLE", t.table_}, {"REBUILT", t.rebuilt_}, {"ASIDE", t.aside_}};
  if (!writeNote(s, t.note_, t.notePath_, n)) {
    // The table was not touched: a note left cut short stands for nothing begun.
    (void)runtime::removeFile(t.notePath_);
    return std::nullopt;
  }
  return t;
}

bool TableSwap::swap(runtime::Session& s) {
  bool hasMemo = exists(inDir(dir_, rebuilt_, ".DBT"));
  Note n{{"PHASE", "SWAP"},
         {"TABLE", table_},
         {"REBUILT", rebuilt_},
         {"ASIDE", aside_},
         {"MEMO", hasMemo ? "1" : "0"}};
  if (!writeNote(s, note_, notePath_, n)) {
    abandon();
    return false;
  }
  bool done = rollForward(dir_, table_, rebuilt_, aside_);
  if (done && !hasMemo) {
    // The new structure has no memo field: the old memo file goes too.
    std::string cur = inDir(dir_, table_, ".DBT");
    if (exists(cur)) done = bool(runtime::replaceFile(cur, dir_ + aside_ + ".DBT"));
  }
  if (!done) {
    runtime::Failure f = runtime::Failure::make(
        runtime::FailKind::Io, "the structure change could not be finished", dir_ + table_ + ".DBF");
    // The box tells the operator; whatever the answer, the note stays and the next
    // station that starts finishes the swap.
    (void)report(s, f, dir_ + table_ + ".DBF", 1);
    note_.close();
    return false;
  }
  removeWork(dir_, aside_);
  // A note left after the swap is carried forward at the next start, which finds
  // every step done and removes it.
  (void)runtime::removeFile(notePath_);
  note_.close();
  return true;
}

void TableSwap::abandon() {
  removeWork(dir_, rebuilt_);
  (void)runtime::removeFile(notePath_);  // a note left stands for nothing begun (as above)
  note_.close();
}

bool finishTableSwaps(runtime::Session& s, const std::string& dosDir) {
  std::string dir = hostDirOf(s, dosDir + "X");
  if (dir.empty()) return true;
  std::string path = dir + kNoteName;
  if (!exists(path)) return true;
  auto f = runtime::File::open(path, runtime::Access::ReadWrite, runtime::Share::None);
  if (!f) return false;
  auto locked = f->tryLock(0, 0);
  if (!locked || !*locked) return true;  // its station is at work
  if (!f->isAt(path)) return true;       // finished meanwhile
  std::string buf(kBlock * 2, '\0');
  auto got = f->readAt(0, buf.data(), buf.size());
  if (!got) return false;
  buf.resize(*got);
  std::optional<Note> n = parseNote(buf);
  bool done = true;
  if (n && (*n)["PHASE"] == "SWAP") {
    done = rollForward(dir, (*n)["TABLE"], (*n)["REBUILT"], (*n)["ASIDE"]);
    if (done && (*n)["MEMO"] == "0") {
      std::string cur = inDir(dir, (*n)["TABLE"], ".DBT");
      if (exists(cur)) done = bool(runtime::replaceFile(cur, dir + (*n)["ASIDE"] + ".DBT"));
    }
    if (done) removeWork(dir, (*n)["ASIDE"]);
  } else if (n) {
    removeWork(dir, (*n)["REBUILT"]);  // BUILD: the table was never touched
  }
  // A note cut short stands for a change that had not begun.
  if (done) (void)runtime::removeFile(path);  // else looked at again next time
  return done;
}

void finishLeftTableSwaps(runtime::Session& s) {
  std::vector<std::string> dirs{""};
  for (Place p : {Place::DbLoc, Place::CusLoc}) {
    std::string d = prefixOf(s, p);
    if (std::find(dirs.begin(), dirs.end(), d) == dirs.end()) dirs.push_back(d);
  }
  // A swap that cannot be finished now keeps its note and is tried at the next start.
  for (const std::string& d : dirs) (void)finishTableSwaps(s, d);
}

}  // namespace virivu::data
