// The browser station: draws the desk's screen on a canvas and sends keys and mouse
// events back. One WebSocket per tab is one station; when it ends, a new connection
// starts a new station. The messages are described in the server's protocol header
// (runtime/term/web_protocol.h): FRAME 01, TONE 02, BELL 03, FONT 04 from the station;
// KEY 11 and MOUSE 12 to it.
"use strict";
(() => {
  const COLS = 80, CELL_W = 8, CELL_H = 16;
  const BLINK_MS = 267;  // the text adapter's blink: about two changes a second
  // The sixteen text colours as 0xAABBGGRR (the canvas's byte order).
  const PALETTE = [
    0x000000, 0xAA0000, 0x00AA00, 0xAAAA00, 0x0000AA, 0xAA00AA, 0x0055AA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
  ].map((bgr) => (0xFF000000 | bgr) >>> 0);

  const canvas = document.getElementById("screen");
  const ctx = canvas.getContext("2d", { alpha: false });
  const notice = document.getElementById("notice");
  const noticeText = document.getElementById("notice-text");

  const font = Uint8Array.from(atob(CP437_FONT), (c) => c.charCodeAt(0));
  const toCp437 = new Map();
  CP437_UNICODE.forEach((u, b) => { if (b >= 32 && !toCp437.has(u)) toCp437.set(u, b); });

  let rows = 25;
  let cells = new Uint8Array(rows * COLS * 2).fill(0);
  let cursor = { row: 0, col: 0, shape: 0 };
  let deco = null;          // the decorative shapes of codes 32 to 122, or null
  let image = null, pixels = null;
  let dirty = new Set();
  let blinkOn = true;
  let ws = null;
  let frames = 0, tones = 0;
  let audio = null, toneEnd = 0;

  function resize(newRows) {
    rows = newRows;
    cells = new Uint8Array(rows * COLS * 2);
    canvas.width = COLS * CELL_W;
    canvas.height = rows * CELL_H;
    image = ctx.createImageData(canvas.width, canvas.height);
    pixels = new Uint32Array(image.data.buffer);
    fit();
  }

  // The screen as large as the window allows, keeping the text screen's 4:3 shape.
  function fit() {
    const w = window.innerWidth, h = window.innerHeight;
    const scale = Math.max(0.5, Math.min(w / 640, h / 480));
    canvas.style.width = Math.floor(640 * scale) + "px";
    canvas.style.height = Math.floor(480 * scale) + "px";
  }
  window.addEventListener("resize", fit);

  function drawCell(i) {
    const ch = cells[2 * i], attr = cells[2 * i + 1];
    const bg = PALETTE[(attr >> 4) & 7];
    let fg = PALETTE[attr & 15];
    if ((attr & 0x80) && !blinkOn) fg = bg;
    const row = Math.floor(i / COLS), col = i % COLS;
    const stride = canvas.width;
    let p = row * CELL_H * stride + col * CELL_W;
    const useDeco = deco && ch >= 32 && ch <= 122;
    const cur = cursor.shape !== 0 && blinkOn && cursor.row === row && cursor.col === col;
    for (let y = 0; y < CELL_H; y++) {
      let bits;
      if (useDeco) bits = y >= 1 && y <= 14 ? deco[(ch - 32) * 14 + y - 1] : 0;
      else bits = font[ch * 16 + y];
      if (cur && (cursor.shape === 2 || y >= 14)) bits = 0xFF ^ (cursor.shape === 2 ? bits : 0);
      const curColor = cur && (cursor.shape === 2 || y >= 14) ? PALETTE[attr & 15] : fg;
      for (let x = 0; x < CELL_W; x++) pixels[p + x] = bits & (0x80 >> x) ? curColor : bg;
      p += stride;
    }
  }

  function paint() {
    if (!dirty.size) return;
    let top = rows, bottom = -1;
    for (const i of dirty) {
      drawCell(i);
      const r = Math.floor(i / COLS);
      if (r < top) top = r;
      if (r > bottom) bottom = r;
    }
    dirty.clear();
    ctx.putImageData(image, 0, 0, 0, top * CELL_H, canvas.width, (bottom - top + 1) * CELL_H);
  }

  let painting = false;
  function schedule() {
    if (painting) return;
    painting = true;
    requestAnimationFrame(() => { painting = false; paint(); });
  }

  function markAll() { for (let i = 0; i < rows * COLS; i++) dirty.add(i); schedule(); }

  function onFrame(b) {
    const newRows = b[1];
    const oldCursor = cursor.row * COLS + cursor.col;
    if (newRows !== rows) resize(newRows);
    cursor = { row: b[2], col: b[3], shape: b[4] };
    if (b[5] & 1) { cells.fill(0); markAll(); }
    let at = 6;
    while (at + 4 <= b.length) {
      const start = b[at] | (b[at + 1] << 8), count = b[at + 2] | (b[at + 3] << 8);
      at += 4;
      for (let k = 0; k < count && start + k < rows * COLS; k++, at += 2) {
        cells[2 * (start + k)] = b[at];
        cells[2 * (start + k) + 1] = b[at + 1];
        dirty.add(start + k);
      }
    }
    if (oldCursor < rows * COLS) dirty.add(oldCursor);
    dirty.add(Math.min(cursor.row * COLS + cursor.col, rows * COLS - 1));
    frames++;
    schedule();
  }

  function startAudio() {
    if (!audio) {
      const A = window.AudioContext || window.webkitAudioContext;
      if (A) audio = new A();
    }
    if (audio && audio.state === "suspended") audio.resume();
  }

  // Tones follow each other as the PC speaker played them.
  function tone(hz, ms) {
    tones++;
    if (!audio) return;
    const t = Math.max(audio.currentTime, toneEnd);
    toneEnd = t + ms / 1000;
    if (hz < 20 || ms === 0) return;
    const osc = audio.createOscillator(), gain = audio.createGain();
    osc.type = "square";
    osc.frequency.value = hz;
    gain.gain.value = 0.06;
    osc.connect(gain).connect(audio.destination);
    osc.start(t);
    osc.stop(toneEnd);
  }

  function onMessage(ev) {
    const b = new Uint8Array(ev.data);
    if (!b.length) return;
    switch (b[0]) {
      case 0x01: onFrame(b); break;
      case 0x02: tone(b[1] | (b[2] << 8), b[3] | (b[4] << 8)); break;
      case 0x03: tone(880, 120); break;
      case 0x04:
        deco = b[1] && b.length >= 2 + 91 * 14 ? b.slice(2, 2 + 91 * 14) : null;
        markAll();
        break;
    }
  }

  function send(bytes) {
    if (ws && ws.readyState === WebSocket.OPEN) ws.send(new Uint8Array(bytes));
  }
  function sendKey(code) {
    send([0x11, code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF, (code >>> 24) & 0xFF]);
  }

  // --- Keys: the browser's keys as the desk's key codes ---
  const SCAN = {};
  "QWERTYUIOP".split("").forEach((c, i) => { SCAN[c] = 0x10 + i; });
  "ASDFGHJKL".split("").forEach((c, i) => { SCAN[c] = 0x1E + i; });
  "ZXCVBNM".split("").forEach((c, i) => { SCAN[c] = 0x2C + i; });
  const fKey = (n) => (n === 1 ? 28 : n <= 10 ? 1 - n : -40 - (n - 11));
  const shiftF = (n) => (n <= 10 ? -9 - n : -42 - (n - 11));
  const ctrlF = (n) => (n <= 10 ? -19 - n : -44 - (n - 11));
  const altF = (n) => (n <= 10 ? -29 - n : -46 - (n - 11));

  function keyCode(e) {
    const k = e.key, alt = e.altKey && !e.getModifierState("AltGraph"), ctrl = e.ctrlKey && !e.getModifierState("AltGraph");
    const m = /^F([1-9]|1[0-2])$/.exec(k);
    if (m) {
      const n = Number(m[1]);
      return alt ? altF(n) : ctrl ? ctrlF(n) : e.shiftKey ? shiftF(n) : fKey(n);
    }
    switch (k) {
      case "ArrowUp": return 5;
      case "ArrowDown": return 24;
      case "ArrowLeft": return ctrl ? 26 : 19;
      case "ArrowRight": return ctrl ? 2 : 4;
      case "Home": return ctrl ? 29 : 1;
      case "End": return ctrl ? 23 : 6;
      case "PageUp": return ctrl ? 31 : 18;
      case "PageDown": return ctrl ? 30 : 3;
      case "Insert": return 22;
      case "Delete": return 7;
      case "Backspace": return ctrl ? 127 : 8;
      case "Tab": return e.shiftKey ? 271 : 9;
      case "Enter": return ctrl ? 10 : 13;
      case "Escape": return 27;
    }
    const code = e.code || "";
    if (alt) {
      let mk = /^Key([A-Z])$/.exec(code);
      if (mk) return 256 + SCAN[mk[1]];
      mk = /^Digit([0-9])$/.exec(code);
      if (mk) return mk[1] === "0" ? 256 + 0x81 : 256 + 0x78 + Number(mk[1]) - 1;
      if (code === "Minus") return 386;
      if (code === "Equal") return 387;
      return 0;
    }
    if (ctrl) {
      const mk = /^Key([A-Z])$/.exec(code);
      return mk ? mk[1].charCodeAt(0) - 64 : 0;
    }
    if (k.length === 1 || (k.length === 2 && k.codePointAt(0) > 0xFFFF)) {
      const b = toCp437.get(k.codePointAt(0));
      return b === undefined ? 0 : b;
    }
    return 0;
  }

  canvas.addEventListener("keydown", (e) => {
    startAudio();
    if (!ws || ws.readyState !== WebSocket.OPEN) {
      if (e.key === "Enter") { e.preventDefault(); connect(); }
      return;
    }
    if (e.key === "Alt" || e.key === "Control" || e.key === "Shift" || e.key === "Meta") {
      if (e.key === "Alt") e.preventDefault();  // the browser's menu bar stays shut
      return;
    }
    const code = keyCode(e);
    if (code) {
      e.preventDefault();
      sendKey(code);
    }
  });

  // --- The mouse, as a terminal reports it: cell, buttons held, press and move ---
  let lastCell = -1;
  function mouse(e, pressed) {
    const r = canvas.getBoundingClientRect();
    const col = Math.min(COLS - 1, Math.max(0, Math.floor(((e.clientX - r.left) / r.width) * COLS)));
    const row = Math.min(rows - 1, Math.max(0, Math.floor(((e.clientY - r.top) / r.height) * rows)));
    const cell = row * COLS + col;
    const moved = cell !== lastCell;
    if (!pressed && !moved && e.type === "mousemove") return;
    lastCell = cell;
    send([0x12, row, col, e.buttons & 7, (pressed ? 1 : 0) | (moved ? 2 : 0)]);
  }
  canvas.addEventListener("mousedown", (e) => { startAudio(); canvas.focus(); e.preventDefault(); mouse(e, true); });
  canvas.addEventListener("mouseup", (e) => mouse(e, false));
  canvas.addEventListener("mousemove", (e) => mouse(e, false));
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());

  setInterval(() => {
    blinkOn = !blinkOn;
    for (let i = 0; i < rows * COLS; i++) if (cells[2 * i + 1] & 0x80) dirty.add(i);
    if (cursor.shape !== 0) dirty.add(cursor.row * COLS + cursor.col);
    if (dirty.size) schedule();
  }, BLINK_MS);

  // --- The connection: one station; a new one after it ends ---
  function showNotice(text) {
    noticeText.textContent = text;
    notice.style.display = "block";
  }

  function connect() {
    if (ws && ws.readyState <= WebSocket.OPEN) ws.close();
    notice.style.display = "none";
    deco = null;
    resize(25);
    markAll();
    const proto = location.protocol === "https:" ? "wss:" : "ws:";
    const sock = new WebSocket(`${proto}//${location.host}/ws`);
    sock.binaryType = "arraybuffer";
    sock.onmessage = onMessage;
    sock.onclose = () => {
      if (ws !== sock) return;
      showNotice("The station has ended. Press Enter or choose New station to start another.");
    };
    ws = sock;
    canvas.focus();
  }
  document.getElementById("reconnect").addEventListener("click", () => { startAudio(); connect(); });

  // For tests and for screen readers' helpers: the screen's text, row by row.
  window.virivu = {
    rows: () => rows,
    text: (r) => {
      let s = "";
      for (let c = 0; c < COLS; c++) s += String.fromCodePoint(CP437_UNICODE[cells[2 * (r * COLS + c)]] || 32);
      return s.replace(/\u0000/g, " ");
    },
    screen: () => Array.from({ length: rows }, (_, r) => window.virivu.text(r)).join("\n"),
    connected: () => !!ws && ws.readyState === WebSocket.OPEN,
    decorative: () => deco !== null,
    frames: () => frames,
    tones: () => tones,
    reconnect: connect,
  };

  connect();
})();
