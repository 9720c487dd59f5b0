/*
 * Holds the browser's half of the dashboard as two text literals and hands each out as a view. The
 * script starts from what the page carries: the query and version in the data attributes of the
 * "status" element. An answer brings a version, a time and chart markup by name; each name is
 * looked up as the data-chart of a .figure element, and the version is kept to compare with the
 * next answer. Ids, classes and attributes here must therefore agree with the page's markup.
 */
#include "dashboard/page_assets.h"

namespace virivu::dashboard {

// poll() sets its next timer only at its end, so a slow answer delays the next request instead of
// overlapping it. Status 401 returns before that and ends the polling; other error answers and a
// lost connection still reach the timer.
std::string_view dashboardScript() {
  // Static storage keeps the returned view valid for the whole run. "use strict" has to stay ahead
  // of the first statement, or it has no effect.
  static constexpr std::string_view kScript = R"js("use strict";
// The dashboard's live figures: every 2 seconds the charts of the page's query are
// asked for again, and redrawn when the figures' version (or the minute) has moved.
(() => {
  const status = document.getElementById("status");
  if (!status) return;  // the log-in form
  const query = status.dataset.query;
  let version = status.dataset.version;
  let redraws = 0;
  const said = (text) => { status.textContent = text; };
  async function poll() {
    try {
      const r = await fetch("/dashboard/figures?" + query, { credentials: "same-origin", cache: "no-store" });
      if (r.status === 401) {
        said("The session has ended: reload the page to log in again.");
        return;
      }
      if (r.ok) {
        const j = await r.json();
        if (j.version !== version) {
          for (const [name, markup] of Object.entries(j.charts)) {
            const el = document.querySelector('.figure[data-chart="' + name + '"]');
            if (el) el.innerHTML = markup;
          }
          version = j.version;
          redraws++;
        }
        said("Figures as of " + j.asOf + "; they follow the tables as the stations work.");
      }
    } catch (e) {
      said("The server cannot be reached now; trying again.");
    }
    setTimeout(poll, 2000);
  }
  window.virivuDashboard = { version: () => version, redraws: () => redraws };
  setTimeout(poll, 2000);
})();
)js";
  return kScript;
}

// One sheet serves both pages: the body.login rules apply only where the body has that class.
std::string_view dashboardStyle() {
  static constexpr std::string_view kStyle =
      R"css(body { font-family: "DejaVu Sans", Verdana, sans-serif; margin: 0; background: #f2f2f2; color: #000; }
header { display: flex; align-items: center; gap: 1em; background: #1f3b73; color: #fff; padding: 0.5em 1em; }
header h1 { font-size: 1.3em; margin: 0; flex: 1; }
header button { font-size: 1em; }
.controls { display: flex; flex-wrap: wrap; gap: 1em; padding: 0.6em 1em; background: #fff; border-bottom: 1px solid #999; }
.status { margin: 0.4em 1em; font-size: 0.9em; }
.charts { display: flex; flex-wrap: wrap; gap: 1em; padding: 0 1em 1em; }
.chart { background: #fff; border: 1px solid #999; padding: 0.4em; }
.chart p { margin: 0.3em 0.4em; font-size: 0.9em; }
.chart svg { display: block; max-width: 100%; height: auto; }
.api { color: #333; font-family: monospace; }
table.holders { border-collapse: collapse; font-size: 0.9em; min-width: 700px; }
table.holders caption { text-align: left; font-weight: bold; font-size: 1.1em; padding: 0.4em; }
table.holders th, table.holders td { border: 1px solid #999; padding: 0.2em 0.5em; text-align: left; }
table.holders td.n { text-align: right; }
table.holders thead { background: #dde4ef; }
body.login main { max-width: 28em; margin: 4em auto; background: #fff; border: 1px solid #999; padding: 1em 2em; }
body.login label { display: block; margin: 0.8em 0; }
body.login input { display: block; width: 100%; font-size: 1.1em; }
.message { border: 2px solid #000; background: #fde9d9; padding: 0.5em; font-weight: bold; }
)css";
  return kStyle;
}

}  // namespace virivu::dashboard
