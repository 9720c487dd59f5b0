#!/usr/bin/env python3
"""Runs clang-tidy (.clang-tidy at the top of the tree) over every translation unit of
src/, tests/ and bench/ in a build's compile_commands.json, several at a time.

    scripts/tidy.py BUILD [-j N] [FILE_PATTERN...]

Each finding is printed once (a header's finding would otherwise come once for every
unit that includes it), then one closing line; the exit status is 1 when there was any
finding or a unit could not be analysed. FILE_PATTERN limits the run to the units whose
path contains one of the patterns (for a quick look at one folder).
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import time

TOP = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))
FOLDERS = ("src", "tests", "bench")
# A diagnostic's first line: FILE:LINE:COL: warning|error: TEXT [CHECK]
DIAGNOSTIC = re.compile(r"^(/[^:]+):(\d+):(\d+): (warning|error): (.*)$")


def units(build, patterns):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    roots = tuple(os.path.join(TOP, d) + os.sep for d in FOLDERS)
    found = []
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if not path.startswith(roots):
            continue
        if patterns and not any(p in path for p in patterns):
            continue
        found.append(path)
    return sorted(set(found))


def source_path(path):
    """A header seen through the build's include roots, named as the file in src/."""
    real = os.path.realpath(path)
    return os.path.relpath(real, TOP) if real.startswith(TOP + os.sep) else path


def run_one(tidy, build, unit):
    p = subprocess.run([tidy, "-p", build, "--quiet", unit], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True, errors="replace")
    return unit, p.returncode, p.stdout, p.stderr


def split_findings(text):
    """The output cut into findings: a diagnostic line with its notes and source lines."""
    findings, cur = [], None
    for line in text.splitlines():
        m = DIAGNOSTIC.match(line)
        if m:
            cur = [m, [line]]
            findings.append(cur)
        elif cur is not None:
            cur[1].append(line)
    return findings


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("-j", type=int, default=os.cpu_count() or 2)
    ap.add_argument("patterns", nargs="*")
    args = ap.parse_intermixed_args()
    tidy = os.environ.get("CLANG_TIDY") or shutil.which("clang-tidy")
    if not tidy:
        print("clang-tidy is not installed (scripts/deps.sh installs it)")
        return 1
    build = os.path.realpath(args.build)
    todo = units(build, args.patterns)
    if not todo:
        print(f"no translation units of {', '.join(FOLDERS)} in {build}/compile_commands.json")
        return 1
    start = time.monotonic()
    seen, shown, broken = set(), 0, []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        for unit, status, out, err in pool.map(lambda u: run_one(tidy, build, u), todo):
            findings = split_findings(out)
            for m, lines in findings:
                key = (source_path(m.group(1)), m.group(2), m.group(3), m.group(5))
                if key in seen:
                    continue
                seen.add(key)
                shown += 1
                lines[0] = f"{key[0]}:{key[1]}:{key[2]}: {m.group(4)}: {key[3]}"
                print("\n".join(lines))
            if status != 0 and not findings:
                broken.append(unit)
                print(f"{source_path(unit)}: clang-tidy failed (status {status})\n{err.strip()}")
    took = time.monotonic() - start
    print(f"clang-tidy: {len(todo)} units, {shown} findings, {len(broken)} units not analysed, "
          f"{took:.0f} s with {args.j} at a time")
    return 1 if shown or broken else 0


if __name__ == "__main__":
    sys.exit(main())
