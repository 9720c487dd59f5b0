#include "runtime/table/memo_file.h"

#include <cstring>

#include "runtime/files/byte_lock.h"
#include "runtime/files/dos_error.h"
#include "runtime/table/coding.h"

namespace virivu::runtime {

namespace {

// Memos longer than this are taken as damage rather than read to the end of the disk.
constexpr std::size_t kMaxMemo = 16u << 20;
constexpr std::uint64_t kMemoLockAt = 1000000000ull;  // the memo file's append lock

Failure pastEnd(std::uint32_t block, const std::string& file) {
  return Failure::make(FailKind::Corrupt,
                       "memo block " + std::to_string(block) + " lies past the end of the memo file",
                       file, dos::kInvalidData);
}

}  // namespace

Result<MemoFile> MemoFile::open(const std::string& path, bool shared, bool readOnly) {
  Result<File> f = File::open(path, readOnly ? Access::Read : Access::ReadWrite,
                              shared ? Share::Shared : Share::Exclusive);
  if (!f) return f.takeFailure();
  MemoFile m;
  m.file_ = std::move(*f);
  m.shared_ = shared;
  m.readOnly_ = readOnly;
  unsigned char h[4];
  Result<std::size_t> n = m.file_.readAt(0, h, 4);
  if (!n) return n.takeFailure();
  // A file too short for the next-free number, an empty one included, is refused here rather than
  // at the first write.
  if (*n < 4)
    return Failure::make(FailKind::Corrupt, "memo file header damaged", path, dos::kInvalidData);
  return m;
}

Status MemoFile::create(const std::string& path) {
  Result<File> f = File::create(path, Share::Exclusive);
  if (!f) return f.takeFailure();
  unsigned char h[kMemoBlock] = {};
  // Block 0 is the header, so the first memo goes to block 1. Writing all 512 bytes makes the
  // file's length agree: write() gets (512 + 511) / 512 = 1 from it.
  putU32(h, 1);
  h[16] = 0x03;
  return f->writeAt(0, h, sizeof h);
}

Result<std::uint32_t> MemoFile::nextFree() const {
  unsigned char h[4];
  if (Status s = file_.readExact(0, h, 4); !s) return s.takeFailure();
  return getU32(h);
}

Result<std::string> MemoFile::read(std::uint32_t block) const {
  if (block == 0) return std::string();
  Result<std::uint64_t> size = file_.size();
  if (!size) return size.takeFailure();
  std::uint64_t off = static_cast<std::uint64_t>(block) * kMemoBlock;
  if (off >= *size) return pastEnd(block, file_.path());
  std::string text;
  char buf[kMemoBlock * 8];
  while (off < *size) {
    Result<std::size_t> n = file_.readAt(off, buf, sizeof buf);
    if (!n) return n.takeFailure();
    if (*n == 0) break;
    const void* end = std::memchr(buf, 0x1A, *n);
    if (end) {
      text.append(buf, static_cast<std::size_t>(static_cast<const char*>(end) - buf));
      return text;
    }
    text.append(buf, *n);
    off += *n;
    if (text.size() > kMaxMemo)
      return Failure::make(FailKind::Corrupt, "memo at block " + std::to_string(block) + " has no end",
                           file_.path(), dos::kInvalidData);
  }
  // No end mark before the end of the file: the memo file was cut short in the
  // middle of this memo (every memo written ends with its mark), and what is there
  // is only part of it.
  return Failure::make(FailKind::Corrupt,
                       "memo at block " + std::to_string(block) + " is cut short (no end mark)",
                       file_.path(), dos::kInvalidData);
}

Result<std::uint32_t> MemoFile::write(std::string_view text) {
  if (readOnly_) return Failure::make(FailKind::Refused, "memo file is read-only", file_.path());
  if (text.empty()) return std::uint32_t{0};
  if (std::memchr(text.data(), 0x1A, text.size()))
    return Failure::make(FailKind::BadArg, "a memo cannot hold the character 1Ah", file_.path());
  // Shared, the next-free block is taken under the memo file's lock.
  ByteLock lock;
  if (shared_) {
    Result<ByteLock> got =
        ByteLock::wait(file_, kMemoLockAt, 1, "memo file is locked by another station", false);
    if (!got) return got.takeFailure();
    lock = std::move(*got);
  }
  Result<std::uint32_t> next = nextFree();
  Result<std::uint64_t> size = file_.size();
  if (!next || !size) return !next ? next.takeFailure() : size.takeFailure();
  // Trust the larger of the header and the file's length: a station that died after
  // writing blocks but before the header leaves them behind, never under a new memo.
  std::uint32_t block = *next;
  std::uint64_t bySize = (*size + kMemoBlock - 1) / kMemoBlock;
  if (block < bySize) block = static_cast<std::uint32_t>(bySize);
  if (block == 0) block = 1;
  std::size_t blocks = (text.size() + 2 + kMemoBlock - 1) / kMemoBlock;
  std::string out(blocks * kMemoBlock, '\0');
  std::memcpy(out.data(), text.data(), text.size());
  out[text.size()] = 0x1A;
  out[text.size() + 1] = 0x1A;
  Status s = file_.writeAt(static_cast<std::uint64_t>(block) * kMemoBlock, out);
  if (s) {
    unsigned char h[4];
    putU32(h, block + static_cast<std::uint32_t>(blocks));
    s = file_.writeAt(0, h, 4);
  }
  if (!s) return s.takeFailure();
  return block;  // the lock goes back here
}

Result<std::uint32_t> memoBlock(double pointer, const std::string& file) {
  // Compared before any conversion: a double beyond the range of uint32 cannot be
  // converted at all, and must not wrap to a block that exists.
  if (!(pointer >= 0) || pointer > 4294967295.0 ||
      pointer != static_cast<double>(static_cast<std::uint64_t>(pointer)))
    return Failure::make(FailKind::Corrupt,
                         "memo pointer " + std::to_string(pointer) + " is not a block of the memo file",
                         file, dos::kInvalidData);
  return static_cast<std::uint32_t>(pointer);
}

Result<std::string> decodeMemo(std::string_view bytes, std::uint32_t block) {
  if (bytes.size() < 4) return Failure::make(FailKind::Corrupt, "memo file header damaged");
  if (block == 0) return std::string();
  std::uint64_t off = static_cast<std::uint64_t>(block) * kMemoBlock;
  if (off >= bytes.size()) return pastEnd(block, {});
  std::string_view rest = bytes.substr(static_cast<std::size_t>(off));
  std::size_t end = rest.find('\x1A');
  if (end == std::string_view::npos)
    return Failure::make(FailKind::Corrupt,
                         "memo at block " + std::to_string(block) + " is cut short (no end mark)", "",
                         dos::kInvalidData);
  return std::string(rest.substr(0, end));
}

}  // namespace virivu::runtime
