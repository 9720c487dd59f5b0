/*
 * Spreads one byte stream over a chain of files, each in the next directory of a list, and reads
 * ranges of it back. write() opens a file through openNext() whenever none is open and records in
 * files_ how many bytes each one took. read() turns a stream offset into file positions by adding
 * those lengths up, so they must match what is on disk. fd_ is the file being filled, or -1 when
 * the next write has to open another.
 */
#include "launcher/swap_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace virivu::launcher {

namespace {

std::string join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A new file of a name nobody has; -1 (errno set) when it cannot be made.
int createUnique(const std::string& dir, std::string& path) {
  static std::mt19937 gen(std::random_device{}());
  std::uniform_int_distribution<unsigned> dist(0, 99999999);
  for (int tries = 0; tries < 100; ++tries) {
    char name[16];
    std::snprintf(name, sizeof name, "%08u", dist(gen));
    path = join(dir, name);
    // O_EXCL makes the test for an existing name and the creation one step, so two processes
    // cannot end up with the same file.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Tries counters 1 to 9999 in place of the first "0000"; a template without it gives a single name
// and so a single attempt.
int createNumbered(const std::string& dir, const std::string& tmpl, std::string& path) {
  std::size_t zeros = tmpl.find("0000");
  for (int n = 1; n <= 9999; ++n) {
    std::string name = tmpl;
    if (zeros != std::string::npos) {
      char digits[8];
      std::snprintf(digits, sizeof digits, "%04d", n);
      name.replace(zeros, 4, digits);
    } else if (n > 1) {
      break;
    }
    path = join(dir, name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;  // path not found ends the attempt
  }
  return -1;
}

}  // namespace

SwapStore::SwapStore(std::vector<std::string> dirs, bool ownNames, std::string nameTemplate)
    : dirs_(std::move(dirs)),
      ownNames_(ownNames),
      template_(std::move(nameTemplate)),
      write_([](int fd, const void* data, std::size_t n) { return ::write(fd, data, n); }) {}

SwapStore::~SwapStore() { release(); }

int SwapStore::openNext() {
  if (nextDir_ >= dirs_.size()) return 12;
  // The index moves on before the file is made, so a location that fails with 13 is not tried
  // again.
  const std::string& dir = dirs_[nextDir_++];
  std::string path;
  int fd = ownNames_ ? createNumbered(dir, template_, path) : createUnique(dir, path);
  if (fd < 0) return 13;
  fd_ = fd;
  files_.push_back({path, 0});
  return 0;
}

int SwapStore::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (fd_ < 0)
      if (int e = openNext(); e) return e;
    // A short write is normal: the loop goes on from `done`, and a later failure leaves the bytes
    // already counted in the store.
    ssize_t w = write_(fd_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      files_.back().length += static_cast<std::uint64_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != ENOSPC && errno != EDQUOT) return 15;
    // The disk is full: this file keeps what it has, the rest goes on elsewhere.
    ::close(fd_);
    fd_ = -1;
  }
  return 0;
}

int SwapStore::read(std::uint64_t offset, std::uint64_t length, std::string& out) {
  out.clear();
  std::uint64_t base = 0;
  for (const Piece& p : files_) {
    std::uint64_t end = base + p.length;
    if (out.size() < length && offset + out.size() < end) {
      int fd = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return 14;
      // With pieces of 4096 and 5904 bytes, offset 4000 and length 200 take 96 bytes at 4000 of
      // the first piece, then 104 at 0 of the second.
      std::uint64_t at = offset + out.size() - base;
      std::uint64_t want = std::min<std::uint64_t>(length - out.size(), p.length - at);
      std::string buf(want, '\0');
      std::size_t got = 0;
      while (got < want) {
        ssize_t r = ::pread(fd, buf.data() + got, want - got, static_cast<off_t>(at + got));
        if (r < 0 && errno == EINTR) continue;
        // End of file here means that the piece is shorter than its recorded length.
        if (r <= 0) {
          ::close(fd);
          return 16;
        }
        got += static_cast<std::size_t>(r);
      }
      ::close(fd);
      out += buf;
    }
    base = end;
  }
  return out.size() == length ? 0 : 16;
}

// Emptying files_ makes a repeated call, such as the destructor's, do nothing.
void SwapStore::release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  for (auto it = files_.rbegin(); it != files_.rend(); ++it) ::unlink(it->path.c_str());
  files_.clear();
}

std::vector<std::string> SwapStore::paths() const {
  std::vector<std::string> out;
  for (const Piece& p : files_) out.push_back(p.path);
  return out;
}

}  // namespace virivu::launcher
