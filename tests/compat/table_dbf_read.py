#!/usr/bin/python3
# Prints every record of a .DBF table as read by an independent reader, in one
# canonical line per record, for the table layer's compatibility test:
#   table_dbf_read.py dbfread|dbf TABLE
# Line: "L" (live) or "D" (deleted), then per field a unit separator and the value:
# C without trailing blanks, N with the field's decimals, D as YYYYMMDD ("" empty),
# L as T/F (blank = F), M the memo text.
import sys

US = "\x1f"


def canon(kind, dec, v):
    if kind == "N":
        return "%.*f" % (dec, float(v or 0))
    if kind == "D":
        return v.strftime("%Y%m%d") if v else ""
    if kind == "L":
        return "T" if v is True else "F"
    if v is None:
        return ""
    return str(v).rstrip(" ") if kind == "C" else str(v)


def with_dbfread(path):
    import dbfread
    t = dbfread.DBF(path, encoding="cp437", load=True, char_decode_errors="strict")
    fields = [(f.name, f.type, f.decimal_count) for f in t.fields]
    for mark, recs in (("L", t.records), ("D", t.deleted)):
        for r in recs:
            print(mark + "".join(US + canon(k, d, r[n]) for n, k, d in fields))


def with_dbf(path):
    import dbf
    t = dbf.Table(path, codepage="cp437")
    t.open(dbf.READ_ONLY)
    names = t.field_names
    info = [(n, t.field_info(n)) for n in names]
    live, dead = [], []
    for r in t:
        line = "".join(US + canon(chr(fi.field_type), fi.decimal, r[n]) for n, fi in info)
        (dead if dbf.is_deleted(r) else live).append(line)
    for l in live:
        print("L" + l)
    for l in dead:
        print("D" + l)
    t.close()


(with_dbfread if sys.argv[1] == "dbfread" else with_dbf)(sys.argv[2])
