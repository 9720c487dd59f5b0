/*
 * Turns memory variables into the bytes of a variable file and back, and moves those bytes to and
 * from disk. Saving walks the visible variables, appends one record for each match and replaces
 * the target by a rename; loading reads a bounded number of bytes, decodes them and assigns each
 * record to the session's variables. Encoding stops at the first bad record with a failure,
 * whereas decoding cannot fail and describes damage as text beside the records it could keep.
 */
#include "runtime/memvar/varfile.h"

#include <cmath>
#include <cstring>

#include <unistd.h>

#include <cerrno>

#include "runtime/files/dos_error.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"

namespace virivu::runtime {

namespace {

constexpr unsigned char kText = 0xC3, kNumber = 0xCE, kDate = 0xC4, kLogical = 0xCC;
constexpr unsigned char kEnd = 0x1A;
constexpr double kLastJulian = 5373484;  // 31 December 9999

// Shifts the bit pattern out low byte first, so the file is the same whatever the byte order of
// the host. 42.0 has the bits 4045000000000000h and ends in the bytes 45h 40h.
void putDouble(std::string& out, double d) {
  unsigned char b[8];
  std::uint64_t u;
  std::memcpy(&u, &d, 8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
  out.append(reinterpret_cast<const char*>(b), 8);
}

double getDouble(const unsigned char* p) {
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

bool validNameChar(char c, bool first) {
  if ((c >= 'A' && c <= 'Z') || c == '_') return true;
  return !first && c >= '0' && c <= '9';
}

std::string at(std::size_t off) { return " at offset " + std::to_string(off); }

}  // namespace

// Header and value are built apart and appended together at the end, so a failure leaves out
// exactly as it was.
Status appendVarRecord(std::string& out, std::string_view rawName, const Value& v, int defaultDecimals) {
  std::string name = upper(rawName);
  if (name.size() > kMaxVarNameLength)
    return Failure::make(FailKind::BadArg, "variable name longer than 10 characters: " + name);
  if (name.empty()) return Failure::make(FailKind::BadArg, "empty variable name");
  for (std::size_t i = 0; i < name.size(); ++i)
    if (!validNameChar(name[i], i == 0))
      return Failure::make(FailKind::BadArg, "malformed variable name: " + name);
  unsigned char h[kVarHeaderSize] = {};
  std::memcpy(h, name.data(), name.size());
  std::string value;
  switch (v.type()) {
    case Type::Character: {
      const std::string& s = v.asStr();
      // With its NUL the longest text counts 65535, the largest length that the two bytes 16 and
      // 17 can hold.
      if (s.size() > 65534)
        return Failure::make(FailKind::BadArg, "text of " + name + " too long to save");
      std::size_t len = s.size() + 1;
      h[11] = kText;
      h[16] = static_cast<unsigned char>(len & 0xFF);
      h[17] = static_cast<unsigned char>(len >> 8);
      value = s;
      value.push_back('\0');
      break;
    }
    case Type::Numeric: {
      int w = v.width() > 0 ? std::min(v.width(), 255) : 10;
      int d = v.decimals();
      // A negative count means that no decimals were set: 42 is then stored with 0 and 1.5 with
      // defaultDecimals.
      if (d < 0) d = v.asNum() == std::floor(v.asNum()) ? 0 : defaultDecimals;
      h[11] = kNumber;
      h[16] = static_cast<unsigned char>(w);
      h[17] = static_cast<unsigned char>(std::min(d, 255));
      putDouble(value, v.asNum());
      break;
    }
    case Type::Date:
      h[11] = kDate;
      h[16] = 1;
      putDouble(value, static_cast<double>(v.asDate()));
      break;
    case Type::Logical:
      h[11] = kLogical;
      h[16] = 1;
      value.push_back(v.asLogical() ? '\1' : '\0');
      break;
    default: return {};
  }
  out.append(reinterpret_cast<const char*>(h), kVarHeaderSize);
  out += value;
  return {};
}

Result<std::string> encodeVarFile(const std::vector<VarRecord>& records, int defaultDecimals) {
  std::string out;
  for (const auto& r : records) {
    Status st = appendVarRecord(out, r.name, r.value, defaultDecimals);
    if (!st) return st.takeFailure();
  }
  out.push_back(static_cast<char>(kEnd));
  return out;
}

// Walks the records with pos at the start of the next one. Damage that hides where the next record
// begins ends the loop; damage inside a record of known size skips just that record.
VarFileContents decodeVarFile(std::string_view bytes) {
  VarFileContents c;
  if (bytes.size() > kMaxVarFileSize) {
    c.problems.push_back("file larger than " + std::to_string(kMaxVarFileSize) +
                         " bytes: the rest is not read");
    bytes = bytes.substr(0, kMaxVarFileSize);
  }
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), pos = 0;
  for (;;) {
    if (pos >= n) {
      c.problems.push_back("end byte missing" + at(pos));
      break;
    }
    // Tested before the header size, because a sound file has a single byte left here, fewer than
    // a header needs.
    if (b[pos] == kEnd) break;
    if (n - pos < kVarHeaderSize) {
      c.problems.push_back("truncated record header" + at(pos));
      break;
    }
    const unsigned char* h = b + pos;
    unsigned char type = h[11];
    std::size_t size;
    switch (type) {
      case kText: size = static_cast<std::size_t>(h[16]) | (static_cast<std::size_t>(h[17]) << 8); break;
      case kNumber:
      case kDate: size = 8; break;
      case kLogical: size = 1; break;
      // Returns at once, since a break here would leave the switch alone and go on with size
      // unset.
      default: c.problems.push_back("unknown variable type " + std::to_string(type) + at(pos)); return c;
    }
    // The header check above ensures that this subtraction cannot wrap below zero.
    if (n - pos - kVarHeaderSize < size) {
      c.problems.push_back("truncated value" + at(pos));
      break;
    }
    const unsigned char* v = h + kVarHeaderSize;
    std::size_t recordAt = pos;
    // Moves on before the name and value are checked, so that each continue below lands on the
    // next record.
    pos += kVarHeaderSize + size;

    std::string name;
    bool nameOk = false;
    // Looks at eleven bytes, one more than a name may have: if none of them is NUL, nameOk stays
    // false and the record is skipped.
    for (std::size_t i = 0; i <= kMaxVarNameLength; ++i) {
      if (h[i] == 0) {
        nameOk = i > 0;
        break;
      }
      name.push_back(static_cast<char>(h[i]));
    }
    name = upper(name);
    for (std::size_t i = 0; nameOk && i < name.size(); ++i)
      if (!validNameChar(name[i], i == 0)) nameOk = false;
    if (!nameOk) {
      c.problems.push_back("malformed variable name" + at(recordAt));
      continue;
    }
    VarRecord r;
    r.name = std::move(name);
    switch (type) {
      case kText: {
        // The last byte is the terminator whatever it holds; an earlier NUL ends the text.
        std::size_t limit = size ? size - 1 : 0, len = 0;
        while (len < limit && v[len] != 0) ++len;
        r.value.setStr(std::string_view(reinterpret_cast<const char*>(v), len));
        break;
      }
      case kNumber: {
        double d = getDouble(v);
        if (!std::isfinite(d)) {
          c.problems.push_back("number of " + r.name + " is not a number" + at(recordAt));
          continue;
        }
        int w = h[16], dec = h[17];
        // The writer takes a width that is not positive as unset, so a stored 0 is passed on as -1
        // rather than as a real width.
        if (w == 0) w = -1;
        r.value.setNum(d, w, dec);
        break;
      }
      case kDate: {
        double d = getDouble(v);
        // Written as a negated range so that a NaN, which fails every comparison, is refused too.
        // The upper bound also keeps the cast to 32 bits in range.
        if (!(d >= 0 && d <= kLastJulian) || d != std::floor(d)) {
          c.problems.push_back("date of " + r.name + " is not a day number" + at(recordAt));
          continue;
        }
        r.value.setDate(static_cast<std::int32_t>(d));
        break;
      }
      default: r.value.setLogical(v[0] != 0); break;
    }
    c.records.push_back(std::move(r));
  }
  return c;
}

std::string varFileName(std::string_view name) {
  // Looks for the dot after the last separator only, so a dot in a directory name does not count:
  // \MORA.X\PARMS still gets .MEM.
  std::size_t sep = name.find_last_of("\\/:");
  std::size_t base = sep == std::string_view::npos ? 0 : sep + 1;
  if (name.find('.', base) != std::string_view::npos) return std::string(name);
  return std::string(name) + ".MEM";
}

Status saveVariables(Session& s, std::string_view fileName, std::string_view pattern) {
  std::string bytes;
  // All bytes are ready before the disk is touched, so a variable that cannot be encoded leaves
  // the old file alone.
  for (const auto& item : s.memvars().visible()) {
    if (!memvarMatches(item.name, pattern)) continue;
    Status st = appendVarRecord(bytes, item.name, item.value, s.set().decimals);
    if (!st) return st;
  }
  bytes.push_back(static_cast<char>(kEnd));
  std::string name = varFileName(fileName);
  // Written beside the file and renamed over it, so that a station that dies while
  // saving leaves the old file whole (the configuration is read at every start).
  auto target = s.files().resolve(name);
  if (!target) return target.takeFailure();
  // The check is needed because a rename asks for write permission on the directory, not on the
  // file it replaces.
  if (target->exists) {
    // A read-only file stays as it is, as it did when written in place.
    if (::access(target->host.c_str(), W_OK) != 0) return failureFromErrno(errno, "cannot write", name);
  }
  // Kept in the target's own directory, because a rename cannot cross file systems.
  std::string temp = target->host + ".$$$";
  {
    auto f = File::create(temp, Share::Exclusive);
    if (!f) return f.takeFailure();
    Status st = f->writeAt(0, bytes);
    // Flushed before the rename, so that the final name does not come to stand for data still
    // unwritten.
    if (st) st = f->sync();
    if (!st) {
      ::unlink(temp.c_str());
      return st;
    }
  }
  if (::rename(temp.c_str(), target->host.c_str()) != 0) {
    // Kept now, since the unlink may overwrite errno.
    int err = errno;
    ::unlink(temp.c_str());
    return failureFromErrno(err, "cannot save", name);
  }
  return {};
}

Result<LoadReport> loadVariables(Session& s, std::string_view fileName) {
  std::string name = varFileName(fileName);
  auto f = s.files().open(name, Access::Read, Share::Shared);
  if (!f) return f.takeFailure();
  auto size = f->size();
  if (!size) return size.takeFailure();
  // Asks for one byte beyond the limit, so that decodeVarFile can tell an oversized file from one
  // that just fits and report it.
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(*size, kMaxVarFileSize + 1));
  std::string bytes(want, '\0');
  auto got = f->readAt(0, bytes.data(), want);
  if (!got) return got.takeFailure();
  bytes.resize(*got);
  VarFileContents c = decodeVarFile(bytes);
  LoadReport r;
  r.problems = std::move(c.problems);
  Memvars& m = s.memvars();
  for (auto& rec : c.records) {
    // A name that occurs twice is assigned twice: the later record wins and loaded counts both.
    m.assign(rec.name, rec.value);
    ++r.loaded;
  }
  return r;
}

}  // namespace virivu::runtime
