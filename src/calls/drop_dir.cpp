#include "calls/drop_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <random>
#include <vector>

#include "runtime/files/files.h"
#include "runtime/session/session.h"

namespace virivu::calls {

namespace {

constexpr std::size_t kTagLen = 8;
constexpr std::string_view kClaimMark = ".~";

}  // namespace

const std::string& claimTag() {
  static const std::string tag = [] {
    std::random_device rd;
    std::uint64_t v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    static const char* const kHex = "0123456789ABCDEF";
    std::string t;
    for (std::size_t i = 0; i < kTagLen; ++i) t += kHex[(v >> (4 * i)) & 15];
    return t;
  }();
  return tag;
}

// A file with more than one name, found under its lock: a station died in the middle
// of a claim made with a link and a removal (on a file system without a no-replace
// rename), leaving the call file's name and its claim name on the one file. The other
// names go, so that the call is imported once, under the name being claimed now.
void DropDir::dropOtherNames(const runtime::File& f, const std::string& keep) {
  struct stat me;
  if (::fstat(f.fd(), &me) != 0 || me.st_nlink < 2) return;
  DIR* d = ::opendir(host_.c_str());
  if (!d) return;
  std::vector<std::string> others;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == keep || (!isCallFileName(n) && !isClaimName(n))) continue;
    struct stat st;
    if (::stat((host_ + n).c_str(), &st) == 0 && st.st_dev == me.st_dev && st.st_ino == me.st_ino)
      others.push_back(n);
  }
  ::closedir(d);
  for (const std::string& n : others) (void)runtime::removeFile(host_ + n);
}

bool isClaimName(std::string_view name) {
  return name.size() == 12 + kClaimMark.size() + kTagLen && isCallFileName(name.substr(0, 12)) &&
         name.substr(12, kClaimMark.size()) == kClaimMark;
}

DropDir::DropDir(Session& s, std::string_view dir) : s_(s), dir_(dir) {
  if (!dir_.empty() && dir_.back() != '\\' && dir_.back() != '/' && dir_.back() != ':') dir_ += '\\';
  buf_.resize(kCallFileMaxBytes + 1);
  // Names in the directory are used as the listing gives them, so the directory is
  // looked up once (a name not found would have the whole directory searched for
  // it in any case, once per file).
  auto hp = s_.files().resolve(dir_);
  if (hp && hp->exists) host_ = hp->host == "/" ? "/" : hp->host + "/";
}

runtime::Result<std::vector<std::string>> DropDir::names() const {
  auto listed = s_.files().list(dir_ + "*.*");
  if (!listed) return listed.takeFailure();
  std::vector<std::string> out;
  out.reserve(listed->size());
  for (const runtime::FileInfo& f : *listed)
    if (!f.isDir()) out.push_back(f.name);
  return out;
}

std::optional<ClaimedCall> DropDir::claim(const std::string& name) {
  bool leftOver = isClaimName(name);
  if ((!leftOver && !isCallFileName(name)) || host_.empty()) return std::nullopt;
  std::string path = host_ + name;
  auto opened = runtime::File::open(path, runtime::Access::ReadWrite, runtime::Share::None);
  if (!opened) return std::nullopt;
  ClaimedCall c;
  c.file = std::move(*opened);
  // Whole file, and beyond its end: the lock marks the claim, not a byte range.
  auto locked = c.file.tryLock(0, 0);
  if (!locked || !*locked) return std::nullopt;
  if (!c.file.isAt(path)) return std::nullopt;  // claimed and gone meanwhile
  dropOtherNames(c.file, name);
  auto n = c.file.readAt(0, buf_.data(), buf_.size());
  if (!n) return std::nullopt;
  std::string_view fileName = leftOver ? std::string_view(name).substr(0, 12) : name;
  auto call = parseCallFile(fileName, std::string_view(buf_.data(), *n));
  if (!call) return std::nullopt;
  c.call = std::move(*call);
  c.leftOver = leftOver;
  c.claimPath = host_ + std::string(fileName) + std::string(kClaimMark) + claimTag();
  if (c.claimPath != path) {
    if (!runtime::renameNoReplace(path, c.claimPath)) return std::nullopt;
    // The name moved was the file locked: nobody else could move it under our lock.
    if (!c.file.isAt(c.claimPath)) return std::nullopt;
  }
  return c;
}

void DropDir::finish(ClaimedCall& c) {
  (void)runtime::removeFile(c.claimPath);
  c.file.close();
}

}  // namespace virivu::calls
