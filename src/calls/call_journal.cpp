#include "calls/call_journal.h"

#include <dirent.h>

#include <atomic>

#include "calls/drop_dir.h"
#include "data/catalogue.h"
#include "data/places.h"
#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"

namespace virivu::calls {

namespace {

constexpr std::string_view kNoteMark = "CALLJRNL.~";
constexpr std::size_t kBlock = 1024;
constexpr std::string_view kEnd = "END=1\n";

// The host directory INCIDENT lies in, with a trailing slash; empty when unknown.
std::string noteDir(Session& s) {
  const data::TableSpec* t = data::findTable("INCIDENT");
  if (!t) return {};
  auto hp = s.files().resolve(data::prefixOf(s, t->place) + t->fileName());
  if (!hp || !hp->parentExists) return {};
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
  std::string path = dir + std::string(kNoteMark) + claimTag() + std::to_string(serial++);
  for (int tries = 1;; ++tries) {
    auto f = runtime::File::create(path, runtime::Share::None);
    if (!f) {
      if (reportNoteFailure(s, f.failure(), path, tries)) continue;
      return std::nullopt;
    }
    auto locked = f->tryLock(0, 0);
    if (!locked || !*locked) {
      (void)runtime::removeFile(path);
      return std::nullopt;
    }
    std::string block = noteText(note);
    if (block.size() < kBlock) block.resize(kBlock, ' ');
    runtime::Status w = f->writeAt(0, block);
    if (w) return CallJournal(std::move(*f), path);
    (void)runtime::removeFile(path);
    f->close();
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

void scanLeftNotes(Session& s, const std::function<bool(const JournalNote&)>& repair, bool remove) {
  std::string dir = noteDir(s);
  if (dir.empty()) return;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n.substr(0, kNoteMark.size()) == kNoteMark) names.emplace_back(n);
    }
    ::closedir(d);
  }
  for (const std::string& name : names) {
    std::string path = dir + name;
    auto f = runtime::File::open(path, runtime::Access::ReadWrite, runtime::Share::None);
    if (!f) continue;
    auto locked = f->tryLock(0, 0);
    if (!locked || !*locked) continue;  // its station is at work
    if (!f->isAt(path)) continue;       // finished and removed meanwhile
    std::string buf(kBlock * 2, '\0');
    auto n = f->readAt(0, buf.data(), buf.size());
    if (!n) continue;
    buf.resize(*n);
    auto note = parseNote(buf);
    // A note cut short (its station died while creating it) stands for no change.
    if (!note ? remove : repair(*note) && remove) (void)runtime::removeFile(path);
  }
}

}  // namespace virivu::calls
