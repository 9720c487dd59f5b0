// Shared helpers of the browser tests: a demo installation, the server of browser
// stations on a loopback port, Debian's chromium through playwright-core, and the
// page's screen read as text.
"use strict";
const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const BIN = process.env.VIRIVU_BINARY_DIR || path.resolve(__dirname, "../../build");
const CHROMIUM = process.env.VIRIVU_CHROMIUM || "/usr/bin/chromium";

function loadPlaywright() {
  try {
    return require("playwright-core");
  } catch (e) {
    throw new Error("playwright-core is not installed (scripts/deps.sh installs it): " + e.message);
  }
}

// The environment without a clock shifter (libfaketime), for the helpers that only
// look on: the browser and the table readers take their dates from the desk's
// answers, and neither runs under the preloaded clock (chromium's processes die, and
// Python's sleeps fail).
function realClockEnv() {
  const env = { ...process.env };
  for (const k of Object.keys(env)) if (k === "LD_PRELOAD" || k.startsWith("FAKETIME")) delete env[k];
  return env;
}

// Starts chromium; null with the reason when it cannot start.
async function startBrowser() {
  const { chromium } = loadPlaywright();
  try {
    const browser = await chromium.launch({ executablePath: CHROMIUM, args: ["--no-sandbox"], env: realClockEnv() });
    return { browser };
  } catch (e) {
    return { reason: e.message.split("\n")[0] };
  }
}

// The supervisor's password of the test installations.
const PASSWORD = "desk4u";

function makeInstallation() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "virivu-web-e2e-"));
  const inst = path.join(root, "desk");
  const pw = path.join(root, "password");
  fs.writeFileSync(pw, PASSWORD + "\n", { mode: 0o600 });
  execFileSync(path.join(BIN, "virivu-setup"), [inst, "--demo", "--supervisor-password-file", pw], { stdio: "ignore" });
  return { root, inst };
}

// Changes a saved variable of VIRIVU.cfg in place: the value follows the variable's
// 32-byte header, whose first bytes are its name.
function setConfig(inst, name, write) {
  const cfg = path.join(inst, "VIRIVU.cfg");
  const bytes = fs.readFileSync(cfg);
  const at = bytes.indexOf(name + "\0");
  if (at < 0) throw new Error(`VIRIVU.cfg holds no ${name}`);
  write(bytes, at + 32);
  fs.writeFileSync(cfg, bytes);
}

// The server in the installation; resolves once it listens. What it and its stations
// write on their error output is kept in `errors()`.
function startServer(inst, options = []) {
  return new Promise((resolve, reject) => {
    const proc = spawn(path.join(BIN, "virivu"), ["--serve", "127.0.0.1:0", ...options], { cwd: inst, stdio: ["ignore", "pipe", "pipe"] });
    let out = "", err = "";
    proc.stderr.on("data", (d) => { err += d; });
    proc.stdout.on("data", (d) => {
      out += d;
      const m = /http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({ proc, url: `http://127.0.0.1:${m[1]}/`, errors: () => err });
    });
    proc.on("exit", (code) => reject(new Error("the server ended with " + code + ": " + out)));
  });
}

function stopServer(server) {
  return new Promise((resolve) => {
    if (server.proc.exitCode !== null || server.proc.signalCode !== null) return resolve();
    server.proc.removeAllListeners("exit");
    server.proc.on("exit", () => resolve());
    server.proc.kill("SIGTERM");
  });
}

// One tab: its screen as text and its keys.
class Station {
  constructor(page) { this.page = page; }
  static async open(context, url) {
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => window.virivu && window.virivu.connected() && window.virivu.frames() > 0);
    await page.focus("#keys");
    return new Station(page);
  }
  row(r) { return this.page.evaluate((r) => window.virivu.text(r), r); }
  screen() { return this.page.evaluate(() => window.virivu.screen()); }
  // Waits until `text` is on row `row` (any row when row is null).
  async waitFor(text, row = null, timeout = 20000) {
    try {
      await this.page.waitForFunction(
        ([t, r]) => {
          const v = window.virivu;
          if (r !== null) return v.text(r).includes(t);
          return v.screen().includes(t);
        },
        [text, row],
        { timeout, polling: 50 });
    } catch (e) {
      throw new Error(`"${text}" did not appear${row === null ? "" : " on row " + row}; the screen:\n${await this.screen()}`);
    }
  }
  press(key) { return this.page.keyboard.press(key); }
  type(text) { return this.page.keyboard.type(text); }
}

// The dump's records (virivu-db dump TABLE), each as its text line.
function dump(inst, table) {
  return execFileSync(path.join(BIN, "virivu-db"), ["dump", path.join(inst, table)], { encoding: "latin1" }).split("\n");
}
function field(record, name) {
  const m = new RegExp(" " + name + "=(.*?)(?= [A-Z0-9_]+=|$)").exec(" " + record);
  return m ? m[1].trim() : null;
}

module.exports = { BIN, PASSWORD, realClockEnv, startBrowser, makeInstallation, setConfig, startServer, stopServer, Station, dump, field };
