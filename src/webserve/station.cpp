// One browser station: its desk process, started with the station's socket and the
// shared count of wrong passwords, the bytes between that process and its WebSocket,
// and how the two end together.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "runtime/term/web_protocol.h"
#include "webserve/server_parts.h"

extern char** environ;

namespace virivu::webserve::detail {

void Station::run(const http::request<http::string_body>& req) {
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
    if (std::strncmp(*e, "VIRIVU_PEER=", 12) != 0 &&
        std::strncmp(*e, "VIRIVU_LOGIN_ATTEMPTS_FD=", 25) != 0)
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
  ws_.async_read(fromPage_, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->onPage(ec, n);
  });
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
  net::async_write(desk_, net::buffer(*buf),
                   [self = shared_from_this(), buf](beast::error_code ec, std::size_t) {
                     if (ec) return;  // the station ended; its end of file closes the page
                     self->readPage();
                   });
}

void Station::readDesk() {
  desk_.async_read_some(
      net::buffer(fromDesk_),
      [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->onDesk(ec, n); });
}

void Station::onDesk(beast::error_code ec, std::size_t n) {
  if (ec || n == 0) {
    deskEnded();
    return;
  }
  if (closing_) return;
  writing_ = true;
  ws_.async_write(net::buffer(fromDesk_.data(), n),
                  [self = shared_from_this()](beast::error_code ec, std::size_t) {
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
      why = {websocket::close_code::internal_error,
             "failed: signal " + std::to_string(WTERMSIG(exitStatus_))};
    } else if (WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) != 0) {
      why = {websocket::close_code::internal_error,
             "failed: status " + std::to_string(WEXITSTATUS(exitStatus_))};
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

}  // namespace virivu::webserve::detail
