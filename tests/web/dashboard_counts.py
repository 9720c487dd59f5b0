#!/usr/bin/env python3
"""The dashboard's figures counted independently from an installation's tables.

Reads HISTORY, INCIDENT, LOG and PIN with Debian's python3-dbfread (deleted records
left out, as the desk hides them) and prints, as JSON, each chart's rows keyed by their
label: {chart: {label: [cell, ...]}}, the cells formatted as the dashboard's CSV gives
them. The browser test compares the dashboard's CSV with this.

  dashboard_counts.py DIR TODAY FROM TO DAYS CATEGORY      (dates as YYYY-MM-DD)
"""
import datetime
import json
import os
import sys
from collections import Counter, defaultdict

from dbfread import DBF

BLANK = "(blank)"
MINUTE_BOUNDS = [0, 5, 10, 15, 20, 30, 45, 60, 90, 120]


def table(directory, name):
    for f in os.listdir(directory):
        if f.upper() == name:
            return DBF(os.path.join(directory, f), encoding="cp437", ignore_missing_memofile=True,
                       char_decode_errors="replace")
    return []


def seconds_of(t):
    if not isinstance(t, str) or len(t) != 8 or t[2] != ":" or t[5] != ":":
        return None
    try:
        h, m, s = int(t[0:2]), int(t[3:5]), int(t[6:8])
    except ValueError:
        return None
    if not (t[0:2] + t[3:5] + t[6:8]).isdigit() or h > 23 or m > 59 or s > 59:
        return None
    return h * 3600 + m * 60 + s


def name(v):
    v = (v or "").rstrip()
    return v if v else BLANK


def main():
    directory, today, first, last, days, category = sys.argv[1:7]
    iso = datetime.date.fromisoformat
    today, first, last, days = iso(today), iso(first), iso(last), int(days)

    history = [dict(r) for r in table(directory, "HISTORY.DBF")]
    refs = {r["REFERENCE"] for r in history}
    calls = []
    for r in history:
        calls.append(dict(r, OPEN=False))
    for r in table(directory, "INCIDENT.DBF"):
        r = dict(r)
        if not r["OPEN"] and r["REFERENCE"] in refs:
            continue  # a close under way: the history has it
        calls.append(r)

    def in_range(c):
        return c["DATE"] is not None and first <= c["DATE"] <= last

    out = {}
    # Calls per day over the last DAYS days.
    per_day = {}
    start = today - datetime.timedelta(days=days - 1)
    for i in range(days):
        per_day[start + datetime.timedelta(days=i)] = [0, 0, 0]
    for c in calls:
        if c["DATE"] in per_day:
            per_day[c["DATE"]][0] += 1
            if c["OPEN"]:
                per_day[c["DATE"]][2] += 1
        if not c["OPEN"] and c["ENDDATE"] in per_day:
            per_day[c["ENDDATE"]][1] += 1
    out["calls-per-day"] = {d.isoformat(): [str(v) for v in vs] for d, vs in per_day.items()}

    ranged = [c for c in calls if in_range(c)]
    closed = [c for c in ranged if not c["OPEN"]]

    def counts(rows, key):
        return {k: [str(n)] for k, n in Counter(key(c) for c in rows).items()}

    out["categories"] = counts(ranged, lambda c: name(c["CATEGORY1"]))
    out["subcategories"] = counts([c for c in ranged if name(c["CATEGORY1"]) == category],
                                  lambda c: name(c["CATEGORY2"]))
    out["resolutions"] = counts(closed, lambda c: name(c["RESOLUTION"]))
    out["technicians"] = counts(ranged, lambda c: name(c["TECHNICIAN"]))

    buckets = [0] * len(MINUTE_BOUNDS)
    per_tech = defaultdict(lambda: [0, 0])
    for c in closed:
        t0, t1 = seconds_of(c["TIME"]), seconds_of(c["ENDTIME"])
        if c["ENDDATE"] is None or t0 is None or t1 is None:
            continue
        secs = (c["ENDDATE"] - c["DATE"]).days * 86400 + t1 - t0
        if secs < 0:
            continue
        b = max(i for i, lo in enumerate(MINUTE_BOUNDS) if secs >= lo * 60)
        buckets[b] += 1
        per_tech[name(c["TECHNICIAN"])][0] += secs
        per_tech[name(c["TECHNICIAN"])][1] += 1
    labels = [f"{lo}-{MINUTE_BOUNDS[i + 1]}" if i + 1 < len(MINUTE_BOUNDS) else f"{lo}+"
              for i, lo in enumerate(MINUTE_BOUNDS)]
    out["minutes"] = {labels[i]: [str(n)] for i, n in enumerate(buckets)}
    out["minutes-per-technician"] = {t: [f"{s / 60 / n:.1f}", str(n)] for t, (s, n) in per_tech.items()}

    waiting = sum(1 for r in table(directory, "LOG.DBF") if not r["CLOSED"])
    out["waiting-total"] = waiting
    out["open-per-technician"] = counts([c for c in calls if c["OPEN"]], lambda c: name(c["TECHNICIAN"]))

    holders = {}
    for p in table(directory, "PIN.DBF"):
        limit, calls_made, end = int(p["CALLIMIT"] or 0), int(p["CALLS"] or 0), p["ENDDATE"]
        near_calls = limit > 0 and limit - calls_made <= 2
        near_end = end is not None and 0 <= (end - today).days <= 30
        if not (near_calls or near_end):
            continue
        first_name, last_name = (p["FNAME"] or "").strip(), (p["LNAME"] or "").strip()
        full = " ".join(x for x in (first_name, last_name) if x)
        holders[p["PIN"].strip()] = [full, (p["COMPANY"] or "").strip(), str(calls_made),
                                     str(limit) if limit > 0 else "", str(limit - calls_made) if limit > 0 else "",
                                     end.isoformat() if end else "", str((end - today).days) if end else ""]
    out["holders"] = holders
    print(json.dumps(out))


if __name__ == "__main__":
    main()
