// End-to-end: browser stations in headless chromium against `virivu --serve` on a
// demo installation with passwords on. Every station logs in on the page; a call from the demo's drop directory is taken, edited, noted
// and closed through the page and read back from the history with virivu-db; two
// tabs take calls at once and get distinct reference numbers. The page as a web page:
// the pointer, the focusing click, the margin, paste, composed characters, copy, the
// title, the window's size, the closing messages (quit, full, server gone) and the
// log-in's limit on wrong passwords. A screenshot of the main screen is kept in
// VIRIVU_BINARY_DIR/web-artifacts. Ends with status 77
// (skipped) only when chromium cannot start.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { BIN, PASSWORD, startBrowser, makeInstallation, setConfig, startServer, stopServer, Station, dump, field } =
  require("./support");

const ARTIFACTS = path.join(BIN, "web-artifacts");

let browser, inst, root, server;

test.before(async () => {
  const started = await startBrowser();
  if (!started.browser) {
    console.log("SKIPPED: chromium cannot start: " + started.reason);
    process.exit(77);
  }
  browser = started.browser;
  ({ root, inst } = makeInstallation());
  server = await startServer(inst);
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  // The first start writes VIRIVU.cfg; then passwords are switched on, so that every
  // station that follows logs in.
  const context = await browser.newContext();
  const first = await Station.open(context, server.url);
  await first.waitFor(MENU, 21);
  await context.close();
  setConfig(inst, "D_PASSWORD", (b, at) => { b[at] = 1; });
});

// The password box on the page, the supervisor's password, the main screen.
async function logIn(st) {
  await st.waitFor("Enter Password:", 14);
  await st.type(PASSWORD);
  await st.press("Enter");
  await st.waitFor(MENU, 21);
}

test.after(async () => {
  if (browser) await browser.close();
  if (server) await stopServer(server);
  if (root) fs.rmSync(root, { recursive: true, force: true });
});

const MENU = "Esc (Exit)   F1 (Help)   F2 (Edit)";

// The processes a process started (the server's stations).
function children(pid) {
  try {
    return execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" }).split("\n").filter(Boolean);
  } catch (e) {
    return [];  // pgrep ends with 1 when there are none
  }
}

// F3, then the incoming-calls list; `down` moves to a later entry before Enter.
async function listIncoming(st) {
  await st.press("F3");
  await st.waitFor("[ SELECT INCOMING PHONE CALL ]", 0);
  // The list's lines may come in a frame after the title's.
  await st.page.waitForFunction(() => /\d{11}/.test(window.virivu.text(3)), null, { timeout: 20000, polling: 50 });
}

// The call being edited: its comment (row 16) typed, then PgDn saves it.
async function editComment(st, text) {
  await st.waitFor("Comment", 16);
  for (let i = 0; i < 14; i++) await st.press("Enter");
  await st.type(text);
  await st.press("PageDown");
  await st.waitFor(text, 16);
  await st.waitFor("Edit Current Open Support Call Record", 24);
}

// The clipboard of a tab: written by the test, pasted with Ctrl+Shift+V as a user would.
async function clipboardContext(options = {}) {
  const context = await browser.newContext(options);
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url.replace(/\/$/, "") });
  return context;
}
async function pasteKeys(st, text) {
  await st.page.evaluate((t) => navigator.clipboard.writeText(t), text);
  await st.press("Control+Shift+V");
}

