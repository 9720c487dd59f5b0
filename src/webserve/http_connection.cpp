// One HTTP connection of the browser stations' server: the page's requests under the
// request policy (http_policy.h), the routes, and the handshake that hands the
// connection to a station.
#include <algorithm>

#include "runtime/term/web_protocol.h"
#include "webserve/server_parts.h"

namespace virivu::webserve::detail {

void HttpConnection::read() {
  parser_.emplace();
  parser_->header_limit(kMaxHeader);
  std::size_t limit = kMaxBody;
  for (const Route& r : server_.options().routes) limit = std::max(limit, r.bodyLimit);
  parser_->body_limit(limit);
  stream_.expires_after(std::chrono::seconds(30));
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void HttpConnection::respond(http::status status, std::string_view type, std::string body, bool headOnly,
                             std::string_view allow) {
  res_ =
      std::make_shared<http::response<http::string_body>>(status, req_.version() ? req_.version() : 11);
  res_->set(http::field::server, "virivu");
  res_->set(http::field::content_type, std::string(type));
  res_->set(http::field::cache_control, "no-cache");
  setSecurityHeaders(*res_);
  if (!allow.empty()) res_->set(http::field::allow, std::string(allow));
  res_->keep_alive(req_.keep_alive());
  std::size_t len = body.size();
  if (!headOnly) res_->body() = std::move(body);
  res_->content_length(len);
  http::async_write(stream_, *res_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
    if (ec) return;
    if (self->res_->keep_alive()) {
      self->read();
    } else {
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
  });
}

// A refused request ends its connection: what follows it on the connection is not
// trusted to be framed as the refused one claimed.
void HttpConnection::refuse(const Refusal& r) {
  req_.keep_alive(false);
  respond(r.status, "text/plain", r.body, false);
}

void HttpConnection::onRead(beast::error_code ec) {
  if (ec == http::error::body_limit) {
    // A body larger than any route takes: a route answers it (and the connection
    // closes, the rest of the body unread); elsewhere it is refused as too large.
    req_ = parser_->release();
    if (routed(true)) return;
  }
  if (ec) {
    // Too large or not HTTP: said so, then closed. Closed or timed out: nothing to say.
    if (auto r = refusalForReadError(ec)) {
      req_ = {};
      req_.version(11);
      refuse(*r);
    }
    return;
  }
  req_ = parser_->release();
  std::string_view target(req_.target().data(), req_.target().size());
  if (auto r = checkRequest(req_, server_.options().hostNames)) {
    refuse(*r);
    return;
  }
  if (routed(false)) return;
  if (websocket::is_upgrade(req_)) {
    upgrade();
    return;
  }
  if (req_.method() != http::verb::get && req_.method() != http::verb::head) {
    respond(http::status::method_not_allowed, "text/plain", "Only GET and HEAD.\n", false, kPageMethods);
    return;
  }
  auto q = target.find('?');
  if (q != std::string_view::npos) target = target.substr(0, q);
  const Asset* a = findAsset(target);
  bool head = req_.method() == http::verb::head;
  if (!a) {
    respond(http::status::not_found, "text/plain", "Not found.\n", head);
    return;
  }
  respond(http::status::ok, a->type, std::string(a->body), head);
}

// Hands the request to the route with the longest prefix that starts its path; false
// when none does. A body too large for the route is refused by the route itself.
bool HttpConnection::routed(bool tooLarge) {
  std::string_view target(req_.target().data(), req_.target().size());
  std::string_view path = target.substr(0, target.find('?'));
  const Route* route = nullptr;
  for (const Route& r : server_.options().routes)
    if (path.substr(0, r.prefix.size()) == r.prefix &&
        (!route || r.prefix.size() > route->prefix.size()))
      route = &r;
  if (!route) {
    if (tooLarge) {
      req_.keep_alive(false);
      respond(http::status::payload_too_large, "text/plain", "Too large.\n", false);
    }
    return route != nullptr || tooLarge;
  }
  RouteRequest rq;
  rq.method = std::string(req_.method_string());
  rq.target = std::string(target);
  rq.path = std::string(path);
  if (path.size() < target.size()) rq.query = std::string(target.substr(path.size() + 1));
  for (const auto& f : req_) {
    std::string name = lowerAscii(std::string_view(f.name_string().data(), f.name_string().size()));
    std::string value(f.value().data(), f.value().size());
    auto [it, fresh] = rq.headers.emplace(name, value);
    if (!fresh) it->second += ", " + value;
  }
  rq.bodyTooLarge = tooLarge || req_.body().size() > route->bodyLimit;
  if (!rq.bodyTooLarge) rq.body = std::move(req_.body());
  beast::error_code ec;
  auto peer = stream_.socket().remote_endpoint(ec);
  if (!ec) {
    std::string a = peer.address().to_string();
    rq.peer = (peer.address().is_v6() ? "[" + a + "]" : a) + ":" + std::to_string(peer.port());
  }
  rq.scheme = requestScheme(req_, peer_);
  rq.client = clientAddress(req_, peer_);
  bool close = rq.bodyTooLarge;
  // A later answer comes back to this connection's strand (the connection lives until
  // then: the reply holds it).
  RouteReply reply = [self = shared_from_this(), close](RouteResponse res) {
    net::post(self->stream_.get_executor(),
              [self, close, res = std::move(res)]() mutable { self->respondRoute(res, close); });
  };
  std::optional<RouteResponse> res;
  try {
    res = route->handle(rq, reply);
  } catch (const std::exception&) {
    res = RouteResponse{500, "text/plain", "Internal error.\n", {}};
  }
  if (res) respondRoute(*res, close);
  return true;
}

// After refusing a body that was not read: what the client still sends is read and
// dropped for a moment (a bounded amount), so that closing the socket with unread
// data does not reset the connection before the client has read the answer.
void HttpConnection::drain(std::size_t left) {
  if (left == 0) return;
  stream_.expires_after(std::chrono::seconds(2));
  auto buf = std::make_shared<std::array<char, 16384>>();
  stream_.async_read_some(net::buffer(*buf),
                          [self = shared_from_this(), buf, left](beast::error_code ec, std::size_t n) {
                            if (ec) return;
                            self->drain(n >= left ? 0 : left - n);
                          });
}

void HttpConnection::respondRoute(const RouteResponse& r, bool close) {
  res_ = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status),
                                                             req_.version());
  res_->set(http::field::server, "virivu");
  res_->set(http::field::content_type, r.contentType);
  res_->set(http::field::cache_control, "no-store");
  setSecurityHeaders(*res_);
  for (const auto& [name, value] : r.headers) res_->set(name, value);
  res_->keep_alive(!close && req_.keep_alive());
  bool head = req_.method() == http::verb::head;
  res_->content_length(r.body.size());
  if (!head) res_->body() = r.body;
  http::async_write(stream_, *res_,
                    [self = shared_from_this(), close](beast::error_code ec, std::size_t) {
                      if (ec) return;
                      if (self->res_->keep_alive()) {
                        self->read();
                      } else {
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                        if (close) self->drain(1 << 20);
                      }
                    });
}

void HttpConnection::upgrade() {
  std::string_view target(req_.target().data(), req_.target().size());
  auto field = [&](http::field f) {
    auto it = req_.find(f);
    return it == req_.end() ? std::string_view{}
                            : std::string_view(it->value().data(), it->value().size());
  };
  std::string_view origin = field(http::field::origin);
  std::string_view host = field(http::field::host);
  std::string scheme = requestScheme(req_, peer_);
  if (target != "/ws") {
    respond(http::status::not_found, "text/plain", "Not found.\n", false);
    return;
  }
  if (origin.empty() || !sameOrigin(origin, host, scheme)) {
    req_.keep_alive(false);
    respond(http::status::forbidden, "text/plain", "This origin may not open a station.\n", false);
    return;
  }
  if (!server_.reserveStation()) {
    req_.keep_alive(false);
    respond(http::status::service_unavailable, "text/plain", "No more stations can be started now.\n",
            false);
    return;
  }
  stream_.expires_never();
  auto st = std::make_shared<Station>(server_, stream_.release_socket(), clientAddress(req_, peer_));
  st->run(req_);
}

}  // namespace virivu::webserve::detail
