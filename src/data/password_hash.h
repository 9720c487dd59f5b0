// The stored form of an operator's password in the user table (CALLOG.CFG's PASSWORD).
//
// A password is stored as libsodium's crypto_pwhash_str text: Argon2id with a random
// salt and the cost in the text ("$argon2id$v=19$m=65536,t=2,p=1$salt$hash", about 97
// characters, within the field's 128). Nothing stored can be turned back into the
// password. A field holding "!" or nothing has no usable password.
//
// Two older forms are still read, so an installation can move over without anyone
// setting passwords again; each is accepted once and then replaced by a new hash
// (checkPassword answers `replace`):
//  - "PBKDF2-SHA256$<iterations>$<salt, 32 hex>$<hash, 64 hex>", which the
//    installation kit wrote before;
//  - the scramble of the first user tables: the password with its blanks trimmed and
//    the character at position i (1-based) raised by 2 * i + 1, modulo 256. It is
//    reversible, so it is never written again (IN_CRYPT exists to read old tables
//    and for tests).
// An Argon2id text made with a lower cost than today's is replaced as well.
// Leading and trailing blanks of a typed password never count.
#pragma once

#include <string>
#include <string_view>

namespace virivu::data {

inline constexpr const char* kNoPassword = "!";

// The longest password the log-in box takes (seven characters): a longer one could
// never be typed there, so every place that sets a password refuses it.
inline constexpr std::size_t kPasswordMax = 7;
// True when the password, its blanks trimmed, fits the log-in box.
bool passwordFits(std::string_view password);
// The refusal shown for one that does not.
std::string passwordTooLong();

enum class PasswordForm { None, Argon2id, Pbkdf2, Scrambled };

// Which form a stored value is in (trailing blanks of the field ignored).
PasswordForm passwordForm(std::string_view stored);

// A new stored hash of the trimmed password; kNoPassword for an empty one. Throws
// std::runtime_error when the library cannot make one (out of memory).
std::string hashPassword(std::string_view password);

struct PasswordCheck {
  bool matches = false;  // the typed password is the stored one
  bool replace = false;  // it matched a form or cost that is to be hashed anew
};
PasswordCheck checkPassword(std::string_view typed, std::string_view stored);

// The scramble of the first user tables and its reverse.
std::string IN_CRYPT(std::string_view password);
std::string DE_CRYPT(std::string_view stored);

// The kit's former form, kept to read values written by it (and to make them in
// tests): PBKDF2 over libsodium's HMAC-SHA-256, one 32-byte block.
std::string pbkdf2Sha256Hex(std::string_view password, std::string_view salt, int iterations);
std::string pbkdf2Text(std::string_view password, std::string_view salt, int iterations);

}  // namespace virivu::data
