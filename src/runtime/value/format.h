// Number, date and picture formatting as the xBase family shows values.
//
// STR: a number right-aligned in a width with a number of decimals, rounded half
// away from zero; a number that does not fit fills the width with '*'. Without an
// explicit width a number uses its own (a field's width); a computed number has
// none and takes 10 positions for the integer part plus the point and decimals.
// Decimals of a computed number default to SET DECIMALS when it has a fraction
// (under SET FIXED ON, always).
//
// TRANSFORM: a picture is "@functions template" or a template alone.
//   Functions: ! upper case, R template literals inserted rather than replacing,
//   Z blanks for zero, B numbers left-aligned, ( negatives in parentheses,
//   X " DB" after negatives, C " CR" after positives, E European (DD/MM/YY dates,
//   '.' and ',' swapped in numbers), S<n> and K are for entry fields and ignored here.
//   Template characters: 9 # digit positions; A N X any character; L Y logical
//   shown as T/F or Y/N; ! upper-case that character; $ * fill leading blanks of a
//   number; '.' the decimal point; ',' a thousands separator (a blank when no digit
//   stands before it). Other characters are literals.
#pragma once

#include <string>
#include <string_view>

#include "runtime/value/value.h"

namespace virivu::runtime {

struct Settings;

// Width and decimals STR() uses for a number when none are given.
int defaultDecimals(const Value& n, const Settings& set);
int defaultWidth(const Value& n, int decimals);

// STR(n, width, decimals) into 'out'; width <= 0 gives "" .
void formatNumber(std::string& out, double n, int width, int decimals);
// STR(n) with the value's own width and decimals.
void formatNumberDefault(std::string& out, const Value& n, const Settings& set);
std::string strOf(double n, int width, int decimals);

// VAL(text): leading blanks skipped, reads an optional sign, digits and one point,
// stops at the first other character. Sets decimals to the digits after the point.
Value valOf(std::string_view text);

// TRANSFORM(value, picture) into 'out'.
void transform(std::string& out, const Value& v, std::string_view picture, const Settings& set);
std::string transform(const Value& v, std::string_view picture, const Settings& set);

// The text a value shows as with no picture (the "?" display): numbers by STR,
// dates by DTOC, logicals ".T."/".F.", NIL "NIL".
void displayText(std::string& out, const Value& v, const Settings& set);

// One argument of an error description as the error box shows it:
// (C) "text" , (M) "text" , (N) 12 , (D) 01/02/93 , (L) .T. , (NIL) , (Array) , (Block) .
std::string errorArgText(const Value& v, const Settings& set);

}  // namespace virivu::runtime
