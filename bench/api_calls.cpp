// Calls posted to the HTTP API from 1, 8 and 32 clients at once over loopback, beside
// the floor: the same call files written directly by as many threads (temporary
// name, write, flush to disk, rename without replacing), in the same run and the
// same drop directory.
//
// Makes a demo installation, a token (virivu-db token add), starts `virivu --serve
// 127.0.0.1:0 --api-rate 0` in it (the programs beside this one). Each client keeps
// one connection and posts its calls one after another (distinct PINs); each call's
// latency is from the request's first byte sent to the answer's last byte read. Per
// N it prints calls a second and the median and 99th percentile latency for the API
// and for the floor, and the floor's throughput over the API's. Goal at 8 clients:
// the API within 2 times the floor, p99 under 5 ms.
// The installation is made under $TMPDIR (else /tmp): on a RAM disk the flush to disk
// costs nothing and what is left is the API's own cost.
//   bench-api-calls [calls per run] [N...]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/call_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(std::llround(p * static_cast<double>(v.size() - 1)));
  return v[std::min(i, v.size() - 1)];
}

std::string pinOf(int run, int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "5%02d%08d", run, n);
  return buf;
}

// One keep-alive connection to the server.
class Client {
 public:
  explicit Client(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<unsigned short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::perror("connect");
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Client() { ::close(fd_); }
  // Sends one request; the answer's status (0 when the connection failed).
  int exchange(const std::string& req) {
    if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size())) return 0;
    std::size_t headEnd;
    while ((headEnd = in_.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) return 0;
    std::size_t cl = in_.find("Content-Length: ");
    std::size_t len = cl < headEnd ? std::strtoul(in_.c_str() + cl + 16, nullptr, 10) : 0;
    while (in_.size() < headEnd + 4 + len)
      if (!fill()) return 0;
    int status = std::atoi(in_.c_str() + 9);
    in_.erase(0, headEnd + 4 + len);
    return status;
  }

 private:
  bool fill() {
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in_.append(buf, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  std::string in_;
};

struct Result {
  double seconds = 0;
  std::vector<double> ms;
  int failed = 0;
};

template <class Work>
Result runClients(int n, int perClient, Work work) {
  std::vector<std::vector<double>> ms(static_cast<std::size_t>(n));
  std::atomic<int> ready{0}, failed{0};
  std::vector<std::thread> threads;
  auto start = Clock::now();
  std::atomic<bool> go{false};
  for (int c = 0; c < n; ++c)
    threads.emplace_back([&, c] {
      auto state = work.open();
      ++ready;
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < perClient; ++i) {
        auto t0 = Clock::now();
        if (!work.one(state, c * perClient + i)) ++failed;
        ms[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
    });
  while (ready.load() < n) std::this_thread::yield();
  start = Clock::now();
  go = true;
  for (auto& t : threads) t.join();
  Result r;
  r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& v : ms) r.ms.insert(r.ms.end(), v.begin(), v.end());
  r.failed = failed;
  return r;
}

void clear(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 4000;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {1, 8, 32};

  fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench-api-XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    std::perror(tmpl.c_str());
    return 1;
  }
  fs::path root = tmpl;
  fs::path inst = root / "desk";
  std::string setup = (self / "virivu-setup").string() + " " + inst.string() + " --demo >/dev/null 2>&1";
  if (std::system(setup.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the demo installation\n");
    return 1;
  }
  std::string token;
  {
    std::string cmd = "cd " + inst.string() + " && " + (self / "virivu-db").string() +
                      " token add bench --scope calls:write 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[128];
    if (p && std::fgets(buf, sizeof buf, p)) token = std::string(buf).substr(0, 64);
    if (p) pclose(p);
  }
  if (token.size() != 64) {
    std::fprintf(stderr, "cannot make a token\n");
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
    execl(desk.c_str(), desk.c_str(), "--serve", "127.0.0.1:0", "--api-rate", "0",
          static_cast<char*>(nullptr));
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
  fs::path log = inst / "LOG";
  const std::size_t kCells = 8;  // the demo's INLOG

  std::printf("calls posted to the HTTP API over loopback (%d calls a run) beside the floor\n", calls);
  std::printf("%8s %12s %9s %9s %12s %9s %9s %8s\n", "clients", "api calls/s", "p50 ms", "p99 ms",
              "floor/s", "p50 ms", "p99 ms", "ratio");
  int run = 0;
  for (int n : counts) {
    ++run;
    int per = std::max(1, calls / n);
    clear(log);
    struct Api {
      int port;
      const std::string& token;
      int run;
      std::shared_ptr<Client> open() { return std::make_shared<Client>(port); }
      bool one(std::shared_ptr<Client>& cl, int i) {
        std::string body = "{\"pin\":\"" + pinOf(run, i) +
                           "\",\"station\":" + std::to_string(1 + i % 9) + ",\"categories\":[" +
                           std::to_string(1 + i % 8) + "]}";
        std::string req =
            "POST /api/v1/calls HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
        return cl->exchange(req) == 201;
      }
    } api{port, token, run};
    Result a = runClients(n, per, api);
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(log)) files += e.is_regular_file();
    clear(log);
    ++run;
    struct Floor {
      std::string dir;
      int run;
      int open() { return 0; }
      bool one(int&, int i) {
        std::string pin = pinOf(run, i);
        std::string bytes = virivu::data::formatCallFile({1 + i % 8}, kCells, std::to_string(1 + i % 9));
        std::string temp = dir + "/.~floor" + std::to_string(i);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ::fdatasync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        std::string final = dir + "/" + virivu::data::callFileName(pin);
        return ok && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0;
      }
    } floor{log.string(), run};
    Result f = runClients(n, per, floor);
    clear(log);
    double apiRate = static_cast<double>(a.ms.size()) / a.seconds,
           floorRate = static_cast<double>(f.ms.size()) / f.seconds;
    std::printf("%8d %12.0f %9.3f %9.3f %12.0f %9.3f %9.3f %8.2f", n, apiRate, percentile(a.ms, 0.5),
                percentile(a.ms, 0.99), floorRate, percentile(f.ms, 0.5), percentile(f.ms, 0.99),
                floorRate / apiRate);
    if (a.failed || f.failed || files != a.ms.size())
      std::printf("   (api failed %d, files %zu of %zu; floor failed %d)", a.failed, files, a.ms.size(),
                  f.failed);
    std::printf("\n");
    std::fflush(stdout);
  }
  std::printf("goal at 8 clients: ratio (floor/api throughput) within 2, api p99 under 5 ms\n");
  kill(server, SIGTERM);
  int st;
  waitpid(server, &st, 0);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
