/*
 * Holds the rules by which the server judges a request, as functions that keep no state and work
 * on the parsed header alone. A connection maps a failed read through refusalForReadError, passes
 * a complete request to checkRequest before any routing, and asks sameOrigin before it opens a
 * station. requestScheme and clientAddress decide what to believe about a request that came
 * through a proxy, and the scheme feeds sameOrigin. Host, origin and listen texts are all taken
 * apart by splitHostPort.
 */
#include "webserve/http_policy.h"

#include <algorithm>
#include <cctype>

#include "webserve/web_server.h"

namespace virivu::webserve {

namespace {

// The view points into the request's own storage, so it must not outlive the request. A missing
// field and an empty one look the same; a caller that must tell them apart has to count.
std::string_view fieldText(const http::request_header<>& req, std::string_view name) {
  auto it = req.find(boost::beast::string_view(name.data(), name.size()));
  return it == req.end() ? std::string_view{} : std::string_view(it->value().data(), it->value().size());
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// host[:port] or [v6]:port into host and port ("" when none).
bool splitHostPort(std::string_view hp, std::string& host, std::string& port) {
  if (hp.empty()) return false;
  if (hp.front() == '[') {
    auto close = hp.find(']');
    if (close == std::string_view::npos) return false;
    // The brackets stay part of the host, so callers can recognise a v6 address by its first
    // character: [::1]:8080 gives host [::1] and port 8080.
    host = lowerAscii(hp.substr(0, close + 1));
    std::string_view rest = hp.substr(close + 1);
    if (rest.empty()) {
      port.clear();
      return true;
    }
    if (rest.front() != ':') return false;
    port = std::string(rest.substr(1));
  } else {
    auto colon = hp.rfind(':');
    if (colon == std::string_view::npos) {
      host = lowerAscii(hp);
      port.clear();
    } else {
      host = lowerAscii(hp.substr(0, colon));
      port = std::string(hp.substr(colon + 1));
    }
  }
  if (host.empty()) return false;
  // Checks digits only; the range is left to the callers. host and port may already have been
  // overwritten when this returns false.
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 may have.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Accepts a bare port, which listens on the loopback address, or a host with a port. The host must
// be a literal address, so a name such as localhost gives nullopt.
std::optional<std::pair<std::string, unsigned short>> parseListenAddress(std::string_view text) {
  std::string host = "127.0.0.1", port;
  bool allDigits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (allDigits) {
    port = std::string(text);
  } else {
    if (!splitHostPort(text, host, port) || port.empty()) return std::nullopt;
    if (host.front() == '[') host = host.substr(1, host.size() - 2);
  }
  // The length limit comes before stoul so that a long run of digits cannot make it throw. Up to
  // 99999 gets through, and the next test rejects what is above 65535.
  if (port.size() > 5) return std::nullopt;
  unsigned long p = std::stoul(port);
  if (p > 65535) return std::nullopt;
  boost::system::error_code ec;
  boost::asio::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  return std::make_pair(host, static_cast<unsigned short>(p));
}

bool sameOrigin(std::string_view origin, std::string_view host, std::string_view scheme) {
  auto sep = origin.find("://");
  // The opaque origin "null" has no separator and is refused here.
  if (sep == std::string_view::npos) return false;
  std::string oscheme = lowerAscii(origin.substr(0, sep));
  std::string_view ohp = origin.substr(sep + 3);
  if (ohp.find('/') != std::string_view::npos) return false;  // an origin has no path
  std::string ohost, oport, hhost, hport;
  if (!splitHostPort(ohp, ohost, oport) || !splitHostPort(host, hhost, hport)) return false;
  std::string want = lowerAscii(scheme);
  if (oscheme != want) return false;
  // Browsers leave out the default port, so it is filled in on both sides: under https, an origin
  // without a port matches a Host ending in :443.
  std::string dflt = want == "https" ? "443" : "80";
  if (oport.empty()) oport = dflt;
  if (hport.empty()) hport = dflt;
  // Ports are compared as numbers, so 080 equals 80. A text longer than five digits becomes
  // 100000, which no shorter one can reach, and stoul never sees a value it cannot hold.
  auto num = [](const std::string& p) { return p.size() <= 5 ? std::stoul(p) : 100000UL; };
  return ohost == hhost && num(oport) == num(hport);
}

bool hostAllowed(std::string_view host, const std::vector<std::string>& names) {
  std::string name, port;
  if (!splitHostPort(host, name, port)) return false;
  // make_address takes a v6 address without its brackets.
  std::string bare = name.front() == '[' ? name.substr(1, name.size() - 2) : name;
  boost::system::error_code ec;
  boost::asio::ip::make_address(bare, ec);
  // A literal address needs no entry in the list, as no name was resolved to reach it.
  if (!ec) return true;
  if (name == "localhost") return true;
  // The port was split off above, so entries match on the name alone, whatever their case.
  for (const std::string& n : names)
    if (lowerAscii(n) == name) return true;
  return false;
}

void setSecurityHeaders(http::fields& f) {
  f.set("Content-Security-Policy",
        "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action "
        "'self'");
  // Says the same as frame-ancestors above, for browsers that do not know that directive.
  f.set("X-Frame-Options", "DENY");
  f.set("X-Content-Type-Options", "nosniff");
  f.set("Referrer-Policy", "no-referrer");
  f.set("Cross-Origin-Opener-Policy", "same-origin");
  f.set("Cross-Origin-Resource-Policy", "same-origin");
}

std::optional<Refusal> checkRequest(const http::request_header<>& req,
                                    const std::vector<std::string>& hostNames) {
  // Counted first because a lookup by name returns just one field, and with several it would be
  // unclear which one the client meant.
  auto hosts = req.count(http::field::host);
  if (hosts > 1) return Refusal{http::status::bad_request, "A request names one Host, not several.\n"};
  std::string_view host = fieldText(req, "Host");
  if (hosts == 0 || !hostAllowed(host, hostNames))
    return Refusal{http::status::forbidden,
                   "This server is not reached under that name (virivu --serve ... --host NAME).\n"};
  if (req.target().size() > kMaxTarget)
    return Refusal{http::status::uri_too_long, "The address is too long.\n"};
  return std::nullopt;
}

std::optional<Refusal> refusalForReadError(const boost::system::error_code& ec) {
  // The two limit errors belong to the same category as the parse errors tested below, so they
  // must come first to keep their own status.
  if (ec == http::error::header_limit)
    return Refusal{http::status::request_header_fields_too_large,
                   "The request's header is too large.\n"};
  if (ec == http::error::body_limit)
    return Refusal{http::status::payload_too_large, "The request's body is too large.\n"};
  // Comparing categories catches the parser's errors as a group. A closed or truncated stream is
  // in that group too but is excluded; socket errors and timeouts belong to other categories.
  if (ec.category() == make_error_code(http::error::end_of_stream).category() &&
      ec != http::error::end_of_stream && ec != http::error::partial_message)
    return Refusal{http::status::bad_request, "That is not a well-formed request.\n"};
  return std::nullopt;  // closed, timed out or cut short: nobody to answer
}

std::string requestScheme(const http::request_header<>& req, const Peer& peer) {
  // Any client can send the forwarding header, so it counts only when the peer is a proxy the
  // server was told to believe.
  if (!peer.proxyTrusted()) return "http";
  std::string proto(trim(fieldText(req, "X-Forwarded-Proto")));
  std::transform(proto.begin(), proto.end(), proto.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // Anything but exactly https, including a list of values, counts as http.
  return proto == "https" ? "https" : "http";
}

std::string clientAddress(const http::request_header<>& req, const Peer& peer) {
  if (peer.proxyTrusted()) {
    std::string_view fwd = fieldText(req, "X-Forwarded-For");
    // Proxies append the address they saw, so the last entry comes from the nearest proxy, while
    // earlier ones may have been sent by the client.
    auto comma = fwd.rfind(',');
    std::string_view last = trim(comma == std::string_view::npos ? fwd : fwd.substr(comma + 1));
    boost::system::error_code ec;
    auto a = boost::asio::ip::make_address(std::string(last), ec);
    // An empty or unparsable entry falls through to the address of the socket's peer.
    if (!last.empty() && !ec) return a.to_string();
  }
  return peer.address.to_string();
}

}  // namespace virivu::webserve
