// The browser stations' server inside: the classes its source files share
// (web_server.cpp the server, its listener and its children; http_connection.cpp the
// page's HTTP requests and the WebSocket's handshake; station.cpp one station's
// process and the bytes between it and its WebSocket). Not for other callers.
#pragma once

#include <sys/types.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>  // before Asio: its headers use std::exchange
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "runtime/session/login_attempts.h"
#include "webserve/http_policy.h"
#include "webserve/web_server.h"

namespace virivu::webserve::detail {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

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
  void run(const http::request<http::string_body>& req);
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
      opt_.attempts ? opt_.attempts
                    : std::shared_ptr<runtime::LoginAttempts>(runtime::LoginAttempts::create());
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

}  // namespace virivu::webserve::detail