test("a call from the drop directory is taken, edited, noted and closed through the page", async () => {
  const context = await clipboardContext({ viewport: { width: 1280, height: 960 } });
  const st = await Station.open(context, server.url);
  await logIn(st);
  await st.waitFor("User SUPERVISOR", 8);
  await st.page.screenshot({ path: path.join(ARTIFACTS, "main-screen.png") });

  // A refused choice (no current call to edit) beeps twice, as tones the page plays.
  const tonesBefore = await st.page.evaluate(() => window.virivu.tones());
  await st.press("F2");
  await st.page.waitForFunction((n) => window.virivu.tones() >= n + 2, tonesBefore);

  const waiting = fs.readdirSync(path.join(inst, "LOG"));
  assert.ok(waiting.length > 0, "the demo leaves call files in LOG");
  await listIncoming(st);
  const picked = (await st.row(3)).match(/\d{11}/);
  assert.ok(picked, "the first waiting call shows its PIN: " + (await st.row(3)));
  const pin = picked[0];
  assert.ok(waiting.includes(pin.slice(0, 8) + "." + pin.slice(8)), `${pin} came from LOG (${waiting})`);
  await st.press("Enter");
  await editComment(st, "Browser station call");
  // The tab is titled by the current call's PIN.
  await st.page.waitForFunction((p) => document.title === "VIRIVU \u2013 PIN " + p, pin, { polling: 100 });

  await st.press("Alt+n");
  await st.waitFor("F2 (Import)");
  // The notes run on 50 rows, which the page shows.
  assert.strictEqual(await st.page.evaluate(() => window.virivu.rows()), 50);
  await st.page.screenshot({ path: path.join(ARTIFACTS, "notes-50-rows.png") });
  // The note is pasted: what code page 437 cannot hold is refused whole, with a word
  // on the bar; the rest is typed as keys.
  await pasteKeys(st, "Euro \u20ac and \u2603");
  await st.page.waitForFunction(() => /Not pasted.*\u20ac.*\u2603/.test(window.virivu.notice()));
  await pasteKeys(st, "Noted from the browser");
  await st.waitFor("Noted from the browser");
  await st.press("Escape");
  await st.waitFor(MENU, 21);
  assert.strictEqual(await st.page.evaluate(() => window.virivu.rows()), 25);

  await st.press("F4");
  await st.waitFor("[ SELECT RESOLUTION ]");
  await st.press("Enter");
  await st.waitFor("Are you sure?  (Y/N)", 7);
  await st.press("y");
  await st.waitFor("Close Current Support Call", 24);

  // The mouse: the right button is Esc, which opens the quit box; N stays.
  await st.page.click("#screen", { button: "right", position: { x: 20, y: 20 } });
  await st.waitFor("QUIT? (Y/N)", 13);
  // Its "?" blinks: the cell's dots change on the canvas by themselves.
  const looks = new Set();
  for (let i = 0; i < 10; i++) {
    looks.add(await st.page.evaluate(() => {
      const d = document.getElementById("screen").getContext("2d").getImageData(39 * 8, 13 * 16, 8, 16).data;
      return Array.from(d).join(",");
    }));
    await st.page.waitForTimeout(100);
  }
  assert.ok(looks.size >= 2, "the blinking cell looked the same for a second");
  await st.press("n");
  await st.waitFor(MENU, 21);
  await st.page.waitForFunction(() => !window.virivu.screen().includes("QUIT? (Y/N)"));

  // Quit ends the station; the page says so and offers a new one.
  await st.press("Escape");
  await st.waitFor("QUIT? (Y/N)", 13);
  await st.press("y");
  await st.page.waitForFunction(() => !window.virivu.connected());
  await st.page.waitForSelector("#bar.ended");
  assert.strictEqual(await st.page.evaluate(() => window.virivu.ending()), "quit");
  const quitNotice = await st.page.evaluate(() => window.virivu.notice());
  assert.match(quitNotice, /You quit the desk/);
  // A new station from the same tab: a new process, the main screen again.
  await st.page.click("#reconnect");
  await st.page.waitForFunction(() => window.virivu.connected());
  await logIn(st);
  await st.press("Escape");
  await st.waitFor("QUIT? (Y/N)", 13);
  await st.press("y");
  await st.page.waitForFunction(() => !window.virivu.connected());

  const rec = dump(inst, "HISTORY.DBF").find((l) => l.includes("COMMENTS=Browser station call"));
  assert.ok(rec, "the closed call is in the history");
  assert.strictEqual(field(rec, "PIN"), pin);
  assert.strictEqual(field(rec, "NOTES"), "Noted from the browser");
  assert.strictEqual(field(rec, "CLOSEDBY"), "SUPERVISOR");
  assert.strictEqual(field(rec, "TECHNICIAN"), "SUPERVISOR");
  assert.strictEqual(field(rec, "OPEN"), "F");
  assert.ok(field(rec, "RESOLUTION"), "a resolution was chosen: " + rec);
  assert.ok(!fs.readdirSync(path.join(inst, "LOG")).includes(pin.slice(0, 8) + "." + pin.slice(8)));
  await context.close();
});

