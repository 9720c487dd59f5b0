// Drive table, current directories and the translation of DOS-style paths.
#include "runtime/files/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "runtime/files/dos_error.h"
#include "runtime/files/dos_path.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

// The factory gives the session's slot its own Files, so drive mappings and current directories
// are kept per session rather than per process.
Files& Session::files() {
  return attach(filesSlot, [] { return new Files(); });
}

namespace {
bool validLetter(char c) { return c >= 'A' && c <= 'Z'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// A zero letter would put a NUL byte into the message, so it is shown as "?" instead.
Failure invalidDrive(char letter) {
  std::string d = letter ? std::string(1, letter) + ":" : std::string("?");
  return Failure::make(FailKind::NotFound, "Invalid drive " + d, d, dos::kInvalidDrive);
}

// A slash is added only where the text does not already end in one: "/" with {"a", "b"} gives
// "/a/b", not "//a/b". With no parts the root comes back unchanged.
std::string join(const std::string& root, const std::vector<std::string>& parts) {
  std::string s = root;
  for (const auto& p : parts) {
    if (s.empty() || s.back() != '/') s += '/';
    s += p;
  }
  return s;
}

// Empty pieces are dropped, so "/home//u/" gives {"home", "u"} and "/" gives an empty list, the
// form Drive::cur uses for the root.
std::vector<std::string> splitHost(const std::string& path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool isDirHost(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of directory `dir` named `name` whatever its case: the exact name when it
// exists, else the first case-insensitive match in byte order; "" when none.
std::string findName(const std::string& dir, const std::string& name) {
  struct stat st;
  std::string exact = join(dir, {name});
  if (::stat(exact.c_str(), &st) == 0) return name;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // readdir gives no fixed order, so the smallest match is kept to make the answer repeatable.
    // `n` only views the entry's buffer, which the next readdir may overwrite; `best` holds a
    // copy.
    if (sameNameIgnoringCase(n, name) && (best.empty() || n < best)) best = n;
  }
  ::closedir(d);
  return best;
}
}  // namespace

// C: has to get its directory before start_ is built from it. If getcwd fails, cur stays empty and
// the start directory is "C:\".
Files::Files() {
  for (auto& d : drives_) {
    d.root = "/";
    d.mapped = true;
  }
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf)) drive('C')->cur = splitHost(buf);
  start_ = *curdirWithDrive('C');
}

// Both overloads look up letters here. The range check comes before the subtraction that forms the
// index, so a digit or a zero byte gives null rather than an index outside the table.
const Files::Drive* Files::drive(char letter) const {
  letter = upper(letter);
  if (!validLetter(letter) || !drives_[letter - 'A'].mapped) return nullptr;
  return &drives_[letter - 'A'];
}

Files::Drive* Files::drive(char letter) {
  return const_cast<Drive*>(static_cast<const Files*>(this)->drive(letter));
}

// Both checks run before the table is touched, so a failed call leaves the old mapping intact.
// realpath makes the root absolute and strips any trailing slash except for "/" itself. The old
// current directory is cleared because its names belonged to the previous root.
Status Files::mapDrive(char letter, const std::string& hostRoot) {
  letter = upper(letter);
  if (!validLetter(letter)) return invalidDrive(letter);
  char buf[PATH_MAX];
  if (!::realpath(hostRoot.c_str(), buf))
    return failureFromErrno(errno, "Cannot map drive to", hostRoot);
  if (!isDirHost(buf))
    return Failure::make(FailKind::NotFound, "Not a directory: " + hostRoot, hostRoot,
                         dos::kPathNotFound);
  Drive& d = drives_[letter - 'A'];
  d.root = buf;
  d.cur.clear();
  d.mapped = true;
  return {};
}

// Refusing the current drive keeps current_ mapped, which paths without a drive letter rely on.
// Only the flag is cleared; the stale root and directory are unreachable through drive() and are
// overwritten by mapDrive.
Status Files::unmapDrive(char letter) {
  letter = upper(letter);
  if (!drive(letter)) return invalidDrive(letter);
  if (letter == current_)
    return Failure::make(FailKind::Refused, "Cannot remove the current drive",
                         std::string(1, letter) + ":", dos::kCannotRemoveDir);
  drives_[letter - 'A'].mapped = false;
  return {};
}

