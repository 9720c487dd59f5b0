// Browser stations under load: N stations over WebSockets on loopback.
//
// Makes a demo installation, starts `virivu --serve 127.0.0.1:0` in it (the virivu
// beside this program), opens N connections (N = 1, 8 and 32 by default), waits for
// every station's main menu and then has every station, at the same time, move the
// menu's light bar with Right and Left in turn: a key, then the frames until the
// station shows the new prompt's message on row 24, then a pause of 10 ms (a hundred
// keys a second per station, far beyond any typist). Per N it prints the median and
// 99th percentile of the time from the key sent to the last frame of its answer, and
// per keystroke the bytes that reached the page (WebSocket headers included) beside
// the changed cells' own encoding (2 bytes a cell: character and attribute) and their
// ratio. Cells the clock changed in the meantime count on both sides. Goal at N = 32:
// under 5 ms median, under 20 ms at the 99th percentile, bytes within 1.5 times the
// cells' encoding.
//   bench-web-stations [keys per station] [N...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>  // before Asio: its headers use std::exchange
#include <vector>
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
using Clock = std::chrono::steady_clock;

namespace {

const char* kIncoming = "Select Incoming (New) Support Call";
const char* kClose = "Close Current Support Call";

std::string trim(const std::string& s) {
  auto a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

struct Sample {
  double ms;
  std::size_t bytes;  // WebSocket frames' bytes, headers included
  int changed;        // cells that differ before and after
};

class Client {
 public:
  explicit Client(int port) : ws_(ioc_) {
    tcp::resolver r(ioc_);
    net::connect(ws_.next_layer(), r.resolve("127.0.0.1", std::to_string(port)));
    std::string origin = "http://127.0.0.1:" + std::to_string(port);
    ws_.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/ws");
    ws_.binary(true);
  }
  std::string row(int r) const {
    std::string s;
    for (int c = 0; c < 80 && !grid_.cells.empty(); ++c)
      s += static_cast<char>(grid_.cells[r * 80 + c].ch);
    return s;
  }
  // Reads frames until row 24 shows `message`; the bytes read (with headers).
  std::size_t readUntil(const char* message) {
    std::size_t bytes = 0;
    while (grid_.cells.empty() || trim(row(24)) != message) {
      beast::flat_buffer buf;
      ws_.read(buf);
      std::string msg = beast::buffers_to_string(buf.data());
      bytes += msg.size() + (msg.size() < 126 ? 2 : msg.size() < 65536 ? 4 : 10);
      if (!msg.empty() && msg[0] == web::kFrame) web::applyFrame(msg, grid_);
    }
    return bytes;
  }
  void key(int code) { ws_.write(net::buffer(web::encodeKey(code))); }
  const ScreenFrame& grid() const { return grid_; }

 private:
  net::io_context ioc_;
  websocket::stream<tcp::socket> ws_;
  ScreenFrame grid_;
};

int differing(const ScreenFrame& a, const ScreenFrame& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.cells.size() && i < b.cells.size(); ++i)
    n += !(a.cells[i] == b.cells[i]);
  return n;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(std::llround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  int keys = argc > 1 ? std::atoi(argv[1]) : 200;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1, 8, 32};

  fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
  char tmpl[] = "/tmp/bench-web-XXXXXX";
  fs::path root = mkdtemp(tmpl);
  fs::path inst = root / "desk";
  std::string setup = (self / "virivu-setup").string() + " " + inst.string() + " --demo >/dev/null 2>&1";
  if (std::system(setup.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the demo installation\n");
    return 1;
  }
  int out[2];
  if (pipe(out) != 0) return 1;
  pid_t server = fork();
  if (server == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (chdir(inst.c_str()) != 0) _exit(126);
    std::string desk = (self / "virivu").string();
    execl(desk.c_str(), desk.c_str(), "--serve", "127.0.0.1:0", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
  close(out[0]);
  auto at = line.find("127.0.0.1:");
  if (at == std::string::npos) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }
  int port = std::atoi(line.c_str() + at + 10);

  std::printf("browser stations over WebSockets on loopback, %d keys per station, 10 ms between keys\n",
              keys);
  std::printf("%8s %10s %10s %12s %12s %14s %8s\n", "stations", "median ms", "p99 ms", "bytes/key",
              "cells/key", "cells' bytes", "ratio");
  for (int n : counts) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < n; ++i) {
      clients.push_back(std::make_unique<Client>(port));
      clients.back()->readUntil(kIncoming);  // the main menu opens on F3 (Incoming)
    }
    std::vector<std::vector<Sample>> samples(static_cast<std::size_t>(n));
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int i = 0; i < n; ++i) {
      threads.emplace_back([&, i] {
        Client& cl = *clients[static_cast<std::size_t>(i)];
        ++ready;
        while (ready.load() < n) std::this_thread::yield();
        for (int k = 0; k < keys; ++k) {
          bool right = k % 2 == 0;
          ScreenFrame before = cl.grid();
          auto t0 = Clock::now();
          cl.key(right ? key::kRight : key::kLeft);
          std::size_t bytes = cl.readUntil(right ? kClose : kIncoming);
          double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          samples[static_cast<std::size_t>(i)].push_back({ms, bytes, differing(before, cl.grid())});
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      });
    }
    for (auto& t : threads) t.join();
    std::vector<double> ms;
    double bytes = 0, cells = 0;
    for (auto& v : samples)
      for (auto& s : v) {
        ms.push_back(s.ms);
        bytes += static_cast<double>(s.bytes);
        cells += s.changed;
      }
    double perKey = bytes / static_cast<double>(ms.size()),
           cellsPerKey = cells / static_cast<double>(ms.size());
    std::printf("%8d %10.3f %10.3f %12.1f %12.1f %14.1f %8.2f\n", n, percentile(ms, 0.5),
                percentile(ms, 0.99), perKey, cellsPerKey, 2 * cellsPerKey, perKey / (2 * cellsPerKey));
    std::fflush(stdout);
    clients.clear();  // the stations end with their connections
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::printf("goal at 32 stations: median under 5 ms, p99 under 20 ms, ratio within 1.5\n");
  kill(server, SIGTERM);
  int st;
  waitpid(server, &st, 0);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
