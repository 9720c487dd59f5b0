/*
 * Serves the desk's charts over HTTP: as an HTML page behind a log-in, and as JSON or CSV through
 * the API. A background thread refreshes one set of call figures under a mutex, and a request
 * takes the same mutex, reads its query fields into a date range and category, and renders from
 * the figures before letting go. The browser side logs in first, which puts a random token in a
 * session map and in a cookie, and later requests are matched by that token. The API side uses no
 * session and relies on its caller's check. The session map has no lock of its own, so it must
 * stay on the server's thread.
 */
#include "dashboard/dashboard.h"

#include <sodium.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "dashboard/charts.h"
#include "dashboard/page_assets.h"
#include "dashboard/request_text.h"
#include "dashboard/users.h"
#include "runtime/clock/clock.h"
#include "runtime/session/login_attempts.h"
#include "runtime/table/field_codec.h"
#include "runtime/value/date.h"

namespace virivu::dashboard {

using webserve::RouteRequest;
using webserve::RouteResponse;

namespace {

constexpr const char* kCookie = "virivu_dashboard";
constexpr auto kIdle = std::chrono::hours(8);

// Gives an empty string for a missing header, so callers cannot tell a missing one from an empty
// one and treat both alike. The names passed here are in lower case.
std::string header(const RouteRequest& req, const std::string& name) {
  auto it = req.headers.find(name);
  return it == req.headers.end() ? std::string() : it->second;
}

std::string cookieValue(const RouteRequest& req, std::string_view name) {
  // The qualification is needed: inside this unnamed namespace the plain name would find only this
  // overload, not the one that parses the cookie text.
  return dashboard::cookieValue(header(req, "cookie"), name);
}

// The result goes into the page's date inputs and into query strings that queryOf reads back. Ten
// characters and the closing NUL fit the 16 bytes.
std::string isoDate(std::int32_t j) {
  runtime::Ymd d = runtime::ymdFromJulian(j);
  char b[16];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
  return b;
}

RouteResponse text(int status, std::string body, const char* type = "text/plain; charset=utf-8") {
  RouteResponse r;
  r.status = status;
  r.contentType = type;
  r.body = std::move(body);
  return r;
}

// Status 303 makes the browser follow with a GET, so reloading the page after a log-in or log-out
// does not send the form again.
RouteResponse redirect(const std::string& to) {
  RouteResponse r = text(303, "See " + to + "\n");
  r.headers.emplace_back("Location", to);
  return r;
}

RouteResponse jsonAnswer(int status, std::string body) {
  return text(status, std::move(body), "application/json");
}

// Both parts go through jsonString, as a message may repeat text from the request, such as an
// unknown chart name.
RouteResponse jsonError(int status, const std::string& code, const std::string& message) {
  return jsonAnswer(status,
                    "{\"error\":" + jsonString(code) + ",\"message\":" + jsonString(message) + "}");
}

}  // namespace

// Holds what the two threads share and what the handlers need. Methods that read figures expect
// their caller to hold the lock from lockFigures(); they do not take it themselves, and the mutex
// is not recursive, so locking again inside them would be an error.
struct Dashboard::Impl {
  // Must stay declared before figures, whose initializer reads opt.locate after the options have
  // been moved in here.
  DashboardOptions opt;
  std::mutex mutex;  // guards figures
  CallFigures figures;
  std::condition_variable wake;
  // Like ready below, read and written under mutex; wake announces a change of either.
  bool stopping = false;
  bool ready = false;  // the first refresh is done
  std::thread keeper;
  runtime::SystemClock clock;

  // One logged-in browser. The map's key is the token in its cookie, and used is the time of its
  // last accepted request, from which the idle limit runs.
  struct Session {
    std::string user;
    std::chrono::steady_clock::time_point used;
  };
  std::map<std::string, Session> sessions;  // the server's thread only

  explicit Impl(DashboardOptions o) : opt(std::move(o)), figures(opt.locate) {
    // Started in the body, not in the initializer list, so that every member, including those
    // declared after keeper, exists before the thread runs.
    keeper = std::thread([this] { keep(); });
  }
  ~Impl() {
    {
      // Setting the flag under the mutex keeps the wake-up from being lost: otherwise keep() could
      // test stopping, find it false, and start waiting just after the notification. The join must
      // come before the members are destroyed, as the thread uses them.
      std::lock_guard<std::mutex> g(mutex);
      stopping = true;
    }
    wake.notify_all();
    keeper.join();
  }

