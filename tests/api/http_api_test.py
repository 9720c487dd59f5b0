#!/usr/bin/env python3
"""The HTTP API against a real `virivu --serve` on loopback, on a fresh demo installation.

Calls are posted with urllib/http.client as a phone system would; the desk that takes
and closes one runs in tmux; the tables are read back with virivu-db. Nothing is mocked.
"""
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BIN = os.environ.get("VIRIVU_BINARY_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
DESK = os.path.join(BIN, "virivu")
SETUP = os.path.join(BIN, "virivu-setup")
DB = os.path.join(BIN, "virivu-db")


def run(*args, cwd=None):
    return subprocess.run(args, cwd=cwd, check=True, capture_output=True, text=True).stdout


class Server:
    """`virivu --serve 127.0.0.1:0` in the installation; the port it reports."""

    def __init__(self, inst, *extra):
        self.proc = subprocess.Popen([DESK, "--serve", "127.0.0.1:0", *extra], cwd=inst,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if "http://127.0.0.1:" not in line:
            raise RuntimeError("the server did not start: " + line)
        self.port = int(line.rsplit(":", 1)[1].strip().rstrip("/"))

    def stop(self):
        self.proc.stdout.close()
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def request(self, method, path, body=None, token=None, headers=None, conn=None):
        h = dict(headers or {})
        if token:
            h["Authorization"] = "Bearer " + token
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
            h.setdefault("Content-Type", "application/json")
        own = conn is None
        conn = conn or http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        try:
            conn.request(method, path, body=body, headers=h)
            r = conn.getresponse()
            data = r.read()
            return r.status, dict(r.getheaders()), json.loads(data) if data else None
        finally:
            if own:
                conn.close()


def dump_records(inst, table):
    """virivu-db dump as a list of (deleted, {FIELD: text})."""
    out = []
    fields = None
    csv_text = run(DB, "dump", table, "--csv", cwd=inst)
    import csv
    import io
    for row in csv.reader(io.StringIO(csv_text)):
        if fields is None:
            fields = row
            continue
        rec = dict(zip(fields, row))
        out.append((rec["DELETED"] == "*", rec))
    return out


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def iso(dtos):
    return None if not dtos.strip() else f"{dtos[0:4]}-{dtos[4:6]}-{dtos[6:8]}"


class HttpApi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="virivu-api-")
        cls.inst = os.path.join(cls.root, "desk")
        run(SETUP, cls.inst, "--demo", "--pins", "40")
        for name in os.listdir(os.path.join(cls.inst, "LOG")):
            os.remove(os.path.join(cls.inst, "LOG", name))
        cls.writer = run(DB, "token", "add", "pbx", "--scope", "calls:write,read", cwd=cls.inst).strip()
        cls.reader = run(DB, "token", "add", "wallboard", "--scope", "read", cwd=cls.inst).strip()
        cls.srv = Server(cls.inst, "--api-rate", "0")
        cls.inlog = len(dump_records(cls.inst, "INLOG"))

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def log_dir(self):
        return os.path.join(self.inst, "LOG")

    def clear_log_dir(self):
        for name in os.listdir(self.log_dir()):
            os.remove(os.path.join(self.log_dir(), name))

    def holders(self):
        return [r for d, r in dump_records(self.inst, "PIN") if not d]

    def test_tokens_are_kept_only_as_hashes(self):
        text = read(os.path.join(self.inst, "APITOKEN.TXT"))
        self.assertNotIn(self.writer, text)
        self.assertEqual(len(self.writer), 64)
        listed = run(DB, "token", "list", cwd=self.inst)
        self.assertIn("pbx", listed)
        self.assertIn("calls:write,read", listed)
        # Tokens made at the same moment by several tools are all kept, each its own.
        procs = [subprocess.Popen([DB, "token", "add", "t%d" % i, "--scope", "read"], cwd=self.inst,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) for i in range(8)]
        made = [p.communicate()[0].strip() for p in procs]
        self.assertEqual(len(set(made)), 8)
        listed = run(DB, "token", "list", cwd=self.inst)
        for i, tok in enumerate(made):
            self.assertIn("t%d " % i, listed)
            self.assertEqual(self.srv.request("GET", "/api/v1/calls?state=open", token=tok)[0], 200)
            run(DB, "token", "remove", "t%d" % i, cwd=self.inst)
        # A removed token stops working at once, without a restart.
        tok = run(DB, "token", "add", "gone", "--scope", "read", cwd=self.inst).strip()
        self.assertEqual(self.srv.request("GET", "/api/v1/calls?state=open", token=tok)[0], 200)
        run(DB, "token", "remove", "gone", cwd=self.inst)
        status, _, body = self.srv.request("GET", "/api/v1/calls?state=open", token=tok)
        self.assertEqual((status, body["error"]), (401, "unauthorized"))

    def test_every_refusal_has_its_status_and_json_error(self):
        self.clear_log_dir()
        pin = "41000000001"
        good = {"pin": pin, "station": 3, "categories": [1], "phone": "555-0100"}
        w, r = self.writer, self.reader
        cases = [
            # (what, method, path, body, token, headers, status, error, field)
            ("no token", "POST", "/api/v1/calls", good, None, {}, 401, "unauthorized", None),
            ("unknown token", "POST", "/api/v1/calls", good, "0" * 64, {}, 401, "unauthorized", None),
            ("malformed token", "GET", "/api/v1/calls?state=open", None, "xyz", {}, 401, "unauthorized", None),
            ("read token writes", "POST", "/api/v1/calls", good, r, {}, 403, "forbidden", None),
            ("foreign origin", "POST", "/api/v1/calls", good, w, {"Origin": "http://evil.example"}, 403,
             "foreign_origin", None),
            ("foreign origin reads", "GET", "/api/v1/calls?state=open", None, r,
             {"Origin": "https://127.0.0.1:%d" % self.srv.port}, 403, "foreign_origin", None),
            ("not JSON", "POST", "/api/v1/calls", "{pin:", w, {}, 400, "bad_body", None),
            ("not an object", "POST", "/api/v1/calls", [good], w, {}, 400, "bad_body", None),
            ("pin missing", "POST", "/api/v1/calls", {"station": 3}, w, {}, 400, "bad_field", "pin"),
            ("pin of 10 digits", "POST", "/api/v1/calls", dict(good, pin="4100000000"), w, {}, 400, "bad_field", "pin"),
            ("pin with a letter", "POST", "/api/v1/calls", dict(good, pin="4100000000A"), w, {}, 400, "bad_field", "pin"),
            ("pin as a number", "POST", "/api/v1/calls", dict(good, pin=41000000001), w, {}, 400, "bad_field", "pin"),
            ("station missing", "POST", "/api/v1/calls", {"pin": pin}, w, {}, 400, "bad_field", "station"),
            ("station 0", "POST", "/api/v1/calls", dict(good, station=0), w, {}, 400, "bad_field", "station"),
            ("station negative", "POST", "/api/v1/calls", dict(good, station=-4), w, {}, 400, "bad_field", "station"),
            ("station of 9 digits", "POST", "/api/v1/calls", dict(good, station=123456789), w, {}, 400, "bad_field",
             "station"),
            ("station not digits", "POST", "/api/v1/calls", dict(good, station="4a"), w, {}, 400, "bad_field", "station"),
            ("station fraction", "POST", "/api/v1/calls", dict(good, station=1.5), w, {}, 400, "bad_field", "station"),
            ("categories not a list", "POST", "/api/v1/calls", dict(good, categories=2), w, {}, 400, "bad_field",
             "categories"),
            ("category 0", "POST", "/api/v1/calls", dict(good, categories=[0]), w, {}, 400, "bad_field", "categories"),
            ("category past INLOG", "POST", "/api/v1/calls", dict(good, categories=[self.inlog + 1]), w, {}, 400,
             "bad_field", "categories"),
            ("categories out of order", "POST", "/api/v1/calls", dict(good, categories=[3, 1]), w, {}, 400,
             "bad_field", "categories"),
            ("category twice", "POST", "/api/v1/calls", dict(good, categories=[2, 2]), w, {}, 400, "bad_field",
             "categories"),
            ("phone too long", "POST", "/api/v1/calls", dict(good, phone="1" * 21), w, {}, 400, "bad_field", "phone"),
            ("phone with letters", "POST", "/api/v1/calls", dict(good, phone="call me"), w, {}, 400, "bad_field",
             "phone"),
            ("phone not text", "POST", "/api/v1/calls", dict(good, phone=5550100), w, {}, 400, "bad_field", "phone"),
            ("unknown member", "POST", "/api/v1/calls", dict(good, priority=1), w, {}, 400, "bad_field", "priority"),
            ("body too large", "POST", "/api/v1/calls", json.dumps(dict(good, phone=" " * 5000)), w, {}, 413,
             "body_too_large", None),
            ("bad PIN looked up", "GET", "/api/v1/pins/123", None, r, {}, 400, "bad_field", "pin"),
            ("bad state", "GET", "/api/v1/calls?state=closed", None, r, {}, 400, "bad_field", "state"),
            ("bad from", "GET", "/api/v1/history?from=2026-13-01", None, r, {}, 400, "bad_field", "from"),
            ("bad limit", "GET", "/api/v1/history?limit=0", None, r, {}, 400, "bad_field", "limit"),
            ("unknown route", "GET", "/api/v1/nothing", None, r, {}, 404, "not_found", None),
            ("method", "DELETE", "/api/v1/calls", None, w, {}, 405, "method_not_allowed", None),
        ]
        for what, method, path, body, token, headers, status, error, field in cases:
            with self.subTest(what):
                got, hdrs, answer = self.srv.request(method, path, body, token, headers)
                self.assertEqual(got, status, answer)
                self.assertEqual(answer["error"], error)
                self.assertTrue(answer["message"])
                self.assertEqual(answer.get("field"), field)
                self.assertNotIn("Set-Cookie", hdrs)
                if status == 401:
                    self.assertIn("Bearer", hdrs.get("WWW-Authenticate", ""))
                if status == 405:
                    self.assertEqual(hdrs.get("Allow"), "GET, HEAD, POST")
        self.assertEqual(os.listdir(self.log_dir()), [], "a refused call left a file")
        # The same origin is welcome; a second call of a waiting PIN is 409.
        own = {"Origin": "http://127.0.0.1:%d" % self.srv.port}
        status, _, answer = self.srv.request("POST", "/api/v1/calls", good, w, own)
        self.assertEqual((status, answer["file"]), (201, "41000000.001"), answer)
        status, _, answer = self.srv.request("POST", "/api/v1/calls", dict(good, station=9), w)
        self.assertEqual((status, answer["error"], answer["field"]), (409, "call_waiting", "pin"))
        self.assertEqual(read(os.path.join(self.log_dir(), "41000000.001"), "rb"),
                         b"1 " + b"0 " * (self.inlog - 1) + b"\r\n3\r\n555-0100\r\n")
        # Every write, accepted or refused, is in the log with its token and peer.
        log = read(os.path.join(self.inst, "API.LOG")).splitlines()
        posts = [l for l in log if " POST /api/v1/calls " in l]
        self.assertTrue(any(" - POST /api/v1/calls 401 " in l for l in posts))
        self.assertTrue(any(" wallboard POST /api/v1/calls 403 " in l for l in posts))
        self.assertTrue(any(" pbx POST /api/v1/calls 409 " in l for l in posts))
        self.assertTrue(any(" pbx POST /api/v1/calls 201 41000000.001" in l for l in posts))
        self.assertTrue(all(" 127.0.0.1:" in l for l in posts))
        self.assertFalse(any(self.writer in l for l in log))
        self.clear_log_dir()

    def test_a_token_over_its_rate_gets_429_with_retry_after(self):
        srv = Server(self.inst, "--api-rate", "1")  # a burst of 2, then one a second
        try:
            got = [srv.request("GET", "/api/v1/calls?state=open", token=self.reader) for _ in range(3)]
            self.assertEqual([g[0] for g in got[:2]], [200, 200])
            status, headers, answer = got[2]
            self.assertEqual((status, answer["error"]), (429, "too_many_requests"))
            self.assertGreaterEqual(int(headers["Retry-After"]), 1)
            # Another token has its own bucket.
            self.assertEqual(srv.request("GET", "/api/v1/calls?state=open", token=self.writer)[0], 200)
            time.sleep(int(headers["Retry-After"]))
            self.assertEqual(srv.request("GET", "/api/v1/calls?state=open", token=self.reader)[0], 200)
        finally:
            srv.stop()

    def test_the_pin_lookup_is_what_dump_shows_and_nothing_for_a_deleted_holder(self):
        holders = self.holders()
        customers = {r["CUSTOMER"]: r for d, r in dump_records(self.inst, "CUSTOMER") if not d}
        for h in holders[:5]:
            status, _, p = self.srv.request("GET", "/api/v1/pins/" + h["PIN"], token=self.reader)
            self.assertEqual(status, 200, p)
            want = {
                "pin": h["PIN"], "first_name": h["FNAME"], "last_name": h["LNAME"], "company": h["COMPANY"],
                "phone1": h["PHONE1"], "phone2": h["PHONE2"], "city": h["CITY"], "state": h["STATE"],
                "zip": h["ZIP"], "started": iso(h["DATE"]), "calls": int(h["CALLS"]),
                "call_limit": int(h["CALLIMIT"]), "last_resolution": h["LASTRESOLU"],
                "last_categories": [h["LASTCAT1"], h["LASTCAT2"]],
                "support": {"start": iso(h["STARTDATE"]), "end": iso(h["ENDDATE"]), "days": int(h["DAYS"])},
                "last_call": {"date": iso(h["LASTDATE"]), "time": h["LASTTIME"]},
            }
            for k, v in want.items():
                self.assertEqual(p[k], v, k)
            self.assertEqual(p["customer"]["number"], int(h["CUSTOMER"]))
            c = customers.get(h["CUSTOMER"])
            self.assertEqual(p["customer"]["name"], c["NAME"] if c else None)
        # A holder marked deleted is no holder (the deletion flag set in the table).
        victim = holders[7]
        path = os.path.join(self.inst, "PIN.DBF")
        with open(path, "r+b") as f:
            head = f.read(12)
            hdr, reclen = int.from_bytes(head[8:10], "little"), int.from_bytes(head[10:12], "little")
            recno = next(i for i, (d, r) in enumerate(dump_records(self.inst, "PIN"), 1) if r["PIN"] == victim["PIN"])
            f.seek(hdr + (recno - 1) * reclen)
            f.write(b"*")
        self.assertTrue(any(d and r["PIN"] == victim["PIN"] for d, r in dump_records(self.inst, "PIN")))
        status, _, answer = self.srv.request("GET", "/api/v1/pins/" + victim["PIN"], token=self.reader)
        self.assertEqual((status, answer["error"]), (404, "not_found"))
        self.assertEqual(self.srv.request("GET", "/api/v1/pins/99999999999", token=self.reader)[0], 404)

    def test_ten_clients_posting_at_once_lose_nothing_and_write_nothing_twice(self):
        self.clear_log_dir()
        pins = ["42%09d" % i for i in range(1000)]
        statuses = {}
        lock = threading.Lock()

        def client(mine):
            conn = http.client.HTTPConnection("127.0.0.1", self.srv.port, timeout=30)
            for i, pin in enumerate(mine):
                s, _, _ = self.srv.request("POST", "/api/v1/calls",
                                           {"pin": pin, "station": 1 + i % 9, "categories": [1 + i % self.inlog]},
                                           self.writer, conn=conn)
                with lock:
                    statuses[pin] = s
            conn.close()

        threads = [threading.Thread(target=client, args=(pins[k::10],)) for k in range(10)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(sorted(statuses), sorted(pins))
        self.assertEqual(set(statuses.values()), {201})
        names = sorted(os.listdir(self.log_dir()))
        self.assertEqual(names, sorted(p[:8] + "." + p[8:] for p in pins))
        for n in names[::97]:
            body = read(os.path.join(self.log_dir(), n), "rb")
            self.assertRegex(body, rb"^([01] )+\r\n[1-9]\r\n$")
        # Ten clients racing for the same 20 PINs: each gets one call file, the rest 409.
        self.clear_log_dir()
        same = ["43%09d" % i for i in range(20)]
        won = []

        def racer():
            conn = http.client.HTTPConnection("127.0.0.1", self.srv.port, timeout=30)
            for pin in same:
                s, _, a = self.srv.request("POST", "/api/v1/calls", {"pin": pin, "station": 5}, self.writer,
                                           conn=conn)
                with lock:
                    won.append((pin, s))
            conn.close()

        threads = [threading.Thread(target=racer) for _ in range(10)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(sorted(p for p, s in won if s == 201), same)
        self.assertEqual(sum(1 for _, s in won if s == 409), 180)
        self.assertEqual(len(os.listdir(self.log_dir())), 20)
        self.clear_log_dir()

    def test_openapi_describes_every_route(self):
        status, _, doc = self.srv.request("GET", "/api/v1/openapi.json")
        self.assertEqual(status, 200)
        self.assertTrue(doc["openapi"].startswith("3."))
        self.assertEqual(set(doc["paths"]), {"/calls", "/pins/{pin}", "/history", "/openapi.json"})
        self.assertEqual(set(doc["paths"]["/calls"]), {"get", "post"})

    def test_a_posted_call_is_taken_on_a_desk_and_closed_into_history(self):
        if not shutil.which("tmux"):
            self.skipTest("tmux is not installed")
        self.clear_log_dir()
        holder = self.holders()[3]
        pin = holder["PIN"]
        inlog = [r["CATEGORY"] for d, r in dump_records(self.inst, "INLOG")]
        status, _, answer = self.srv.request(
            "POST", "/api/v1/calls", {"pin": pin, "station": "7", "categories": [2, 3], "phone": "800-555-0199"},
            self.writer)
        self.assertEqual(status, 201, answer)
        sock = "virivu-api-%d" % os.getpid()
        tmux = ["tmux", "-L", sock]

        def screen():
            return subprocess.run(tmux + ["capture-pane", "-p", "-t", "desk"], capture_output=True,
                                  text=True).stdout.split("\n")

        def wait_for(text, row=None, seconds=20):
            end = time.time() + seconds
            while time.time() < end:
                rows = screen()
                if any(text in r for i, r in enumerate(rows) if row is None or i == row):
                    return True
                time.sleep(0.05)
            self.fail("not on the screen: %r\n%s" % (text, "\n".join(screen())))

        def keys(*k):
            subprocess.run(tmux + ["send-keys", "-t", "desk", *k], check=True)

        subprocess.run(tmux + ["new-session", "-d", "-s", "desk", "-x", "80", "-y", "25",
                               "cd %s && TERM=tmux-256color %s; sleep 60" % (self.inst, DESK)], check=True)
        try:
            wait_for("Esc (Exit)   F1 (Help)   F2 (Edit)", 21)
            keys("F3")
            wait_for("[ SELECT INCOMING PHONE CALL ]", 0)
            wait_for(pin, 3)
            # Imported: the log holds it as a waiting call, the drop directory is empty.
            status, _, waiting = self.srv.request("GET", "/api/v1/calls?state=waiting", token=self.reader)
            entry = [c for c in waiting["calls"] if c["pin"] == pin]
            self.assertEqual(len(entry), 1, waiting)
            self.assertEqual((entry[0]["station"], entry[0]["phone"]), ("7", "800-555-0199"))
            self.assertEqual((entry[0]["category1"], entry[0]["category2"]), (inlog[1], inlog[2]))
            self.assertGreaterEqual(entry[0]["age_seconds"], 0)
            self.assertEqual(os.listdir(self.log_dir()), [])
            keys("Enter")
            wait_for("Comment", 16)
            status, _, opened = self.srv.request("GET", "/api/v1/calls?state=open", token=self.reader)
            mine = [c for c in opened["calls"] if c["pin"] == pin and c["phone"] == "800-555-0199"]
            self.assertEqual(len(mine), 1, opened)
            reference = mine[0]["reference"]
            self.assertTrue(mine[0]["technician"])
            for _ in range(14):
                keys("Enter")
            keys("Posted by the phone system", "PgDn")
            wait_for("Posted by the phone system", 16)
            wait_for("Edit Current Open Support Call Record", 24)
            keys("F4")
            wait_for("[ SELECT RESOLUTION ]")
            keys("Enter")
            wait_for("Are you sure?  (Y/N)", 7)
            keys("Y")
            wait_for("Close Current Support Call", 24)
            keys("Escape")
            wait_for("QUIT? (Y/N)", 13)
            keys("Y")
            time.sleep(1)
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)
        history = [r for d, r in dump_records(self.inst, "HISTORY")
                   if not d and r["PIN"] == pin and r["COMMENTS"] == "Posted by the phone system"]
        self.assertEqual(len(history), 1)
        h = history[0]
        self.assertEqual((h["PHONE"], h["CATEGORY1"], h["CATEGORY2"], h["OPEN"]),
                         ("800-555-0199", inlog[1], inlog[2], "F"))
        self.assertEqual(int(h["REFERENCE"]), reference)
        status, _, page = self.srv.request("GET", "/api/v1/history?pin=%s&limit=1" % pin, token=self.reader)
        self.assertEqual(page["calls"][0]["reference"], reference)
        self.assertEqual(page["calls"][0]["comments"], "Posted by the phone system")
        status, _, opened = self.srv.request("GET", "/api/v1/calls?state=open", token=self.reader)
        self.assertFalse([c for c in opened["calls"] if c["reference"] == reference])


if __name__ == "__main__":
    for prog in (DESK, SETUP, DB):
        if not os.path.exists(prog):
            print("not built:", prog)
            sys.exit(1)
    unittest.main(verbosity=2)
