#include "webserve/web_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>  // before Asio: its headers use std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "runtime/session/login_attempts.h"
#include "runtime/term/web_protocol.h"
#include "webserve/http_policy.h"

extern char** environ;

namespace virivu::webserve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// host[:port] or [v6]:port into host and port ("" when none).
bool splitHostPort(std::string_view hp, std::string& host, std::string& port) {
  if (hp.empty()) return false;
  if (hp.front() == '[') {
    auto close = hp.find(']');
    if (close == std::string_view::npos) return false;
    host = lower(hp.substr(0, close + 1));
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
      host = lower(hp);
      port.clear();
    } else {
      host = lower(hp.substr(0, colon));
      port = std::string(hp.substr(colon + 1));
    }
  }
  if (host.empty()) return false;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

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
  if (port.size() > 5) return std::nullopt;
  unsigned long p = std::stoul(port);
  if (p > 65535) return std::nullopt;
  boost::system::error_code ec;
  net::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  return std::make_pair(host, static_cast<unsigned short>(p));
}

bool sameOrigin(std::string_view origin, std::string_view host, std::string_view scheme) {
  auto sep = origin.find("://");
  if (sep == std::string_view::npos) return false;
  std::string oscheme = lower(origin.substr(0, sep));
  std::string_view ohp = origin.substr(sep + 3);
  if (ohp.find('/') != std::string_view::npos) return false;  // an origin has no path
  std::string ohost, oport, hhost, hport;
  if (!splitHostPort(ohp, ohost, oport) || !splitHostPort(host, hhost, hport)) return false;
  std::string want = lower(scheme);
  if (oscheme != want) return false;
  std::string dflt = want == "https" ? "443" : "80";
  if (oport.empty()) oport = dflt;
  if (hport.empty()) hport = dflt;
  auto num = [](const std::string& p) { return p.size() <= 5 ? std::stoul(p) : 100000UL; };
  return ohost == hhost && num(oport) == num(hport);
}

bool hostAllowed(std::string_view host, const std::vector<std::string>& names) {
  std::string name, port;
  if (!splitHostPort(host, name, port)) return false;
  std::string bare = name.front() == '[' ? name.substr(1, name.size() - 2) : name;
  boost::system::error_code ec;
  net::ip::make_address(bare, ec);
  if (!ec) return true;
  if (name == "localhost") return true;
  for (const std::string& n : names)
    if (lower(n) == name) return true;
  return false;
}

namespace {

class Server;

// One WebSocket connection and its station's process.
class Station : public std::enable_shared_from_this<Station> {
 public:
  Station(Server& server, tcp::socket socket, std::string peer)
      : server_(server),
        ws_(std::move(socket)),
        desk_(ws_.get_executor()),
        killTimer_(ws_.get_executor()),
        endTimer_(ws_.get_executor()),
        peer_(std::move(peer)) {}
  void run(http::request<http::string_body> req);
  void ended(int status);  // the process has ended (reaped)
  void terminate();        // the server shuts down

 private:
  void onAccept(beast::error_code ec);
  bool spawn();
  void readPage();
  void onPage(beast::error_code ec, std::size_t n);
  void readDesk();
  void onDesk(beast::error_code ec, std::size_t n);
  void closeSocket(const websocket::close_reason& why);
  void deskEnded();
  void endDesk();
  void escalate(int sig);

  Server& server_;
  websocket::stream<beast::tcp_stream> ws_;
  net::posix::stream_descriptor desk_;
  net::steady_timer killTimer_;
  net::steady_timer endTimer_;  // after the station's end of file, for its exit status
  std::string peer_;
  beast::flat_buffer fromPage_;
  std::array<char, 65536> fromDesk_{};
  pid_t pid_ = -1;
  bool writing_ = false;
  bool closing_ = false;
  bool pendingClose_ = false;
  websocket::close_reason pendingReason_;
  bool deskEnded_ = false;
  bool deskEof_ = false;
  bool processEnded_ = false;
  int exitStatus_ = 0;
};

class Server {
 public:
  explicit Server(const ServeOptions& opt)
      : opt_(opt), acceptor_(ioc_), signals_(ioc_, SIGINT, SIGTERM), children_(ioc_, SIGCHLD) {}
  int run();
  net::io_context& ioc() { return ioc_; }
  const ServeOptions& options() const { return opt_; }
  // Stations running and handshakes being accepted: each counts against the limit
  // from the moment its handshake is taken, so a burst of them cannot pass it.
  int stations() const { return static_cast<int>(live_.size()) + starting_; }
  bool reserveStation() {
    if (stopping_ || stations() >= opt_.maxStations) return false;
    ++starting_;
    return true;
  }
  void started() { --starting_; }
  void adopt(pid_t pid, const std::shared_ptr<Station>& st) { live_[pid] = st; }
  int attemptsFd() const { return attempts_ ? attempts_->fd() : -1; }
  // The count of wrong passwords per peer that the stations share: a log-in the
  // server itself offers checks and counts its attempts here too.
  runtime::LoginAttempts* loginAttempts() { return attempts_.get(); }
  bool stopping() const { return stopping_; }