  // The thread's loop. It holds the mutex through each refresh, so handlers never see half-updated
  // figures, and gives it up only while waiting; a slow refresh therefore delays requests.
  void keep() {
    std::unique_lock<std::mutex> g(mutex);
    while (!stopping) {
      auto now = std::chrono::system_clock::now().time_since_epoch();
      figures.refresh(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
      if (!ready) {
        // Set once and never cleared. Handlers woken here go on only when the wait below releases
        // the mutex.
        ready = true;
        wake.notify_all();
      }
      // The predicate ignores stray wake-ups and the ready notification, so the pause lasts its
      // full time unless the object is being destroyed. The interval is a double, so fractions of
      // a second work.
      wake.wait_for(g, std::chrono::duration<double>(opt.refreshSeconds), [this] { return stopping; });
    }
  }

  // The figures, once they have been read the first time.
  std::unique_lock<std::mutex> lockFigures() {
    // The wait matters when a handler gets the mutex before the keeper's first refresh. After 60
    // seconds, or when stopping, the lock is returned even though ready may be false, and the
    // figures are then read as they stand. The 60 seconds do not limit the time spent getting the
    // mutex itself.
    std::unique_lock<std::mutex> g(mutex);
    wake.wait_for(g, std::chrono::seconds(60), [this] { return ready || stopping; });
    return g;
  }

  std::string userTable() { return opt.locate("CALLOG.CFG"); }

  // Turns the request's fields into a range and category that the figures can take as they are. A
  // missing date, or one that parseIsoDate answers with 0, keeps its default instead of failing
  // the request.
  Query queryOf(const std::map<std::string, std::string>& f) {
    Query q;
    // One reading supplies both the day and the time, so they cannot fall on different sides of
    // midnight.
    runtime::ClockReading now = clock.now();
    q.today = now.julian;
    q.nowSeconds = now.centis / 100;
    q.to = q.today;
    // Both ends count: today - 89 through today is 90 days.
    q.from = q.today - 89;
    if (auto it = f.find("from"); it != f.end())
      if (std::int32_t d = parseIsoDate(it->second)) q.from = d;
    if (auto it = f.find("to"); it != f.end())
      if (std::int32_t d = parseIsoDate(it->second)) q.to = d;
    // Dates given in the wrong order are exchanged. This must precede the length limit, which
    // assumes that to is the later one and moves from forward to 3660 days before it.
    if (q.to < q.from) std::swap(q.from, q.to);
    if (q.to - q.from > 3660) q.from = q.to - 3660;  // ten years at most
    if (auto it = f.find("category"); it != f.end()) q.category = it->second;
    return q;
  }
  // Only the exact text 90 selects 90 days; a missing field or any other value gives 30.
  int daysOf(const std::map<std::string, std::string>& f) {
    auto it = f.find("days");
    return it != f.end() && it->second == "90" ? 90 : 30;
  }

  // The chart's figure for the query (the lock held).
  Figure figureFor(const std::string& name, Query q, int days) {
    // This chart ignores the from and to fields and counts back from today: with days = 30 it
    // covers today - 29 through today. The query is a copy, so the caller's range is untouched for
    // the other charts.
    if (name == "calls-per-day") {
      q.to = q.today;
      q.from = q.today - days + 1;
    }
    // With no category asked for, the first label of the categories chart that is not (blank) is
    // taken, using the same date range. If there is none, the category stays empty.
    if (name == "subcategories" && q.category.empty()) {
      Figure cats;
      figures.figure("categories", q, cats);
      for (const std::string& l : cats.labels)
        if (l != "(blank)") {
          q.category = l;
          break;
        }
    }
    Figure f;
    figures.figure(name, q, f);
    return f;
  }

  // The holders' rows are built from the holder records, not from the figure's values, and need
  // today's date; the other charts' rows come from the figure.
  std::vector<std::vector<std::string>> rowsFor(const Figure& f, const Query& q) {
    return f.name == "holders" ? holderRows(figures.holders(q), q.today) : figureRows(f);
  }

  // Used in place of an SVG for the holders chart. Cells are escaped for HTML, and the first cell
  // is also URL-encoded for its link.
  std::string holdersTable(const Query& q) {
    std::vector<Holder> hs = figures.holders(q);
    Figure f;
    figures.figure("holders", q, f);
    auto rows = holderRows(hs, q.today);
    std::string s = "<table class=\"holders\"><caption>" + escapeXml(f.title) + " (" +
                    escapeXml(f.note) + ")</caption><thead><tr>";
    for (const std::string& c : f.columns) s += "<th scope=\"col\">" + escapeXml(c) + "</th>";
    s += "</tr></thead><tbody>";
    std::size_t shown = 0;
    for (const auto& r : rows) {
      // Stops at the 201st row, so 200 are shown. With 230 holders the last line then reads "30
      // more in the CSV."
      if (++shown > 200) break;
      s += "<tr><td><a href=\"/api/v1/pins/" + urlEncode(r[0]) +
           "\" title=\"The holder through the API (a token of scope read)\">" + escapeXml(r[0]) +
           "</a></td>";
      for (std::size_t i = 1; i < r.size(); ++i)
        s += (i >= 3 && i != 6 ? "<td class=\"n\">" : "<td>") + escapeXml(r[i]) + "</td>";
      s += "</tr>";
    }
    if (rows.empty()) s += "<tr><td colspan=\"8\">No holder is near a limit.</td></tr>";
    if (rows.size() > 200)
      s += "<tr><td colspan=\"8\">" + std::to_string(rows.size() - 200) + " more in the CSV.</td></tr>";
    return s + "</tbody></table>";
  }

  // Writes the range after defaults and limits were applied, so the CSV links and later requests
  // for figures ask for what the page shows. An empty category is left out, and each request then
  // picks its own default.
  std::string queryText(const Query& q, int days) {
    std::string s = "days=" + std::to_string(days) + "&from=" + isoDate(q.from) + "&to=" + isoDate(q.to);
    if (!q.category.empty()) s += "&category=" + urlEncode(q.category);
    return s;
  }

  // --- Sessions ---

  std::optional<std::string> sessionUser(const RouteRequest& req) {
    std::string token = cookieValue(req, kCookie);
    if (token.empty()) return std::nullopt;
    auto it = sessions.find(token);
    if (it == sessions.end()) return std::nullopt;
    auto now = std::chrono::steady_clock::now();
    if (now - it->second.used > kIdle || !stillAllowed(userTable(), it->second.user)) {
      sessions.erase(it);
      return std::nullopt;
    }
    // Moves the idle limit on: the eight hours count from the latest accepted request, not from
    // the log-in. The steady clock keeps changes of the system time from affecting them.
    it->second.used = now;
    return it->second.user;
  }

  // Shared by log-in and log-out because a browser replaces a cookie only when name and path
  // agree; with another Path the clearing cookie would leave the old one in place.
  std::string cookieAttributes(const RouteRequest& req) {
    return std::string("; Path=/dashboard; HttpOnly; SameSite=Strict") +
           (req.scheme == "https" ? "; Secure" : "");
  }

  // A POST from the dashboard's own page. Browsers say where a request comes from in
  // Sec-Fetch-Site; under the server's no-referrer policy their Origin of a form is
  // "null", so Origin is judged only when it names a site and Sec-Fetch-Site is not
  // sent (older browsers). A program that sends neither is not a browser's form.
  bool sameOriginPost(const RouteRequest& req) {
    std::string site = header(req, "sec-fetch-site");
    // When the browser sends this header it decides alone: same-site, cross-site and none are all
    // refused.
    if (!site.empty()) return site == "same-origin";
    std::string origin = header(req, "origin");
    if (origin.empty()) return true;
    if (origin == "null") return false;
    return webserve::sameOrigin(origin, header(req, "host"), req.scheme);
  }

  // The steps are ordered: origin first, then the peer's waiting time, and only then the password,
  // so an attempt made too early is answered without checking it. A session is made only after all
  // of these and the Excluded test have passed.
  RouteResponse logIn(const RouteRequest& req) {
    if (!sameOriginPost(req)) return text(403, "This origin may not log in.\n");
    auto f = formFields(req.body);
    std::string peer = req.client.empty() ? req.peer : req.client;
    auto nowMs = runtime::LoginAttempts::now();
    if (opt.attempts) {
      auto wait = opt.attempts->begin(peer, nowMs);
      if (wait.count() > 0) {
        // Rounds milliseconds up to whole seconds, so the client is not told to return too soon: 1
        // ms gives 1 and 1500 ms gives (1500 + 999) / 1000 = 2.
        long secs = static_cast<long>((wait.count() + 999) / 1000);
        RouteResponse r =
            page(429, loginPage("Too many wrong passwords: try again in " + std::to_string(secs) +
                                (secs == 1 ? " second." : " seconds.")));
        r.headers.emplace_back("Retry-After", std::to_string(secs));
        return r;
      }
    }
    LogInResult res = checkLogIn(userTable(), f["name"], f["password"]);
    // Returns before failed() and succeeded(), so an unreadable table is reported as neither.
    if (res.outcome == LogIn::NoTable) return page(503, loginPage("The user table cannot be read now."));
    if (res.outcome == LogIn::Wrong) {
      if (opt.attempts) {
        int failures = opt.attempts->failed(peer, nowMs);
        if (opt.log) opt.log(runtime::failureLogLine("the dashboard", peer, failures, nowMs));
      } else if (opt.log) {
        opt.log("wrong password at the dashboard from " + peer);
      }
      return page(401, loginPage("Wrong name or password."));
    }
    // Comes before the Excluded test: such a user gave the right password, so the attempt is not
    // reported as a failure, though it gets 403 and no session.
    if (opt.attempts) opt.attempts->succeeded(peer);
    if (res.outcome == LogIn::Excluded)
      return page(403, loginPage(res.name +
                                 " may not use the supervisor options, so not the dashboard either."));
    unsigned char raw[32];
    // libsodium's random generator fills the 32 bytes, and the loop writes each as two hex digits,
    // high half first: byte 0xA7 becomes a7. The token is thus 64 characters that need no quoting
    // in a cookie.
    randombytes_buf(raw, sizeof raw);
    std::string token;
    for (unsigned char c : raw) {
      static const char* hex = "0123456789abcdef";
      token += hex[c >> 4];
      token += hex[c & 15];
    }
    sessions[token] = {res.name, std::chrono::steady_clock::now()};
    RouteResponse r = redirect("/dashboard");
    r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + token + cookieAttributes(req));
    return r;
  }

