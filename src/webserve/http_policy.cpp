#include "webserve/http_policy.h"

#include <algorithm>
#include <cctype>

#include "webserve/web_server.h"

namespace virivu::webserve {

namespace {

std::string_view fieldText(const http::request_header<>& req, std::string_view name) {
  auto it = req.find(boost::beast::string_view(name.data(), name.size()));
  return it == req.end() ? std::string_view{} : std::string_view(it->value().data(), it->value().size());
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

void setSecurityHeaders(http::fields& f) {
  f.set("Content-Security-Policy",
        "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'self'");
  f.set("X-Frame-Options", "DENY");
  f.set("X-Content-Type-Options", "nosniff");
  f.set("Referrer-Policy", "no-referrer");
  f.set("Cross-Origin-Opener-Policy", "same-origin");
  f.set("Cross-Origin-Resource-Policy", "same-origin");
}

std::optional<Refusal> checkRequest(const http::request_header<>& req, const std::vector<std::string>& hostNames) {
  auto hosts = req.count(http::field::host);
  if (hosts > 1) return Refusal{http::status::bad_request, "A request names one Host, not several.\n"};
  std::string_view host = fieldText(req, "Host");
  if (hosts == 0 || !hostAllowed(host, hostNames))
    return Refusal{http::status::forbidden,
                   "This server is not reached under that name (virivu --serve ... --host NAME).\n"};
  if (req.target().size() > kMaxTarget) return Refusal{http::status::uri_too_long, "The address is too long.\n"};
  return std::nullopt;
}

std::optional<Refusal> refusalForReadError(const boost::system::error_code& ec) {
  if (ec == http::error::header_limit)
    return Refusal{http::status::request_header_fields_too_large, "The request's header is too large.\n"};
  if (ec == http::error::body_limit) return Refusal{http::status::payload_too_large, "The request's body is too large.\n"};
  if (ec.category() == make_error_code(http::error::end_of_stream).category() && ec != http::error::end_of_stream &&
      ec != http::error::partial_message)
    return Refusal{http::status::bad_request, "That is not a well-formed request.\n"};
  return std::nullopt;  // closed, timed out or cut short: nobody to answer
}

std::string requestScheme(const http::request_header<>& req, const Peer& peer) {
  if (!peer.proxyTrusted()) return "http";
  std::string proto(trim(fieldText(req, "X-Forwarded-Proto")));
  std::transform(proto.begin(), proto.end(), proto.begin(), [](unsigned char c) { return std::tolower(c); });
  return proto == "https" ? "https" : "http";
}

std::string clientAddress(const http::request_header<>& req, const Peer& peer) {
  if (peer.proxyTrusted()) {
    std::string_view fwd = fieldText(req, "X-Forwarded-For");
    auto comma = fwd.rfind(',');
    std::string_view last = trim(comma == std::string_view::npos ? fwd : fwd.substr(comma + 1));
    boost::system::error_code ec;
    auto a = boost::asio::ip::make_address(std::string(last), ec);
    if (!last.empty() && !ec) return a.to_string();
  }
  return peer.address.to_string();
}

}  // namespace virivu::webserve
