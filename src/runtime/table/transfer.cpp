/*
 * Moves records between a work area and other files: tables, fixed-width text and delimited text,
 * with sorted copies and tables that describe a structure besides. On the way out, forEach hands
 * the raw bytes of each chosen record to a callback that writes them, and copyRecord carries memo
 * texts across. On the way in, a blank record is appended to the destination first and its fields
 * are then filled through putField. Target tables are created, opened again, filled in and closed,
 * and the source area's record position moves with the walk.
 */
#include "runtime/table/transfer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "runtime/files/dos_error.h"
#include "runtime/session/session.h"
#include "runtime/table/work_area.h"
#include "runtime/value/text.h"

namespace virivu::runtime {

namespace {

Failure ioFail(const std::string& what, const std::string& path) {
  return Failure::make(FailKind::Io, what, path, dos::kWriteFault);
}

// Writes src's current record into dest as a new record: the bytes as they are, the
// memo texts copied into dest's memo file.
Status copyRecord(DbfFile& srcT, const std::string& rec, DbfFile& dest, std::string& out) {
  // All fields but the memos travel as raw bytes; a memo field holds a block number that means
  // something only in srcT's memo file, so the loop below replaces it.
  out = rec;
  Value v;
  for (const FieldDef& f : srcT.fields()) {
    if (f.type != 'M') continue;
    decodeField(f, rec.data(), v);
    Result<std::uint32_t> pointer = memoBlock(v.asNum(), srcT.path());
    if (!pointer) return pointer.takeFailure();
    std::uint32_t block = *pointer;
    std::uint32_t nb = 0;
    // Block 0 means no memo: nothing is read or written, and the new record gets 0 as well.
    if (block != 0) {
      if (!srcT.memo() || !dest.memo())
        return Failure::make(FailKind::Corrupt, "memo file missing", srcT.path());
      Result<std::string> text = srcT.memo()->read(block);
      if (!text) return text.takeFailure();
      Result<std::uint32_t> b = dest.memo()->write(*text);
      if (!b) return b.takeFailure();
      nb = *b;
    }
    // The new block number goes into the copy, out, and never into rec, which still belongs to the
    // source.
    if (Status s = encodeField(f, Value::num(nb), out.data()); !s) return s;
  }
  Result<std::uint32_t> r = dest.append(out.data(), false);
  if (!r) return r.takeFailure();
  return {};
}

// Walks src's visible records in its order, calling fn for each that passes cond.
Status forEach(WorkArea& src, const std::string& condText,
               const std::function<Status(const std::string& rec)>& fn) {
  Expr cond;
  // A blank condition leaves cond empty and every visible record passes. Compiling comes before
  // goTop, so a condition that does not compile leaves the area where it was.
  if (condText.find_first_not_of(' ') != std::string::npos) {
    Result<Expr> e = Expr::compile(condText);
    if (!e) return e.takeFailure();
    cond = std::move(*e);
  }
  if (Status s = src.goTop(); !s) return s;
  while (!src.eof()) {
    if (cond.empty() || src.testHere(cond))
      if (Status s = fn(src.recordBytes()); !s) return s;
    // The walk follows the area's current order and its position, so fn must not move src, or
    // records would be passed over or seen twice.
    if (Status s = src.skip(1); !s) return s;
  }
  return {};
}

// Builds one line without its line end: character values in quotes with trailing blanks cut,
// logicals as T or F, numbers and the rest trimmed and bare. Memo fields are left out and take no
// comma. For example, a name "ANN   ", a number "  12" and a true logical give "ANN",12,T.
std::string delimitedLine(const DbfFile& t, const std::string& rec) {
  std::string line;
  bool first = true;
  for (const FieldDef& f : t.fields()) {
    if (f.type == 'M') continue;
    if (!first) line += ',';
    first = false;
    std::string_view raw(rec.data() + f.offset, static_cast<std::size_t>(f.len));
    if (f.type == 'C') {
      // An all-blank field finds no last character and becomes a pair of quotes with nothing
      // between, so the value keeps its place in the line.
      std::size_t end = raw.find_last_not_of(' ');
      std::string v(raw.data(), end == std::string_view::npos ? 0 : end + 1);
      line += '"';
      line += v;
      line += '"';
    } else if (f.type == 'L') {
      char c = raw.empty() ? ' ' : raw[0];
      line += (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
    } else if (f.type == 'N') {
      double v;
      // Text that is no number is written as 0, after which the value is formatted again with the
      // field's own width and decimals.
      if (!parseNumber(raw, v)) v = 0;
      std::string t;
      formatNumber(v, f.len, f.dec, t);
      line += trimmed(t);
    } else {
      line += trimmed(raw);
    }
  }
  return line;
}

// Splits one DELIMITED line into its values (quotes removed).
std::vector<std::string> splitDelimited(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // The test is <= so that a comma at the very end still yields a last, empty value: for "a," the
  // first pass leaves i at 2, the line's size, and one more pass adds the empty one. An empty line
  // gives one empty value.
  while (i <= line.size()) {
    std::string v;
    while (i < line.size() && line[i] == ' ') ++i;
    if (i < line.size() && line[i] == '"') {
      std::size_t e = line.find('"', i + 1);
      // A quote that is never closed takes the rest of the line. Commas inside quotes are part of
      // the value, so "A, B",5 gives two values; anything between the closing quote and the next
      // comma is skipped.
      if (e == std::string::npos) e = line.size();
      v = line.substr(i + 1, e - i - 1);
      i = e + 1;
      while (i < line.size() && line[i] != ',') ++i;
    } else {
      std::size_t e = line.find(',', i);
      if (e == std::string::npos) e = line.size();
      v = trimmed(std::string_view(line).substr(i, e - i));
      i = e;
    }
    out.push_back(std::move(v));
    ++i;  // past the comma
  }
  return out;
}

// Puts a text value into field i of dest's current record, as its type reads it.
Status putText(WorkArea& dest, int i, const FieldDef& f, const std::string& text) {
  Value v;
  std::string padded = text;
  // Cut or filled with blanks to exactly the field's width, since the memcpy below copies f.len
  // bytes whatever the length of the text.
  padded.resize(static_cast<std::size_t>(f.len), ' ');
  // A scratch record just long enough to hold this field at its real offset, because decodeField
  // looks for it there. With offset 12 and width 8 it has 20 bytes.
  std::string rec(static_cast<std::size_t>(f.offset + f.len), ' ');
  if (f.type == 'N') {
    double d;
    // Text that cannot be read as a number counts as 0, not as a failure.
    if (!parseNumber(text, d)) d = 0;
    v = Value::num(d, f.len, f.dec);
    if (!dest.putField(i, v)) return {};  // too wide for the field: left blank
    return {};
  }
  std::memcpy(rec.data() + f.offset, padded.data(), static_cast<std::size_t>(f.len));
  decodeField(f, rec.data(), v);
  return dest.putField(i, v);
}

Result<std::vector<std::string>> readLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return Failure::make(FailKind::NotFound, "cannot open the text file", path, dos::kFileNotFound);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  // Everything from the first 0x1A on is ignored, the end-of-file mark that copyTo also writes
  // after its last line.
  std::size_t eof = all.find('\x1A');
  if (eof != std::string::npos) all.resize(eof);
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < all.size()) {
    std::size_t e = all.find('\n', pos);
    // A last line without a line feed still counts. Empty lines are returned too; appendFrom is
    // the one that passes over them.
    if (e == std::string::npos) e = all.size();
    std::string line = all.substr(pos, e - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = e + 1;
  }
  return lines;
}

}  // namespace

Result<std::uint32_t> appendFrom(WorkArea& dest, const std::string& srcPath, TextFormat fmt) {
  if (!dest.used()) return Failure::make(FailKind::Refused, "work area not in use");
  const std::vector<FieldDef> fields = dest.table()->fields();
  std::uint32_t added = 0;
  BulkAppends bulk(*dest.table());
  AreaLocksScope locks(dest);
  if (fmt == TextFormat::Table) {
    Result<std::unique_ptr<DbfFile>> src = DbfFile::open(srcPath, OpenMode{true, true});
    if (!src) return src.takeFailure();
    DbfFile& s = **src;
    // For each destination field, the source field with the same name and type, or -1 when there
    // is none; such fields stay as the append left them. Field order and widths may differ between
    // the two tables.
    std::vector<int> from(fields.size(), -1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      int j = s.fieldIndex(fields[i].name);
      if (j >= 0 && s.fields()[static_cast<std::size_t>(j)].type == fields[i].type) from[i] = j;
    }
    // Marked records are passed over while SET DELETED hides them.
    std::string rec(static_cast<std::size_t>(s.recLen()), ' ');
    Value v;
    for (std::uint32_t r = 1; r <= s.count(); ++r) {
      if (Status st = s.read(r, rec.data()); !st) return st.takeFailure();
      if (rec[0] == '*' && dest.hidesDeleted()) continue;
      if (Status st = dest.append(); !st) return st.takeFailure();
      for (std::size_t i = 0; i < fields.size(); ++i) {
        if (from[i] < 0) continue;
        const FieldDef& sf = s.fields()[static_cast<std::size_t>(from[i])];
        decodeField(sf, rec.data(), v);
        if (sf.type == 'M') {
          if (!s.memo()) return Failure::make(FailKind::Corrupt, "memo file missing", srcPath);
          Result<std::uint32_t> block = memoBlock(v.asNum(), srcPath);
          if (!block) return block.takeFailure();
          Result<std::string> text = s.memo()->read(*block);
          if (!text) return text.takeFailure();
          // An empty memo text is not stored, so the new record's memo field stays as the append
          // made it.
          if (text->empty()) continue;
          v.setStr(*text, true);
        }
        if (Status st = dest.putField(static_cast<int>(i), v); !st) {
          if (sf.type != 'N') return st.takeFailure();  // a number too wide stays blank
        }
      }
      // The first byte of a record is its deletion mark. A marked record that was not passed over
      // is marked in the destination too, once its fields are in.
      if (rec[0] == '*')
        if (Status st = dest.setDeleted(true); !st) return st.takeFailure();
      ++added;
    }
  } else {
    Result<std::vector<std::string>> lines = readLines(srcPath);
    if (!lines) return lines.takeFailure();
    for (const std::string& line : *lines) {
      if (line.empty()) continue;
      if (Status st = dest.append(); !st) return st.takeFailure();
      if (fmt == TextFormat::Sdf) {
        // Values are cut by the destination's widths: with widths 11, 6 and 8 they start at 0, 11
        // and 17. pos moves on even past the end of a short line, and the fields beyond it get
        // empty text.
        std::size_t pos = 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
          const FieldDef& f = fields[i];
          if (f.type == 'M') continue;
          std::string piece = pos < line.size() ? line.substr(pos, static_cast<std::size_t>(f.len)) : "";
          pos += static_cast<std::size_t>(f.len);
          if (Status st = putText(dest, static_cast<int>(i), f, piece); !st) return st.takeFailure();
        }
      } else {
        std::vector<std::string> vals = splitDelimited(line);
        // k counts values and i counts fields. A memo field uses up no value, matching what
        // delimitedLine writes; surplus values are ignored, and fields without a value stay as
        // appended.
        std::size_t k = 0;
        for (std::size_t i = 0; i < fields.size() && k < vals.size(); ++i) {
          const FieldDef& f = fields[i];
          if (f.type == 'M') continue;
          if (Status st = putText(dest, static_cast<int>(i), f, vals[k++]); !st) return st.takeFailure();
        }
      }
      ++added;
    }
  }
  // These ends are called by hand because a destructor could not return their failure. The locks
  // go last, after the new records have been flushed and the bulk append ended.
  if (Status st = dest.flush(); !st) return st.takeFailure();
  if (Status st = bulk.end(); !st) return st.takeFailure();
  if (Status st = locks.release(); !st) return st.takeFailure();
  return added;
}