  RouteResponse logOut(const RouteRequest& req) {
    if (!sameOriginPost(req)) return text(403, "This origin may not log out.\n");
    // Needs no valid session: an unknown or missing cookie erases nothing, and the answer is the
    // same. Max-Age=0 then makes the browser drop its copy.
    sessions.erase(cookieValue(req, kCookie));
    RouteResponse r = redirect("/dashboard");
    r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; Max-Age=0" + cookieAttributes(req));
    return r;
  }

  // --- Pages ---

  static RouteResponse page(int status, std::string html) {
    return text(status, std::move(html), "text/html; charset=utf-8");
  }

  static std::string pageHead(const std::string& title) {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
           escapeXml(title) +
           "</title><meta name=\"viewport\" content=\"width=device-width\">"
           "<link rel=\"stylesheet\" href=\"/dashboard/dashboard.css\">"
           "<script src=\"/dashboard/dashboard.js\" defer></script></head>\n";
  }

  // An empty message leaves out the alert paragraph, as on a first visit. The message is escaped
  // because it can contain a user's name.
  static std::string loginPage(const std::string& message) {
    std::string s = pageHead("VIRIVU dashboard: log in");
    s += "<body class=\"login\"><main><h1>VIRIVU supervisor's dashboard</h1>";
    if (!message.empty())
      s += "<p class=\"message\" role=\"alert\" id=\"message\">" + escapeXml(message) + "</p>";
    s += "<form method=\"post\" action=\"/dashboard/login\" id=\"login\">"
         "<label>Name <input name=\"name\" id=\"name\" autocomplete=\"username\" required></label>"
         "<label>Password <input name=\"password\" id=\"password\" type=\"password\" "
         "autocomplete=\"current-password\" required></label>"
         "<button type=\"submit\">Log in</button></form>"
         "<p>For the desk's users who may use the supervisor options.</p></main></body></html>\n";
    return s;
  }