 private:
  void accept();
  void waitChildren();
  void reap();
  void stop();

  ServeOptions opt_;
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  net::signal_set children_;
  std::map<pid_t, std::weak_ptr<Station>> live_;
  int starting_ = 0;
  bool stopping_ = false;
  std::shared_ptr<runtime::LoginAttempts> attempts_ =
      opt_.attempts ? opt_.attempts : std::shared_ptr<runtime::LoginAttempts>(runtime::LoginAttempts::create());
};

// One HTTP connection: the page's requests, until one of them asks for the WebSocket.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
 public:
  HttpConnection(Server& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {
    beast::error_code ec;
    peer_.address = stream_.socket().remote_endpoint(ec).address();
    peer_.trustProxy = server.options().trustProxy;
  }
  void run() { read(); }

 private:
  void read();
  void onRead(beast::error_code ec);
  void respond(http::status status, std::string_view type, std::string body, bool headOnly,
               std::string_view allow = {});
  void refuse(const Refusal& r);
  void upgrade();
  bool routed(bool tooLarge);
  void respondRoute(const RouteResponse& r, bool close);
  void drain(std::size_t left);

  Server& server_;
  beast::tcp_stream stream_;
  Peer peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::request<http::string_body> req_;
  std::shared_ptr<http::response<http::string_body>> res_;
};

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
  res_ = std::make_shared<http::response<http::string_body>>(status, req_.version() ? req_.version() : 11);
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
    if (path.substr(0, r.prefix.size()) == r.prefix && (!route || r.prefix.size() > route->prefix.size()))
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
    std::string name = lower(std::string_view(f.name_string().data(), f.name_string().size()));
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
  stream_.async_read_some(net::buffer(*buf), [self = shared_from_this(), buf, left](beast::error_code ec, std::size_t n) {
    if (ec) return;
    self->drain(n >= left ? 0 : left - n);
  });
}

void HttpConnection::respondRoute(const RouteResponse& r, bool close) {
  res_ = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), req_.version());
  res_->set(http::field::server, "virivu");
  res_->set(http::field::content_type, r.contentType);
  res_->set(http::field::cache_control, "no-store");
  setSecurityHeaders(*res_);
  for (const auto& [name, value] : r.headers) res_->set(name, value);
  res_->keep_alive(!close && req_.keep_alive());
  bool head = req_.method() == http::verb::head;
  res_->content_length(r.body.size());
  if (!head) res_->body() = r.body;
  http::async_write(stream_, *res_, [self = shared_from_this(), close](beast::error_code ec, std::size_t) {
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
    return it == req_.end() ? std::string_view{} : std::string_view(it->value().data(), it->value().size());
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
    respond(http::status::service_unavailable, "text/plain", "No more stations can be started now.\n", false);
    return;
  }
  stream_.expires_never();
  auto st = std::make_shared<Station>(server_, stream_.release_socket(), clientAddress(req_, peer_));
  st->run(std::move(req_));
}

// --- Station ---

void Station::run(http::request<http::string_body> req) {
  ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
    res.set(http::field::server, "virivu");
    setSecurityHeaders(res);
  }));
  ws_.read_message_max(64);
  ws_.binary(true);
  ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->onAccept(ec); });
}

void Station::onAccept(beast::error_code ec) {
  bool ok = !ec && spawn();  // a spawned station counts among the live ones from here
  server_.started();
  if (ec) return;
  if (!ok) {
    closeSocket({websocket::close_code::try_again_later, "failed to start"});
    return;
  }
  readPage();
  readDesk();
}

