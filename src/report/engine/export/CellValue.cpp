/*
 * Reads a printed text back as a spreadsheet value. ReadCellValue trims the text and rejects it
 * when empty or longer than 40 characters. It then tries a number (optional minus, thousands
 * commas, decimals, trailing percent), then a date with an optional time, then a bare time. The
 * first that matches sets the value and a number format that prints the text again. The second
 * overload keeps that format but puts in the unrounded figure when the printed number is that
 * figure rounded. RgbValue and HexRgb swap a colour's byte order.
 */
#include "report/engine/export/CellValue.h"

#include "base/Colors.h"
#include "base/DateTime.h"
#include "base/TextOps.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantaro {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from `i` on; their count in `n`.
long long ReadDigits(const std::string& s, std::size_t& i, int& n) {
    long long v = 0;
    n = 0;
    // A run stops after 18 digits, well within long long; the caller then finds a digit where a
    // separator or the end must be and fails.
    while (i < s.size() && IsDigit(s[i]) && n < 18) {
        v = v * 10 + (s[i] - '0');
        ++i;
        ++n;
    }
    return v;
}

bool ReadNumber(const std::string& s, TCellValue& out) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    std::string digits;
    bool grouped = false;
    int groupLen = -1;  // digits since the last thousands separator; -1 before the first
    int intDigits = 0;
    while (i < s.size() && (IsDigit(s[i]) || s[i] == ',')) {
        // "1,234" passes: the comma comes after one digit with no earlier group, and three digits
        // follow it. "1234,567" fails at the comma, because four digits come before the first
        // separator.
        if (s[i] == ',') {
            // Separators group by three, and never lead.
            if (intDigits == 0 || (groupLen >= 0 && groupLen != 3) || (groupLen < 0 && intDigits > 3)) return false;
            grouped = true;
            groupLen = 0;
        } else {
            digits += s[i];
            ++intDigits;
            if (groupLen >= 0) ++groupLen;
        }
        ++i;
    }
    // This rejects a short last group, as in "1,23" or "1,".
    if (intDigits == 0 || (grouped && groupLen != 3)) return false;
    // "007" is a code, not seven.
    if (intDigits > 1 && digits[0] == '0') return false;
    int decimals = 0;
    if (i < s.size() && s[i] == '.') {
        digits += '.';
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            digits += s[i++];
            ++decimals;
        }
        // "12." has no digits after the point, so it is not read as a number.
        if (decimals == 0) return false;
    }
    const bool percent = i < s.size() && s[i] == '%';
    if (percent) ++i;
    if (i != s.size()) return false;
    // A double keeps 15 significant digits: longer numbers (identity cards, bank accounts) stay text.
    if (intDigits + decimals > 15) return false;
    // digits holds only digits and the point, so strtod reads it as written. "-1,234.50%" gives
    // "1234.50", then -12.345 with format "#,##0.00%".
    double v = std::strtod(digits.c_str(), nullptr);
    if (negative) v = -v;
    std::string format = grouped ? "#,##0" : "0";
    if (decimals > 0) format += "." + std::string(static_cast<std::size_t>(decimals), '0');
    if (percent) {
        v /= 100;
        format += "%";
    }
    out.IsNumber = true;
    out.Number = v;
    out.NumberFormat = format;
    return true;
}

// "hh:nn" or "hh:nn:ss" from i to the end.
bool ReadTime(const std::string& s, std::size_t i, DateTime& t, std::string& format) {
    int n = 0;
    const long long h = ReadDigits(s, i, n);
    // Hours take one or two digits, while minutes and seconds take exactly two. TryEncodeTime
    // checks the ranges.
    if (n < 1 || n > 2 || i >= s.size() || s[i] != ':') return false;
    ++i;
    const long long m = ReadDigits(s, i, n);
    if (n != 2) return false;
    long long sec = 0;
    format = "hh:mm";
    if (i < s.size() && s[i] == ':') {
        ++i;
        sec = ReadDigits(s, i, n);
        if (n != 2) return false;
        format += ":ss";
    }
    if (i != s.size()) return false;
    return TryEncodeTime(static_cast<int>(h), static_cast<int>(m), static_cast<int>(sec), 0, t);
}

