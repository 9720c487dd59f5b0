// The rules every request to the server meets, whatever its route: the checks made
// before a request is routed, the headers every response carries, the scheme a
// request came in by and the peer it came from. Routes added to the server call these
// rather than judging requests themselves, so that one policy holds for all of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <boost/asio/ip/address.hpp>
#include <boost/beast/http.hpp>

namespace virivu::webserve {

namespace http = boost::beast::http;

// Longer request targets are refused with 414; longer headers (request line and
// fields together) with 431, bodies with 413.
inline constexpr std::size_t kMaxTarget = 2048;
inline constexpr std::size_t kMaxHeader = 8192;
inline constexpr std::size_t kMaxBody = 1024;

// The frame ban and the other headers every response carries (pages, errors and the
// WebSocket's 101 alike): no other site may frame the server's pages (the CSP's
// frame-ancestors and X-Frame-Options), no sniffing, no referrer, a window of its own.
void setSecurityHeaders(http::fields& f);

// ASCII lower case: header and host names compare without case.
std::string lowerAscii(std::string_view s);

struct Refusal {
  http::status status;
  std::string body;
};

// What the server knows of a request's sender: its address, and whether the headers
// a reverse proxy sets (X-Forwarded-Proto, X-Forwarded-For) are believed: only from
// the loopback address or when the server is told to trust its proxy.
struct Peer {
  boost::asio::ip::address address;
  bool trustProxy = false;
  bool proxyTrusted() const { return trustProxy || address.is_loopback(); }
};

// The checks every request meets before it is routed: one Host header (two are
// refused, not judged by the first), naming the server (hostAllowed), a target no
// longer than kMaxTarget. Nothing when the request may be routed.
std::optional<Refusal> checkRequest(const http::request_header<>& req,
                                    const std::vector<std::string>& hostNames);

// The answer to a request the parser gave up on (431, 413 or 400); nothing when the
// connection simply ended or timed out and nothing should be answered.
std::optional<Refusal> refusalForReadError(const boost::system::error_code& ec);

// "https" when a trusted proxy says so with X-Forwarded-Proto, else "http".
std::string requestScheme(const http::request_header<>& req, const Peer& peer);

// The address the request came from as a person would name it: the peer's address,
// or behind a trusted proxy the last address of X-Forwarded-For (the one the proxy
// saw). Used for per-peer limits and for logs.
std::string clientAddress(const http::request_header<>& req, const Peer& peer);

// The methods a route of the page and its assets allows, for 405's Allow header.
inline constexpr std::string_view kPageMethods = "GET, HEAD";

}  // namespace virivu::webserve
