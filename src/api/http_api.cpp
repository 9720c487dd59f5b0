/*
 * Turns HTTP requests under one prefix into call files and table reads, with JSON answers. handle
 * picks the route, admit checks origin, token, rate and body size, and the work then goes to a
 * thread pool whose tasks answer through the reply callback, while refusals and the API
 * description are returned at once. State kept in the object without a lock (the server's session,
 * the token buckets, the remembered drop directory and the INLOG count) is touched before the work
 * is posted, so those steps must stay on one thread. Table reads use a session belonging to the
 * worker thread. A failed table operation surfaces as BreakException, which handle turns into a
 * 503.
 */
#include "api/http_api.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <utility>  // before Asio: its headers use std::exchange
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "api/call_request.h"
#include "data/areas.h"
#include "data/call_file.h"
#include "data/catalogue.h"
#include "data/places.h"
#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/vars.h"
#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/screen/cp437.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"
#include "runtime/value/value.h"

namespace virivu::api {

namespace {

using nlohmann::json;
using webserve::RouteRequest;
using webserve::RouteResponse;

// handle cuts this many characters off the path before it compares routes, so the prefix given in
// route() and the one cut must stay the same.
constexpr std::string_view kPrefix = "/api/v1/";
// The temporary names of call files being written: no call-file name (12 characters,
// eight digits, a dot, three digits) and no claim name, so no station takes one.
constexpr std::string_view kTempMark = ".~api";

// The dump is compact, on one line with a newline at its end. The replace handler matters because
// the default one throws on a byte that is not UTF-8.
RouteResponse jsonOk(int status, const json& j) {
  RouteResponse r;
  r.status = status;
  // Table texts are code page 437, turned into UTF-8 on the way; whatever is still
  // not UTF-8 is replaced rather than refused.
  r.body = j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  return r;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one key, value or path segment: "%41+b" becomes "A b". A percent sign without two hex
// digits after it, as in "5%" or "%4x", is kept as it stands rather than refused.
std::string percentDecoded(std::string_view t) {
  std::string out;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '+') {
      out += ' ';
    } else if (t[i] == '%' && i + 2 < t.size() + 0 && hexValue(t[i + 1]) >= 0 &&
               hexValue(t[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(t[i + 1]) * 16 + hexValue(t[i + 2]));
      // The two digits are used up here; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += t[i];
    }
  }
  return out;
}

// Splits at "&" and "=" before decoding, so that an encoded "%26" or "%3D" stays part of its
// value. A key without "=" gets an empty value, empty parts are dropped, and of a repeated key the
// last one counts: "a=1&a=2" gives 2.
std::map<std::string, std::string> queryOf(std::string_view q) {
  std::map<std::string, std::string> out;
  while (!q.empty()) {
    std::size_t amp = q.find('&');
    std::string_view part = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view{} : q.substr(amp + 1);
    if (part.empty()) continue;
    std::size_t eq = part.find('=');
    out[percentDecoded(part.substr(0, eq))] =
        eq == std::string_view::npos ? "" : percentDecoded(part.substr(eq + 1));
  }
  return out;
}

// An empty text is not a number here, so callers may pass a text that passes this on to std::stol,
// provided they limit its length first.
bool allDigits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYY-MM-DD" as a Julian day; 0 when it is not a date.
std::int32_t isoDate(std::string_view t) {
  // The fixed length and the two dashes make the substr calls below valid; "2024-03-05" is joined
  // to "20240305" and must be digits throughout before it is converted.
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return 0;
  std::string d =
      std::string(t.substr(0, 4)) + std::string(t.substr(5, 2)) + std::string(t.substr(8, 2));
  if (!allDigits(d)) return 0;
  return runtime::dateFromDtos(d);
}

// Zero, which dateField gives for a missing or empty date, becomes JSON null.
json isoOf(std::int32_t julian) {
  if (julian <= 0) return nullptr;
  runtime::Ymd d = runtime::ymdFromJulian(julian);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// A field of the current record as JSON: texts trimmed (code page 437 to UTF-8),
// numbers as numbers, dates as "YYYY-MM-DD" (null when empty), logicals as booleans.
json field(runtime::Session& s, std::string_view name) {
  // A column the table does not have gives null instead of an error, so one missing field does not
  // cost the whole answer.
  int pos = runtime::FIELDPOS(s, name);
  if (pos <= 0) return nullptr;
  runtime::Value v = runtime::FIELDGET(s, pos);
  switch (v.type()) {
    case runtime::Type::Character: return runtime::cp437ToUtf8(runtime::trimmed(v.asStr()));
    case runtime::Type::Numeric: {
      double n = v.asNum();
      // Whole numbers go out as integers, 5 and not 5.0. Below 1e15 a double holds them exactly
      // and the cast to long long cannot overflow.
      if (n == std::floor(n) && std::fabs(n) < 1e15) return static_cast<long long>(n);
      return n;
    }
    case runtime::Type::Date: return isoOf(v.asDate());
    case runtime::Type::Logical: return v.asLogical();
    default: return nullptr;
  }
}

// Unlike field, this leaves the text in the table's own code page: it is for comparing and parsing
// inside the server, not for output. A missing column or one of another type gives an empty text.
std::string text(runtime::Session& s, std::string_view name) {
  int pos = runtime::FIELDPOS(s, name);
  if (pos <= 0) return {};
  runtime::Value v = runtime::FIELDGET(s, pos);
  return v.isStr() ? runtime::trimmed(v.asStr()) : std::string();
}

// Gives 0 for a missing column or another type, which callers treat as "no date".
std::int32_t dateField(runtime::Session& s, std::string_view name) {
  int pos = runtime::FIELDPOS(s, name);
  if (pos <= 0) return 0;
  runtime::Value v = runtime::FIELDGET(s, pos);
  return v.type() == runtime::Type::Date ? v.asDate() : 0;
}

double numField(runtime::Session& s, std::string_view name) {
  int pos = runtime::FIELDPOS(s, name);
  if (pos <= 0) return 0;
  runtime::Value v = runtime::FIELDGET(s, pos);
  return v.type() == runtime::Type::Numeric ? v.asNum() : 0;
}

// One table open (shared, read only) for the length of a request.
class OpenTable {
 public:
  // A failed open leaves open() false, and the caller decides what that means. The index is
  // optional: without its file indexed() stays false and callers walk the table instead of
  // seeking. The table becomes the current one, which field, text and the other readers work on.
  OpenTable(runtime::Session& s, const std::string& path, const std::string& index = {}) : s_(s) {
    runtime::DBSELECTAR(s_, data::kAreaAlone);
    if (!runtime::DBUSEAREA(s_, false, "", path, "", true, true)) return;
    open_ = true;
    if (!index.empty() && s_.files().isFile(index)) indexed_ = runtime::DBSETINDEX(s_, index);
  }
  ~OpenTable() {
    // Runs on early returns and on a BreakException too, so a worker's session, which outlives the
    // request, does not keep the table open.
    if (open_) runtime::DBCLOSEAREA(s_);
  }
  bool open() const { return open_; }
  bool indexed() const { return indexed_; }

 private:
  runtime::Session& s_;
  bool open_ = false;
  bool indexed_ = false;
};

// Seconds since midnight of "HH:MM:SS"; -1 when it is not one.
long secondsOf(std::string_view t) {
  // "09:05:30" gives 9 * 3600 + 5 * 60 + 30 = 32730. Text after the eighth character is ignored.
  if (t.size() < 8 || t[2] != ':' || t[5] != ':') return -1;
  std::string h(t.substr(0, 2)), m(t.substr(3, 2)), sec(t.substr(6, 2));
  if (!allDigits(h) || !allDigits(m) || !allDigits(sec)) return -1;
  return std::stol(h) * 3600 + std::stol(m) * 60 + std::stol(sec);
}

// Moves a whole written file to its name unless that name exists (atomically: of two
// writers of one name only one succeeds). A file system without the no-replace
// rename gets a hard link, which refuses an existing name as well.
int placeNoReplace(const std::string& from, const std::string& to) {
  // Returns 0 or the errno value. The caller relies on EEXIST to tell a call that is already
  // waiting from a real failure.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean that the no-replace rename is not supported; others, EEXIST among
  // them, are the final answer and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // After the link the file has both names for a moment, each leading to the same complete
  // content, so whoever opens the final name sees a whole file.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

// Posted calls are written by a few threads, so that the flushes to disk of several
// clients' calls overlap; everything else stays on the server's thread.
struct HttpApi::Writers {
  // The table-reading routes are posted to this pool as well, so writes and reads together take up
  // to eight threads, and a ninth task waits.
  boost::asio::thread_pool pool{8};
};

// opt_ must be declared and initialized first: the parameter has been moved from by the time
// tokens_ is built, so tokens_ takes its directory from opt_. session_ must exist before the body
// runs, since dropDir uses it.
HttpApi::HttpApi(ApiOptions opt)
    : opt_(std::move(opt)),
      tokens_(opt_.dir),
      session_(newSession()),
      writers_(std::make_unique<Writers>()) {
  // Temporary files of a server that died while writing are removed (a minute old:
  // another server on the same installation may be writing one now).
  std::string dir = dropDir();
  if (DIR* d = dir.empty() ? nullptr : ::opendir(dir.c_str())) {
    std::time_t now = std::time(nullptr);
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      // Only names that begin with the mark are considered, so waiting call files are left alone
      // whatever their age.
      if (n.substr(0, kTempMark.size()) != kTempMark) continue;
      std::string path = dir + "/" + std::string(n);
      struct ::stat st {};
      if (::stat(path.c_str(), &st) == 0 && now - st.st_mtime > 60) ::unlink(path.c_str());
    }
    ::closedir(d);
  }
}

// Posted tasks hold a pointer to this object, so they must have finished before its members go.
HttpApi::~HttpApi() { stop(); }

// Joining waits for queued table reads as well as for writes, because both share the pool.
void HttpApi::stop() { writers_->pool.join(); }

// The handler captures this object by pointer, so the object must outlive the server that holds
// the route. The body limit is enforced by the server, which reports an excess through
// bodyTooLarge; admit turns that into the 413.
webserve::Route HttpApi::route() {
  webserve::Route r;
  r.prefix = std::string(kPrefix);
  r.bodyLimit = kApiBodyLimit;
  r.handle = [this](const RouteRequest& req, const webserve::RouteReply& reply) {
    return handle(req, reply);
  };
  return r;
}

std::string HttpApi::dropDir() {
  struct ::stat st {};
  // The remembered directory is checked again on each call, so one that was removed or replaced by
  // a file leads to a new search instead of failing writes.
  if (!dropDir_.empty() && ::stat(dropDir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dropDir_;
  runtime::Files& fs = session_->files();
  // As every station's start-up does: the installation's LOG directory when there is
  // one, else the configured drop directory.
  dropDir_.clear();
  for (const std::string& where : {std::string("LOG"), desk::strVar(*session_, "D_LOGLOC")}) {
    if (where.empty()) continue;
    auto hp = fs.resolve(where);
    if (hp && hp->exists && ::stat(hp->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      dropDir_ = hp->host;
      break;
    }
  }
  // Empty when neither place is a directory: postCall then answers 503, and the constructor skips
  // its cleaning.
  return dropDir_;
}

// The categories a call may choose: the records of INLOG, from its header (read again
// whenever the file changes).
std::size_t HttpApi::categoryCount() {
  struct ::stat st {};
  // A first call, or a file that is gone, means finding the path again. Resetting inlog_ also
  // clears known, so the header is read even if the new file's time and size happen to match. No
  // table means 0 categories.
  if (inlog_.path.empty() || ::stat(inlog_.path.c_str(), &st) != 0) {
    auto hp = session_->files().resolve(tablePath(*session_, "INLOG") + ".DBF");
    inlog_ = {};
    if (!hp || !hp->exists || ::stat(hp->host.c_str(), &st) != 0) return 0;
    inlog_.path = hp->host;
  }
  // The count is reused only while modification time, to the nanosecond, and size are both
  // unchanged and the last read succeeded; after a failed read the next call tries again.
  if (st.st_mtim.tv_sec == inlog_.mtime.tv_sec && st.st_mtim.tv_nsec == inlog_.mtime.tv_nsec &&
      static_cast<long long>(st.st_size) == inlog_.size && inlog_.known)
    return inlog_.count;
  int fd = ::open(inlog_.path.c_str(), O_RDONLY | O_CLOEXEC);
  unsigned char h[8];
  // Bytes 4 to 7 of a DBF header hold the record count, low byte first: 3, 1, 0, 0 gives 3 + 256 =
  // 259. The top byte is widened before its shift so that it cannot land in an int's sign bit. The
  // count includes records marked deleted.
  inlog_.known = fd >= 0 && ::pread(fd, h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
  inlog_.count =
      inlog_.known ? (h[4] | (h[5] << 8) | (h[6] << 16) | (static_cast<std::size_t>(h[7]) << 24)) : 0;
  if (fd >= 0) ::close(fd);
  inlog_.mtime = st.st_mtim;
  inlog_.size = static_cast<long long>(st.st_size);
  return inlog_.count;
}

// Gives the path without an extension; callers add ".DBF" or ".NTX" where they need it. A table
// not in the catalogue gets no prefix.
std::string HttpApi::tablePath(runtime::Session& s, const char* table) {
  const data::TableSpec* spec = data::findTable(table);
  std::string prefix = spec ? data::prefixOf(s, spec->place) : std::string();
  return prefix + table;
}

// The level is brought up to date only when a request comes, so no timer is needed. With 20 per
// second and a burst of 40, a token starts with 40 requests; an empty bucket holds 1 again after
// 0.05 seconds and never more than 40. A refused request takes nothing out. A rate of 0 or less
// turns the limit off.
bool HttpApi::takeFromBucket(const std::string& token, double& retryAfter) {
  if (opt_.ratePerSecond <= 0) return true;
  auto now = std::chrono::steady_clock::now();
  auto [it, fresh] = buckets_.try_emplace(token, Bucket{opt_.burst, now});
  Bucket& b = it->second;
  double elapsed = std::chrono::duration<double>(now - b.at).count();
  b.level = std::min(opt_.burst, b.level + elapsed * opt_.ratePerSecond);
  b.at = now;
  if (b.level >= 1) {
    b.level -= 1;
    return true;
  }
  // The time until the level reaches 1: at level 0.5 and 20 per second, 0.5 / 20 = 0.025 seconds.
  retryAfter = (1 - b.level) / opt_.ratePerSecond;
  return false;
}

// Called from the server's thread and from the workers. It needs no lock because it changes no
// member and each call opens the file for itself, in append mode. Missing peer or token names are
// written as "-" so that the columns keep their places.
void HttpApi::logWrite(const RouteRequest& req, const std::string& token, int status,
                       const std::string& outcome) const {
  std::string line = utcNow() + " " + (req.peer.empty() ? "-" : req.peer) + " " +
                     (token.empty() ? "-" : token) + " " + req.method + " " + req.path + " " +
                     std::to_string(status) + " " + outcome + "\n";
  // Control characters from the request never reach the log as such.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') c = '?';
  std::string path = opt_.dir + "/" + kApiLog;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fd < 0) return;
  ssize_t w = ::write(fd, line.data(), line.size());  // one write: lines of two servers never mix
  (void)w;  // a line that cannot be written is lost: the request it records was answered
  ::close(fd);
}

// The order of the checks counts: a foreign page is refused before its token is looked at, and
// only a granted token draws on a bucket, so unknown tokens create none.
std::optional<RouteResponse> HttpApi::admit(const RouteRequest& req, std::string_view scope,
                                            std::string& token) {
  bool isWrite = req.method != "GET" && req.method != "HEAD";
  auto header = [&](const char* name) -> std::string {
    auto it = req.headers.find(name);
    return it == req.headers.end() ? std::string() : it->second;
  };
  // Only writes leave a line in the log; a refused read is answered without one.
  auto refuse = [&](RouteResponse r, const std::string& why) {
    if (isWrite) logWrite(req, token, r.status, why);
    return r;
  };
  // A browser page of another site: refused whatever it asks.
  std::string origin = header("origin");
  if (!origin.empty()) {
    // An Origin includes its scheme, so the server must know its own. Behind a proxy that ends TLS
    // the scheme comes from X-Forwarded-Proto; without that header it is taken as http.
    std::string scheme = runtime::upper(header("x-forwarded-proto")) == "HTTPS" ? "https" : "http";
    if (!webserve::sameOrigin(origin, header("host"), scheme))
      return refuse(jsonError(403, "foreign_origin", "requests from a page of another site are refused"),
                    "foreign origin");
  }
  Access access = authorize(tokens_, req, scope);
  // Set before the refusal so that the log line can carry whatever name the token check found.
  token = access.tokenName;
  if (!access.granted)
    return refuse(access.refusal, access.refusal.status == 401 ? "no valid token" : "scope missing");
  double retry = 0;
  if (!takeFromBucket(access.tokenName, retry)) {
    RouteResponse r =
        jsonError(429, "too_many_requests", "this token's requests are over its rate; try again later");
    // The header takes whole seconds, so the wait is rounded up and is at least 1: 0.05 becomes 1.
    // Rounding down would invite a retry too early.
    r.headers.emplace_back("Retry-After",
                           std::to_string(std::max(1L, static_cast<long>(std::ceil(retry)))));
    return refuse(r, "rate");
  }
  // Tested last, so an oversized request still counts against its token's rate.
  if (req.bodyTooLarge)
    return refuse(
        jsonError(413, "body_too_large", "the body is over " + std::to_string(kApiBodyLimit) + " bytes"),
        "body too large");
  return std::nullopt;
}

// Unknown routes and wrong methods are answered before the token is asked for, and so is the API
// description. A returned value is the answer; an empty one means that a posted task calls reply
// instead. The two must not both happen for one request.
std::optional<RouteResponse> HttpApi::handle(const RouteRequest& req,
                                             const webserve::RouteReply& reply) {
  std::string_view path = req.path;
  // Relies on the server passing only paths that begin with the prefix; substr throws on a path
  // shorter than it.
  std::string_view rest = path.substr(kPrefix.size());
  bool isWrite = req.method != "GET" && req.method != "HEAD";
  auto refuse = [&](RouteResponse r, const std::string& token, const std::string& why) {
    if (isWrite) logWrite(req, token, r.status, why);
    return r;
  };

  // The routes, and the methods each takes.
  enum class Op { None, OpenApi, PostCall, ListCalls, Pin, History } op = Op::None;
  const char* allow = "GET, HEAD";
  std::string pin;
  if (rest == "openapi.json") {
    op = Op::OpenApi;
  } else if (rest == "calls") {
    // Any method but POST counts as listing here, so PUT or DELETE on "calls" reaches the 405
    // below with POST named in Allow.
    op = req.method == "POST" ? Op::PostCall : Op::ListCalls;
    allow = "GET, HEAD, POST";
  } else if (rest.substr(0, 5) == "pins/" && rest.size() > 5 &&
             rest.find('/', 5) == std::string_view::npos) {
    // Exactly one non-empty segment may follow "pins/": "pins/1/2" is no route. Whether it is a
    // valid PIN is left to getPin.
    op = Op::Pin;
    pin = percentDecoded(rest.substr(5));
  } else if (rest == "history") {
    op = Op::History;
  }
  if (op == Op::None) return refuse(jsonError(404, "not_found", "no such route"), "", "no such route");
  bool methodOk = req.method == "GET" || req.method == "HEAD" || (op == Op::PostCall);
  if (!methodOk) {
    RouteResponse r = jsonError(405, "method_not_allowed", "this route takes " + std::string(allow));
    r.headers.emplace_back("Allow", allow);
    return refuse(r, "", "method not allowed");
  }
  if (op == Op::OpenApi) {
    RouteResponse r;
    r.body = openApiDocument();
    return r;
  }

  std::string token;
  if (auto refusal = admit(req, op == Op::PostCall ? "calls:write" : "read", token)) return refusal;
  if (op == Op::PostCall) {
    try {
      // The catch covers only the part of postCall that runs on this thread; its posted task
      // reports its failures through reply.
      return postCall(req, token, reply);
    } catch (const runtime::BreakException&) {
      return refuse(jsonError(503, "table_unavailable", "a table could not be read; try again"), token,
                    "table unavailable");
    }
  }
  // The readers walk whole tables: they run beside the writers, each thread with a
  // session of its own, so that a long history does not hold up the stations.
  boost::asio::post(writers_->pool, [this, op, pin, query = queryOf(req.query), reply] {
    // The task may run after handle has returned, so it works on copies (the decoded query, the
    // PIN, the reply callback) and not on req.
    RouteResponse r;
    try {
      // Inside the try because the first request on a thread builds the session, which can fail
      // like any table operation.
      runtime::Session& s = workerSession();
      r = op == Op::Pin         ? getPin(s, pin)
          : op == Op::ListCalls ? getCalls(s, query)
                                : getHistory(s, query);
    } catch (const runtime::BreakException&) {
      r = jsonError(503, "table_unavailable", "a table could not be read; try again");
    } catch (const std::exception&) {
      // An exception leaving the task would end up in the pool's thread and the client would get
      // no answer. BreakException has its own handler above, so that it keeps its 503.
      r = jsonError(500, "internal", "the request could not be answered");
    }
    reply(r);
  });
  return std::nullopt;
}

// A session of the calling worker thread: the installation's configuration, and a
// failed table operation ending the request (BreakException).
runtime::Session& HttpApi::workerSession() {
  // Built on the thread's first read and kept for the thread's life, so it needs no lock, and the
  // configuration is loaded once per thread rather than per request.
  thread_local std::unique_ptr<runtime::Session> mine;
  if (!mine) mine = newSession();
  return *mine;
}

std::unique_ptr<runtime::Session> HttpApi::newSession() {
  auto s = std::make_unique<runtime::Session>();
  s->setErrorHandler([](runtime::Session&, const runtime::ErrorDescription&) {
    return runtime::ErrorAction::Break;  // a table that cannot be read ends the request
  });
  // Defaults first, then the file on top of them: without a configuration file the defaults stand.
  desk::assignConfigDefaults(*s);
  if (s->files().isFile(desk::kConfigFile)) desk::loadConfig(*s, desk::kConfigFile);
  return s;
}

// Everything that can be refused from the request itself is settled on the calling thread, where
// session_ and the INLOG count may be used; only the disk work is posted. Each way out writes one
// log line.
std::optional<RouteResponse> HttpApi::postCall(const RouteRequest& req, const std::string& token,
                                               const webserve::RouteReply& reply) {
  std::string dir = dropDir();
  if (dir.empty()) {
    RouteResponse r =
        jsonError(503, "no_drop_directory", "the installation has no drop directory for call files");
    logWrite(req, token, r.status, "no drop directory");
    return r;
  }
  std::size_t categories = categoryCount();
  auto decoded = decodeCallRequest(req.body, categories);
  if (auto* err = std::get_if<FieldError>(&decoded)) {
    // An empty field name means that the body as a whole was unusable, which gives another error
    // code than a single bad value.
    RouteResponse r =
        jsonError(400, err->field.empty() ? "bad_body" : "bad_field", err->message, err->field);
    logWrite(req, token, r.status,
             (err->field.empty() ? std::string("body") : err->field) + ": " + err->message);
    return r;
  }
  CallRequest call = std::get<CallRequest>(std::move(decoded));
  std::string name = data::callFileName(call.pin);
  // The file has at most kMaxCallCells cells, however many records INLOG holds.
  std::string bytes = data::formatCallFile(call.categories, std::min(categories, kMaxCallCells),
                                           call.station, call.phone);
  // The process id keeps two servers on one directory apart, the counter two posts of one server:
  // process 4711 gives ".~api4711-3" for its third call.
  std::string temp =
      dir + "/" + std::string(kTempMark) + std::to_string(::getpid()) + "-" + std::to_string(++tempSeq_);
  std::string final = dir + "/" + name;
  // req is copied because logWrite needs its peer, method and path after the caller's request may
  // be gone.
  boost::asio::post(writers_->pool, [this, req, token, reply, call = std::move(call), name, bytes, temp,
                                     final] {
    // O_EXCL refuses a name that already exists, so the task writes only to a file it has created
    // itself.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // A short write, as on a full disk, counts as a failure: a partial call file must not get its
    // final name.
    bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // On the disk before it has its name: a crash leaves no call file, or a whole one.
    written = written && ::fdatasync(fd) == 0;
    // The descriptor is closed whether or not the write succeeded, which is why close stands
    // before "&& written". An error reported by close also fails the call.
    if (fd >= 0) written = ::close(fd) == 0 && written;
    if (!written) {
      // Removed only if this task opened it; when the open failed, a file of that name is not its
      // own.
      if (fd >= 0) ::unlink(temp.c_str());
      RouteResponse r = jsonError(503, "write_failed", "the call file could not be written");
      logWrite(req, token, r.status, "write failed");
      reply(r);
      return;
    }
    // From here on a station can take the file, so the content must be complete and flushed by
    // now.
    int e = placeNoReplace(temp, final);
    if (e != 0) {
      ::unlink(temp.c_str());
      RouteResponse r =
          e == EEXIST
              ? jsonError(409, "call_waiting", "a call of this PIN is waiting to be imported", "pin")
              : jsonError(503, "write_failed", "the call file could not be written");
      logWrite(req, token, r.status, e == EEXIST ? name + " waiting" : "rename failed");
      reply(r);
      return;
    }
    // Logged once the file is in place and before the client hears of it, so an acknowledged call
    // has had its line attempted.
    logWrite(req, token, 201, name);
    json j = {
        {"file", name}, {"pin", call.pin}, {"station", call.station}, {"categories", call.categories}};
    if (!call.phone.empty()) j["phone"] = call.phone;
    reply(jsonOk(201, j));
  });
  return std::nullopt;
}

// Finds the first holder that is not deleted, by index or by walking the table, then adds the
// customer's name from a second table. handle catches the BreakException and answers 503.
RouteResponse HttpApi::getPin(runtime::Session& s, const std::string& pin) {
  if (pin.size() != 11 || !allDigits(pin))
    return jsonError(400, "bad_field", "a PIN is 11 digits", "pin");
  OpenTable t(s, tablePath(s, "PIN"), tablePath(s, "PIN") + ".NTX");
  if (!t.open()) throw runtime::BreakException("PIN");
  bool found = false;
  if (t.indexed()) {
    // Deleted records are stepped over: a deleted holder is no holder.
    for (bool hit = runtime::DBSEEK(s, runtime::Value::str(pin)); hit && !data::eof(s);
         runtime::DBSKIP(s)) {
      // Equal keys stand next to each other in the index, so the first different PIN ends the
      // search.
      if (text(s, "PIN") != pin) break;
      if (!data::deleted(s)) {
        found = true;
        break;
      }
    }
  } else {
    for (runtime::DBGOTOP(s); !data::eof(s); runtime::DBSKIP(s))
      if (!data::deleted(s) && text(s, "PIN") == pin) {
        found = true;
        break;
      }
  }
  if (!found) return jsonError(404, "not_found", "no PIN holder has this PIN", "pin");
  // All holder fields are read here, while PIN is the current table; once CUSTOMER is opened
  // below, field reads from that one.
  json j = {
      {"pin", field(s, "PIN")},
      {"first_name", field(s, "FNAME")},
      {"last_name", field(s, "LNAME")},
      {"company", field(s, "COMPANY")},
      {"phone1", field(s, "PHONE1")},
      {"phone2", field(s, "PHONE2")},
      {"city", field(s, "CITY")},
      {"state", field(s, "STATE")},
      {"zip", field(s, "ZIP")},
      {"started", field(s, "DATE")},
      {"support",
       {{"start", field(s, "STARTDATE")}, {"end", field(s, "ENDDATE")}, {"days", field(s, "DAYS")}}},
      {"calls", field(s, "CALLS")},
      {"call_limit", field(s, "CALLIMIT")},
      {"last_call", {{"date", field(s, "LASTDATE")}, {"time", field(s, "LASTTIME")}}},
      {"last_categories", json::array({field(s, "LASTCAT1"), field(s, "LASTCAT2")})},
      {"last_resolution", field(s, "LASTRESOLU")},
  };
  double customer = numField(s, "CUSTOMER");
  // The name stays null when the number is 0, the CUSTOMER table is not open or no live record has
  // the number; the holder is still answered.
  j["customer"] = {{"number", static_cast<long long>(customer)}, {"name", nullptr}};
  if (customer > 0) {
    OpenTable c(s, tablePath(s, "CUSTOMER"), tablePath(s, "CUSTOMER") + ".NTX");
    if (c.open()) {
      bool hit = false;
      if (c.indexed()) {
        hit = runtime::DBSEEK(s, runtime::Value::num(customer));
        // Passes over deleted records of the same number; the first record with another number, or
        // the end of the table, means no match.
        while (hit && !data::eof(s) && data::deleted(s)) {
          runtime::DBSKIP(s);
          hit = !data::eof(s) && numField(s, "CUSTOMER") == customer;
        }
      } else {
        for (runtime::DBGOTOP(s); !data::eof(s) && !hit; runtime::DBSKIP(s))
          hit = !data::deleted(s) && numField(s, "CUSTOMER") == customer;
        // The loop's step runs once more after the match: found at record 7, the table stands at
        // 8, and this goes back to 7 for the name.
        if (hit) runtime::DBSKIP(s, -1);
      }
      if (hit && !data::eof(s)) j["customer"]["name"] = field(s, "NAME");
    }
  }
  return jsonOk(200, j);
}

// The state has no default: a missing one is refused like an unknown one. Waiting calls come from
// LOG and open ones from INCIDENT, in the order in which the table is walked.
RouteResponse HttpApi::getCalls(runtime::Session& s, const std::map<std::string, std::string>& q) {
  auto st = q.find("state");
  std::string state = st == q.end() ? "" : st->second;
  if (state != "waiting" && state != "open")
    return jsonError(400, "bad_field", "state must be waiting or open", "state");
  json list = json::array();
  if (state == "waiting") {
    // Taken once before the walk, so that all ages in one answer refer to the same moment. It is
    // local time, to match the dates and times in the table.
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::int32_t today = runtime::julianFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    long nowSecs = tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec;
    OpenTable t(s, tablePath(s, "LOG"));
    if (!t.open()) throw runtime::BreakException("LOG");
    for (runtime::DBGOTOP(s); !data::eof(s); runtime::DBSKIP(s)) {
      // Comparing the JSON value with true also covers a null: an entry without a usable CLOSED
      // field counts as waiting.
      if (data::deleted(s) || field(s, "CLOSED") == true) continue;
      json e = {{"pin", field(s, "PIN")},
                {"station", field(s, "STATION")},
                {"phone", field(s, "PHONE")},
                {"date", field(s, "DATE")},
                {"time", field(s, "TIME")},
                {"category1", field(s, "CATEGORY1")},
                {"category2", field(s, "CATEGORY2")}};
      std::int32_t d = dateField(s, "DATE");
      long secs = secondsOf(text(s, "TIME"));
      // Days and seconds are combined so that midnight does no harm: logged yesterday at 23:59:00
      // and asked at 00:01:00 gives 86400 + 60 - 86340 = 120. A time ahead of this clock gives 0,
      // and an unreadable date or time gives null.
      e["age_seconds"] =
          d > 0 && secs >= 0 ? json(std::max(0L, (today - d) * 86400L + nowSecs - secs)) : json(nullptr);
      list.push_back(std::move(e));
    }
    return jsonOk(200, {{"state", "waiting"}, {"calls", list}});
  }
  OpenTable t(s, tablePath(s, "INCIDENT"));
  if (!t.open()) throw runtime::BreakException("INCIDENT");
  for (runtime::DBGOTOP(s); !data::eof(s); runtime::DBSKIP(s)) {
    // The other way round from LOG: a record without a usable OPEN field is left out.
    if (data::deleted(s) || field(s, "OPEN") != true) continue;
    list.push_back({{"reference", field(s, "REFERENCE")},
                    {"pin", field(s, "PIN")},
                    {"customer", field(s, "CUSTOMER")},
                    {"technician", field(s, "TECHNICIAN")},
                    {"date", field(s, "DATE")},
                    {"time", field(s, "TIME")},
                    {"phone", field(s, "PHONE")},
                    {"category1", field(s, "CATEGORY1")},
                    {"category2", field(s, "CATEGORY2")}});
  }
  return jsonOk(200, {{"state", "open"}, {"calls", list}});
}

// Works in two passes: the first keeps only sort keys and record numbers of the matching records,
// the second reads the full fields of the one page asked for. Sorting therefore never holds the
// long texts of the whole table.
RouteResponse HttpApi::getHistory(runtime::Session& s, const std::map<std::string, std::string>& q) {
  auto get = [&](const char* k) {
    auto it = q.find(k);
    return it == q.end() ? std::string() : it->second;
  };
  std::string pin = get("pin");
  if (!pin.empty() && (pin.size() != 11 || !allDigits(pin)))
    return jsonError(400, "bad_field", "a PIN is 11 digits", "pin");
  std::int32_t from = 0, to = 0;
  // 0 stands for "no bound" in the filter and for "not a date" from isoDate, so a given text that
  // yields 0 must be refused here, or the bound would silently vanish.
  if (!get("from").empty() && !(from = isoDate(get("from"))))
    return jsonError(400, "bad_field", "from must be a date YYYY-MM-DD", "from");
  if (!get("to").empty() && !(to = isoDate(get("to"))))
    return jsonError(400, "bad_field", "to must be a date YYYY-MM-DD", "to");
  long limit = 50, offset = 0;
  if (!get("limit").empty()) {
    std::string l = get("limit");
    // The length is tested before std::stol runs, so a long row of digits gives a 400 and not an
    // out_of_range exception.
    if (!allDigits(l) || l.size() > 4 || (limit = std::stol(l)) < 1 || limit > 500)
      return jsonError(400, "bad_field", "limit must be from 1 to 500", "limit");
  }
  if (!get("offset").empty()) {
    std::string o = get("offset");
    // Nine digits stay below 2147483647, so the value fits even where long has 32 bits.
    if (!allDigits(o) || o.size() > 9)
      return jsonError(400, "bad_field", "offset must be a whole number", "offset");
    offset = std::stol(o);
  }
  OpenTable t(s, tablePath(s, "HISTORY"));
  if (!t.open()) throw runtime::BreakException("HISTORY");
  struct Row {
    std::int32_t date;
    long time;
    double reference;
    std::uint32_t recno;
  };
  std::vector<Row> rows;
  for (runtime::DBGOTOP(s); !data::eof(s); runtime::DBSKIP(s)) {
    if (data::deleted(s)) continue;
    if (!pin.empty() && text(s, "PIN") != pin) continue;
    std::int32_t d = dateField(s, "DATE");
    // Both bounds are inclusive. A record without a date has 0, so a "from" leaves it out while a
    // "to" alone lets it through.
    if ((from && d < from) || (to && d > to)) continue;
    rows.push_back({d, secondsOf(text(s, "TIME")), numField(s, "REFERENCE"), data::recno(s)});
  }
  // Newest first; within one day an unreadable time is -1 and so comes last, and at the same time
  // the higher reference goes first.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.date != b.date) return a.date > b.date;
    if (a.time != b.time) return a.time > b.time;
    return a.reference > b.reference;
  });
  json list = json::array();
  // An offset past the end skips the loop and gives an empty list, still with the right total.
  for (std::size_t i = static_cast<std::size_t>(offset);
       i < rows.size() && list.size() < static_cast<std::size_t>(limit); ++i) {
    runtime::DBGOTO(s, rows[i].recno);
    list.push_back({{"reference", field(s, "REFERENCE")},
                    {"pin", field(s, "PIN")},
                    {"customer", field(s, "CUSTOMER")},
                    {"phone", field(s, "PHONE")},
                    {"date", field(s, "DATE")},
                    {"time", field(s, "TIME")},
                    {"technician", field(s, "TECHNICIAN")},
                    {"category1", field(s, "CATEGORY1")},
                    {"category2", field(s, "CATEGORY2")},
                    {"comments", field(s, "COMMENTS")},
                    {"resolution", field(s, "RESOLUTION")},
                    {"end_date", field(s, "ENDDATE")},
                    {"end_time", field(s, "ENDTIME")},
                    {"closed_by", field(s, "CLOSEDBY")}});
  }
  // The total counts all matches and not just this page, so a client can tell when to stop paging.
  return jsonOk(200, {{"total", rows.size()}, {"offset", offset}, {"limit", limit}, {"calls", list}});
}

}  // namespace virivu::api
