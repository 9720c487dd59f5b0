#!/usr/bin/python3
# Prints every record of a .DBF table as LibreOffice Calc reads it, in the canonical
# lines of table_dbf_read.py, for the spreadsheet compatibility test:
#   table_calc_read.py TABLE.DBF
# Calc is run headless with the dBase filter and the DOS (US) 437 character set, on a
# copy of the table whose memo file is also reachable under the lower-case ".dbt" name
# Calc looks for. Its answer is taken as flat XML (typed cells), not as CSV, so that
# dates and logicals arrive as values rather than as text in the locale's form.
# Calc drops deleted records, so every line printed is "L".
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

US = "\x1f"
NS = {
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def q(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def cell_text(c):
    lines = []
    for p in c.findall("text:p", NS):
        parts = [p.text or ""]
        for ch in p:
            if ch.tag == q("text", "line-break"):
                parts.append("\n")
            elif ch.tag == q("text", "s"):
                parts.append(" " * int(ch.get(q("text", "c"), "1")))
            elif ch.tag == q("text", "tab"):
                parts.append("\t")
            else:
                parts.append("".join(ch.itertext()))
            parts.append(ch.tail or "")
        lines.append("".join(parts))
    return "\n".join(lines)


def cells(row):
    out = []
    for c in row:
        if c.tag not in (q("table", "table-cell"), q("table", "covered-table-cell")):
            continue
        n = int(c.get(q("table", "number-columns-repeated"), "1"))
        kind = c.get(q("office", "value-type"))
        if kind == "float":
            v = ("float", c.get(q("office", "value")))
        elif kind == "date":
            v = ("date", c.get(q("office", "date-value")))
        elif kind == "boolean":
            v = ("boolean", c.get(q("office", "boolean-value")))
        elif kind is None:
            v = (None, "")
        else:
            v = ("string", cell_text(c))
        out.extend([v] * min(n, 1000))
    return out


def canon(kind, dec, cell):
    t, v = cell
    if kind == "N":
        return "%.*f" % (dec, float(v) if t == "float" else 0.0)
    if kind == "D":
        return v[:10].replace("-", "") if t == "date" else ""
    if kind == "L":
        return "T" if t == "boolean" and v == "true" else "F"
    if t is None:
        return ""
    if t == "float":  # a text column Calc took for a number
        return v
    return v.rstrip(" ") if kind == "C" else v


def main(path):
    work = tempfile.mkdtemp(prefix="calc-read-")
    try:
        base = os.path.splitext(os.path.basename(path))[0]
        table = os.path.join(work, base + ".DBF")
        shutil.copyfile(path, table)
        for ext in (".DBT", ".dbt"):
            memo = os.path.splitext(path)[0] + ext
            if os.path.exists(memo):
                shutil.copyfile(memo, os.path.join(work, base + ".DBT"))
                os.symlink(base + ".DBT", os.path.join(work, base + ".dbt"))
                break
        profile = "file://" + os.path.join(work, "profile")
        subprocess.run(
            ["soffice", "-env:UserInstallation=" + profile, "--headless", "--infilter=dBase:3",
             "--convert-to", "fods", "--outdir", os.path.join(work, "out"), table],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        doc = ET.parse(os.path.join(work, "out", base + ".fods"))
        rows = doc.getroot().iter(q("table", "table-row"))
        header = next(rows)
        fields = []
        for t, v in cells(header):
            if t is None:
                break
            parts = v.split(",")  # NAME,TYPE,LEN[,DEC]
            fields.append((parts[1], int(parts[3]) if len(parts) > 3 else 0))
        for row in rows:
            n = int(row.get(q("table", "number-rows-repeated"), "1"))
            cs = cells(row)
            if all(t is None for t, _ in cs[: len(fields)]):
                continue  # the sheet's empty rows after the records
            cs += [(None, "")] * (len(fields) - len(cs))
            line = "L" + "".join(US + canon(k, d, c) for (k, d), c in zip(fields, cs))
            for _ in range(min(n, 1000)):
                print(line)
    finally:
        shutil.rmtree(work, ignore_errors=True)


# Bytes in code page 437, as the desk holds them, so the two dumps compare byte for byte.
sys.stdout.reconfigure(encoding="cp437", newline="\n")
main(sys.argv[1])
