// End-to-end: the supervisor's dashboard in headless chromium against `virivu --serve`
// on a demo installation. The supervisor logs in on the page; every chart's CSV is
// checked against counts computed from the tables by python3-dbfread
// (dashboard_counts.py), not by the server's code; a call taken and closed at a
// browser station shows in the charts within 10 seconds without the page being
// reloaded; a user with Z excluded and a wrong password are refused; the figures
// through the API need a read token. Screenshots are kept in
// VIRIVU_BINARY_DIR/web-artifacts. Ends with status 77 (skipped) only when chromium
// cannot start.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { BIN, PASSWORD, realClockEnv, startBrowser, makeInstallation, setConfig, startServer, stopServer, Station } =
  require("./support");

const ARTIFACTS = path.join(BIN, "web-artifacts");
const MENU = "Esc (Exit)   F1 (Help)   F2 (Edit)";
const ALICE_PASSWORD = "alice7";

let browser, inst, root, server;

// A user's PASSWORD in CALLOG.CFG, written in place: the table's header gives the
// record and field layout (formats: header length at 8, record length at 10, field
// descriptors of 32 bytes from 32 until 0Dh).
function setUserPassword(dir, user, stored) {
  const file = fs.readdirSync(dir).find((f) => f.toUpperCase() === "CALLOG.CFG");
  const p = path.join(dir, file);
  const b = fs.readFileSync(p);
  const count = b.readUInt32LE(4), headerLen = b.readUInt16LE(8), recLen = b.readUInt16LE(10);
  const fields = {};
  for (let at = 32, off = 1; b[at] !== 0x0d; at += 32) {
    const name = b.toString("latin1", at, at + 11).replace(/\0.*$/, "");
    const len = b[at + 16] + (b[at + 11] === 0x43 ? 256 * b[at + 17] : 0);
    fields[name] = { off, len };
    off += len;
  }
  for (let r = 0; r < count; r++) {
    const rec = headerLen + r * recLen;
    const n = b.toString("latin1", rec + fields.NAME.off, rec + fields.NAME.off + fields.NAME.len).trim();
    if (n !== user) continue;
    b.write(stored.padEnd(fields.PASSWORD.len, " "), rec + fields.PASSWORD.off, "latin1");
    fs.writeFileSync(p, b);
    return;
  }
  throw new Error(`${user} is not in the user table`);
}

// The first user tables' scramble (accepted once, then hashed anew): the character at
// position i (from 1) raised by 2i + 1.
function scramble(pw) {
  return Array.from(pw, (c, i) => String.fromCharCode((c.charCodeAt(0) + 2 * (i + 1) + 1) % 256)).join("");
}

test.before(async () => {
  const started = await startBrowser();
  if (!started.browser) {
    console.log("SKIPPED: chromium cannot start: " + started.reason);
    process.exit(77);
  }
  browser = started.browser;
  ({ root, inst } = makeInstallation());
  setUserPassword(inst, "ALICE MORENO", scramble(ALICE_PASSWORD));
  server = await startServer(inst);
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  // The first station writes VIRIVU.cfg; then passwords are switched on.
  const context = await browser.newContext();
  const first = await Station.open(context, server.url);
  await first.waitFor(MENU, 21);
  await context.close();
  setConfig(inst, "D_PASSWORD", (b, at) => { b[at] = 1; });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) await stopServer(server);
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const dashboardUrl = () => server.url + "dashboard";

async function logInDashboard(page, name, password) {
  await page.goto(dashboardUrl());
  await page.fill("#name", name);
  await page.fill("#password", password);
  await Promise.all([page.waitForNavigation(), page.click("button[type=submit]")]);
}

// RFC 4180 as the dashboard writes it: CR LF rows, quoted fields with doubled quotes.
function parseCsv(text) {
  assert.ok(text.endsWith("\r\n"), "rows end with CR LF");
  const rows = [];
  let row = [], cell = "", quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; i++; }
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") { row.push(cell); cell = ""; }
    else if (c === "\r" && text[i + 1] === "\n") { row.push(cell); rows.push(row); row = []; cell = ""; i++; }
    else cell += c;
  }
  return rows;
}

function counts(query) {
  const out = execFileSync("/usr/bin/python3", [path.join(__dirname, "dashboard_counts.py"), inst, query.today, query.from,
    query.to, String(query.days), query.category], { encoding: "utf8", env: realClockEnv() });
  return JSON.parse(out);
}

// The page's query: today from the server (the last day of calls per day), the range
// and the chosen category from the form.
async function pageQuery(page, api) {
  const form = await page.evaluate(() => ({
    from: document.querySelector("input[name=from]").value,
    to: document.querySelector("input[name=to]").value,
    days: document.querySelector("select[name=days]").value,
    category: document.querySelector("select[name=category]").value,
  }));
  const perDay = parseCsv(await (await api.get(dashboardUrl() + "/csv/calls-per-day?days=" + form.days)).text());
  return { ...form, today: perDay[perDay.length - 1][0] };
}