  // Builds the whole page with the charts already drawn in it. The caller must hold the figures'
  // lock throughout, so that the charts and the data-version on the page belong to the same state.
  std::string dashboardPage(const std::string& user, const Query& q, int days) {
    std::string qs = queryText(q, days);
    std::string s = pageHead("VIRIVU dashboard");
    s += "<body><header><h1>VIRIVU supervisor's dashboard</h1><span class=\"user\" id=\"user\">" +
         escapeXml(user) +
         "</span><form method=\"post\" action=\"/dashboard/logout\"><button type=\"submit\" "
         "id=\"logout\">Log out</button></form></header>\n";
    s += "<form class=\"controls\" method=\"get\" action=\"/dashboard\" id=\"controls\">"
         "<label>Calls per day over <select name=\"days\"><option value=\"30\"" +
         std::string(days == 30 ? " selected" : "") + ">30 days</option><option value=\"90\"" +
         (days == 90 ? " selected" : "") +
         ">90 days</option></select></label>"
         "<label>Calls taken from <input type=\"date\" name=\"from\" value=\"" +
         isoDate(q.from) +
         "\"></label>"
         "<label>to <input type=\"date\" name=\"to\" value=\"" +
         isoDate(q.to) +
         "\"></label>"
         "<label>Second categories within <select name=\"category\">";
    Figure sub = figureFor("subcategories", q, days);
    // The category in effect may have been chosen by figureFor, so it is read back from the
    // figure's title to mark the right option. The title must contain " within ", which is 8
    // characters long; what follows it is the category. A change to that title's wording must be
    // matched here.
    std::string chosen = sub.title.substr(sub.title.find(" within ") + 8);
    for (const std::string& c : figures.categories())
      s += "<option" + std::string(c == chosen ? " selected" : "") + ">" + escapeXml(c) + "</option>";
    s += "</select></label><button type=\"submit\">Show</button></form>\n";
    // The query text holds & signs, so it is escaped for the attribute here and for the CSV links
    // below.
    s += "<p class=\"status\" id=\"status\" aria-live=\"polite\" data-query=\"" + escapeXml(qs) +
         "\" data-version=\"" + pageVersion() + "\">Figures as of " +
         runtime::timeText(clock.now().centis) +
         "; they follow the tables as the stations work.</p>\n<div class=\"charts\">";
    for (const std::string& name : CallFigures::chartNames()) {
      Figure f = figureFor(name, q, days);
      s += "<section class=\"chart\" id=\"chart-" + name + "\"><div class=\"figure\" data-chart=\"" +
           name + "\">";
      s += name == "holders" ? holdersTable(q) : figureSvg(f);
      s += "</div><p><a class=\"csv\" href=\"/dashboard/csv/" + name + "?" + escapeXml(qs) +
           "\" download=\"" + name +
           ".csv\">CSV of these numbers</a> &middot; <span class=\"api\">API: /api/v1/stats/" + name +
           "</span></p></section>\n";
    }
    return s + "</div></body></html>\n";
  }