Result<std::uint32_t> copyTo(WorkArea& src, const std::string& destPath, TextFormat fmt,
                             const std::string& cond) {
  if (!src.used()) return Failure::make(FailKind::Refused, "work area not in use");
  DbfFile& t = *src.table();
  std::uint32_t n = 0;
  if (fmt == TextFormat::Table) {
    if (Status s = DbfFile::create(destPath, t.fields(), src.today()); !s) return s.takeFailure();
    Result<std::unique_ptr<DbfFile>> d = DbfFile::open(destPath, OpenMode{false, false});
    if (!d) return d.takeFailure();
    (*d)->beginBulk();  // written in pieces; close() writes the rest
    std::string out;
    Status s = forEach(src, cond, [&](const std::string& rec) {
      ++n;
      return copyRecord(t, rec, **d, out);
    });
    // The count is returned only when the whole walk and the close succeed; otherwise the caller
    // gets the failure and the partly filled target is not removed here.
    if (!s) return s.takeFailure();
    if (Status c = (*d)->close(src.today()); !c) return c.takeFailure();
    return n;
  }
  std::ofstream f(destPath, std::ios::binary | std::ios::trunc);
  if (!f)
    return Failure::make(FailKind::Io, "cannot create the text file", destPath, dos::kAccessDenied);
  Status s = forEach(src, cond, [&](const std::string& rec) -> Status {
    ++n;
    std::string line;
    if (fmt == TextFormat::Sdf) {
      for (const FieldDef& fd : t.fields())
        if (fd.type != 'M') line.append(rec.data() + fd.offset, static_cast<std::size_t>(fd.len));
    } else {
      line = delimitedLine(t, rec);
    }
    line += "\r\n";
    f.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (!f) return ioFail("write error", destPath);
    return {};
  });
  if (!s) return s.takeFailure();
  f.put('\x1A');
  // Closing writes out what the stream still buffers, so the state is tested after it; a disk that
  // fills up at the end would otherwise go unnoticed.
  f.close();
  if (!f) return ioFail("write error", destPath);
  return n;
}