bool Station::spawn() {
  const std::vector<std::string>& prog = server_.options().station;
  if (prog.empty()) return false;
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return false;
  int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // Everything the child needs is made before fork: it only moves descriptors and
  // execs.
  std::vector<std::string> words = prog;
  words.push_back("3");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The environment: the server's, with the peer's address and the count of wrong
  // passwords (descriptor 4) for the station's log-in.
  int attempts = server_.attemptsFd();
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "VIRIVU_PEER=", 12) != 0 && std::strncmp(*e, "VIRIVU_LOGIN_ATTEMPTS_FD=", 25) != 0)
      env.emplace_back(*e);
  env.push_back("VIRIVU_PEER=" + peer_);
  if (attempts >= 0) env.push_back("VIRIVU_LOGIN_ATTEMPTS_FD=4");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(sv[0]);
    ::close(sv[1]);
    if (devnull >= 0) ::close(devnull);
    return false;
  }
  if (pid == 0) {
    ::setsid();  // the server's terminal signals do not reach the stations
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (devnull >= 0) {
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
    }
    // The socket becomes 3 and the count 4, neither closed by exec whatever numbers
    // they had (a copy above both first, so that neither overwrites the other).
    int count = attempts >= 0 ? ::fcntl(attempts, F_DUPFD, 10) : -1;
    if (sv[1] == 3) ::fcntl(3, F_SETFD, 0);
    else ::dup2(sv[1], 3);
    if (count >= 0) {
      ::dup2(count, 4);
      ::close_range(5, ~0U, 0);
    } else {
      ::close_range(4, ~0U, 0);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(sv[1]);
  if (devnull >= 0) ::close(devnull);
  pid_ = pid;
  desk_.assign(sv[0]);
  server_.adopt(pid, shared_from_this());
  return true;
}

void Station::readPage() {
  ws_.async_read(fromPage_, [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->onPage(ec, n); });
}

void Station::onPage(beast::error_code ec, std::size_t) {
  if (ec) {
    endDesk();  // the page went away (or sent what a station does not take)
    return;
  }
  std::string msg = beast::buffers_to_string(fromPage_.data());
  fromPage_.consume(fromPage_.size());
  if (!ws_.got_binary() || !runtime::web::decodeInput(msg)) {
    closeSocket({websocket::close_code::policy_error, "not a key or mouse event"});
    endDesk();
    return;
  }
  auto buf = std::make_shared<std::string>(std::move(msg));
  net::async_write(desk_, net::buffer(*buf), [self = shared_from_this(), buf](beast::error_code ec, std::size_t) {
    if (ec) return;  // the station ended; its end of file closes the page
    self->readPage();
  });
}

void Station::readDesk() {
  desk_.async_read_some(net::buffer(fromDesk_),
                        [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->onDesk(ec, n); });
}

void Station::onDesk(beast::error_code ec, std::size_t n) {
  if (ec || n == 0) {
    deskEnded();
    return;
  }
  if (closing_) return;
  writing_ = true;
  ws_.async_write(net::buffer(fromDesk_.data(), n), [self = shared_from_this()](beast::error_code ec, std::size_t) {
    self->writing_ = false;
    if (self->pendingClose_) {
      self->pendingClose_ = false;
      self->closing_ = false;
      self->closeSocket(self->pendingReason_);
      return;
    }
    if (ec) {
      self->endDesk();
      return;
    }
    self->readDesk();
  });
}

// The station's socket reached its end: the connection closes once the process's
// exit status says how it ended (it follows at once, or the station is made to end).
void Station::deskEnded() {
  if (deskEof_) return;
  deskEof_ = true;
  auto close = [this] {
    websocket::close_reason why{websocket::close_code::normal, "quit"};
    if (server_.stopping()) {
      why = {websocket::close_code::going_away, "shutdown"};
    } else if (!processEnded_) {
      why = {websocket::close_code::internal_error, "failed"};
    } else if (WIFSIGNALED(exitStatus_)) {
      why = {websocket::close_code::internal_error, "failed: signal " + std::to_string(WTERMSIG(exitStatus_))};
    } else if (WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) != 0) {
      why = {websocket::close_code::internal_error, "failed: status " + std::to_string(WEXITSTATUS(exitStatus_))};
    }
    closeSocket(why);
    endDesk();
  };
  if (processEnded_ || pid_ <= 0) {
    close();
    return;
  }
  endTimer_.expires_after(std::chrono::seconds(5));
  endTimer_.async_wait([self = shared_from_this(), close](beast::error_code) {
    if (self->closing_) return;
    close();
  });
}

