// Browser stations over a real server: `virivu --serve 127.0.0.1:0` on a demo
// installation, reached with Beast's WebSocket client on loopback. The server refuses
// foreign origins, gives each connection a process of its own, ends it with the
// connection (and the connection with it), and closes a connection that sends
// anything but key and mouse events.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/commands.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "runtime/keys/key_codes.h"
#include "runtime/term/web_protocol.h"

namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using namespace virivu::runtime;

namespace {

std::string binDir() { return virivu::testing::binaryDir(); }

// The server, started in a fresh demo installation; ended (with its stations) at the
// end of the test.
class Server {
 public:
  explicit Server(std::vector<std::string> options = {}) {
    char tmpl[] = "/tmp/virivu-web-XXXXXX";
    root_ = mkdtemp(tmpl);
    inst_ = root_ + "/desk";
    std::string setup = binDir() + "/virivu-setup " + inst_ + " --demo --pins 20 >/dev/null 2>&1";
    if (std::system(setup.c_str()) != 0) return;
    int out[2];
    if (pipe(out) != 0) return;
    std::string desk = binDir() + "/virivu";
    std::vector<std::string> words = {desk, "--serve", "127.0.0.1:0"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      if (chdir(inst_.c_str()) != 0) _exit(126);
      execv(desk.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
    close(out[0]);
    auto at = line.find("http://127.0.0.1:");
    if (at != std::string::npos) port_ = std::stoi(line.substr(at + 17));
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int st;
      waitpid(pid_, &st, 0);
    }
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& installation() const { return inst_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The server's children: its stations.
  std::set<pid_t> stations() const {
    std::set<pid_t> out;
    for (auto& e : fs::directory_iterator("/proc")) {
      std::string name = e.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream f(e.path() / "stat");
      std::string stat;
      try {
        stat.assign(std::istreambuf_iterator<char>(f), {});
      } catch (const std::exception&) {
        continue;  // the process ended between the open and the read (ESRCH)
      }
      auto close = stat.rfind(')');
      if (close == std::string::npos) continue;
      char state;
      int ppid;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == pid_ &&
          state != 'Z')
        out.insert(std::stoi(name));
    }
    return out;
  }
  // Waits up to 15 s for the number of stations to become n.
  bool waitStations(std::size_t n) const {
    for (int i = 0; i < 300; ++i) {
      if (stations().size() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string root_, inst_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// One page's connection, driven synchronously.
class Page {
 public:
  Page(int port, const std::string& origin) : ws_(ioc_) {
    tcp::resolver r(ioc_);
    net::connect(beast::get_lowest_layer(ws_), r.resolve("127.0.0.1", std::to_string(port)));
    ws_.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    struct timeval guard = {20, 0};
    setsockopt(beast::get_lowest_layer(ws_).native_handle(), SOL_SOCKET, SO_RCVTIMEO, &guard,
               sizeof guard);
    ws_.handshake(res_, "127.0.0.1:" + std::to_string(port), "/ws", ec_);
    if (!ec_) ws_.binary(true);
  }
  bool open() const { return !ec_; }

  void send(const std::string& bytes, bool binary = true) {
    ws_.binary(binary);
    ws_.write(net::buffer(bytes));
    ws_.binary(true);
  }
  void key(int code) { send(web::encodeKey(code)); }

  // Reads messages, applying frames, until `done` holds for the screen; false when
  // the connection closes or 20 s pass.
  bool readUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      if (!readOne()) return false;
    }
    return true;
  }
  // Reads until the server closes the connection; true when it did within 15 s.
  bool waitClosed() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!closed_ && std::chrono::steady_clock::now() < until) readOne();
    return closed_;
  }
  std::string row(int r) const {
    std::string s;
    if (grid_.cells.empty()) return s;
    for (int c = 0; c < 80; ++c)
      s += static_cast<char>(grid_.cells[static_cast<std::size_t>(r) * 80 + c].ch);
    return s;
  }
  bool shows(const std::string& text) const {
    for (int r = 0; r < grid_.rows; ++r)
      if (row(r).find(text) != std::string::npos) return true;
    return false;
  }
  websocket::close_reason closeReason() const { return ws_.reason(); }

 private:
  // One message; the desk's clock sends one every second, so a read that waits
  // longer than the socket's guard (20 s) means the station hangs: it counts as
  // closed.
  bool readOne() {
    if (closed_) return false;
    beast::flat_buffer buf;
    beast::error_code ec;
    ws_.read(buf, ec);
    if (ec) {
      closed_ = true;
      return false;
    }
    std::string msg = beast::buffers_to_string(buf.data());
    if (!msg.empty() && msg[0] == web::kFrame) web::applyFrame(msg, grid_);
    return true;
  }

  net::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  websocket::response_type res_;
  beast::error_code ec_;
  ScreenFrame grid_;
  bool closed_ = false;
};

bool mainMenu(Page& p) {
  return p.readUntil([&] { return p.row(21).find("Esc (Exit)   F1 (Help)") != std::string::npos; });
}

}  // namespace

TEST(WebStations, OnlyThePageItsAssetsAndASameOriginWebSocketAreServed) {
  Server srv;
  ASSERT_GT(srv.port(), 0) << "the server did not start";
  net::io_context ioc;
  auto get = [&](http::verb verb, const std::string& target, const std::string& host = "") {
    tcp::socket sock(ioc);
    tcp::resolver r(ioc);
    net::connect(sock, r.resolve("127.0.0.1", std::to_string(srv.port())));
    http::request<http::string_body> req(verb, target, 11);
    req.set(http::field::host, host.empty() ? "127.0.0.1:" + std::to_string(srv.port()) : host);
    http::write(sock, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    return res;
  };
  auto page = get(http::verb::get, "/");
  EXPECT_EQ(page.result_int(), 200u);
  EXPECT_NE(page.body().find("<canvas"), std::string::npos);
  EXPECT_EQ(get(http::verb::get, "/desk.js").result_int(), 200u);
  EXPECT_EQ(get(http::verb::get, "/VIRIVU.cfg").result_int(), 404u);
  EXPECT_EQ(get(http::verb::get, "/../PIN.DBF").result_int(), 404u);
  EXPECT_EQ(get(http::verb::post, "/").result_int(), 405u);
  // A name pointed at this machine by another site (DNS rebinding) is not served.
  EXPECT_EQ(get(http::verb::get, "/", "evil.example:" + std::to_string(srv.port())).result_int(), 403u);
  EXPECT_EQ(get(http::verb::get, "/", "localhost:" + std::to_string(srv.port())).result_int(), 200u);

  // Foreign origins: another host, another port, another scheme, none at all. (The
  // handshake is written by hand: Beast's client keeps a declined answer to itself.)
  std::string port = std::to_string(srv.port());
  auto handshake = [&](const std::string& origin) {
    tcp::socket sock(ioc);
    tcp::resolver r(ioc);
    net::connect(sock, r.resolve("127.0.0.1", port));
    http::request<http::string_body> req(http::verb::get, "/ws", 11);
    req.set(http::field::host, "127.0.0.1:" + port);
    req.set(http::field::connection, "Upgrade");
    req.set(http::field::upgrade, "websocket");
    req.set(http::field::sec_websocket_version, "13");
    req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    if (!origin.empty()) req.set(http::field::origin, origin);
    http::write(sock, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    return res.result_int();
  };
  for (const std::string& origin : {"http://evil.example:" + port, std::string("http://127.0.0.1:1"),
                                    "https://127.0.0.1:" + port, std::string("null"), std::string("")}) {
    EXPECT_EQ(handshake(origin), 403u) << origin;
    Page p(srv.port(), origin);
    EXPECT_FALSE(p.open()) << origin;
  }
  EXPECT_TRUE(srv.stations().empty()) << "a refused handshake started a station";
  EXPECT_EQ(handshake(srv.origin()), 101u);
  Page ok(srv.port(), srv.origin());
  EXPECT_TRUE(ok.open());
  EXPECT_TRUE(mainMenu(ok)) << ok.row(21);
}

TEST(WebStations, EachConnectionIsAStationThatEndsWithIt) {
  Server srv;
  ASSERT_GT(srv.port(), 0) << "the server did not start";
  auto a = std::make_unique<Page>(srv.port(), srv.origin());
  ASSERT_TRUE(a->open());
  ASSERT_TRUE(mainMenu(*a)) << a->row(21);
  ASSERT_TRUE(srv.waitStations(1));
  std::set<pid_t> first = srv.stations();
  Page b(srv.port(), srv.origin());
  ASSERT_TRUE(b.open());
  ASSERT_TRUE(mainMenu(b));
  ASSERT_TRUE(srv.waitStations(2));
  std::set<pid_t> both = srv.stations();
  EXPECT_EQ(both.size(), 2u) << "two connections, two processes";

  // The page closes: its station ends, the other goes on and takes keys.
  a.reset();
  ASSERT_TRUE(srv.waitStations(1));
  EXPECT_EQ(srv.stations().count(*first.begin()), 0u);
  std::string before = b.row(24);
  b.key(key::kRight);
  EXPECT_TRUE(b.readUntil([&] {
    return b.row(24) != before && b.row(24).find("Support Call") != std::string::npos;
  })) << b.row(24);

  // The station ends (quit confirmed): the connection closes.
  b.key(key::kEsc);
  ASSERT_TRUE(b.readUntil([&] { return b.shows("QUIT? (Y/N)"); }));
  b.key('Y');
  EXPECT_TRUE(b.waitClosed());
  // The page is told how the station ended: a quit is not a failure.
  EXPECT_EQ(b.closeReason().code, websocket::close_code::normal);
  EXPECT_EQ(b.closeReason().reason, "quit");
  EXPECT_TRUE(srv.waitStations(0));

  // A station killed from outside closes its page too.
  Page c(srv.port(), srv.origin());
  ASSERT_TRUE(c.open());
  ASSERT_TRUE(mainMenu(c));
  ASSERT_TRUE(srv.waitStations(1));
  kill(*srv.stations().begin(), SIGKILL);
  EXPECT_TRUE(c.waitClosed());
  EXPECT_EQ(c.closeReason().code, websocket::close_code::internal_error);
  EXPECT_EQ(c.closeReason().reason, "failed: signal 9");
}

TEST(WebStations, AMessageThatIsNotAKeyOrMouseEventClosesTheConnection) {
  Server srv;
  ASSERT_GT(srv.port(), 0) << "the server did not start";
  struct Bad {
    std::string bytes;
    bool binary;
  };
  const Bad bad[] = {
      {web::encodeKey(13), false},                     // text, not binary
      {"\x11\x0d", true},                              // short
      {web::encodeKey(100000), true},                  // no such key
      {std::string("\x12\x00\x00\x09\x00", 5), true},  // no such button
      {std::string(40, 'x'), true},                    // anything else
      {std::string(1000, '\x11'), true},               // too long for a message
  };
  for (const Bad& m : bad) {
    Page p(srv.port(), srv.origin());
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(mainMenu(p));
    p.send(m.bytes, m.binary);
    EXPECT_TRUE(p.waitClosed()) << testing::PrintToString(m.bytes);
    EXPECT_TRUE(srv.waitStations(0)) << "the station outlived its connection";
  }
}

namespace {

// One request written as raw bytes on a fresh connection; the answer's header, or a
// response with result 0 when the connection closed without one.
http::response<http::empty_body> raw(int port, const std::string& bytes) {
  net::io_context ioc;
  tcp::socket sock(ioc);
  sock.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  struct timeval guard = {10, 0};
  setsockopt(sock.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  beast::error_code ec;
  net::write(sock, net::buffer(bytes), ec);
  beast::flat_buffer buf;
  http::response_parser<http::empty_body> p;
  p.skip(true);
  http::read_header(sock, buf, p, ec);
  if (ec) {
    http::response<http::empty_body> none;
    none.result(0u);
    return none;
  }
  return p.release();
}

std::string handshakeText(int port, const std::string& extra = "") {
  std::string hp = "127.0.0.1:" + std::to_string(port);
  return "GET /ws HTTP/1.1\r\nHost: " + hp + "\r\nOrigin: http://" + hp +
         "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
         extra + "\r\n";
}

}  // namespace

TEST(WebStations, EveryAnswerBansFramingAndTheRequestRulesHoldForEveryRoute) {
  Server srv;
  ASSERT_GT(srv.port(), 0) << "the server did not start";
  int port = srv.port();
  std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  struct Case {
    const char* what;
    std::string request;
    unsigned status;
  } cases[] = {
      {"the page", "GET / HTTP/1.1\r\n" + host + "\r\n", 200},
      {"an asset by HEAD", "HEAD /desk.js HTTP/1.1\r\n" + host + "\r\n", 200},
      {"no such path", "GET /PIN.DBF HTTP/1.1\r\n" + host + "\r\n", 404},
      {"another method", "DELETE / HTTP/1.1\r\n" + host + "\r\n", 405},
      {"another name", "GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", 403},
      // Two Host headers are refused whichever of them names the server.
      {"two hosts, ours first", "GET / HTTP/1.1\r\n" + host + "Host: evil.example\r\n\r\n", 400},
      {"two hosts, ours last", "GET / HTTP/1.1\r\nHost: evil.example\r\n" + host + "\r\n", 400},
      {"an oversize header",
       "GET / HTTP/1.1\r\n" + host + "X-Filler: " + std::string(9000, 'a') + "\r\n\r\n", 431},
      {"an oversize target", "GET /" + std::string(3000, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 414},
      {"an oversize body",
       "POST / HTTP/1.1\r\n" + host + "Content-Length: 5000\r\n\r\n" + std::string(5000, 'a'), 413},
      {"not HTTP", "HELLO THERE\r\n\r\n", 400},
      {"a station's handshake", handshakeText(port), 101},
  };
  for (const Case& c : cases) {
    auto res = raw(port, c.request);
    EXPECT_EQ(res.result_int(), c.status) << c.what;
    EXPECT_EQ(res["X-Frame-Options"], "DENY") << c.what;
    EXPECT_NE(res["Content-Security-Policy"].find("frame-ancestors 'none'"), beast::string_view::npos)
        << c.what;
    if (c.status == 405) {
      EXPECT_EQ(res[http::field::allow], "GET, HEAD") << c.what;
    }
  }
  // Behind a proxy on this machine X-Forwarded-Proto is believed: an https page's
  // handshake is its own origin then.
  std::string hp = "127.0.0.1:" + std::to_string(port);
  std::string viaTls =
      "GET /ws HTTP/1.1\r\nHost: " + hp + "\r\nOrigin: https://" + hp +
      "\r\nX-Forwarded-Proto: https\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
  EXPECT_EQ(raw(port, viaTls).result_int(), 101u);
}

TEST(WebStations, ABurstOfHandshakesStartsNoMoreStationsThanTheLimit) {
  constexpr int kLimit = 6, kBurst = 200;
  Server srv({"--stations", std::to_string(kLimit)});
  ASSERT_GT(srv.port(), 0) << "the server did not start";
  net::io_context ioc;
  std::vector<tcp::socket> socks;
  tcp::endpoint ep(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(srv.port()));
  for (int i = 0; i < kBurst; ++i) {
    socks.emplace_back(ioc);
    socks.back().connect(ep);
    struct timeval guard = {20, 0};
    setsockopt(socks.back().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  }
  // Every handshake is on its way before the first answer is read.
  std::string hs = handshakeText(srv.port());
  for (auto& s : socks) net::write(s, net::buffer(hs));
  int accepted = 0, full = 0;
  std::size_t most = 0;
  for (auto& s : socks) {
    beast::flat_buffer buf;
    http::response_parser<http::empty_body> p;
    p.skip(true);
    beast::error_code ec;
    http::read_header(s, buf, p, ec);
    ASSERT_FALSE(ec) << ec.message();
    if (p.get().result_int() == 101) ++accepted;
    if (p.get().result_int() == 503) ++full;
    most = std::max(most, srv.stations().size());
  }
  EXPECT_EQ(accepted, kLimit);
  EXPECT_EQ(full, kBurst - kLimit);
  for (int i = 0; i < 20; ++i) {
    most = std::max(most, srv.stations().size());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_LE(most, static_cast<std::size_t>(kLimit));
  EXPECT_EQ(srv.stations().size(), static_cast<std::size_t>(kLimit));
  socks.clear();  // the pages go: their stations end, and room is made again
  ASSERT_TRUE(srv.waitStations(0));
  EXPECT_EQ(raw(srv.port(), hs).result_int(), 101u);
}
