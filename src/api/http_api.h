// The HTTP API of `virivu --serve`: the routes under /api/v1/, JSON in and out, for
// phone systems, wallboards and CRMs.
//
//   POST /api/v1/calls             a call, written to the drop directory as a call
//                                  file (scope calls:write)
//   GET  /api/v1/pins/{pin}        the PIN holder (scope read)
//   GET  /api/v1/calls?state=waiting|open
//                                  the log's waiting entries / the open calls (read)
//   GET  /api/v1/history?pin=&from=&to=&limit=&offset=
//                                  past calls, newest first, paged (read)
//   GET  /api/v1/openapi.json      the description of all of it (no token needed)
//
// The drop directory stays the contract with the stations: a posted call becomes a
// call file exactly as the front end writes it (data/call_file.h), written under a
// temporary name that is no call-file or claim name (so no station takes it half
// written) and renamed to its PIN's name without replacing: a call file of that name
// already waiting (not yet imported) is 409. Stations import it like any other.
//
// Every request that carries an Origin must carry the server's own (a page of
// another site cannot use an operator's browser to post); no answer sets a cookie.
// Each token has a bucket of requests (a burst, refilled at a steady rate); an empty
// one is 429 with Retry-After. Every accepted or refused write is logged to API.LOG
// in the installation: time (UTC), peer, token name, request, status and outcome.
//
// The checks (origin, token, rate) run on the server's thread; writing a call and
// reading the tables run on a few worker threads, each with a session of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "api/token_store.h"
#include "webserve/web_server.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::api {

inline constexpr const char* kApiLog = "API.LOG";
inline constexpr std::size_t kApiBodyLimit = 4096;

struct ApiOptions {
  std::string dir = ".";      // the installation (the server's working directory)
  double ratePerSecond = 20;  // each token's steady rate; 0: no limit
  double burst = 40;          // requests a token may make at once
};

class HttpApi {
 public:
  explicit HttpApi(ApiOptions opt);
  ~HttpApi();
  // The route to add to the server's options.
  webserve::Route route();
  // The answer, or nothing when `reply` will be called with it (a posted call is
  // written on a worker thread: its flush to disk must not hold up the server).
  std::optional<webserve::RouteResponse> handle(const webserve::RouteRequest& req,
                                                const webserve::RouteReply& reply);
  // The door every API request passes, for routes of other parts as well (under
  // /api/v1/, added to the server as routes of their own): a foreign Origin, a
  // missing or unknown token, a token without `scope`, one over its rate or a body
  // over the limit gives the refusal to answer (logged when the request writes);
  // nothing when the request may go on, with the token's name in `token`.
  std::optional<webserve::RouteResponse> admit(const webserve::RouteRequest& req, std::string_view scope,
                                               std::string& token);
  // Waits for the calls being written (the server is stopping).
  void stop();

  TokenStore& tokens() { return tokens_; }

 private:
  std::optional<webserve::RouteResponse> postCall(const webserve::RouteRequest& req,
                                                  const std::string& token,
                                                  const webserve::RouteReply& reply);
  webserve::RouteResponse getPin(runtime::Session& s, const std::string& pin);
  webserve::RouteResponse getCalls(runtime::Session& s, const std::map<std::string, std::string>& q);
  webserve::RouteResponse getHistory(runtime::Session& s, const std::map<std::string, std::string>& q);
  static runtime::Session& workerSession();
  static std::unique_ptr<runtime::Session> newSession();
  bool takeFromBucket(const std::string& token, double& retryAfter);
  void logWrite(const webserve::RouteRequest& req, const std::string& token, int status,
                const std::string& outcome) const;
  std::string dropDir();
  std::size_t categoryCount();
  static std::string tablePath(runtime::Session& s, const char* table);

  ApiOptions opt_;
  TokenStore tokens_;
  std::unique_ptr<runtime::Session> session_;  // the server thread's: the drop directory, INLOG
  struct Bucket {
    double level;
    std::chrono::steady_clock::time_point at;
  };
  std::map<std::string, Bucket> buckets_;
  std::atomic<unsigned long> tempSeq_{0};
  std::string dropDir_;
  struct {
    std::string path;
    struct ::timespec mtime {};
    long long size = -1;
    std::size_t count = 0;
    bool known = false;
  } inlog_;
  struct Writers;
  std::unique_ptr<Writers> writers_;  // the threads that write posted calls
};

// The OpenAPI 3 description of the routes.
const std::string& openApiDocument();

}  // namespace virivu::api
