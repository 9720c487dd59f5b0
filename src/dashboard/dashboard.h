// The supervisor's dashboard: the desk's work in charts, in the browser, at /dashboard
// of `virivu --serve`, following the tables live.
//
//   GET  /dashboard                  the log-in form, or (logged in) the page of charts
//   POST /dashboard/login            name and password (form fields): a session cookie
//   POST /dashboard/logout           ends the session
//   GET  /dashboard/figures?...      every chart as SVG and the holders' table, with the
//                                    figures' version (the page asks every 2 seconds
//                                    and redraws what changed, without reloading)
//   GET  /dashboard/csv/NAME?...     one chart's numbers as CSV (a download)
//   GET  /dashboard/dashboard.js, /dashboard/dashboard.css
// and, through stats() (app/ puts the API's bearer check, scope read, in front of it):
//   GET  /api/v1/stats               the chart names
//   GET  /api/v1/stats/NAME?...      one chart's numbers as JSON (NAME.csv: as CSV)
// The query: days=30|90 (calls per day), from=YYYY-MM-DD&to=YYYY-MM-DD (the range of
// days taken for the other charts, the last 90 days by default), category=NAME (the
// first category whose second ones are shown; the busiest by default).
//
// Log-in: users.h says who may. Wrong passwords count against the peer in the
// server's ledger (runtime/session/login_attempts.h), shared with the browser
// stations: after a few in a row each further attempt must wait, from one second and
// doubling; an attempt made before its wait has passed is answered 429 with
// Retry-After, unchecked. Every wrong password is logged (the log callback) with the
// time and the peer. The session is 32 random bytes in a cookie (HttpOnly,
// SameSite=Strict, Path=/dashboard, Secure when the request came by https through a
// trusted proxy), kept in memory; it ends at log-out, after 8 hours without a request,
// or when its user is no longer allowed. A POST that a browser says came from another
// site (Sec-Fetch-Site, or an Origin not the server's own) is refused.
//
// The figures are brought up to date by a thread of their own (once a second); the
// handlers, on the server's thread, only read them.
#pragma once

#include <memory>
#include <string>

#include "dashboard/call_figures.h"
#include "webserve/web_server.h"

namespace virivu::runtime {
class LoginAttempts;
}

namespace virivu::dashboard {

struct DashboardOptions {
  Locate locate;                                     // the tables, and the user table as "CALLOG.CFG"
  std::shared_ptr<runtime::LoginAttempts> attempts;  // null: wrong passwords are not slowed
  std::function<void(const std::string&)> log;       // a line for each wrong password
  double refreshSeconds = 1.0;
};

class Dashboard {
 public:
  explicit Dashboard(DashboardOptions opt);
  ~Dashboard();
  Dashboard(const Dashboard&) = delete;
  Dashboard& operator=(const Dashboard&) = delete;

  webserve::Route route();
  webserve::RouteResponse handle(const webserve::RouteRequest& req);
  // The figures through the API; the caller has checked the token.
  webserve::RouteResponse stats(const webserve::RouteRequest& req);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace virivu::dashboard