Status copyStructure(WorkArea& src, const std::string& destPath) {
  if (!src.used()) return Failure::make(FailKind::Refused, "work area not in use");
  return DbfFile::create(destPath, src.table()->fields(), src.today());
}

Result<std::uint32_t> sortTo(WorkArea& src, const std::string& destPath, const std::string& field) {
  if (!src.used()) return Failure::make(FailKind::Refused, "work area not in use");
  DbfFile& t = *src.table();
  int fi = t.fieldIndex(trimmed(field));
  if (fi < 0) return Failure::make(FailKind::BadArg, "no field " + field + " to sort on", t.path());
  const FieldDef& f = t.fields()[static_cast<std::size_t>(fi)];
  if (f.type == 'M') return Failure::make(FailKind::BadArg, "cannot sort on a memo field", t.path());
  // One record held in memory with its sort value: num for an N field, key for the other types.
  // All chosen records are held at once, so memory grows with the table.
  struct Row {
    std::string key;
    double num;
    std::string rec;
  };
  std::vector<Row> rows;
  Value v;
  Status s = forEach(src, "", [&](const std::string& rec) -> Status {
    decodeField(f, rec.data(), v);
    Row r;
    r.num = v.isNum() ? v.asNum() : 0;
    r.key = f.type == 'N' ? std::string()
                          : std::string(rec.data() + f.offset, static_cast<std::size_t>(f.len));
    // Taken from the decoded value and not the stored letter, so different letters for the same
    // logical sort together, with F before T.
    if (f.type == 'L') r.key = v.asLogical() ? "T" : "F";
    r.rec = rec;
    rows.push_back(std::move(r));
    return {};
  });
  if (!s) return s.takeFailure();
  // Stable, so records with equal keys keep the order in which the source area's walk gave them.
  // Character keys compare byte by byte, and dates as their stored text, where 20260101 comes
  // before 20260102.
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    return f.type == 'N' ? a.num < b.num : a.key < b.key;
  });
  if (Status c = DbfFile::create(destPath, t.fields(), src.today()); !c) return c.takeFailure();
  Result<std::unique_ptr<DbfFile>> d = DbfFile::open(destPath, OpenMode{false, false});
  if (!d) return d.takeFailure();
  (*d)->beginBulk();  // written in pieces; close() writes the rest
  std::string out;
  for (const Row& r : rows)
    if (Status c = copyRecord(t, r.rec, **d, out); !c) return c.takeFailure();
  if (Status c = (*d)->close(src.today()); !c) return c.takeFailure();
  return static_cast<std::uint32_t>(rows.size());
}