test("the pointer, the focusing click, the margin and the title behave as on a web page", async () => {
  const context = await clipboardContext({ viewport: { width: 1280, height: 960 } });
  const st = await Station.open(context, server.url);
  await logIn(st);
  // The tab's title follows the screen's title.
  await st.press("Alt+b");
  await st.waitFor("[ PIN DATABASE BROWSE ]", 0);
  await st.page.waitForFunction(() => document.title === "VIRIVU \u2013 PIN DATABASE BROWSE", null, { polling: 100 });
  await st.waitFor("/300", 24);
  const record = await st.row(24);
  // Hovering over the list, no button held, changes nothing.
  const box = await st.page.locator("#screen").boundingBox();
  const cellH = box.height / 25, cellW = box.width / 80;
  for (let r = 12; r <= 20; r++) await st.page.mouse.move(box.x + 20 * cellW, box.y + (r + 0.5) * cellH, { steps: 3 });
  await st.page.waitForTimeout(500);
  assert.strictEqual(await st.row(24), record, "hovering moved the light bar");
  assert.ok((await st.row(0)).includes("PIN DATABASE BROWSE"));
  // With a button held (the middle one, which has no key of its own here) the pointer
  // drives the list.
  await st.page.mouse.down({ button: "middle" });
  for (let r = 13; r <= 18; r++) await st.page.mouse.move(box.x + 20 * cellW, box.y + (r + 0.5) * cellH, { steps: 2 });
  await st.page.mouse.up({ button: "middle" });
  await st.page.waitForFunction((was) => window.virivu.text(24) !== was && /\/300/.test(window.virivu.text(24)), record);
  // Composed characters (a dead key's, an input method's) arrive as keys.
  await st.press("F8");
  await st.waitFor("Enter LNAME:");
  await st.page.keyboard.insertText("\u00e9");
  const cdp = await context.newCDPSession(st.page);
  await cdp.send("Input.imeSetComposition", { text: "\u00fc", selectionStart: 1, selectionEnd: 1 });
  await cdp.send("Input.insertText", { text: "\u00fc" });
  await st.waitFor("Enter LNAME: \u00e9\u00fc");
  // Copy screen puts the screen's text on the clipboard.
  await st.press("Control+Shift+C");
  await st.page.waitForFunction(() => /copied/.test(window.virivu.notice()));
  const copied = await st.page.evaluate(() => navigator.clipboard.readText());
  assert.ok(copied.split("\n")[0].includes("[ PIN DATABASE BROWSE ]"), copied);
  await st.press("Escape");
  await st.page.waitForFunction(() => !window.virivu.screen().includes("Enter LNAME:"));
  await st.press("Escape");
  await st.waitFor("F3 (Incoming)", 21);

  // The click that brings the focus back types nothing; the next click is Enter, which
  // runs the main menu's current prompt (the PIN list, chosen last).
  await st.page.evaluate(() => { document.activeElement.blur(); window.dispatchEvent(new Event("blur")); });
  const at = { x: box.x + 40 * cellW, y: box.y + 12.5 * cellH };
  await st.page.mouse.click(at.x, at.y);
  await st.page.waitForTimeout(700);
  assert.ok((await st.row(21)).includes("F3 (Incoming)") && !(await st.screen()).includes("[ SELECT INCOMING"),
            "the focusing click was typed:\n" + (await st.screen()));
  await st.page.mouse.click(at.x, at.y);
  await st.waitFor("[ PIN DATABASE BROWSE ]", 0);
  await st.press("Escape");
  await st.waitFor("F3 (Incoming)", 21);

  // Keys typed after a click beside the screen reach the desk.
  assert.ok(box.y > 10, "the window leaves a margin above the screen");
  await st.page.mouse.click(5, 5);
  await st.press("F3");
  await st.waitFor("[ SELECT INCOMING PHONE CALL ]", 0);
  await st.press("Escape");
  await st.waitFor("F3 (Incoming)", 21);

  // Every cell is the same whole number of pixels (a whole multiple of the font's dots
  // when the window allows one), and a tiny window still shows the whole screen.
  assert.strictEqual(box.width, 1280, "twice the font's dots fit 1280 x 960");
  for (const [w, h] of [[1000, 700], [300, 200]]) {
    await st.page.setViewportSize({ width: w, height: h });
    await st.page.waitForTimeout(200);
    const b = await st.page.locator("#screen").boundingBox();
    assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= w && b.y + b.height <= h - 28,
              `the screen is cut off in ${w} x ${h}: ` + JSON.stringify(b));
    assert.ok(b.width % 80 === 0 && b.height % 25 === 0 && b.x % 1 === 0 && b.y % 1 === 0,
              `uneven cells in ${w} x ${h}: ` + JSON.stringify(b));
  }
  // Closing the tab while its station runs asks first.
  const asked = new Promise((resolve) => st.page.once("dialog", (d) => { resolve(d.type()); d.accept(); }));
  await st.page.close({ runBeforeUnload: true });
  assert.strictEqual(await asked, "beforeunload");
  await context.close();
});

