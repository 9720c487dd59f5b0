#!/usr/bin/python3
# Writes a dBASE III table with a memo file using python3-dbf, for the table
# layer's compatibility test: table_dbf_write.py TABLE
import sys
import datetime
import dbf

t = dbf.Table(sys.argv[1], "NAME C(20); AMOUNT N(10,2); COUNT N(5,0); BORN D; ACTIVE L; NOTES M",
              dbf_type="db3", codepage="cp437")
t.open(dbf.READ_WRITE)
t.append(("Smith, John", 1234.56, 42, datetime.date(1970, 1, 31), True, "first memo\r\nline two"))
t.append(("", -0.5, -7, None, False, ""))
t.append(("Zed", 0, 99999, datetime.date(2026, 12, 21), None, "x" * 2000))
t.append(("Deleted one", 1, 1, datetime.date(2000, 2, 29), True, "gone"))
dbf.delete(t[3])
t.close()