bool Files::hasDrive(char letter) const { return drive(letter) != nullptr; }

std::string Files::driveRoot(char letter) const {
  const Drive* d = drive(letter);
  return d ? d->root : std::string();
}

std::string Files::drives() const {
  std::string s;
  for (int i = 0; i < 26; ++i)
    if (drives_[i].mapped) s += static_cast<char>('A' + i);
  return s;
}

Status Files::setCurrentDrive(char letter) {
  letter = upper(letter);
  if (!drive(letter)) return invalidDrive(letter);
  current_ = letter;
  return {};
}

Result<std::string> Files::curdir(char letter) const {
  if (!letter) letter = current_;
  const Drive* d = drive(letter);
  if (!d) return invalidDrive(upper(letter));
  std::string s;
  for (const auto& p : d->cur) {
    if (!s.empty()) s += '\\';
    s += p;
  }
  return s;
}

Result<std::string> Files::curdirWithDrive(char letter) const {
  if (!letter) letter = current_;
  auto c = curdir(letter);
  if (!c) return c.takeFailure();
  return std::string(1, upper(letter)) + ":\\" + *c;
}

Result<HostPath> Files::resolve(std::string_view dosPath) const { return resolveFrom(dosPath, nullptr); }

Result<HostPath> Files::resolveFrom(std::string_view dosPath, std::vector<std::string>* dirParts) const {
  DosPath p = parseDosPath(dosPath);
  char letter = p.drive ? p.drive : current_;
  const Drive* d = drive(letter);
  if (!d) return invalidDrive(letter);

  // Apply the names to the starting directory; ".." never climbs above the root.
  std::vector<std::string> logical = p.absolute ? std::vector<std::string>{} : d->cur;
  for (auto& part : p.parts) {
    if (part == "..") {
      // With {"data"} as the start, "..\..\..\data\pin.dbf" pops once, ignores the other two "..",
      // and ends as {"data", "pin.dbf"}.
      if (!logical.empty()) logical.pop_back();
    } else {
      logical.push_back(part);
    }
  }

  // Walk down from the root, taking each name as found on disk; from the first name
  // that is not there on, the names stay as written.
  HostPath hp;
  hp.drive = letter;
  std::string dir = d->root;
  bool found = true;
  for (auto& name : logical) {
    if (found) {
      std::string onDisk = findName(dir, name);
      if (onDisk.empty()) found = false;
      else name = std::move(onDisk);
    }
    dir = join(dir, {name});
  }
  hp.exists = found;
  if (logical.empty()) {
    hp.parentExists = true;
  } else {
    std::vector<std::string> parent(logical.begin(), logical.end() - 1);
    // The parent must be a directory, not merely exist: for "\MORAAR\CUSTOMER.DBF\X" the parent is
    // a file, so this is false.
    hp.parentExists = isDirHost(join(d->root, parent));
    hp.name = logical.back();
  }
  hp.host = std::move(dir);
  // The move comes last because the parent list and hp.name are copied from `logical` above.
  if (dirParts) *dirParts = std::move(logical);
  return hp;
}

Status Files::chdir(std::string_view dosPath) {
  std::vector<std::string> parts;
  auto hp = resolveFrom(dosPath, &parts);
  if (!hp) return hp.takeFailure();
  std::string shown(dosPath);
  // "" and "C:" hold no names and would resolve to the existing current directory, so they are
  // refused before the existence check. "\" holds no names either, but is absolute and goes to the
  // root.
  if (parseDosPath(dosPath).parts.empty() && !parseDosPath(dosPath).absolute)
    return Failure::make(FailKind::NotFound, "Path not found: " + shown, shown, dos::kPathNotFound);
  if (!hp->exists || !isDirHost(hp->host))
    return Failure::make(FailKind::NotFound, "Path not found: " + shown, shown, dos::kPathNotFound);
  drive(hp->drive)->cur = std::move(parts);
  return {};
}

}  // namespace virivu::runtime
