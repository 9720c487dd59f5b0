/*
 * Turns passwords into stored text and checks them, on top of its own SHA-256, HMAC and PBKDF2.
 * hashPassword() draws a salt and writes the iteration count, salt and hash into one string;
 * verifyPassword() takes that string apart and repeats the derivation with the same count and
 * salt. Binary data travels in std::string with explicit lengths, because zero bytes can occur
 * anywhere in it. There is no shared state between calls.
 */
#include "setup/password_hash.h"

#include <cstring>
#include <random>
#include <vector>

namespace virivu::setup {

namespace {

// The SHA-256 round constants, one for each round of block(). Changing a value would change the
// digests, and stored passwords would no longer match.
constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be from 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mixes exactly 64 bytes from p into the running state h; the caller pads the data so that a full
// block is there.
void block(std::uint32_t h[8], const std::uint8_t* p) {
  std::uint32_t w[64];
  // Words are read high byte first, whatever the machine's byte order: 61 62 63 80 becomes
  // 0x61626380. The casts come before the shifts so that a high byte is not shifted into the sign
  // bit of an int.
  for (int i = 0; i < 16; ++i)
    w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) |
           (std::uint32_t(p[4 * i + 2]) << 8) | std::uint32_t(p[4 * i + 3]);
  // Extends the 16 input words to 64. The unsigned sums wrap at 32 bits, as the algorithm
  // requires.
  for (int i = 16; i < 64; ++i) {
    std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
    std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The order matters: each variable takes its neighbour's old value before that neighbour is
    // overwritten, and e needs the old d.
    hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
  }
  // Adding to the old state, not replacing it, chains one block to the next.
  h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
}

std::string bytes(const std::array<std::uint8_t, 32>& a) {
  return std::string(reinterpret_cast<const char*>(a.data()), a.size());
}

// Accepts lower-case digits only, as toHex() writes them. Empty text succeeds with an empty
// result; on failure out may hold the bytes decoded so far.
bool fromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    int hi = nib(hex[i]), lo = nib(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view data) {
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<std::uint8_t> m(data.begin(), data.end());
  std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  // Padding is one 0x80 byte, zeros up to 56 modulo 64, then the 8-byte length. Three bytes of
  // data fill one block (3 + 1 + 52 + 8 = 64); 56 bytes no longer leave room for the length and
  // take two.
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  // The length is that of the data in bits, taken before padding, high byte first.
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  for (std::size_t i = 0; i < m.size(); i += 64) block(h, m.data() + i);
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
  return out;
}

std::array<std::uint8_t, 32> hmacSha256(std::string_view key, std::string_view data) {
  std::string k(key);
  // A key of exactly 64 bytes is used as it is; a longer one becomes its 32-byte digest, and both
  // short forms are then filled with zeros.
  if (k.size() > 64) k = bytes(sha256(k));
  k.resize(64, '\0');
  std::string inner(64, '\0'), outer(64, '\0');
  for (int i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(k[i] ^ 0x36);
    outer[i] = static_cast<char>(k[i] ^ 0x5c);
  }
  return sha256(outer + bytes(sha256(inner + std::string(data))));
}

std::array<std::uint8_t, 32> pbkdf2Sha256(std::string_view password, std::string_view salt,
                                          int iterations) {
  std::string first(salt);
  // The block number 1, high byte first. The length 4 is given because the literal starts with
  // zero bytes and would otherwise be taken as empty.
  first += std::string("\0\0\0\1", 4);
  std::array<std::uint8_t, 32> u = hmacSha256(password, first);
  std::array<std::uint8_t, 32> t = u;
  // The HMAC above counts as the first iteration, so a count of 1 skips this loop.
  for (int i = 1; i < iterations; ++i) {
    u = hmacSha256(password, bytes(u));
    for (int j = 0; j < 32; ++j) t[j] ^= u[j];
  }
  return t;
}

std::string toHex(const std::uint8_t* p, std::size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(kDigits[p[i] >> 4]);
    s.push_back(kDigits[p[i] & 15]);
  }
  return s;
}

std::string hashPassword(std::string_view password, int iterations) {
  std::random_device rd;
  std::uint8_t salt[16];
  for (std::uint8_t& b : salt) b = static_cast<std::uint8_t>(rd());
  std::string saltBytes(reinterpret_cast<const char*>(salt), sizeof salt);
  auto h = pbkdf2Sha256(password, saltBytes, iterations);
  return "PBKDF2-SHA256$" + std::to_string(iterations) + "$" + toHex(salt, sizeof salt) + "$" +
         toHex(h.data(), h.size());
}

bool verifyPassword(std::string_view password, std::string_view stored) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  constexpr std::string_view kTag = "PBKDF2-SHA256$";
  // A field holding kNoPassword ends here, so no password matches it.
  if (stored.substr(0, kTag.size()) != kTag) return false;
  std::string_view rest = stored.substr(kTag.size());
  std::size_t a = rest.find('$');
  if (a == std::string_view::npos) return false;
  std::size_t b = rest.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  int iterations = 0;
  for (char c : rest.substr(0, a)) {
    // The limit is tested before the multiplication, so the value never exceeds 100000009 and fits
    // an int. An empty count stays 0 and is refused below.
    if (c < '0' || c > '9' || iterations > 10000000) return false;
    iterations = iterations * 10 + (c - '0');
  }
  std::string salt, want;
  // The length check on want keeps the comparison loop within its 32 bytes. A further '$' in the
  // text fails as a non-hex digit.
  if (iterations < 1 || !fromHex(rest.substr(a + 1, b - a - 1), salt) ||
      !fromHex(rest.substr(b + 1), want) || want.size() != 32)
    return false;
  auto h = pbkdf2Sha256(password, salt, iterations);
  unsigned diff = 0;
  // Differences are collected over all 32 bytes, with no early exit at the first one. The cast
  // stops a negative char from being sign-extended and setting high bits in diff.
  for (int i = 0; i < 32; ++i) diff |= h[i] ^ static_cast<std::uint8_t>(want[i]);
  return diff == 0;
}

}  // namespace virivu::setup