test("the supervisor's dashboard: every chart's CSV agrees with the tables, and the API gives the same", async () => {
  const context = await browser.newContext({ viewport: { width: 1500, height: 1100 } });
  const page = await context.newPage();
  await logInDashboard(page, "supervisor", PASSWORD);
  await page.waitForSelector("#status");
  assert.strictEqual(await page.textContent("#user"), "SUPERVISOR");
  // Every chart is an SVG with its title, and every one has its CSV.
  const names = await page.$$eval(".figure", (els) => els.map((e) => e.dataset.chart));
  assert.deepStrictEqual(names, ["calls-per-day", "categories", "subcategories", "resolutions", "technicians",
    "minutes", "minutes-per-technician", "waiting", "open-per-technician", "holders"]);
  for (const n of names.filter((n) => n !== "holders")) {
    const title = await page.$eval(`#chart-${n} svg title`, (t) => t.textContent);
    assert.ok(title.length > 5, `${n} has a title`);
  }
  await page.screenshot({ path: path.join(ARTIFACTS, "dashboard.png"), fullPage: true });

  const q = await pageQuery(page, context.request);
  const expected = counts(q);
  const links = await page.$$eval("a.csv", (as) => as.map((a) => a.getAttribute("href")));
  assert.strictEqual(links.length, names.length);
  for (const href of links) {
    const name = /\/csv\/([a-z-]+)\?/.exec(href)[1];
    const res = await context.request.get(server.url.replace(/\/$/, "") + href);
    assert.strictEqual(res.status(), 200, name);
    assert.match(res.headers()["content-type"], /^text\/csv; charset=utf-8/);
    const rows = parseCsv(await res.text());
    const body = rows.slice(1);
    if (name === "waiting") {
      const total = body.reduce((s, r) => s + Number(r[1]), 0);
      assert.strictEqual(total, expected["waiting-total"], "waiting calls");
      continue;
    }
    const got = Object.fromEntries(body.map((r) => [r[0], r.slice(1)]));
    assert.deepStrictEqual(got, expected[name], `${name}: the CSV against the tables`);
    if (["categories", "technicians", "resolutions"].includes(name))
      assert.ok(body.length > 0, `${name} has figures in the demo`);
  }

  // The API: no token is 401; a read token gives the same rows as the CSV.
  const noToken = await context.request.get(server.url + "api/v1/stats/technicians");
  assert.strictEqual(noToken.status(), 401);
  const token = execFileSync(path.join(BIN, "virivu-db"), ["token", "add", "wallboard", "--scope", "read"],
    { cwd: inst, encoding: "utf8" }).trim().split("\n")[0].trim();
  const api = await context.request.get(
    server.url + `api/v1/stats/technicians?from=${q.from}&to=${q.to}`, { headers: { Authorization: "Bearer " + token } });
  assert.strictEqual(api.status(), 200);
  const j = await api.json();
  const viaApi = Object.fromEntries(j.rows.map((r) => [r[0], r.slice(1).map(String)]));
  assert.deepStrictEqual(viaApi, expected.technicians);
  await context.close();

  // The same page in grey, as printed on a grey printer (kept to look at).
  const grey = await browser.newContext({ viewport: { width: 1500, height: 1100 }, bypassCSP: true });
  const gp = await grey.newPage();
  await logInDashboard(gp, "supervisor", PASSWORD);
  await gp.addStyleTag({ content: "html { filter: grayscale(1); }" });
  await gp.screenshot({ path: path.join(ARTIFACTS, "dashboard-grey.png"), fullPage: true });
  await grey.close();
});

test("a call taken and closed at a station shows in the charts within 10 seconds, without a reload", async () => {
  const context = await browser.newContext({ viewport: { width: 1500, height: 1100 } });
  const page = await context.newPage();
  await logInDashboard(page, "supervisor", PASSWORD);
  await page.waitForSelector("#status");
  await page.evaluate(() => { window.notReloaded = true; });
  const q = await pageQuery(page, context.request);
  const before = counts(q)["calls-per-day"][q.today];
  const mark = (what, n) => `${q.today}: ${n} ${what}`;
  const titles = () => page.$$eval("#chart-calls-per-day title", (ts) => ts.map((t) => t.textContent));
  assert.ok((await titles()).includes(mark("Taken", before[0])), "today's calls taken before: " + before[0]);

  // A browser station takes the first waiting call and closes it.
  const desk = await browser.newContext();
  const st = await Station.open(desk, server.url);
  await st.waitFor("Enter Password:", 14);
  await st.type(PASSWORD);
  await st.press("Enter");
  await st.waitFor(MENU, 21);
  await st.press("F3");
  await st.waitFor("[ SELECT INCOMING PHONE CALL ]", 0);
  await st.press("Enter");
  await st.waitFor("Comment", 16);
  await st.press("PageDown");
  await st.waitFor("Edit Current Open Support Call Record", 24);
  await st.press("F4");
  await st.waitFor("[ SELECT RESOLUTION ]");
  await st.press("Enter");
  await st.waitFor("Are you sure?  (Y/N)", 7);
  await st.press("y");
  const closedAt = Date.now();
  await st.waitFor("Close Current Support Call", 24);

  await page.waitForFunction(([t, c]) => {
    const ts = Array.from(document.querySelectorAll("#chart-calls-per-day title")).map((x) => x.textContent);
    return ts.includes(t) && ts.includes(c);
  }, [mark("Taken", Number(before[0]) + 1), mark("Closed", Number(before[1]) + 1)], { timeout: 10000, polling: 100 });
  const took = Date.now() - closedAt;
  assert.ok(took <= 10000, `the charts followed in ${took} ms`);
  console.log(`# the charts followed the closed call in ${took} ms`);
  assert.strictEqual(await page.evaluate(() => window.notReloaded), true, "the page was not reloaded");
  // The technician who took it is counted too (the supervisor, at the station).
  const tech = await page.$$eval("#chart-technicians title", (ts) => ts.map((t) => t.textContent).join("\n"));
  assert.match(tech, /SUPERVISOR: \d+/);
  await page.screenshot({ path: path.join(ARTIFACTS, "dashboard-after-a-call.png"), fullPage: true });
  await desk.close();
  await context.close();
});

