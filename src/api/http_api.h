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
// The handlers run on the server's thread, one at a time.
#pragma once

#include <chrono>
#include <map>
#include <memory>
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
  std::string dir = ".";        // the installation (the server's working directory)
  double ratePerSecond = 20;    // each token's steady rate; 0: no limit
  double burst = 40;            // requests a token may make at once
};

class HttpApi {
 public:
  explicit HttpApi(ApiOptions opt);
  ~HttpApi();
  // The route to add to the server's options.
  webserve::Route route();
  webserve::RouteResponse handle(const webserve::RouteRequest& req);

  TokenStore& tokens() { return tokens_; }

 private:
  webserve::RouteResponse postCall(const webserve::RouteRequest& req, const std::string& token);
  webserve::RouteResponse getPin(const std::string& pin);
  webserve::RouteResponse getCalls(const std::map<std::string, std::string>& q);
  webserve::RouteResponse getHistory(const std::map<std::string, std::string>& q);
  bool takeFromBucket(const std::string& token, double& retryAfter);
  void logWrite(const webserve::RouteRequest& req, const std::string& token, int status,
                const std::string& outcome);
  std::string dropDir();
  std::string tablePath(const char* table);

  ApiOptions opt_;
  TokenStore tokens_;
  std::unique_ptr<runtime::Session> session_;
  struct Bucket {
    double level;
    std::chrono::steady_clock::time_point at;
  };
  std::map<std::string, Bucket> buckets_;
  unsigned long tempSeq_ = 0;
};

// The OpenAPI 3 description of the routes.
const std::string& openApiDocument();

}  // namespace virivu::api
