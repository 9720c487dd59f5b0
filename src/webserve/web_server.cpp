/*
 * Runs the listener and the life of the station processes on one io_context, driven by the thread
 * that calls run(). Accepted sockets go to HttpConnection objects, while SIGCHLD leads to reap(),
 * which hands exit statuses to the stations in live_. SIGINT or SIGTERM starts stop(), and the
 * loop ends once live_ is empty or a deadline passes.
 */
#include "webserve/web_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "webserve/server_parts.h"

namespace virivu::webserve {

namespace detail {

void Server::accept() {
  acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor_.is_open()) return;
    if (ec) {
      // Out of descriptors or the like: try again a little later, not in a tight loop.
      auto t = std::make_shared<net::steady_timer>(ioc_, std::chrono::milliseconds(100));
      // The handler holds t so that the timer outlives this scope; destroying it would cancel the
      // wait.
      t->async_wait([this, t](beast::error_code) { accept(); });
      return;
    }
    std::make_shared<HttpConnection>(*this, std::move(socket))->run();
    accept();
  });
}

void Server::waitChildren() {
  children_.async_wait([this](beast::error_code ec, int) {
    // A wait serves one signal only, so it is armed again after each reap.
    if (ec) return;
    reap();
    waitChildren();
  });
}

void Server::reap() {
  // Several exits can arrive as one SIGCHLD, so this loops until waitpid has no ended child left.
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
  // terminate() leaves live_ alone; entries go only in reap(), after this loop.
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
  // With port 0 the system picks the port, so it is read back from the bound socket.
  if (opt_.onListening) opt_.onListening(acceptor_.local_endpoint().port());
  ioc_.run();
  return 0;
}

}  // namespace detail

int serve(const ServeOptions& opt) {
  detail::Server server(opt);
  return server.run();
}

}  // namespace virivu::webserve