void Station::closeSocket(const websocket::close_reason& why) {
  if (closing_) return;
  if (writing_) {  // one write at a time: the close follows the frame under way
    pendingClose_ = true;
    pendingReason_ = why;
    closing_ = true;
    return;
  }
  closing_ = true;
  ws_.async_close(why, [self = shared_from_this()](beast::error_code) {
    beast::error_code ignored;
    beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(self->ws_).close();
  });
}

// The connection is over: the station's socket closes (its next read ends it), and a
// station that does not end by itself is made to.
void Station::endDesk() {
  if (deskEnded_) return;
  deskEnded_ = true;
  beast::error_code ignored;
  desk_.close(ignored);
  if (pid_ > 0 && !processEnded_) escalate(SIGTERM);
}

void Station::escalate(int sig) {
  killTimer_.expires_after(std::chrono::seconds(3));
  killTimer_.async_wait([self = shared_from_this(), sig](beast::error_code ec) {
    if (ec || self->processEnded_) return;
    ::kill(self->pid_, sig);
    if (sig == SIGTERM) self->escalate(SIGKILL);
  });
}

void Station::ended(int status) {
  processEnded_ = true;
  exitStatus_ = status;
  killTimer_.cancel();
  if (deskEof_ && !closing_) endTimer_.cancel();  // its wait ends now: the close says how
  // Whatever the station still sent is read first; its end of file then closes the
  // page. A station whose socket is already closed is simply over.
}

void Station::terminate() {
  closeSocket({websocket::close_code::going_away, "shutdown"});
  endDesk();
  if (pid_ > 0 && !processEnded_) ::kill(pid_, SIGTERM);
}

// --- Server ---

void Server::accept() {
  acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or the like: try again a little later, not in a tight loop.
      auto t = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(100));
      t->async_wait([this, t](beast::error_code) { accept(); });
      return;
    }
    std::make_shared<HttpConnection>(*this, std::move(socket))->run();
    accept();
  });
}

void Server::waitChildren() {
  children_.async_wait([this](beast::error_code ec, int) {
    if (ec) return;
    reap();
    waitChildren();
  });
}

void Server::reap() {
  for (;;) {
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid <= 0) break;
    auto it = live_.find(pid);
    if (it == live_.end()) continue;
    if (auto st = it->second.lock()) st->ended(status);
    live_.erase(it);
  }
  if (stopping_ && live_.empty()) ioc_.stop();
}

void Server::stop() {
  stopping_ = true;
  if (opt_.onStop) opt_.onStop();
  beast::error_code ignored;
  acceptor_.close(ignored);
  for (auto& [pid, weak] : live_) {
    if (auto st = weak.lock()) st->terminate();
    else ::kill(pid, SIGTERM);
  }
  reap();
  if (live_.empty()) {
    ioc_.stop();
    return;
  }
  // Stations get a moment to end; then the server ends regardless.
  auto t = std::make_shared<net::steady_timer>(ioc_, std::chrono::seconds(5));
  t->async_wait([this, t](beast::error_code) {
    for (auto& [pid, weak] : live_) ::kill(pid, SIGKILL);
    reap();
    ioc_.stop();
  });
}

int Server::run() {
  beast::error_code ec;
  auto addr = net::ip::make_address(opt_.address, ec);
  if (ec) {
    std::fprintf(stderr, "virivu: %s is not an address\n", opt_.address.c_str());
    return 1;
  }
  tcp::endpoint ep(addr, opt_.port);
  acceptor_.open(ep.protocol(), ec);
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(ep, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    std::fprintf(stderr, "virivu: cannot listen on %s port %u: %s\n", opt_.address.c_str(), opt_.port,
                 ec.message().c_str());
    return 1;
  }
  ::signal(SIGPIPE, SIG_IGN);
  signals_.async_wait([this](beast::error_code e, int) {
    if (!e) stop();
  });
  waitChildren();
  accept();
  if (opt_.onListening) opt_.onListening(acceptor_.local_endpoint().port());
  ioc_.run();
  return 0;
}

}  // namespace

int serve(const ServeOptions& opt) {
  Server server(opt);
  return server.run();
}

}  // namespace virivu::webserve
