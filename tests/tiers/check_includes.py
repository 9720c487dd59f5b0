#!/usr/bin/env python3
"""Checks every #include "..." under src/ against the desk's tiers.

A tier never includes one above it, and a feature never includes another feature or
the shell. Prints each offending include as FILE:LINE: from -> to, and exits 1 when
there is one. With --self-test, checks that a climbing include is caught.
"""
import os
import re
import sys
import tempfile

MACHINE = ["syslib", "mouse", "launcher", "printer", "fulltext/engine", "webserve"]
FEATURES = ["calls", "reference", "external", "supervisor", "reports", "dbtools"]
BASE = ["runtime"] + MACHINE + ["desk", "data", "records", "fulltext/bind"]

# Folder -> the folders it may include besides itself.
ALLOWED = {"runtime": []}
for m in MACHINE:
    ALLOWED[m] = ["runtime"]
ALLOWED["desk"] = ["runtime"]
ALLOWED["data"] = ["runtime", "desk"] + MACHINE
ALLOWED["records"] = ALLOWED["data"] + ["data"]
ALLOWED["fulltext/bind"] = ALLOWED["records"] + ["records"]
for f in FEATURES:
    ALLOWED[f] = list(BASE)
ALLOWED["setup"] = ["runtime", "desk", "data"] + MACHINE
# The supervisor's dashboard reads the call tables and the user table (with its
# password hashes, data/password_hash.h) and answers through the server's routes
# (webserve/), so it stands on data/ as the installation kit does; app/ wires it in
# (and puts the API's token check in front of its figures under /api/v1/stats/).
ALLOWED["dashboard"] = ["runtime", "desk", "data"] + MACHINE
# The HTTP API stands on the tables and the records helpers, as setup/ stands on data/;
# the server (webserve) only carries its routes, which app/ hands it.
ALLOWED["api"] = ALLOWED["records"] + ["records"]
ALLOWED["shell"] = BASE + FEATURES + ["setup"]
ALLOWED["app"] = BASE + FEATURES + ["setup", "shell", "api", "dashboard"]

# The work area itself (runtime/table/work_area.h) is for the table layer, desk/ and
# data/: everything above reaches the tables through the facade (runtime/table/db_api.h)
# or data/, so that each failure goes the error handler's way. Left to it, by name:
WORK_AREA = "runtime/table/work_area.h"
BELOW_WORK_AREA = {"runtime", "desk", "data"} | set(MACHINE)
WORK_AREA_ALLOWED = {
    # the full-text binding keeps PIN.VEZ in step with the holders' records and reads
    # fast find's candidates straight from the table file, for speed
    "fulltext/bind",
    # the browser over the selected area, which hands the area to runtime's browse source
    "records/table_browse.cpp",
    # the table inspection tool (virivu-db), which checks a work area's state as such
    "app/virivu_db_main.cpp",
}

# Files that only tests build may also use the tests' shared helpers (tests/support).
TEST_FILE = re.compile(r"(_test\.cpp|_fuzz\.cpp|test_support\.h|test_util\.h|fuzz_memfd\.h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(rel):
    """The tier folder of a path relative to src/ (the longest known prefix)."""
    for name in sorted(ALLOWED, key=len, reverse=True):
        if rel == name or rel.startswith(name + "/"):
            return name
    return None


def check(src):
    problems = []
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src)
            mine = folder_of(os.path.dirname(rel))
            if mine is None:
                problems.append(f"{path}:1: folder has no tier (add it to the tiers)")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for lineno, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if target.startswith("support/") and TEST_FILE.search(name):
                        continue
                    theirs = folder_of(os.path.dirname(target))
                    if (target == WORK_AREA and mine not in BELOW_WORK_AREA and not TEST_FILE.search(name)
                            and mine not in WORK_AREA_ALLOWED and rel not in WORK_AREA_ALLOWED):
                        problems.append(f"{path}:{lineno}: {mine} reaches the work area itself "
                                        f"({target}): use the facade or data/")
                        continue
                    if theirs == mine or theirs in ALLOWED[mine]:
                        continue
                    problems.append(f"{path}:{lineno}: {mine} may not include {target}")
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as d:
        def put(rel, text):
            os.makedirs(os.path.dirname(os.path.join(d, rel)), exist_ok=True)
            with open(os.path.join(d, rel), "w") as f:
                f.write(text)
        put("desk/vars.h", '#include "runtime/value/value.h"\n')
        put("calls/incoming.cpp", '#include "desk/vars.h"\n#include "data/use_net.h"\n')
        put("shell/main_screen.cpp", '#include "calls/incoming.h"\n')
        if check(d):
            return "a clean tree was refused: " + "; ".join(check(d))
        cases = [
            ("calls/incoming.cpp", "shell/main_screen.h", 3),
            ("data/use_net.cpp", "shell/vars.h", 1),
            ("calls/incoming.cpp", "reference/fastfind.h", 3),
            ("desk/vars.h", "data/catalogue.h", 2),
            ("runtime/value/value.h", "desk/vars.h", 1),
            ("syslib/fonts.cpp", "mouse/mouse.h", 1),
            ("calls/incoming.cpp", "runtime/table/work_area.h", 3),
        ]
        for rel, bad, line in cases:
            path = os.path.join(d, rel)
            old = open(path).read() if os.path.exists(path) else None
            put(rel, (old or "") + f'#include "{bad}"\n' if old else f'#include "{bad}"\n')
            found = check(d)
            want = f"{path}:{line}:"
            if not any(p.startswith(want) and bad in p for p in found):
                return f"{bad} in {rel} was not reported at line {line}: {found}"
            if old is None:
                os.remove(path)
            else:
                put(rel, old)
    return None


def main():
    if sys.argv[1:2] == ["--self-test"]:
        failure = self_test()
        if failure:
            print("self-test failed:", failure)
            return 1
        print("self-test: every climbing include was reported")
        return 0
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../src")
    problems = check(src)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