  // What the page compares to know whether to redraw: the figures' version, and the
  // minute (the ages of the waiting calls grow by themselves).
  std::string pageVersion() {
    // The minute is centis / 6000: at 10:20:30, centis is 3723000 and the quotient 620, so figures
    // of version 7 give "7.620".
    return std::to_string(figures.version()) + "." + std::to_string(clock.now().centis / 6000);
  }

  // Each chart's value is the same markup that dashboardPage puts inside that chart's figure
  // element, here as a JSON string. The lock must be held, so that the version matches the charts
  // sent with it.
  std::string figuresJson(const Query& q, int days) {
    std::string s = "{\"version\":" + jsonString(pageVersion()) +
                    ",\"asOf\":" + jsonString(runtime::timeText(clock.now().centis)) + ",\"charts\":{";
    bool first = true;
    for (const std::string& name : CallFigures::chartNames()) {
      std::string body = name == "holders" ? holdersTable(q) : figureSvg(figureFor(name, q, days));
      s += (first ? "" : ",") + jsonString(name) + ":" + jsonString(body);
      first = false;
    }
    return s + "}}";
  }

  // The name goes into the file name of the header as it is, so callers check it with known()
  // first.
  RouteResponse csv(const std::string& name, const Query& q, int days) {
    Figure f = figureFor(name, q, days);
    RouteResponse r = text(200, csvOf(f.columns, rowsFor(f, q)), "text/csv; charset=utf-8");
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + ".csv\"");
    return r;
  }

  // Compares with the fixed list of chart names. Both request handlers ask this before a name
  // taken from the path reaches the figures.
  bool known(const std::string& name) {
    for (const std::string& n : CallFigures::chartNames())
      if (n == name) return true;
    return false;
  }
};

Dashboard::Dashboard(DashboardOptions opt) : impl_(std::make_unique<Impl>(std::move(opt))) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
Dashboard::~Dashboard() = default;

webserve::Route Dashboard::route() {
  webserve::Route r;
  r.prefix = "/dashboard";
  // Enough for the two log-in fields; a longer body is marked as too large and handle() answers it
  // with 413.
  r.bodyLimit = 1024;
  // The handler captures this, so the Dashboard must outlive the server that holds the route.
  r.handle = [this](const RouteRequest& req,
                    const webserve::RouteReply&) -> std::optional<RouteResponse> { return handle(req); };
  return r;
}

