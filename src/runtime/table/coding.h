// Little-endian integer helpers for the table layer's on-disk formats. Every integer
// in a .DBF, .DBT or .NTX file is little-endian whatever the host's byte order.
#pragma once

#include <cstdint>

namespace virivu::runtime {

inline std::uint16_t getU16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t getU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void putU16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putU32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// The byte-range lock offsets the xBase family uses on shared files.
constexpr std::uint64_t kLockBase = 1000000000ull;       // header / append lock, 1 byte
constexpr std::uint64_t kFileLockStart = kLockBase + 1;  // file lock: all record locks
constexpr std::uint64_t kFileLockLen = 1000000000ull;

}  // namespace virivu::runtime
