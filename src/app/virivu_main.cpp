// virivu: the help desk, started in its installation directory; also the key-code
// viewer (--keys) and the server of browser stations (--serve).
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "api/http_api.h"
#include "app/desk_build.h"
#include "dashboard/dashboard.h"
#include "dashboard/table_places.h"
#include "runtime/screen/screen.h"
#include "runtime/session/login_attempts.h"
#include "runtime/session/session.h"
#include "runtime/session/station_identity.h"
#include "runtime/term/terminal.h"
#include "runtime/term/web_backend.h"
#include "runtime/ui/key_viewer.h"
#include "shell/desk_main.h"
#include "webserve/web_server.h"

using namespace virivu::runtime;

namespace {

// The caller picks the stream: stdout when the help was asked for, so it can be piped, and stderr
// when it follows a message about a wrong command line.
void usage(std::FILE* out) {
  std::fputs(
      "Usage: virivu [--keys | --serve [ADDRESS:]PORT [--host NAME]... [--trust-proxy]\n"
      "              [--stations N] [--api-rate N] | --help | --version]\n"
      "              [PARAMETER...]\n"
      "  INDEX      rebuild every index of the installation and end (any case)\n"
      "  A B C D    four parameters: the monochrome colours\n"
      "  --keys     show the code of every key pressed (Esc twice ends), to check\n"
      "             that the terminal passes function and Alt keys through\n"
      "  --serve [ADDRESS:]PORT\n"
      "             serve browser stations over HTTP and WebSocket on the address\n"
      "             (127.0.0.1 when only a port is given); each browser tab is a\n"
      "             station of the installation in the current directory\n"
      "  --host NAME  with --serve: a host name the server is reached under besides\n"
      "             its addresses and localhost (the name a reverse proxy passes on)\n"
      "  --trust-proxy  with --serve: believe X-Forwarded-Proto and X-Forwarded-For\n"
      "             from any peer (a reverse proxy on another machine); without it\n"
      "             they are believed only from the loopback address\n"
      "  --stations N  with --serve: at most N stations at once (1 to 1000; 64)\n"
      "  --api-rate N with --serve: requests per second each HTTP API token may make\n"
      "             (bursts of twice as many); 0: no limit (default 20)\n"
      "  --help     this text\n"
      "  --version  the version\n",
      out);
}

// Needs only a terminal and a session: the desk is not built and no parameters are read, so the
// keys can be checked without starting the desk itself.
int runKeys() {
  auto t = Terminal::open();
  if (!t) {
    std::fprintf(stderr, "virivu: %s\n", t.failure().message.c_str());
    return 1;
  }
  {
    // The inner block ends the session before the terminal it draws on is closed; keep that order
    // when adding code here.
    Session s;
    installBackend(s, Backend{*t, *t});
    keyViewer(s);
  }
  (*t)->close();
  return 0;
}

// The desk in the terminal; the terminal is given back however it ends.
int runDesk(const std::vector<std::string>& params) {
  // Opening can fail without an exception, so the result is tested before anything else is built;
  // the failure ends the program with 1 and its message on stderr.
  auto t = Terminal::open();
  if (!t) {
    std::fprintf(stderr, "virivu: %s\n", t.failure().message.c_str());
    return 1;
  }
  int code = 0;
  // Declared outside the session's block because the text is fetched while the session still
  // exists but printed after it is gone.
  std::string note;
  // Fills the program's desk before deskMain runs on it; runWebStation does the same, since each
  // station is a process of its own.
  virivu::app::buildDesk(virivu::desk::programDesk());
  {
    Session s;
    // The same terminal object fills both places of the backend, so output and keys go through one
    // open terminal.
    installBackend(s, Backend{*t, *t});
    code = virivu::shell::deskMain(s, params);
    note = virivu::shell::exitNote(s);
  }
  (*t)->close();
  // Printed only after the close above, when the terminal is back in its ordinary state and the
  // line stays readable for the user.
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  return code;
}

// A browser station: the desk on the socket the server handed over.
int runWebStation(int fd) {
  setAccountNamesOperator(false);  // the server's account is nobody at the browser
  // Held by a shared pointer declared ahead of the session, so the station outlives the session
  // that uses it. Both places of the backend get this one object, as with the terminal in runDesk.
  auto web = std::make_shared<WebStation>(fd);
  int code = 0;
  std::string note;
  virivu::app::buildDesk(virivu::desk::programDesk());
  {
    Session s;
    installBackend(s, Backend{web, web});
    // A browser station has no command line of its own, so the desk starts with an empty parameter
    // list.
    code = virivu::shell::deskMain(s, {});
    note = virivu::shell::exitNote(s);
  }
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  return code;
}

// The program itself, for the stations the server starts.
std::string selfPath() {
  // readlink writes no terminating zero, so the string is built from the returned length. The link
  // names the running executable whatever argv[0] or the current directory says; an empty result
  // means it could not be read.
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

// Gathers the listening address, limits, routes and callbacks into one options object and hands it
// to serve, whose result becomes the exit code. The API and the dashboard are locals here and the
// callbacks hold references to them, so they must stay alive until serve returns.
int runServer(const char* where, const std::vector<std::string>& hostNames, bool trustProxy,
              int maxStations, double apiRate) {
  auto at = virivu::webserve::parseListenAddress(where);
  if (!at) {
    std::fprintf(stderr, "virivu: --serve takes [ADDRESS:]PORT, not \"%s\"\n", where);
    return 2;
  }
  virivu::webserve::ServeOptions opt;
  opt.address = at->first;
  opt.port = at->second;
  // The command for one station: this same executable with the option that main answers by calling
  // runWebStation. main expects one more word after it, the number of the socket's descriptor.
  opt.station = {selfPath(), "--web-station"};
  opt.hostNames = hostNames;
  opt.trustProxy = trustProxy;
  opt.maxStations = maxStations;
  // The HTTP API for phone systems and other programs, on the installation here.
  virivu::api::ApiOptions api;
  api.ratePerSecond = apiRate;
  // The burst follows the rate: the default of 20 requests per second allows 40 at once. A rate of
  // 0 gives a burst of 0 too, which the help text describes as no limit.
  api.burst = 2 * apiRate;
  virivu::api::HttpApi httpApi(api);
  // One ledger of wrong passwords for the stations and the dashboard's log-in.
  opt.attempts = std::shared_ptr<LoginAttempts>(LoginAttempts::create());
  // The supervisor's dashboard, and its figures through the API behind a read token.
  virivu::dashboard::DashboardOptions dash;
  dash.locate = virivu::dashboard::TablePlaces();
  dash.attempts = opt.attempts;
  dash.log = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
  virivu::dashboard::Dashboard dashboard(dash);
  opt.routes.push_back(dashboard.route());
  opt.routes.push_back(
      {"/api/v1/stats", 0,
       [&](const virivu::webserve::RouteRequest& req,
           const virivu::webserve::RouteReply&) -> std::optional<virivu::webserve::RouteResponse> {
         std::string token;
         // admit comes first and a refusal is returned as the answer, so the figures are worked
         // out only for a request that passed the check for "read".
         if (auto refused = httpApi.admit(req, "read", token)) return refused;
         return dashboard.stats(req);
       }});
  opt.routes.push_back(httpApi.route());
  opt.onStop = [&] { httpApi.stop(); };
  // An IPv6 address has colons of its own; the brackets keep them apart from the colon before the
  // port in the printed address.
  std::string host = opt.address.find(':') != std::string::npos ? "[" + opt.address + "]" : opt.address;
  opt.onListening = [&](unsigned short port) {
    std::printf("virivu: serving browser stations at http://%s:%u/\n", host.c_str(), port);
    // stdout is buffered when it goes to a file or pipe; without the flush the line could stay
    // unseen while the server runs.
    std::fflush(stdout);
  };
  return virivu::webserve::serve(opt);
}

}  // namespace

// Tries the program's own options in turn and leaves the rest to the desk's parser. Most tests
// want an exact argument count, so "--help" with a further word goes on to that parser. Exit codes
// set here: 2 for a wrong command line, 1 for an exception that reaches the outer handler.
int main(int argc, char** argv) {
  try {
    if (argc == 2 && std::strcmp(argv[1], "--keys") == 0) return runKeys();
    if (argc >= 3 && std::strcmp(argv[1], "--serve") == 0) {
      std::vector<std::string> hosts;
      bool trustProxy = false;
      int maxStations = 64;
      double apiRate = 20;
      for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trust-proxy") == 0) {
          trustProxy = true;
          continue;
        }
        if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc) {
          hosts.push_back(argv[++i]);
          continue;
        }
        if (std::strcmp(argv[i], "--stations") == 0 && i + 1 < argc) {
          char* end = nullptr;
          long n = std::strtol(argv[++i], &end, 10);
          // The whole word must be a number: "64x" leaves end at the x. That, 0 and 1001 all miss
          // the continue and reach the message at the end of the loop.
          if (end && !*end && n >= 1 && n <= 1000) {
            maxStations = static_cast<int>(n);
            continue;
          }
        }
        if (std::strcmp(argv[i], "--api-rate") == 0 && i + 1 < argc) {
          char* end = nullptr;
          apiRate = std::strtod(argv[++i], &end);
          // Fractions such as 0.5 are accepted, and 0 is valid. "nan" fails both comparisons and
          // "inf" exceeds the upper bound, so neither gets through.
          if (end && !*end && apiRate >= 0 && apiRate <= 1e6) continue;
          std::fprintf(stderr, "virivu: --api-rate takes a number of requests per second\n");
          return 2;
        }
        std::fprintf(stderr,
                     "virivu: after --serve only --host NAME, --trust-proxy, --stations N and "
                     "--api-rate N may follow\n");
        return 2;
      }
      return runServer(argv[2], hosts, trustProxy, maxStations, apiRate);
    }
    if (argc == 3 && std::strcmp(argv[1], "--web-station") == 0) {
      // Started by the server only, with the station's socket as the descriptor.
      char* end = nullptr;
      long fd = std::strtol(argv[2], &end, 10);
      // Descriptors 0 to 2 are the standard streams, so a station's socket has to be 3 or higher.
      if (!end || *end || fd < 3 || fd > 1000) return 2;
      try {
        return runWebStation(static_cast<int>(fd));
      } catch (const StationClosed&) {
        return 0;  // the page went away: the station simply ends
      }
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      usage(stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("virivu 4.00");
      return 0;
    }
    // Our own options first; every other word is one of the desk's parameters.
    auto cl = virivu::shell::parseDeskCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    // An error sends its message and the usage to stderr and ends with 2; a plain request for help
    // or version goes to stdout and ends with 0.
    if (!cl.error.empty() || cl.help || cl.version) {
      if (!cl.error.empty()) std::fprintf(stderr, "virivu: %s\n", cl.error.c_str());
      if (cl.version) std::puts("virivu 4.00");
      if (cl.help || !cl.error.empty()) usage(cl.error.empty() ? stdout : stderr);
      return cl.error.empty() ? 0 : 2;
    }
    return runDesk(cl.params);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "virivu: %s\n", e.what());
    return 1;
  }
}
