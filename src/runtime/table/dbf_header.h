// The .DBF file header (dBASE III+ level, versions 03h and 83h).
//
// Layout (formats.md): 32 bytes of table facts (version, date of last update, record
// count, header length, record length), then one 32-byte descriptor per field, then
// 0Dh and usually 00h. Record 1 starts at the header length, whatever the
// descriptors' count. decodeDbfHeader() accepts any bytes and either returns a
// consistent header (record length = 1 + the field widths, offsets computed from 1)
// or a Corrupt failure saying what is wrong; it never trusts the reserved bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/table/field_codec.h"

namespace virivu::runtime {

constexpr unsigned char kDbfPlain = 0x03;
constexpr unsigned char kDbfWithMemo = 0x83;
constexpr char kDbfEof = 0x1A;

struct DbfHeader {
  unsigned char version = kDbfPlain;
  int year = 0, month = 0, day = 0;  // date of last update (year in full)
  std::uint32_t count = 0;           // record count as stored
  std::uint16_t headerLen = 0;
  std::uint16_t recLen = 0;
  std::vector<FieldDef> fields;

  bool hasMemo() const;
};

// Checks names, types and widths, computes offsets, record and header length.
// The version becomes 83h when a memo field is present.
Result<DbfHeader> makeDbfHeader(std::vector<FieldDef> fields);

// The whole header: 32 + 32n bytes, 0Dh, 00h.
std::string encodeDbfHeader(const DbfHeader& h);
// The year a header's year byte stands for. dBASE III+ stores the year less 1900 (2027
// is 127); many other writers, spreadsheets among them, store the year within its
// century (2027 is 27). A byte below 80 is therefore read as 20xx, 80 and above as
// 1900 + the byte, as other readers do; the desk itself keeps writing year - 1900.
int headerYear(unsigned char stored);
// The 7 bytes at offset 1 (date and count) that change on every append.
void encodeDateCount(const DbfHeader& h, unsigned char out[7]);

// The first 32 bytes tell how long the whole header is (its bytes 8-9).
constexpr std::size_t kDbfPrefix = 32;
Result<DbfHeader> decodeDbfHeader(std::string_view bytes, const std::string& file = {});

}  // namespace virivu::runtime
