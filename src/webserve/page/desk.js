// The browser station: draws the desk's screen on a canvas and sends keys and mouse
// events back. One WebSocket per tab is one station; when it ends, a new connection
// starts a new station. The messages are described in the server's protocol header
// (runtime/term/web_protocol.h): FRAME 01, TONE 02, BELL 03, FONT 04 from the station;
// KEY 11 and MOUSE 12 to it.
//
// As a web page: keys are taken wherever the focus is on the page (they go through an
// invisible text box, so that dead keys and input methods compose characters as in
// any text field); the pointer drives the desk only while a button is held (hovering
// changes nothing) and the click that gives the page focus types nothing; paste types
// the text as keys; "Copy screen" copies the screen's text; the bar below the screen
// says how a station ended.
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
  const keys = document.getElementById("keys");
  const bar = document.getElementById("bar");
  const noticeText = document.getElementById("notice-text");
  const reconnectButton = document.getElementById("reconnect");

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

  // The screen as large as the space above the bar allows, every cell the same whole
  // number of device pixels (no cell a pixel wider than its neighbour), the screen on
  // a whole device pixel: a whole multiple of the font's dots when one is near
  // (within 15%), otherwise the largest cells that fit. Never cut off: in a window
  // too small even for cells of one pixel the screen is shrunk as a picture.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const w = window.innerWidth, h = Math.max(1, window.innerHeight - bar.offsetHeight);
    let cellW = Math.floor(Math.min((w * dpr) / COLS, (h * dpr) / (rows * 2)));
    const whole = CELL_W * Math.floor(cellW / CELL_W);
    if (whole > 0 && whole >= 0.85 * cellW) cellW = whole;
    let cssW, cssH;
    if (cellW >= 1) {
      cssW = (COLS * cellW) / dpr;
      cssH = (rows * 2 * cellW) / dpr;
    } else {
      const scale = Math.min(w / canvas.width, h / canvas.height);
      cssW = canvas.width * scale;
      cssH = canvas.height * scale;
    }
    canvas.style.width = cssW + "px";
    canvas.style.height = cssH + "px";
    canvas.style.left = Math.floor(((w - cssW) / 2) * dpr) / dpr + "px";
    canvas.style.top = Math.floor(((h - cssH) / 2) * dpr) / dpr + "px";
    placeKeys();
  }
  window.addEventListener("resize", fit);

  // The keys' text box follows the cursor, so that an input method's window opens
  // beside the place being typed in.
  function placeKeys() {
    const r = canvas.getBoundingClientRect();
    keys.style.left = r.left + (cursor.col * r.width) / COLS + "px";
    keys.style.top = r.top + (cursor.row * r.height) / rows + "px";
  }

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
    placeKeys();
    schedule();
    if (!titleTimer) titleTimer = setTimeout(() => { titleTimer = 0; retitle(); }, 250);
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

  const connected = () => !!ws && ws.readyState === WebSocket.OPEN;

  // Keys wherever the focus is on the page: the keys' text box holds it, and a click
  // anywhere gives it back there.
  document.addEventListener("keydown", (e) => {
    startAudio();
    armed = true;
    if (e.isComposing || e.keyCode === 229) return;  // an input method is composing
    if (!connected()) {
      if (e.key === "Enter") { e.preventDefault(); connect(); }
      return;
    }
    if (e.key === "Alt" || e.key === "Control" || e.key === "Shift" || e.key === "Meta") {
      if (e.key === "Alt") e.preventDefault();  // the browser's menu bar stays shut
      return;
    }
    const ctrlShift = e.ctrlKey && e.shiftKey && !e.altKey;
    if (ctrlShift && e.code === "KeyV") return;  // the browser pastes: see "paste"
    if (ctrlShift && e.code === "KeyC") { e.preventDefault(); copyScreen(); return; }
    const code = keyCode(e);
    if (code) {
      e.preventDefault();
      sendKey(code);
    }
    // Anything else (a dead key, say) is left to the text box, whose input follows.
  });

  // Characters composed in the text box (dead keys, input methods) arrive as keys.
  function typeText(text, refuse) {
    const codes = [], lost = [];
    for (const ch of text.replace(/\r\n?/g, "\n")) {
      const u = ch.codePointAt(0);
      if (ch === "\n") codes.push(13);
      else if (ch === "\t") codes.push(9);
      else {
        const b = u >= 32 && u !== 127 ? toCp437.get(u) : undefined;
        if (b === undefined) { if (!lost.includes(ch)) lost.push(ch); } else codes.push(b);
      }
    }
    if (lost.length && refuse) {
      const shown = lost.slice(0, 5).map((c) => (c.codePointAt(0) < 32 ? "U+" + c.codePointAt(0).toString(16).toUpperCase().padStart(4, "0") : "\u201c" + c + "\u201d")).join(" ");
      flash("Not pasted: the desk's characters (code page 437) have no " + shown + (lost.length > 5 ? " and more" : "") + ".");
      return;
    }
    for (const c of codes) sendKey(c);
  }
  keys.addEventListener("input", (e) => {
    if (!e.isComposing && keys.value) typeText(keys.value, false);
    if (!e.isComposing) keys.value = "";
  });
  keys.addEventListener("compositionend", (e) => {
    if (e.data) typeText(e.data, false);
    keys.value = "";
  });

  // Paste (the browser's paste, or Ctrl+Shift+V) types the text as keys: line ends
  // as Enter. Text the desk cannot hold is refused whole, with a word on the bar.
  const MAX_PASTE = 10000;
  document.addEventListener("paste", (e) => {
    e.preventDefault();
    if (!connected()) return;
    const text = (e.clipboardData && e.clipboardData.getData("text/plain")) || "";
    if (text.length > MAX_PASTE) { flash(`Not pasted: more than ${MAX_PASTE} characters.`); return; }
    typeText(text, true);
  });

  // Copy: the screen's text, row by row, unless text on the page is selected.
  function screenText() {
    return Array.from({ length: rows }, (_, r) => window.virivu.text(r).replace(/\s+$/, "")).join("\n") + "\n";
  }
  document.addEventListener("copy", (e) => {
    const sel = window.getSelection && String(window.getSelection());
    if (sel) return;
    e.preventDefault();
    e.clipboardData.setData("text/plain", screenText());
    flash("The screen's text was copied.");
  });
  function copyScreen() {
    const text = screenText();
    if (navigator.clipboard && window.isSecureContext) {
      navigator.clipboard.writeText(text).then(() => flash("The screen's text was copied."),
                                               () => document.execCommand("copy"));
    } else {
      document.execCommand("copy");
    }
  }
  document.getElementById("copy").addEventListener("click", () => { copyScreen(); keys.focus(); });

  // --- The mouse, as a terminal reports it: cell, buttons held, press and move ---
  // Only while a button is held does the pointer drive the desk: a press is sent
  // (left Enter, right Esc on the desk), moving with the button down sends the moves,
  // the release ends it. Hovering sends nothing. The click that brings the focus back
  // to the page (after it was elsewhere) only does that: nothing of it is sent.
  let lastCell = -1;
  let armed = document.hasFocus();  // false: the next click only focuses the page
  let holding = false;              // a press was sent and its release not yet
  let swallowing = false;           // the focusing click, until its release
  window.addEventListener("blur", () => { armed = false; });
  function mouseCell(e) {
    const r = canvas.getBoundingClientRect();
    const col = Math.min(COLS - 1, Math.max(0, Math.floor(((e.clientX - r.left) / r.width) * COLS)));
    const row = Math.min(rows - 1, Math.max(0, Math.floor(((e.clientY - r.top) / r.height) * rows)));
    return { row, col, cell: row * COLS + col };
  }
  function mouse(e, pressed) {
    const { row, col, cell } = mouseCell(e);
    const moved = cell !== lastCell;
    if (!pressed && !moved && e.type === "mousemove") return;
    lastCell = cell;
    send([0x12, row, col, e.buttons & 7, (pressed ? 1 : 0) | (moved ? 2 : 0)]);
  }
  canvas.addEventListener("mousedown", (e) => {
    startAudio();
    e.preventDefault();
    const focusing = !armed || document.activeElement !== keys;
    keys.focus();
    armed = true;
    if (focusing || swallowing) { swallowing = true; return; }
    holding = true;
    mouse(e, true);
  });
  window.addEventListener("mouseup", (e) => {
    if (swallowing && (e.buttons & 7) === 0) { swallowing = false; return; }
    if (!holding) return;
    if ((e.buttons & 7) === 0) holding = false;
    mouse(e, false);
  });
  canvas.addEventListener("mousemove", (e) => {
    if (!holding || (e.buttons & 7) === 0) return;
    mouse(e, false);
  });
  canvas.addEventListener("contextmenu", (e) => e.preventDefault());
  // A click beside the screen keeps the keys' focus (buttons do their own part).
  document.addEventListener("mousedown", (e) => {
    if (e.target === canvas || e.target.closest("button")) return;
    e.preventDefault();
    keys.focus();
    armed = true;
  });

  setInterval(() => {
    blinkOn = !blinkOn;
    for (let i = 0; i < rows * COLS; i++) if (cells[2 * i + 1] & 0x80) dirty.add(i);
    if (cursor.shape !== 0) dirty.add(cursor.row * COLS + cursor.col);
    if (dirty.size) schedule();
  }, BLINK_MS);

  // --- The bar: the station's state, and how it ended ---
  let state = "";
  let ending = "";   // how the last station ended: quit, failed, shutdown, lost, gone, full, refused
  let flashTimer = 0;
  function showState(text, ended) {
    state = text;
    clearTimeout(flashTimer);
    noticeText.textContent = text;
    bar.classList.toggle("ended", !!ended);
    reconnectButton.hidden = !ended;
  }
  // A passing word on the bar; the station's state comes back after a few seconds.
  function flash(text) {
    clearTimeout(flashTimer);
    noticeText.textContent = text;
    flashTimer = setTimeout(() => { noticeText.textContent = state; }, 5000);
  }

  // The tab's title: on the main screen the current call's PIN, elsewhere the screen's
  // own title (a box's "[ ... ]" heading); "ended" when the station has ended.
  let title = "", titleTimer = 0;
  function retitle() {
    let t = "";
    const v = window.virivu;
    if (!connected()) {
      t = "ended";
    } else if (rows > 21 && v.text(21).includes("F3 (Incoming)")) {
      for (let r = 10; r <= 20 && !t; r++) {
        const pin = /(?:^|\s)(\d{8,11})(?=\s|$)/.exec(v.text(r));
        if (pin) t = "PIN " + pin[1];
      }
    } else {
      for (let r = 0; r < rows && !t; r++) {
        const m = /\[ ([^\]]*\S) \]/.exec(v.text(r));
        if (m) t = m[1].trim();
      }
    }
    const full = t ? `VIRIVU \u2013 ${t}` : "VIRIVU";
    if (full !== title) document.title = title = full;
  }
  setInterval(retitle, 1000);  // and at least once a second, frames or not

  const AGAIN = " Press Enter or choose New station to start another.";
  function ended(ev, opened) {
    const why = ev.reason || "";
    if (opened && ev.code === 1000 && why === "quit") {
      ending = "quit";
      showState("You quit the desk; the station has ended." + AGAIN, true);
    } else if (opened && ev.code === 1001) {
      ending = "shutdown";
      showState("The server was stopped, and with it this station." + AGAIN, true);
    } else if (opened && ev.code === 1011) {
      ending = "failed";
      showState(`The station stopped unexpectedly (${why}); work not yet saved there is lost.` + AGAIN, true);
    } else if (opened && ev.code === 1008) {
      ending = "refused";
      showState("The server closed the connection: the page sent what a station does not take." + AGAIN, true);
    } else {
      // No word from the server: is it there at all?
      showState(opened ? "The connection to the server was lost\u2026" : "Starting a station\u2026", false);
      fetch("/", { method: "HEAD", cache: "no-store" }).then((res) => {
        if (ws && ws.readyState <= WebSocket.OPEN) return;
        if (opened) {
          ending = "lost";
          showState("The connection to the server was lost; the server still answers." + AGAIN, true);
        } else if (res.ok) {
          ending = "full";
          showState("The server cannot start another station now (it runs as many as it may). Try again later." +
                    AGAIN, true);
        }
      }, () => {
        if (ws && ws.readyState <= WebSocket.OPEN) return;
        ending = "gone";
        showState((opened ? "The server has gone: it was stopped or cannot be reached."
                          : "The server cannot be reached.") + AGAIN, true);
      });
    }
    retitle();
  }

  // --- The connection: one station; a new one after it ends ---
  function connect() {
    if (ws && ws.readyState <= WebSocket.OPEN) ws.close();
    ending = "";
    showState("Starting a station\u2026", false);
    deco = null;
    resize(25);
    markAll();
    const proto = location.protocol === "https:" ? "wss:" : "ws:";
    const sock = new WebSocket(`${proto}//${location.host}/ws`);
    sock.binaryType = "arraybuffer";
    sock.onmessage = onMessage;
    let opened = false;
    sock.onopen = () => { opened = true; if (ws === sock) showState("Station running.", false); };
    sock.onclose = (ev) => { if (ws === sock) ended(ev, opened); };
    ws = sock;
    keys.focus();
  }
  reconnectButton.addEventListener("click", () => { startAudio(); connect(); keys.focus(); });

  // Closing the tab while a station runs asks first: the station ends with the tab.
  window.addEventListener("beforeunload", (e) => {
    if (!connected()) return;
    e.preventDefault();
    e.returnValue = "";
  });

  // For tests and for screen readers' helpers: the screen's text, row by row.
  window.virivu = {
    rows: () => rows,
    text: (r) => {
      let s = "";
      for (let c = 0; c < COLS; c++) s += String.fromCodePoint(CP437_UNICODE[cells[2 * (r * COLS + c)]] || 32);
      return s.replace(/\u0000/g, " ");
    },
    screen: () => Array.from({ length: rows }, (_, r) => window.virivu.text(r)).join("\n"),
    connected,
    ending: () => ending,
    notice: () => noticeText.textContent,
    decorative: () => deco !== null,
    frames: () => frames,
    tones: () => tones,
    reconnect: connect,
  };

  connect();
})();