// Sorts requests by path before looking at the session. The script, the style sheet and the log-in
// must work without one, since the log-in page needs them, and an unknown path gets 404 whether or
// not the user is logged in.
RouteResponse Dashboard::handle(const RouteRequest& req) {
  Impl& m = *impl_;
  const std::string& path = req.path;
  bool get = req.method == "GET" || req.method == "HEAD";
  auto notAllowed = [&](const char* allow) {
    RouteResponse r = text(405, "Not allowed here.\n");
    r.headers.emplace_back("Allow", allow);
    return r;
  };
  if (path == "/dashboard/dashboard.js" || path == "/dashboard/dashboard.css") {
    if (!get) return notAllowed("GET, HEAD");
    bool js = path.ends_with(".js");
    RouteResponse r = text(200, std::string(js ? dashboardScript() : dashboardStyle()),
                           js ? "text/javascript; charset=utf-8" : "text/css; charset=utf-8");
    return r;
  }
  if (path == "/dashboard/login") {
    if (req.method != "POST") return notAllowed("POST");
    if (req.bodyTooLarge) return text(413, "Too large.\n");
    return m.logIn(req);
  }
  if (path == "/dashboard/logout") {
    if (req.method != "POST") return notAllowed("POST");
    return m.logOut(req);
  }
  if (path != "/dashboard" && path != "/dashboard/" && path != "/dashboard/figures" &&
      !path.starts_with("/dashboard/csv/"))
    return text(404, "Not found.\n");
  if (!get) return notAllowed("GET, HEAD");
  auto user = m.sessionUser(req);
  auto fields = formFields(req.query);
  if (!user) {
    // A person opening the page gets the form with status 200, while the figures and CSV paths
    // answer 401 in JSON.
    if (path == "/dashboard" || path == "/dashboard/") return Impl::page(200, Impl::loginPage(""));
    return jsonError(401, "unauthorized", "Log in at /dashboard first.");
  }
  // Taken only after the session check, so a visitor who is not logged in never waits for the
  // figures. It is held until the answer has been built.
  auto lock = m.lockFigures();
  Query q = m.queryOf(fields);
  int days = m.daysOf(fields);
  if (path == "/dashboard/figures") return jsonAnswer(200, m.figuresJson(q, days));
  if (path.starts_with("/dashboard/csv/")) {
    std::string name = path.substr(std::string_view("/dashboard/csv/").size());
    if (!m.known(name)) return text(404, "No such chart.\n");
    return m.csv(name, q, days);
  }
  return Impl::page(200, m.dashboardPage(*user, q, days));
}

// Leaves the session map alone. An unknown path or chart name is refused before the lock is taken.
RouteResponse Dashboard::stats(const RouteRequest& req) {
  Impl& m = *impl_;
  if (req.method != "GET" && req.method != "HEAD") {
    RouteResponse r = jsonError(405, "method_not_allowed", "Only GET.");
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  std::string_view path = req.path;
  if (path == "/api/v1/stats" || path == "/api/v1/stats/") {
    std::string s = "{\"charts\":[";
    for (std::size_t i = 0; i < CallFigures::chartNames().size(); ++i)
      s += (i ? "," : "") + jsonString(CallFigures::chartNames()[i]);
    return jsonAnswer(200, s + "]}");
  }
  if (!path.starts_with("/api/v1/stats/")) return jsonError(404, "not_found", "No such route.");
  std::string name(path.substr(std::string_view("/api/v1/stats/").size()));
  bool asCsv = name.ends_with(".csv");
  // Cuts the four characters of the suffix, so calls-per-day.csv is looked up as calls-per-day.
  if (asCsv) name.resize(name.size() - 4);
  if (!m.known(name)) return jsonError(404, "not_found", "No such chart: " + name);
  auto lock = m.lockFigures();
  auto fields = formFields(req.query);
  Query q = m.queryOf(fields);
  int days = m.daysOf(fields);
  if (asCsv) return m.csv(name, q, days);
  Figure f = m.figureFor(name, q, days);
  // The rows must come from the same locked state as the figure, since the holders' rows are read
  // from the figures a second time.
  return jsonAnswer(200, jsonOf(f, m.rowsFor(f, q)));
}

}  // namespace virivu::dashboard
