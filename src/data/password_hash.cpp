/*
 * Makes and checks the stored form of operators' passwords. A stored value is first sorted by
 * passwordForm, and checkPassword then takes the path for that form: libsodium's own verifier, a
 * recomputed PBKDF2 hash, or the unscrambled text. It answers whether the password matches and
 * whether the caller should store a new hash from hashPassword; it writes nothing itself.
 * Functions that use the hashing calls start the library through ready first.
 */
#include "data/password_hash.h"

#include <sodium.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/value/text.h"

namespace virivu::data {

namespace {

// The cost of a new hash: libsodium's figures for an interactive log-in (64 MiB).
constexpr unsigned long long kOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMem = crypto_pwhash_MEMLIMIT_INTERACTIVE;

constexpr std::string_view kArgonTag = "$argon2id$";
constexpr std::string_view kPbkdf2Tag = "PBKDF2-SHA256$";
// The longest value the scramble could have left in the field.
constexpr std::size_t kScrambleMax = 20;

void ready() {
  static const int rc = sodium_init();  // thread-safe, once
  if (rc < 0) throw std::runtime_error("the password library could not start");
}

std::string_view rtrim(std::string_view v) {
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

// Accepts only whole bytes of pure hex: an odd length or a foreign character gives false. The
// output is sized beforehand, as sodium_hex2bin writes into a fixed buffer.
bool fromHex(std::string_view hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.assign(hex.size() / 2, '\0');
  std::size_t len = 0;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), hex.data(), hex.size(),
                     nullptr, &len, nullptr) != 0)
    return false;
  return len == out.size();
}

// Splits the text after the tag at its two '$' signs into count, salt and hash, then computes the
// hash again with that salt and count. A malformed part means no match, not an error.
bool checkPbkdf2(std::string_view typed, std::string_view stored) {
  std::string_view rest = stored.substr(kPbkdf2Tag.size());
  std::size_t a = rest.find('$');
  if (a == std::string_view::npos) return false;
  std::size_t b = rest.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  int iterations = 0;
  if (a == 0) return false;
  for (char c : rest.substr(0, a)) {
    // The limit is tested before the multiplication, so the count reaches at most 10000000 * 10 +
    // 9 = 100000009 and cannot overflow an int.
    if (c < '0' || c > '9' || iterations > 10000000) return false;
    iterations = iterations * 10 + (c - '0');
  }
  std::string salt, want, got;
  // The hash must be exactly 32 bytes, because the comparison below reads 32 from both sides.
  if (iterations < 1 || !fromHex(rest.substr(a + 1, b - a - 1), salt) ||
      !fromHex(rest.substr(b + 1), want) || want.size() != 32)
    return false;
  if (!fromHex(pbkdf2Sha256Hex(typed, salt, iterations), got)) return false;
  // Compares in constant time, so the duration does not tell how many bytes agreed.
  return sodium_memcmp(got.data(), want.data(), 32) == 0;
}

}  // namespace

// The order counts: "!" is also short enough for the scramble and has to be sorted out first. What
// carries no tag and is longer than kScrambleMax has no usable password.
PasswordForm passwordForm(std::string_view stored) {
  stored = rtrim(stored);
  if (stored.empty() || stored == kNoPassword) return PasswordForm::None;
  if (stored.substr(0, kArgonTag.size()) == kArgonTag) return PasswordForm::Argon2id;
  if (stored.substr(0, kPbkdf2Tag.size()) == kPbkdf2Tag) return PasswordForm::Pbkdf2;
  if (stored.size() <= kScrambleMax) return PasswordForm::Scrambled;
  return PasswordForm::None;
}

bool passwordFits(std::string_view password) {
  return runtime::trimmed(password).size() <= kPasswordMax;
}

std::string passwordTooLong() {
  return "A password has at most " + std::to_string(kPasswordMax) +
         " characters (what the log-in box takes)";
}