namespace {

std::vector<FieldDef> structureFields() {
  return {FieldDef{"FIELD_NAME", 'C', 10, 0, 0}, FieldDef{"FIELD_TYPE", 'C', 1, 0, 0},
          FieldDef{"FIELD_LEN", 'N', 3, 0, 0}, FieldDef{"FIELD_DEC", 'N', 3, 0, 0}};
}

}  // namespace

Status createStructureTable(const std::string& path, std::int32_t today) {
  return DbfFile::create(path, structureFields(), today);
}

Status structureOf(WorkArea& src, const std::string& path) {
  if (!src.used()) return Failure::make(FailKind::Refused, "work area not in use");
  if (Status s = createStructureTable(path, src.today()); !s) return s;
  Result<std::unique_ptr<DbfFile>> d = DbfFile::open(path, OpenMode{false, false});
  if (!d) return d.takeFailure();
  const std::vector<FieldDef>& sf = (*d)->fields();
  std::string rec(static_cast<std::size_t>((*d)->recLen()), ' ');
  for (const FieldDef& f : src.table()->fields()) {
    // Blanked for each row, so nothing of the previous field's row remains and the deletion mark
    // stays clear.
    rec.assign(rec.size(), ' ');
    // A character field's length is split over two columns, the remainder in FIELD_LEN and the
    // count of 256s in FIELD_DEC: 300 is stored as 44 and 1. createFromStructure puts them
    // together again.
    int len = f.type == 'C' ? f.len % 256 : f.len;
    int dec = f.type == 'C' ? f.len / 256 : f.dec;
    if (Status s = encodeField(sf[0], Value::str(f.name), rec.data()); !s) return s;
    if (Status s = encodeField(sf[1], Value::str(std::string(1, f.type)), rec.data()); !s) return s;
    if (Status s = encodeField(sf[2], Value::num(len), rec.data()); !s) return s;
    if (Status s = encodeField(sf[3], Value::num(dec), rec.data()); !s) return s;
    Result<std::uint32_t> r = (*d)->append(rec.data(), false);
    if (!r) return r.takeFailure();
  }
  return (*d)->close(src.today());
}

