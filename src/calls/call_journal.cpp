#include "calls/call_journal.h"

#include <dirent.h>

#include <atomic>

#include "calls/drop_dir.h"
#include "data/catalogue.h"
#include "data/places.h"
#include "runtime/clock/clock.h"
#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"

namespace virivu::calls {

namespace {

constexpr std::string_view kNoteMark = "CALLJRNL.~";
constexpr std::size_t kBlock = 1024;
constexpr std::string_view kEnd = "END=1\n";
// A note being made, before it is put under its own name.
constexpr std::string_view kMakingMark = "CALLJRNN.~";
// The note's locks: its station holds the first byte for the note's whole life; a
// station finishing a left note holds the second while it does, so that a station
// starting meanwhile waits for that repair rather than taking the note for a live
// one and working on the calls before they are put right.
constexpr std::uint64_t kOwnerAt = 0;
constexpr std::uint64_t kRepairAt = 1;
// How long a station waits for another's repair of a left note before leaving it.
constexpr double kRepairWait = 10.0;
constexpr double kRepairPause = 0.005;

// The host directory INCIDENT lies in, with a trailing slash; empty when unknown.
std::string noteDir(Session& s) {
  const data::TableSpec* t = data::findTable("INCIDENT");
  if (!t) return {};
  auto hp = s.files().resolve(data::prefixOf(s, t->place) + t->fileName());
  if (!hp || !hp->parentExists) return {};
  // Keeps the path up to and including its last slash: "/d/incident.dbf" gives "/d/".
  std::string::size_type slash = hp->host.rfind('/');
  return slash == std::string::npos ? std::string() : hp->host.substr(0, slash + 1);
}

// The error box for a note that could not be made or written; Retry asks again.
bool reportNoteFailure(Session& s, const runtime::Failure& f, const std::string& path, int tries) {
  runtime::ErrorDescription e = runtime::describe(f, runtime::gen::kWrite, "CALLS", "CALLJRNL");
  e.fileName = path;
  e.tries = tries;
  e.canRetry = true;
  e.canDefault = true;
  return s.raiseOrBreak(e);
}

}  // namespace

std::string noteText(const JournalNote& note) {
  std::string t;
  for (const auto& [k, v] : note) {
    // A line break inside a value would split it into two lines for parseNote, so it becomes a
    // blank. An "=" may stay, since parsing cuts at the first one. PIN with the value 12 gives
    // "PIN=12", then the end line: 13 bytes, which write fills up with 1011 blanks.
    std::string clean = v;
    for (char& c : clean)
      if (c == '\n' || c == '\r') c = ' ';
    t += k + "=" + clean + "\n";
  }
  return t + std::string(kEnd);
}

std::optional<JournalNote> parseNote(std::string_view text) {
  JournalNote n;
  bool ended = false;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) break;
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    // The line was cut before its newline, so kEnd is compared without its own. Stopping here
    // keeps the blank padding from being parsed.
    if (line == kEnd.substr(0, kEnd.size() - 1)) {
      ended = true;
      break;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    n[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  if (!ended) return std::nullopt;
  return n;
}

std::optional<CallJournal> CallJournal::begin(Session& s, const JournalNote& note) {
  std::string dir = noteDir(s);
  if (dir.empty()) return std::nullopt;
  static std::atomic<unsigned> serial{0};
  std::string block = noteText(note);
  if (block.size() < kBlock) block.resize(kBlock, ' ');
  for (int tries = 1;; ++tries) {
    // The note is made whole and locked under a name no station looks at, then put
    // under its own name: a note is never seen unlocked or empty while its station
    // lives, so nobody takes it for one left cut short and removes it.
    std::string name = claimTag() + std::to_string(serial++);
    std::string path = dir + std::string(kNoteMark) + name;
    std::string making = dir + std::string(kMakingMark) + name;
    auto f = runtime::File::create(making, runtime::Share::None);
    if (!f) {
      if (reportNoteFailure(s, f.failure(), path, tries)) continue;
      return std::nullopt;
    }
    auto locked = f->tryLock(kOwnerAt, 1);
    if (!locked || !*locked) {
      (void)runtime::removeFile(making);
      return std::nullopt;
    }
    runtime::Status w = f->writeAt(0, block);
    // A name already there (a note of this station's before it was started again)
    // is another station's to finish: the next number is taken.
    if (w) w = runtime::renameNoReplace(making, path);
    if (w) return CallJournal(std::move(*f), path);
    (void)runtime::removeFile(making);
    f->close();
    if (w.failure().kind == runtime::FailKind::Exists) continue;
    if (!reportNoteFailure(s, w.failure(), path, tries)) return std::nullopt;
  }
}

bool CallJournal::write(Session& s, const JournalNote& note) {
  std::string block = noteText(note);
  if (block.size() < kBlock) block.resize(kBlock, ' ');
  for (int tries = 1;; ++tries) {
    runtime::Status w = file_.writeAt(0, block);
    if (w) return true;
    if (!reportNoteFailure(s, w.failure(), path_, tries)) return false;
  }
}

// The file is removed before it is closed, while the lock is still held; the other way round, a
// scan could lock the finished note and repair a completed change.
void CallJournal::end() {
  (void)runtime::removeFile(path_);
  file_.close();
}

void forEachLeftNote(Session& s, const std::function<bool(const JournalNote&)>& repair) {
  scanLeftNotes(s, repair, true);
}

bool anyLeftNote(Session& s, const std::function<bool(const JournalNote&)>& matches) {
  bool found = false;
  scanLeftNotes(
      s,
      [&](const JournalNote& n) {
        found = found || matches(n);
        return false;
      },
      false);
  return found;
}

namespace {

// The note's text as it stands; nullopt when it cannot be read or is not whole.
std::optional<JournalNote> readNote(const runtime::File& f) {
  std::string buf(kBlock * 2, '\0');
  auto n = f.readAt(0, buf.data(), buf.size());
  if (!n) return std::nullopt;
  buf.resize(*n);
  return parseNote(buf);
}

// The repair mark of a note taken, waiting while another station holds it (it is
// finishing the note); false when it could not be had in time.
bool takeRepairMark(Session& s, runtime::File& f) {
  for (double waited = 0;; waited += kRepairPause) {
    auto got = f.tryLock(kRepairAt, 1);
    if (!got) return false;
    if (*got) return true;
    if (waited >= kRepairWait) return false;
    s.clock().sleep(kRepairPause);
  }
}

}  // namespace

void scanLeftNotes(Session& s, const std::function<bool(const JournalNote&)>& repair, bool remove) {
  std::string dir = noteDir(s);
  if (dir.empty()) return;
  std::vector<std::string> names, making;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n.substr(0, kNoteMark.size()) == kNoteMark) names.emplace_back(n);
      else if (remove && n.substr(0, kMakingMark.size()) == kMakingMark) making.emplace_back(n);
    }
    ::closedir(d);
  }
  // A note its station died making never became a note: nothing was changed under it.
  for (const std::string& name : making) {
    auto f = runtime::File::open(dir + name, runtime::Access::ReadWrite, runtime::Share::None);
    if (!f) continue;
    auto locked = f->tryLock(kOwnerAt, 1);
    if (locked && *locked && f->isAt(dir + name)) (void)runtime::removeFile(dir + name);
  }
  for (const std::string& name : names) {
    std::string path = dir + name;
    if (!remove) {
      // A look only: no lock is taken, so that the look never keeps a starting
      // station from finishing the note. The note of a station at work may be
      // among those looked at; what the caller does then waits for that station.
      auto f = runtime::File::open(path, runtime::Access::Read, runtime::Share::None);
      if (!f) continue;
      // A note is left when its station's lock is gone, or when another station is
      // finishing it (the repair mark held beside the station's lock it took).
      auto owned = f->lockedElsewhere(kOwnerAt, 1);
      auto repairing = f->lockedElsewhere(kRepairAt, 1);
      if (!owned || !repairing || (*owned && !*repairing)) continue;  // its station is at work
      if (auto note = readNote(*f)) (void)repair(*note);
      continue;
    }
    auto f = runtime::File::open(path, runtime::Access::ReadWrite, runtime::Share::None);
    if (!f) continue;
    // Another station finishing this note is waited for; the note is then gone or
    // left for this one.
    if (!takeRepairMark(s, *f)) continue;
    auto locked = f->tryLock(kOwnerAt, 1);
    if (!locked || !*locked) continue;  // its station is at work
    if (!f->isAt(path)) continue;       // finished and removed meanwhile
    auto note = readNote(*f);
    // A note cut short stands for no change.
    if (!note || repair(*note)) (void)runtime::removeFile(path);
  }
}

}  // namespace virivu::calls