test("wrong passwords from a browser slow its next attempts and are logged with the peer", async () => {
  const context = await browser.newContext();
  const st = await Station.open(context, server.url);
  await st.waitFor("Enter Password:", 14);
  for (let i = 0; i < 3; i++) {
    await st.type("nothing");
    await st.press("Enter");
    await st.page.waitForFunction(() => !window.virivu.text(14).includes("*"), null, { timeout: 20000 });
  }
  await st.type("nothing");
  await st.press("Enter");
  await st.waitFor("Too many wrong passwords", 24);
  const logged = server.errors().split("\n").filter((l) => /wrong password at a browser station from 127\.0\.0\.1/.test(l));
  assert.ok(logged.length >= 3, "the failures are logged:\n" + server.errors());
  assert.match(logged[0], /^virivu: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} /);
  // The right password after the wait logs in, and clears the count for the tests after.
  await st.page.waitForFunction(() => !window.virivu.text(24).includes("Too many"), null, { timeout: 20000 });
  await logIn(st);
  await context.close();
});

test("the page says whether the server went away, was full or the station was quit", async () => {
  const other = await startServer(inst, ["--stations", "1"]);
  const context = await browser.newContext();
  const st = await Station.open(context, other.url);
  await logIn(st);
  // A second tab finds the server full, and is told so.
  const second = await context.newPage();
  await second.goto(other.url);
  await second.waitForSelector("#bar.ended");
  assert.strictEqual(await second.evaluate(() => window.virivu.ending()), "full");
  assert.match(await second.evaluate(() => window.virivu.notice()), /cannot start another station now/);
  await second.close();
  other.proc.kill("SIGKILL");
  await st.page.waitForSelector("#bar.ended");
  assert.strictEqual(await st.page.evaluate(() => window.virivu.ending()), "gone");
  assert.match(await st.page.evaluate(() => window.virivu.notice()), /The server has gone/);
  // The screen stays readable: the notice is below it, not over row 24.
  const screen = await st.page.locator("#screen").boundingBox();
  const bar = await st.page.locator("#bar").boundingBox();
  assert.ok(bar.y >= screen.y + screen.height, "the notice covers the screen");
  await context.close();
  await stopServer(other);
});

