// Field codec: the text forms of the .DBF field types and their Values.
//
// A record stores every field as text (formats.md): C left-justified and blank-
// padded; N the text of STR(value, length, decimals); D "YYYYMMDD" (8 blanks for the
// empty date); L "T"/"F"/" "; M the .DBT block number in 10 columns. The functions
// here convert one field's bytes to a Value and back, and nothing else: memo texts are
// the memo file's business (memo_file.h). Dates are Julian day numbers, 0 = empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error/result.h"
#include "runtime/value/date.h"
#include "runtime/value/value.h"

namespace virivu::runtime {

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type = 'C';   // C, N, D, L, M
  int len = 0;       // width in the record (C: up to 65535)
  int dec = 0;       // decimals (N only)
  int offset = 0;    // offset inside the record; the delete flag is byte 0
};

// "YYYYMMDD" of a date, 8 blanks for the empty date (DTOS).
std::string dtos(std::int32_t julian);
// The date of a "YYYYMMDD" text; 0 for blanks; false when it is not a valid date.
bool parseDtos(std::string_view s, std::int32_t& julian);

// STR(value, width, decimals): right-justified in width; false when it does not fit.
bool formatNumber(double v, int width, int decimals, std::string& out);
// The number in a field's text: leading/trailing blanks allowed, all blanks = 0.
// False for text that is not a number.
bool parseNumber(std::string_view s, double& v);

// Decodes field f of a record (rec points at the record's flag byte). A memo field
// gives its block number as a numeric Value (0 = no memo). Garbled numbers and
// dates read as 0 / the empty date, as other xBase readers do.
void decodeField(const FieldDef& f, const char* rec, Value& out);
// Encodes v into field f of the record. Fails with BadArg for a wrong type, and for
// a number too wide for the field. A memo field takes its block number (numeric).
Status encodeField(const FieldDef& f, const Value& v, char* rec);
// The blank value of a field's type (what a blank appended record reads as).
Value blankValue(const FieldDef& f);

// The field-name rule of the table format: 1 to 10 characters, letters, digits and
// "_", starting with a letter or "_".
bool validFieldName(std::string_view name);

}  // namespace virivu::runtime