Status createFromStructure(const std::string& path, const std::string& structPath, std::int32_t today) {
  Result<std::unique_ptr<DbfFile>> st = DbfFile::open(structPath, OpenMode{true, true});
  if (!st) return st.takeFailure();
  DbfFile& s = **st;
  int iName = s.fieldIndex("FIELD_NAME"), iType = s.fieldIndex("FIELD_TYPE");
  int iLen = s.fieldIndex("FIELD_LEN"), iDec = s.fieldIndex("FIELD_DEC");
  // FIELD_DEC may be absent; f.dec then keeps its default. The other three columns are required.
  if (iName < 0 || iType < 0 || iLen < 0)
    return Failure::make(FailKind::BadArg, "not a structure table", structPath);
  std::vector<FieldDef> fields;
  std::string rec(static_cast<std::size_t>(s.recLen()), ' ');
  Value v;
  for (std::uint32_t r = 1; r <= s.count(); ++r) {
    if (Status e = s.read(r, rec.data()); !e) return e;
    // Rows marked as deleted, and below those with a blank name, describe no field and are passed
    // over.
    if (rec[0] == '*') continue;
    FieldDef f;
    decodeField(s.fields()[static_cast<std::size_t>(iName)], rec.data(), v);
    f.name = trimmed(v.asStr());
    if (f.name.empty()) continue;
    decodeField(s.fields()[static_cast<std::size_t>(iType)], rec.data(), v);
    std::string type = trimmed(v.asStr());
    f.type = type.empty() ? ' ' : type[0];
    decodeField(s.fields()[static_cast<std::size_t>(iLen)], rec.data(), v);
    f.len = static_cast<int>(v.asNum());
    if (iDec >= 0) {
      decodeField(s.fields()[static_cast<std::size_t>(iDec)], rec.data(), v);
      f.dec = static_cast<int>(v.asNum());
    }
    // Undoes the split made by structureOf: 44 and 1 give 44 + 256 * 1 = 300. The decimals are
    // then cleared, since for a character field they were only the upper part of its length.
    if (f.type == 'C' || f.type == 'c') {
      f.len += 256 * f.dec;
      f.dec = 0;
    }
    fields.push_back(std::move(f));
  }
  return DbfFile::create(path, fields, today);
}

}  // namespace virivu::runtime
