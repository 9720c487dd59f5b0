// The API's access tokens, kept in the installation (APITOKEN.TXT beside the tables'
// start directory).
//
// A token is 32 random bytes, shown once as 64 hex digits when it is made
// (`virivu-db token add NAME --scope calls:write,read`). The installation keeps only
// its name, its scopes, when it was made and the 32-byte generic hash (libsodium's
// crypto_generichash, BLAKE2b) of the random bytes, so the file gives no token away.
// The file is rewritten whole under a temporary name and renamed over the old one,
// under an exclusive lock on its directory, so two tools adding at once lose
// neither token and a reader never sees half a file. The server reads it again
// whenever it changes, so a removed token stops working at once.
//
// A request carries its token as "Authorization: Bearer HEX". authorize() answers
// the request's right to a scope: no token or an unknown one is 401, a known token
// without the scope 403, each with a JSON error.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webserve/web_server.h"

namespace virivu::api {

inline constexpr const char* kTokenFile = "APITOKEN.TXT";

// The scopes a token can carry: posting calls, and reading (PIN holders, the log,
// open calls, the history and the desk's figures).
inline constexpr std::string_view kScopes[] = {"calls:write", "read"};

struct Token {
  std::string name;                 // 1 to 30 letters, digits, '-', '_', '.'
  std::vector<std::string> scopes;  // each one of kScopes
  std::string hash;                 // 64 hex digits: the generic hash of the 32 bytes
  std::string created;              // "YYYY-MM-DDTHH:MM:SSZ"
  bool has(std::string_view scope) const;
};

// True for a token name the store takes.
bool validTokenName(std::string_view name);
// The scopes of a comma-separated list, or nothing when one is not a known scope (or
// the list is empty); repeated ones count once.
std::optional<std::vector<std::string>> parseScopes(std::string_view list);
// The hash the store keeps for a token as it is written (64 hex digits); nothing
// when the text is not 64 hex digits.
std::optional<std::string> hashOfToken(std::string_view token);

class TokenStore {
 public:
  // dir: the installation's directory (host path); the file is dir/APITOKEN.TXT.
  explicit TokenStore(std::string dir);

  // Makes a token of that name and scopes; returns the token (64 hex digits), which
  // is nowhere else. Fails with a message when the name is taken or not valid, or the
  // file cannot be written.
  bool add(const std::string& name, const std::vector<std::string>& scopes, std::string& token,
           std::string& error);
  // Removes the token of that name; false (with a message) when there is none.
  bool remove(const std::string& name, std::string& error);
  // Every token, in the order they were made.
  std::vector<Token> list(std::string* error = nullptr);
  // The token a bearer text stands for (reading the file again when it changed);
  // nothing when it is unknown or malformed.
  std::optional<Token> find(std::string_view bearer);

  const std::string& path() const { return path_; }

 private:
  bool load(std::vector<Token>& out, std::string& error) const;
  bool save(const std::vector<Token>& tokens, std::string& error) const;

  std::string dir_;
  std::string path_;
  // What find() last read, and the file's identity then.
  std::vector<Token> cached_;
  bool cacheValid_ = false;
  struct ::timespec mtime_ {};
  unsigned long long ino_ = 0, size_ = 0;
};

// The outcome of the bearer check for one request.
struct Access {
  bool granted = false;
  std::string tokenName;            // the token's name when it is known
  webserve::RouteResponse refusal;  // 401 or 403 when not granted
};

// Checks the request's bearer token and that it carries `scope`.
Access authorize(TokenStore& store, const webserve::RouteRequest& req, std::string_view scope);

// A JSON error answer: {"error": CODE, "message": MESSAGE} plus "field" when given.
webserve::RouteResponse jsonError(int status, std::string_view code, std::string_view message,
                                  std::string_view field = {});

// The time now in UTC as ISO 8601 to the second ("2027-01-02T21:33:00Z"): the
// tokens' dates and the write log's lines.
std::string utcNow();

}  // namespace virivu::api