test("another site's page cannot frame the desk", async () => {
  // A page of another origin (another port on this machine) frames the desk three times.
  const http = require("node:http");
  const site = http.createServer((req, res) => {
    res.setHeader("Content-Type", "text/html");
    res.end("<!DOCTYPE html>" + `<iframe src="${server.url}" width="800" height="600"></iframe>`.repeat(3));
  });
  await new Promise((resolve) => site.listen(0, "127.0.0.1", resolve));
  const context = await browser.newContext();
  try {
    const stationsBefore = children(server.proc.pid).length;
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${site.address().port}/`);
    await page.waitForTimeout(2000);
    assert.strictEqual(await page.locator("iframe").count(), 3);
    for (const f of page.frames().filter((f) => f !== page.mainFrame())) {
      const ran = await f.evaluate(() => typeof window.virivu !== "undefined").catch(() => false);
      assert.strictEqual(ran, false, "the desk's page ran in another site's frame");
    }
    assert.strictEqual(children(server.proc.pid).length, stationsBefore, "a framed page started a station");
  } finally {
    await context.close();
    site.closeAllConnections();
    await new Promise((resolve) => site.close(resolve));
  }
});

test("two tabs are two stations and take calls at once with distinct reference numbers", async () => {
  const context = await browser.newContext();
  const before = new Set(dump(inst, "INCIDENT.DBF").map((l) => field(l, "REFERENCE")).filter(Boolean));
  const a = await Station.open(context, server.url);
  const b = await Station.open(context, server.url);
  await Promise.all([logIn(a), logIn(b)]);
  await listIncoming(a);
  await listIncoming(b);
  // Both lists are up; the tabs take the first and the second waiting call together.
  await b.press("ArrowDown");
  const pinA = (await a.row(3)).match(/\d{11}/)[0];
  await b.waitFor(pinA, 3);
  await Promise.all([a.press("Enter"), b.press("Enter")]);
  await Promise.all([a.waitFor("Comment", 16), b.waitFor("Comment", 16)]);

  const fresh = dump(inst, "INCIDENT.DBF").filter((l) => {
    const ref = field(l, "REFERENCE");
    return ref && !before.has(ref) && field(l, "OPEN") === "T" && !/^\d+\s+\*/.test(l);
  });
  assert.strictEqual(fresh.length, 2, "two new open calls:\n" + fresh.join("\n"));
  const refs = fresh.map((l) => field(l, "REFERENCE"));
  const pins = fresh.map((l) => field(l, "PIN"));
  assert.notStrictEqual(refs[0], refs[1], "distinct reference numbers");
  assert.notStrictEqual(pins[0], pins[1], "two different calls");
  assert.ok(pins.includes(pinA));

  // Closing one tab ends only its station: the other still answers.
  await a.page.close();
  await b.press("Escape");
  await b.waitFor(MENU, 21);
  await context.close();
});

test("the supervisor's decorative screen font is drawn by the page", async () => {
  // Font 10 (Garamond) as the installation's screen font (D_FONT in VIRIVU.cfg: a
  // saved variable, its 8-byte number 32 bytes after the start of its name).
  setConfig(inst, "D_FONT", (b, at) => b.writeDoubleLE(10, at));
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 } });
  const st = await Station.open(context, server.url);
  await logIn(st);
  await st.page.waitForFunction(() => window.virivu.decorative());
  await st.page.screenshot({ path: path.join(ARTIFACTS, "decorative-font.png") });
  // The text itself is unchanged; only its shapes are.
  assert.ok((await st.row(21)).includes(MENU));
  await context.close();
});
