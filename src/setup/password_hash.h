// Password hashes for the user table: PBKDF2 over HMAC-SHA-256 with a random salt.
//
// Stored text: "PBKDF2-SHA256$<iterations>$<salt, 32 hex>$<hash, 64 hex>" (118
// characters at 100000 iterations), which fits CALLOG.CFG's PASSWORD field. A field
// holding "!" has no usable password (an account that cannot log in by password).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace virivu::setup {

std::array<std::uint8_t, 32> sha256(std::string_view data);
std::array<std::uint8_t, 32> hmacSha256(std::string_view key, std::string_view data);
// PBKDF2-HMAC-SHA-256, one 32-byte block.
std::array<std::uint8_t, 32> pbkdf2Sha256(std::string_view password, std::string_view salt,
                                          int iterations);

inline constexpr int kHashIterations = 100000;
inline constexpr const char* kNoPassword = "!";

// A new stored hash of the password (salt from the system's random source).
std::string hashPassword(std::string_view password, int iterations = kHashIterations);
// True when the password matches a stored hash (trailing blanks of the field ignored).
bool verifyPassword(std::string_view password, std::string_view stored);

std::string toHex(const std::uint8_t* p, std::size_t n);

}  // namespace virivu::setup
