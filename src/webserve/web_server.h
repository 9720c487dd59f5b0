// The browser stations' server: `virivu --serve [ADDRESS:]PORT`.
//
// An HTTP server (Boost.Beast over Boost.Asio, one thread) that serves the page and
// its assets, which are built into the program, and a WebSocket at /ws. Nothing else:
// any other path is 404, any method but GET and HEAD 405 (with Allow). Every request
// meets the policy of http_policy.h first (one Host, sizes, the headers every response
// carries, among them the ban on framing). A request whose Host names a
// machine by a name other than "localhost" or those given (hostNames) is refused with
// 403, so that a page of another site whose name is made to point at this machine
// (DNS rebinding) cannot reach it; an address in digits is always taken. A WebSocket
// handshake is
// accepted only when its Origin is the server's own (scheme, host and port the same
// as the Host header names; the scheme is http, or https when a reverse proxy says
// so with X-Forwarded-Proto, believed from loopback or with trustProxy). At most
// maxStations stations run or are being started at once; further handshakes get 503.
// Each accepted connection gets its own station: a
// `virivu` process (the program given in the options) started in the server's
// working directory, its own session on the same files and locks, talking to the
// server over a SOCK_SEQPACKET socket pair, with the peer's address in VIRIVU_PEER
// and the server's count of wrong passwords (runtime/session/login_attempts.h) as
// descriptor VIRIVU_LOGIN_ATTEMPTS_FD. Messages pass through unchanged (see
// runtime/term/web_protocol.h), except that a message from the page that is not a
// key or mouse event closes the connection. The station ends when its connection
// closes (the socket reaches end of file; it is sent SIGTERM and then SIGKILL if it
// has not ended a few seconds later), and the connection closes when the station
// ends, with a close code and reason that tell the page how: 1000 "quit" (the desk
// ended by itself), 1011 "failed ..." (it died or ended with an error), 1001
// "shutdown" (the server is stopping).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace virivu::runtime {
class LoginAttempts;
}

namespace virivu::webserve {

// A request handed to a route of the server (see ServeOptions::routes): the server has
// read it whole and checked its Host; everything else is the route's to judge.
struct RouteRequest {
  std::string method;                          // as sent, e.g. "POST"
  std::string target;                          // path and query, as sent
  std::string path;                            // the target before any "?"
  std::string query;                           // after the "?" (without it), "" when none
  std::map<std::string, std::string> headers;  // names in lower case; a repeated one is joined by ", "
  std::string body;
  bool bodyTooLarge = false;  // the body passed the largest route limit and was not read
  std::string peer;           // the client's address and port, "ADDRESS:PORT"
  // As the server's policy judges them (http_policy.h): "https" when a trusted proxy
  // says so, else "http"; the client's address (behind a trusted proxy, the one the
  // proxy saw), for per-peer limits and logs.
  std::string scheme = "http";
  std::string client;
};

struct RouteResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // further header fields
};

// A handler for every path that starts with `prefix`: the one door through which the
// program adds paths of its own (the HTTP API) to the page and its WebSocket. The
// route with the longest matching prefix takes the request, before the page's assets
// and the WebSocket. `handle` is called
// on the server's thread and answers at once; or `handle` may hand the request on
// (returning nothing) and call `reply` later from any thread, exactly once, so that
// slow work (a file flushed to disk) does not hold up the other connections.
using RouteReply = std::function<void(RouteResponse)>;
struct Route {
  std::string prefix;
  std::size_t bodyLimit = 0;  // bodies larger than this are not read (bodyTooLarge)
  std::function<std::optional<RouteResponse>(const RouteRequest&, const RouteReply& reply)> handle;
};

struct ServeOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 0;  // 0: any free port (the one taken is reported)
  // The station program and the words before the socket's descriptor number, e.g.
  // {"/usr/bin/virivu", "--web-station"}: run as PROGRAM WORDS... FD.
  std::vector<std::string> station;
  int maxStations = 64;  // further handshakes are answered 503
  // Host names besides "localhost" and addresses under which the server is reached
  // (the name a reverse proxy passes on).
  std::vector<std::string> hostNames;
  // Further routes (e.g. the HTTP API), filled in by the program that starts the server.
  std::vector<Route> routes;
  // Believe X-Forwarded-Proto and X-Forwarded-For from any peer (a reverse proxy on
  // another machine); without it only from the loopback address.
  bool trustProxy = false;
  // The ledger of wrong passwords per peer shared by the stations and any route that
  // logs users in; the server makes one when none is given.
  std::shared_ptr<runtime::LoginAttempts> attempts;
  // Called once on the server's thread when it begins to stop, while replies can
  // still be sent: a route's background work ends here.
  std::function<void()> onStop;
  // Called once the server listens, with the port it listens on.
  std::function<void(unsigned short)> onListening;
};

// "[ADDRESS:]PORT" (an IPv6 address in brackets); nothing when it is not one.
std::optional<std::pair<std::string, unsigned short>> parseListenAddress(std::string_view text);

// True when a WebSocket handshake's Origin is the server's own: the Origin's scheme
// is `scheme` and its host and port are the Host header's (ports default by scheme).
bool sameOrigin(std::string_view origin, std::string_view host, std::string_view scheme);

// True when a Host header names the server: an IP address, "localhost" or one of
// `names` (any case), with or without a port.
bool hostAllowed(std::string_view host, const std::vector<std::string>& names);

// The built-in assets: the page (path "/"), its scripts and its font.
struct Asset {
  std::string_view path;
  std::string_view type;
  std::string_view body;
};
const Asset* findAsset(std::string_view path);

// Runs the server until SIGINT or SIGTERM; then ends every station. Returns the exit
// code (1 when the address cannot be used).
int serve(const ServeOptions& opt);

}  // namespace virivu::webserve
