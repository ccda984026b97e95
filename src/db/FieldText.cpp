/*
 * Formats float and date-time values as text. Values in a common range take a fast path built on
 * std::to_chars or fixed two-digit writes. Every other value goes to the base FloatToStr,
 * DateToStr, TimeToStr or DateTimeToStr, whose text the fast paths reproduce.
 */
#include "db/FieldText.h"

#include "base/DateTime.h"
#include "base/Locale.h"
#include "base/Variant.h"

#include <charconv>
#include <cmath>

namespace vantaro {

namespace {

// Writes v as exactly two decimal digits and advances p past them, so v must lie in 0..99; for
// example, 7 gives "07".
void Put2(char*& p, int v)
{
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
}

} // namespace

std::string FloatText(double v)
{
    // Within this range 15 significant digits never need an exponent, in printf's "%.15g" nor in
    // FloatToStr, so the two agree digit for digit.
    double a = std::fabs(v);
    if (!(a >= 1e-4 && a < 1e14))
        return FloatToStr(v);
    char buf[40];
    // Gives at most 15 significant digits in general format; for example, 0.1 gives "0.1", and
    // 1.0/3 gives "0.333333333333333".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string out(buf, r.ptr);
    // to_chars always writes '.', so the locale's separator replaces it to match FloatToStr.
    char sep = Locale().DecimalSeparator;
    if (sep != '.')
        for (char& c : out)
            if (c == '.')
                c = sep;
    return out;
}

std::string DateTimeText(TFieldType type, double days)
{
    const FormatSettings& fs = Locale();
    // The fast path builds only this fixed layout, so any other date or time format, or other
    // separators, falls back to the base formatters.
    bool plain = fs.ShortDateFormat == "yyyy-mm-dd" && fs.LongTimeFormat == "hh:nn:ss" && fs.DateSeparator == '-'
                 && fs.TimeSeparator == ':';
    // Pure times, non-finite values and days outside the range handled here also take the base
    // formatters.
    if (!plain || type == ftTime || !std::isfinite(days) || days < 0 || days >= 2958466.0)
        return type == ftDate ? DateToStr(days) : type == ftTime ? TimeToStr(days) : DateTimeToStr(days);
    DateParts d = DecodeDate(days);
    TimeParts t = DecodeTime(days);
    char buf[24];
    char* p = buf;
    // The year is written as two pairs of digits to get four characters; for example, 2024 gives
    // "20" then "24".
    Put2(p, d.Year / 100);
    Put2(p, d.Year % 100);
    *p++ = '-';
    Put2(p, d.Month);
    *p++ = '-';
    Put2(p, d.Day);
    // A date-time exactly at midnight prints as the date alone, and an ftDate value never gets a
    // time part.
    if (type != ftDate && (t.Hour != 0 || t.Minute != 0 || t.Second != 0)) {
        *p++ = ' ';
        Put2(p, t.Hour);
        *p++ = ':';
        Put2(p, t.Minute);
        *p++ = ':';
        Put2(p, t.Second);
    }
    return std::string(buf, p);
}

} // namespace vantaro