// Does not test the length: a caller that sets a password asks passwordFits first.
std::string hashPassword(std::string_view password) {
  std::string pw = runtime::trimmed(password);
  if (pw.empty()) return kNoPassword;
  ready();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, pw.data(), pw.size(), kOps, kMem) != 0)
    throw std::runtime_error("not enough memory to hash a password");
  sodium_memzero(pw.data(), pw.size());
  return out;
}

PasswordCheck checkPassword(std::string_view typed, std::string_view stored) {
  PasswordCheck r;
  stored = rtrim(stored);
  std::string pw = runtime::trimmed(typed);
  // An empty entry never matches, whatever the field holds.
  if (pw.empty()) return r;
  switch (passwordForm(stored)) {
    case PasswordForm::None: break;
    case PasswordForm::Argon2id: {
      ready();
      std::string text(stored);  // the library reads a NUL-terminated text
      r.matches = crypto_pwhash_str_verify(text.c_str(), pw.data(), pw.size()) == 0;
      // The verifier uses the cost written in the text; a cost other than kOps and kMem then asks
      // for a new hash.
      r.replace = r.matches && crypto_pwhash_str_needs_rehash(text.c_str(), kOps, kMem) != 0;
      break;
    }
    case PasswordForm::Pbkdf2:
      r.matches = checkPbkdf2(pw, stored);
      r.replace = r.matches;
      break;
    case PasswordForm::Scrambled: {
      std::string plain = DE_CRYPT(stored);
      // The lengths are compared first, as sodium_memcmp takes one length for both sides.
      r.matches = plain.size() == pw.size() && sodium_memcmp(plain.data(), pw.data(), pw.size()) == 0;
      r.replace = r.matches;
      sodium_memzero(plain.data(), plain.size());
      break;
    }
  }
  sodium_memzero(pw.data(), pw.size());
  return r;
}

// Example: "AB" becomes "DG", 'A' (65) raised by 3 and 'B' (66) by 5. The cast to char keeps the
// low byte, which gives the modulo 256.
std::string IN_CRYPT(std::string_view password) {
  std::string s = runtime::trimmed(password);
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char>(static_cast<unsigned char>(s[i]) + 2 * (i + 1) + 1);
  return s;
}

std::string DE_CRYPT(std::string_view stored) {
  std::string s(rtrim(stored));
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char>(static_cast<unsigned char>(s[i]) - 2 * (i + 1) - 1);
  return s;
}

// The first round hashes the salt followed by the block number 1 in four bytes, high byte first.
// Each further round hashes the previous result, and all rounds are combined by XOR; a count of 1
// leaves the first round alone.
std::string pbkdf2Sha256Hex(std::string_view password, std::string_view salt, int iterations) {
  ready();
  auto hmac = [&](const unsigned char* data, std::size_t len, unsigned char* out) {
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(password.data()),
                                password.size());
    crypto_auth_hmacsha256_update(&st, data, len);
    crypto_auth_hmacsha256_final(&st, out);
  };
  std::vector<unsigned char> first(salt.begin(), salt.end());
  for (unsigned char c : {0, 0, 0, 1}) first.push_back(c);
  unsigned char u[32], t[32];
  hmac(first.data(), first.size(), u);
  std::copy(u, u + 32, t);
  for (int i = 1; i < iterations; ++i) {
    // Input and output may be the same buffer, since the data is consumed before the final step
    // writes.
    hmac(u, 32, u);
    for (int j = 0; j < 32; ++j) t[j] ^= u[j];
  }
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, t, 32);
  return hex;
}

// With a 16-byte salt and a six-digit count the text has 14 + 6 + 1 + 32 + 1 + 64 = 118
// characters.
std::string pbkdf2Text(std::string_view password, std::string_view salt, int iterations) {
  char hex[2 * 64 + 1];
  sodium_bin2hex(hex, sizeof hex, reinterpret_cast<const unsigned char*>(salt.data()),
                 salt.size() > 64 ? 64 : salt.size());
  return std::string(kPbkdf2Tag) + std::to_string(iterations) + "$" + hex + "$" +
         pbkdf2Sha256Hex(password, salt, iterations);
}

}  // namespace virivu::data
