/*
 * Keeps the API's tokens in a text file and decides whether a request may use a scope. add() and
 * remove() hold the directory lock while they load the whole list, change it and save it by
 * renaming a new file into place. list() and find() take no lock, since the rename gives them
 * either the old file or the new one. find() hashes the text a client sends and compares it with a
 * cached copy of the list, which it loads again when the file's time, inode or size differs.
 * authorize() turns the result of find() into a grant or a ready JSON refusal.
 */
#include "api/token_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace virivu::api {

namespace {

constexpr std::size_t kTokenBytes = 32;

// High half of each byte first: 0xAF gives "af". unhex() reads the same order back.
std::string hex(const unsigned char* p, std::size_t n) {
  static const char* const k = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += k[p[i] >> 4];
    out += k[p[i] & 15];
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text must be exactly 2 * n digits, in either case: "aF" gives 10 * 16 + 15 = 175. On a bad
// digit the bytes before it are already written, so out counts only when the result is true.
bool unhex(std::string_view text, unsigned char* out, std::size_t n) {
  if (text.size() != 2 * n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : ",") + s;
  return out;
}

// Holds an exclusive lock on a directory while the token file in it is rewritten.
class DirLock {
 public:
  // Locks the directory and not the token file, because save() replaces the file: a lock on the
  // old inode would not keep out a tool that opens the new one. flock() waits until another holder
  // lets go.
  explicit DirLock(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  // Closing the descriptor also releases the lock.
  ~DirLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

std::string utcNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  // The text takes 20 characters and its terminator.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

bool Token::has(std::string_view scope) const {
  for (const std::string& s : scopes)
    if (s == scope) return true;
  return false;
}

bool validTokenName(std::string_view name) {
  if (name.empty() || name.size() > 30) return false;
  // These characters keep the file readable: a name can hold no tab or line break, which separate
  // fields and tokens, and cannot begin with '#', which marks a remark. The cast matters because
  // isalnum() is undefined for negative char values.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

std::optional<std::vector<std::string>> parseScopes(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    // For "calls:write,read" comma is 11, one becomes "calls:write" and list "read". The next
    // round finds no comma, takes the rest and empties list, which ends the loop. An empty part,
    // as in ",read", equals no scope and fails the whole list.
    std::size_t comma = list.find(',');
    std::string_view one = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    bool known = false;
    for (std::string_view k : kScopes) known = known || k == one;
    if (!known) return std::nullopt;
    bool seen = false;
    for (const std::string& s : out) seen = seen || s == one;
    if (!seen) out.emplace_back(one);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::string> hashOfToken(std::string_view token) {
  unsigned char raw[kTokenBytes];
  if (!unhex(token, raw, kTokenBytes)) return std::nullopt;
  unsigned char h[crypto_generichash_BYTES];
  // Hashes the 32 decoded bytes and not the text, as add() does, so a token typed in upper case
  // gives the same hash.
  crypto_generichash(h, sizeof h, raw, sizeof raw, nullptr, 0);
  sodium_memzero(raw, sizeof raw);
  return hex(h, sizeof h);
}

TokenStore::TokenStore(std::string dir) : dir_(std::move(dir)) {
  // sodium_init() returns 1 when the library is already started, so only a negative result is a
  // failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  // Without this an empty dir would put the file in the root directory, as "/APITOKEN.TXT".
  if (dir_.empty()) dir_ = ".";
  path_ = dir_ + "/" + kTokenFile;
}

// One token a line: NAME TAB SCOPES TAB HASH TAB CREATED; lines starting with '#' are
// remarks. A line of another form is skipped (it grants nothing).
bool TokenStore::load(std::vector<Token>& out, std::string& error) const {
  out.clear();
  std::ifstream in(path_);
  if (!in) {
    // A missing file is an empty list and a success, so the first add() can work; a file that
    // exists but does not open is an error.
    if (::access(path_.c_str(), F_OK) != 0) return true;  // no tokens yet
    error = path_ + ": cannot be read";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, '\t')) f.push_back(part);
    if (f.size() != 4 || !validTokenName(f[0])) continue;
    auto scopes = parseScopes(f[1]);
    unsigned char h[crypto_generichash_BYTES];
    // The decoded bytes are not used; unhex() only proves that the field is 64 hex digits.
    if (!scopes || !unhex(f[2], h, sizeof h)) continue;
    out.push_back(Token{f[0], *scopes, f[2], f[3]});
  }
  return true;
}

// Writes the two remarks and the tokens given, nothing else. As add() and remove() pass on what
// load() accepted, other remarks and skipped lines do not survive a change.
bool TokenStore::save(const std::vector<Token>& tokens, std::string& error) const {
  std::string text =
      "# The HTTP API's tokens: name, scopes, the generic hash of the token, when made.\n"
      "# Made and removed with virivu-db token add/remove; the tokens themselves are not kept.\n";
  for (const Token& t : tokens)
    text += t.name + "\t" + joined(t.scopes) + "\t" + t.hash + "\t" + t.created + "\n";
  std::string tmp = path_ + ".~" + std::to_string(::getpid());
  // Mode 0600 leaves the file to its owner alone.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = tmp + ": cannot be written";
    return false;
  }
  // A short write counts as a failure. fsync() comes before the rename so that the new name does
  // not point to data that has not reached the disk.
  bool ok =
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // close() stands first so that it runs even when ok is already false.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path_.c_str()) != 0) {
    ::unlink(tmp.c_str());
    error = path_ + ": cannot be written";
    return false;
  }
  return true;
}

bool TokenStore::add(const std::string& name, const std::vector<std::string>& scopes, std::string& token,
                     std::string& error) {
  if (!validTokenName(name)) {
    error = "a token's name is 1 to 30 letters, digits, '-', '_' or '.'";
    return false;
  }
  // Taken before load() and held until return, so the check for a taken name and the rewrite act
  // on the same list.
  DirLock lock(dir_);
  if (!lock.held()) {
    error = dir_ + ": cannot be locked";
    return false;
  }
  std::vector<Token> tokens;
  if (!load(tokens, error)) return false;
  for (const Token& t : tokens)
    if (t.name == name) {
      error = "a token named " + name + " exists (remove it first)";
      return false;
    }
  unsigned char raw[kTokenBytes];
  randombytes_buf(raw, sizeof raw);
  unsigned char h[crypto_generichash_BYTES];
  crypto_generichash(h, sizeof h, raw, sizeof raw, nullptr, 0);
  // scopes are stored as given; they should come from parseScopes(), because load() skips a line
  // whose scopes it refuses.
  tokens.push_back(Token{name, scopes, hex(h, sizeof h), utcNow()});
  if (!save(tokens, error)) {
    sodium_memzero(raw, sizeof raw);
    return false;
  }
  // Handed out only once the hash is saved, so a caller never gets a token the file does not hold.
  token = hex(raw, sizeof raw);
  sodium_memzero(raw, sizeof raw);
  return true;
}

bool TokenStore::remove(const std::string& name, std::string& error) {
  DirLock lock(dir_);
  if (!lock.held()) {
    error = dir_ + ": cannot be locked";
    return false;
  }
  std::vector<Token> tokens;
  if (!load(tokens, error)) return false;
  // One match is enough, since add() refuses a name that is taken.
  auto it = std::find_if(tokens.begin(), tokens.end(), [&](const Token& t) { return t.name == name; });
  if (it == tokens.end()) {
    error = "no token is named " + name;
    return false;
  }
  tokens.erase(it);
  return save(tokens, error);
}

std::vector<Token> TokenStore::list(std::string* error) {
  std::vector<Token> tokens;
  std::string e;
  if (!load(tokens, e) && error) *error = e;
  return tokens;
}

std::optional<Token> TokenStore::find(std::string_view bearer) {
  struct ::stat st {};
  // The file's state is taken before load(). If the file is replaced in between, the older state
  // is remembered with the newer list, and the next call sees a difference and loads again.
  bool exists = ::stat(path_.c_str(), &st) == 0;
  if (!exists) {
    cached_.clear();
    cacheValid_ = false;
    return std::nullopt;
  }
  if (!cacheValid_ || st.st_mtim.tv_sec != mtime_.tv_sec || st.st_mtim.tv_nsec != mtime_.tv_nsec ||
      st.st_ino != ino_ || static_cast<unsigned long long>(st.st_size) != size_) {
    std::string error;
    std::vector<Token> fresh;
    if (load(fresh, error)) {
      cached_ = std::move(fresh);
      cacheValid_ = true;
      mtime_ = st.st_mtim;
      ino_ = st.st_ino;
      size_ = static_cast<unsigned long long>(st.st_size);
    } else {
      // When the file cannot be read, no token is accepted, and the next call tries again.
      cached_.clear();
      cacheValid_ = false;
    }
  }
  auto h = hashOfToken(bearer);
  if (!h) return std::nullopt;
  unsigned char want[crypto_generichash_BYTES];
  unhex(*h, want, sizeof want);
  std::optional<Token> found;
  // Every entry is compared, in constant time, so the answer's timing tells nothing.
  for (const Token& t : cached_) {
    unsigned char have[crypto_generichash_BYTES];
    if (unhex(t.hash, have, sizeof have) && sodium_memcmp(have, want, sizeof want) == 0) found = t;
  }
  return found;
}

webserve::RouteResponse jsonError(int status, std::string_view code, std::string_view message,
                                  std::string_view field) {
  // dump() throws on text that is not valid UTF-8, so code, message and field must be.
  nlohmann::json j = {{"error", code}, {"message", message}};
  if (!field.empty()) j["field"] = field;
  webserve::RouteResponse r;
  r.status = status;
  r.body = j.dump() + "\n";
  return r;
}

Access authorize(TokenStore& store, const webserve::RouteRequest& req, std::string_view scope) {
  Access a;
  auto it = req.headers.find("authorization");
  std::string_view bearer;
  if (it != req.headers.end()) {
    std::string_view v = it->second;
    // "Bearer " is 7 characters, so a longer value has at least one character after it. If only
    // spaces follow, the trimming below leaves nothing and the request counts as one without a
    // token.
    if (v.size() > 7 && (v.substr(0, 7) == "Bearer " || v.substr(0, 7) == "bearer "))
      bearer = v.substr(7);
    while (!bearer.empty() && bearer.front() == ' ') bearer.remove_prefix(1);
    while (!bearer.empty() && bearer.back() == ' ') bearer.remove_suffix(1);
  }
  if (bearer.empty()) {
    a.refusal = jsonError(401, "unauthorized",
                          "this request needs a bearer token (Authorization: Bearer TOKEN)");
    a.refusal.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"virivu\"");
    return a;
  }
  auto token = store.find(bearer);
  if (!token) {
    a.refusal = jsonError(401, "unauthorized", "the bearer token is not known");
    a.refusal.headers.emplace_back("WWW-Authenticate",
                                   "Bearer realm=\"virivu\", error=\"invalid_token\"");
    return a;
  }
  // Set before the scope is checked, so a 403 still tells the caller whose token it was.
  a.tokenName = token->name;
  if (!token->has(scope)) {
    a.refusal = jsonError(403, "forbidden",
                          "the token " + token->name + " lacks the scope " + std::string(scope));
    a.refusal.headers.emplace_back(
        "WWW-Authenticate",
        "Bearer realm=\"virivu\", error=\"insufficient_scope\", scope=\"" + std::string(scope) + "\"");
    return a;
  }
  a.granted = true;
  return a;
}

}  // namespace virivu::api