bool ReadDate(const std::string& s, TCellValue& out) {
    std::size_t i = 0;
    int n = 0;
    const long long y = ReadDigits(s, i, n);
    if (n != 4 || i >= s.size()) return false;
    std::string sep1, sep2, tail;
    // Each of the year, month and day characters is matched as three bytes, its length in UTF-8.
    const bool chinese = s.compare(i, 3, "年") == 0;
    if (chinese) {
        i += 3;
    } else if (s[i] == '-' || s[i] == '.' || s[i] == '/') {
        // The same separator must appear between month and day, so "2026-10/01" fails.
        sep1 = sep2 = std::string(1, s[i]);
        ++i;
    } else {
        return false;
    }
    int mn = 0, dn = 0;
    const long long m = ReadDigits(s, i, mn);
    if (mn < 1 || mn > 2) return false;
    if (chinese) {
        if (s.compare(i, 3, "月") != 0) return false;
        i += 3;
    } else {
        if (i >= s.size() || s.compare(i, sep2.size(), sep2) != 0) return false;
        i += sep2.size();
    }
    const long long d = ReadDigits(s, i, dn);
    if (dn < 1 || dn > 2) return false;
    if (chinese) {
        if (s.compare(i, 3, "日") != 0) return false;
        i += 3;
    }
    DateTime date = 0;
    if (!TryEncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), date)) return false;
    const std::string mm = mn == 2 ? "mm" : "m", dd = dn == 2 ? "dd" : "d";
    // "2026年1月5日" gives yyyy"年"m"月"d"日"; the quotes make the spreadsheet print those characters
    // literally.
    std::string format = chinese ? "yyyy\"年\"" + mm + "\"月\"" + dd + "\"日\"" : "yyyy" + sep1 + mm + sep2 + dd;
    if (i < s.size()) {
        // A time must follow a single space. "2026-10-01 08:30" adds the time to the date and
        // appends " hh:mm".
        if (s[i] != ' ') return false;
        DateTime t = 0;
        std::string tf;
        if (!ReadTime(s, i + 1, t, tf)) return false;
        date += t;
        format += " " + tf;
    }
    out.IsNumber = true;
    out.Number = date;
    out.NumberFormat = format;
    return true;
}

} // namespace

TCellValue ReadCellValue(const std::string& raw) {
    TCellValue v;
    const std::string s = Trim(raw);
    if (s.empty() || s.size() > 40) return v;
    if (ReadNumber(s, v) || ReadDate(s, v)) return v;
    DateTime t = 0;
    std::string format;
    if (IsDigit(s[0]) && ReadTime(s, 0, t, format)) {
        v.IsNumber = true;
        v.Number = t;
        v.NumberFormat = format;
    }
    return v;
}

TCellValue ReadCellValue(const std::string& text, double full) {
    TCellValue v = ReadCellValue(text);
    // Only plain number formats take the full value; percentages, dates and times keep what the
    // text says.
    if (!v.IsNumber || !std::isfinite(full) || v.NumberFormat.find_first_not_of("#,0.") != std::string::npos) return v;
    // The digits printed after the decimal point: the printed number is within half of the last one.
    const std::size_t point = v.NumberFormat.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(v.NumberFormat.size() - point - 1);
    const double half = 0.5 * std::pow(10.0, -decimals);
    // If full is 1234.5678 and the text is "1,234.57", then decimals is 2 and half is 0.005. The
    // difference 0.0022 is within half, so the cell holds 1234.5678. The extra terms absorb
    // floating error at exactly half.
    if (std::fabs(full - v.Number) <= half * (1 + 1e-9) + 1e-12 * std::max(1.0, std::fabs(full))) v.Number = full;
    return v;
}

unsigned RgbValue(unsigned color) {
    const unsigned c = ColorToRGB(color);
    // The low and high bytes trade places: 0x00BBGGRR becomes 0xRRGGBB.
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

std::string HexRgb(unsigned color) {
    char buf[8];
    // The 24-bit mask keeps the output to six hex digits plus the terminator in buf.
    std::snprintf(buf, sizeof buf, "%06X", RgbValue(color) & 0xFFFFFFu);
    return buf;
}

} // namespace vantaro
