/*
 * Converts between a table's header bytes and a DbfHeader, checking the structure on the way.
 * DbfFile::create goes from field definitions through makeDbfHeader to encodeDbfHeader;
 * DbfFile::open hands the bytes it read to decodeDbfHeader. Both routes give each field its offset
 * by a running sum from 1, which ends as the record length. encodeDateCount is shared by the full
 * encoder and DbfFile::writeDateCount, so both lay out date and count alike.
 */
#include "runtime/table/dbf_header.h"

#include <cctype>
#include <cstring>

#include "runtime/files/dos_error.h"
#include "runtime/table/coding.h"

namespace virivu::runtime {

namespace {

Failure corrupt(const std::string& what, const std::string& file) {
  return Failure::make(FailKind::Corrupt, "table header damaged: " + what, file, dos::kInvalidData);
}

// A structure this layer does not handle (another level's field types or widths):
// refused, so that nothing of it is read wrongly or written.
Failure unsupported(const std::string& what, const std::string& file) {
  // Same kind and DOS code as corrupt(), so only the message tells the two apart.
  return Failure::make(FailKind::Corrupt, "table structure not supported: " + what, file,
                       dos::kInvalidData);
}

}  // namespace

// Goes by the field types, not the version byte; open and create use the answer to decide whether
// a memo file belongs to the table.
bool DbfHeader::hasMemo() const {
  for (const FieldDef& f : fields)
    if (f.type == 'M') return true;
  return false;
}

Result<DbfHeader> makeDbfHeader(std::vector<FieldDef> fields) {
  if (fields.empty()) return Failure::make(FailKind::BadArg, "a table needs at least one field");
  // Keeps the header length within 16 bits: 32 * 1023 + 34 = 32770.
  if (fields.size() > 1023) return Failure::make(FailKind::BadArg, "too many fields");
  DbfHeader h;
  // Byte 0 of a record is its deletion mark. Fields of widths 10 and 8 get offsets 1 and 11, and
  // the record is 19 bytes long.
  int off = 1;
  for (FieldDef& f : fields) {
    // Names are kept in upper case because DbfFile::fieldIndex folds only the name it is asked
    // for.
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (!validFieldName(f.name))
      return Failure::make(FailKind::BadArg, "invalid field name \"" + f.name + "\"");
    switch (f.type) {
      case 'C':
        if (f.len < 1 || f.len > 65535)
          return Failure::make(FailKind::BadArg, "invalid width of " + f.name);
        f.dec = 0;
        break;
      case 'N':
        // Decimals leave room for the point and one digit before it: width 5 takes at most 3, and
        // widths 1 and 2 take none.
        if (f.len < 1 || f.len > 19 || f.dec < 0 || (f.dec > 0 && f.dec > f.len - 2))
          return Failure::make(FailKind::BadArg, "invalid width or decimals of " + f.name);
        break;
      case 'D':
        // D, L and M have fixed widths, so whatever the caller passed is replaced.
        f.len = 8;
        f.dec = 0;
        break;
      case 'L':
        f.len = 1;
        f.dec = 0;
        break;
      case 'M':
        f.len = 10;
        f.dec = 0;
        break;
      default:
        return Failure::make(FailKind::BadArg,
                             std::string("invalid field type ") + f.type + " of " + f.name);
    }
    f.offset = off;
    off += f.len;
    // Tested before the cast to 16 bits below. A single C field of 65535 passes its own width test
    // but fails here, as the mark makes 65536.
    if (off > 65535) return Failure::make(FailKind::BadArg, "record too long");
  }
  h.fields = std::move(fields);
  h.recLen = static_cast<std::uint16_t>(off);
  h.headerLen = static_cast<std::uint16_t>(32 * h.fields.size() + 34);
  // hasMemo() looks at h.fields, so the fields must have been moved in by now.
  h.version = h.hasMemo() ? kDbfWithMemo : kDbfPlain;
  return h;
}

std::string encodeDbfHeader(const DbfHeader& h) {
  std::string out(static_cast<std::size_t>(32 * h.fields.size() + 34), '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  p[0] = h.version;
  encodeDateCount(h, p + 1);
  putU16(p + 8, h.headerLen);
  putU16(p + 10, h.recLen);
  for (std::size_t i = 0; i < h.fields.size(); ++i) {
    const FieldDef& f = h.fields[i];
    unsigned char* d = p + 32 + 32 * i;
    // At most 10 bytes are copied, so byte 10 keeps its zero and ends the name.
    std::memcpy(d, f.name.data(), f.name.size() < 10 ? f.name.size() : 10);
    d[11] = static_cast<unsigned char>(f.type);
    d[16] = static_cast<unsigned char>(f.len & 0xFF);
    // A C field has no decimals, so this byte carries the high part of its width: 300 is stored as
    // 44 and 1.
    d[17] = static_cast<unsigned char>(f.type == 'C' ? (f.len >> 8) : f.dec);
  }
  p[32 + 32 * h.fields.size()] = 0x0D;
  return out;
}

// Stored 124 gives 2024, and so does 24; 80 gives 1980.
int headerYear(unsigned char stored) { return stored < 80 ? 2000 + stored : 1900 + stored; }

void encodeDateCount(const DbfHeader& h, unsigned char out[7]) {
  int y = h.year - 1900;
  out[0] = static_cast<unsigned char>(y < 0 ? 0 : (y > 255 ? 255 : y));
  out[1] = static_cast<unsigned char>(h.month);
  out[2] = static_cast<unsigned char>(h.day);
  putU32(out + 3, h.count);
}

Result<DbfHeader> decodeDbfHeader(std::string_view bytes, const std::string& file) {
  if (bytes.size() < kDbfPrefix) return corrupt("shorter than 32 bytes", file);
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  DbfHeader h;
  h.version = p[0];
  if (h.version != kDbfPlain && h.version != kDbfWithMemo)
    return corrupt("not a dBASE III table (version byte " + std::to_string(p[0]) + ")", file);
  h.year = headerYear(p[1]);
  h.month = p[2];
  h.day = p[3];
  h.count = getU32(p + 4);
  h.headerLen = getU16(p + 8);
  h.recLen = getU16(p + 10);
  // 65 is the prefix, one descriptor and the end mark.
  if (h.headerLen < 65) return corrupt("header length too small", file);
  // The loop below is bounded by headerLen, so this check keeps its reads inside bytes.
  if (bytes.size() < h.headerLen) return corrupt("header cut short", file);
  int off = 1;
  // Without an end mark the loop stops where no whole descriptor fits: a length of 98 allows those
  // at 32 and 64.
  for (std::size_t pos = 32; pos + 32 <= h.headerLen; pos += 32) {
    const unsigned char* d = p + pos;
    if (d[0] == 0x0D) break;
    FieldDef f;
    std::size_t n = 0;
    while (n < 11 && d[n] != 0) ++n;
    f.name.assign(reinterpret_cast<const char*>(d), n > 10 ? 10 : n);
    for (char& c : f.name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (f.name.empty())
      return corrupt("field " + std::to_string(h.fields.size() + 1) + " has no name", file);
    for (char c : f.name)
      if (static_cast<unsigned char>(c) < 0x20) return corrupt("garbled field name", file);
    f.type = static_cast<char>(std::toupper(d[11]));
    f.len = d[16];
    f.dec = 0;
    // Only the five types of the dBASE III level, at the widths they have there: a
    // table of another level is refused whole, before anything could write to it.
    switch (f.type) {
      case 'C': f.len = d[16] + 256 * d[17]; break;
      case 'N':
        f.dec = d[17];
        if (f.dec >= f.len && f.dec > 0)
          return corrupt("decimals of " + f.name + " exceed its width", file);
        break;
      case 'D':
      case 'L':
      case 'M': {
        const int want = f.type == 'D' ? 8 : f.type == 'L' ? 1 : 10;
        if (f.len != want)
          return unsupported("field " + f.name + " of type " + f.type + " is " + std::to_string(f.len) +
                                 " wide (" + std::to_string(want) + " at this level)",
                             file);
        break;
      }
      default: {
        const unsigned char c = d[11];
        const std::string shown =
            c >= 0x21 && c < 0x7F ? std::string(1, static_cast<char>(c)) : "code " + std::to_string(c);
        return unsupported(
            "field " + f.name + " has type " + shown + "; only C, N, D, L and M fields are supported",
            file);
      }
    }
    // Reached with zero only by C and N; the other types have had their width checked.
    if (f.len < 1) return corrupt("field " + f.name + " has no width", file);
    f.offset = off;
    off += f.len;
    h.fields.push_back(std::move(f));
  }
  if (h.fields.empty()) return corrupt("no field descriptors", file);
  // off is an int, so an oversized sum cannot wrap round to a match. With at least one field of
  // width 1, recLen is 2 or more, and DbfFile can divide by it.
  if (off != h.recLen)
    return corrupt("record length " + std::to_string(h.recLen) + " does not match the fields (" +
                       std::to_string(off) + ")",
                   file);
  return h;
}

}  // namespace virivu::runtime
