// Picture-string formatting of numbers and date-times: one set of rules for report display formats,
// the grid's date and float masks and the report functions that format values. None of these throws:
// a value the pattern cannot show comes back as its plain text.
#pragma once

#include "base/DateTime.h"
#include "base/Locale.h"

#include <string>
#include <string_view>

namespace vantaro {

// Number pattern: "0" digit, "#" optional digit, "." decimal point (the first one; later ones are
// dropped), "," anywhere turns on thousands grouping, "E+" "E-" "e+" "e-" with up to four "0"s for
// scientific form, '...' and "..." literals, other characters copied. Up to three ";" sections:
// positive; negative (shown without its own minus); zero. An empty or missing section falls back to
// the first, which then carries the minus. A value that rounds to zero uses the zero section (or the
// first) and shows no minus. The value is first taken to 15 significant digits (what a double holds)
// and the last shown digit is then rounded half away from zero, so 1.005 with "0.00" gives "1.01".
// An empty pattern or positive section gives the general form (as FloatToStr), and so do values of
// 1e18 and more without an exponent in the pattern, and NaN or infinities. The settings supply the
// decimal and thousands separators.
std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& settings);
std::string FormatFloat(std::string_view pattern, double value); // with Locale()

// Fixed notation with `decimals` places (at most 18), thousands grouping when asked; 15 significant
// digits, the last rounded half away from zero; more than 15 integer digits give the general form.
std::string FormatFixed(double value, int decimals, bool thousands, const FormatSettings& settings);

// Date-time pattern (days since 1899-12-30): c, d, dd, ddd, dddd, ddddd (short date), dddddd (long
// date), m, mm, mmm, mmmm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz, t (short time), tt (long time),
// am/pm and a/p (as written, and a 12-hour clock for h), ampm (the locale's strings), "/" the date
// separator, ":" the time separator, '...' and "..." literals, other characters copied. "m" or "mm"
// after an hour, with no other letter between (separators and quoted text may be), means minutes.
// Empty pattern = "c". A value outside 0001-01-01 .. 9999-12-31 gives the plain number text.
std::string FormatDateTime(std::string_view pattern, DateTime dt, const FormatSettings& settings);

} // namespace vantaro