test("a user with Z excluded, a wrong password and an ended session are refused", async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  // ALICE MORENO's password is right, but she may not use the supervisor options.
  await logInDashboard(page, "alice moreno", ALICE_PASSWORD);
  assert.match(await page.textContent("#message"), /ALICE MORENO may not use the supervisor options/);
  await page.screenshot({ path: path.join(ARTIFACTS, "dashboard-refused.png") });
  assert.strictEqual(await page.$("#status"), null, "no charts");
  // The right password, met once in the old scramble, is a new hash in the table now.
  const callog = execFileSync(path.join(BIN, "virivu-db"), ["dump", path.join(inst, "CALLOG.CFG")], { encoding: "latin1" });
  assert.match(callog.split("\n").find((l) => l.includes("ALICE MORENO")), /\$argon2id\$/);

  await logInDashboard(page, "supervisor", "wrong1");
  assert.match(await page.textContent("#message"), /Wrong name or password/);
  const figures = await context.request.get(dashboardUrl() + "/figures");
  assert.strictEqual(figures.status(), 401, "no session, no figures");

  // The session cookie: HttpOnly, SameSite=Strict; Secure when a proxy says https.
  const other = await browser.newContext();
  const res = await other.request.post(dashboardUrl() + "/login", {
    form: { name: "SUPERVISOR", password: PASSWORD }, headers: { "X-Forwarded-Proto": "https" }, maxRedirects: 0 });
  await other.close();
  assert.strictEqual(res.status(), 303);
  const cookie = res.headers()["set-cookie"];
  assert.match(cookie, /^virivu_dashboard=[0-9a-f]{64}; Path=\/dashboard; HttpOnly; SameSite=Strict; Secure$/);

  // Logged in, then out: the session no longer opens the figures.
  await logInDashboard(page, "supervisor", PASSWORD);
  assert.strictEqual((await context.request.get(dashboardUrl() + "/figures")).status(), 200);
  await Promise.all([page.waitForNavigation(), page.click("#logout")]);
  assert.ok(await page.$("#login"), "back at the log-in form");
  assert.strictEqual((await context.request.get(dashboardUrl() + "/figures")).status(), 401);

  // A log-in posted from another site's page is refused before its password is read.
  const crossSite = await context.request.post(dashboardUrl() + "/login", {
    form: { name: "SUPERVISOR", password: PASSWORD }, headers: { "Sec-Fetch-Site": "cross-site" }, maxRedirects: 0 });
  assert.strictEqual(crossSite.status(), 403);

  // Wrong passwords in a row slow the next attempt (the stations' rule, the same
  // ledger): after three, an attempt before its wait is 429 with Retry-After, and each
  // wrong one is logged with the time and the peer.
  const attempt = (password) => context.request.post(dashboardUrl() + "/login", {
    form: { name: "SUPERVISOR", password }, maxRedirects: 0 });
  for (let i = 0; i < 3; i++) assert.strictEqual((await attempt("wrong" + i)).status(), 401);
  const early = await attempt(PASSWORD);
  assert.strictEqual(early.status(), 429, "the right password, but before the wait has passed");
  assert.ok(Number(early.headers()["retry-after"]) >= 1);
  const logged = server.errors().split("\n").filter((l) => /wrong password at the dashboard from 127\.0\.0\.1/.test(l));
  assert.strictEqual(logged.length, 4, "the one before and these three:\n" + server.errors());
  assert.match(logged[3], /^virivu: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} .*3 in a row/);
  // After the wait the right password gets in (and the count starts afresh).
  await new Promise((r) => setTimeout(r, 1100 * Number(early.headers()["retry-after"])));
  assert.strictEqual((await attempt(PASSWORD)).status(), 303);
  await context.close();
});
