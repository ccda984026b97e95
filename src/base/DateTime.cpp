/*
 * Converts between day counts held in doubles, where 1899-12-30 is day 0 and the fraction is the
 * time of day, and calendar and clock fields, and parses date and time text using the process-wide
 * locale settings. Date encoding validates the fields and then turns them into a day count from
 * 1970-01-01, which kEpoch re-bases. Parsing trims the text, then ScanDate and ScanTime advance
 * one shared position through it, and each Try function succeeds only when that position reaches
 * the end. The throwing functions wrap the Try ones, and formatting passes the locale to the
 * picture-format overload.
 */
#include "base/DateTime.h"

#include "base/Error.h"
#include "base/Locale.h"
#include "base/PictureFormat.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace vantaro {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counting March as the first month puts the leap day at the end of the counted year, so
    // January and February belong to the previous year (2000-02-29 is counted in 1999).
    y -= m <= 2;
    // This is floor division for negative years as well: y = -1 gives (-1 - 399) / 400 = -1.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The day within the March-based year: m = 3 gives 0, and m = 2 gives (153 * 11 + 2) / 5 =
    // 337, which is the number of days from March 1 to February 1.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The offset makes 1970-01-01 count as day 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day)
{
    // This is the inverse of DaysFromCivil: the shift makes the count start at the March 1 that
    // opens the 400-year cycle.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The subtractions and addition remove the leap days of the 4-, 100- and 400-year cycles,
    // whose lengths less one are 1460, 36524 and 146096, so that dividing by 365 gives the year of
    // the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp runs from 0 (March) to 11 (February). Values 10 and 11 become January and February, and
    // the next line moves them back into the calendar year that follows.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

// This is a negative count, so subtracting it makes 1899-12-30 encode as 0 and 1970-01-01 encode
// as 25569.
const long long kEpoch = DaysFromCivil(1899, 12, 30);

// Whole milliseconds of the time-of-day part (the fraction's magnitude, also for negative dates).
long long TimeMs(DateTime dt)
{
    // Taking the magnitude makes -1.25 yield 0.25, which is 06:00, as for positive days.
    double frac = std::fabs(dt - std::trunc(dt));
    long long ms = std::llround(frac * 86400000.0);
    // Rounding a fraction just below 1 can produce 86400000 (24:00). The clamp keeps the result at
    // 23:59:59.999.
    return ms >= 86400000 ? 86399999 : ms;
}

bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view what)
{
    // The caller must keep pos no greater than s.size(). what must be lower case because it is
    // compared with lowered characters.
    if (s.size() - pos < what.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[pos + i])) != what[i])
            return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to three numbers separated by one of the separators; returns how many were read.
int ScanNumbers(std::string_view s, size_t& pos, std::string_view separators, int (&nums)[4], int max)
{
    int count = 0;
    while (count < max) {
        size_t start = pos;
        long long v = 0;
        // At most nine digits are taken, so v always fits an int. A longer number leaves digits
        // unread, and the callers then reject the text at their end-of-text or blank check.
        while (pos < s.size() && IsDigit(s[pos]) && pos - start < 9)
            v = v * 10 + (s[pos++] - '0');
        if (pos == start)
            return count == 0 ? 0 : -1; // a separator not followed by a number
        nums[count++] = static_cast<int>(v);
        // A separator is consumed only while more numbers are allowed, so the one after the last
        // allowed number stays for the caller to see.
        if (pos < s.size() && separators.find(s[pos]) != std::string_view::npos && count < max)
            ++pos;
        else
            break;
    }
    return count;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool ScanDate(std::string_view s, size_t& pos, DateTime& result)
{
    const FormatSettings& loc = Locale();
    // Both the locale's date separator and '/' are accepted.
    std::string seps{loc.DateSeparator, '/'};
    int nums[4] = {};
    int n = ScanNumbers(s, pos, seps, nums, 3);
    if (n < 2)
        return false;
    // Order of the fields as they appear in the short date format.
    std::string order;
    // The first appearance of each letter sets the order, so "dd.mm.yyyy" gives "dmy". A format
    // lacking any of the three letters falls back to year, month, day.
    for (char c : loc.ShortDateFormat) {
        char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((l == 'y' || l == 'm' || l == 'd') && order.find(l) == std::string::npos)
            order += l;
    }
    if (order.size() != 3)
        order = "ymd";
    int y = 0, m = 0, d = 0;
    if (n == 3) {
        for (int k = 0; k < 3; ++k)
            (order[k] == 'y' ? y : order[k] == 'm' ? m : d) = nums[k];
    } else {
        // Two numbers: month and day of the current year.
        std::string md = order;
        // With two numbers the year is dropped from the order, so "dmy" becomes "dm".
        md.erase(md.find('y'), 1);
        for (int k = 0; k < 2; ++k)
            (md[k] == 'm' ? m : d) = nums[k];
        y = DecodeDate(Today()).Year;
    }
    // Two-digit years fall in a window around the current year. If the current year were 2030, 85
    // would become 2085, which is more than 50 years ahead, so it becomes 1985, while 75 would
    // stay 2075.
    if (n == 3 && y < 100) {
        int current = DecodeDate(Today()).Year;
        y += current / 100 * 100;
        if (y > current + 50)
            y -= 100;
    }
    return TryEncodeDate(y, m, d, result);
}

bool ScanTime(std::string_view s, size_t& pos, DateTime& result)
{
    const FormatSettings& loc = Locale();
    std::string seps{loc.TimeSeparator};
    int nums[4] = {};
    int n = ScanNumbers(s, pos, seps, nums, 3);
    if (n < 1)
        return false;
    int ms = 0;
    // Milliseconds are read only after hour, minute and second. Digits past the third are consumed
    // but ignored, and fewer digits are padded, so ".5" gives 500.
    if (n == 3 && pos < s.size() && (s[pos] == '.' || s[pos] == loc.DecimalSeparator)) {
        ++pos;
        int digits = 0;
        while (pos < s.size() && IsDigit(s[pos])) {
            if (digits < 3)
                ms = ms * 10 + (s[pos] - '0');
            ++digits;
            ++pos;
        }
        for (; digits < 3; ++digits)
            ms *= 10;
    }
    if (n == 1 && (pos >= s.size() || s[pos] != ' '))
        return false; // a bare number is not a time unless am/pm follows
    int h = nums[0], m = n > 1 ? nums[1] : 0, sec = n > 2 ? nums[2] : 0;
    size_t p = pos;
    while (p < s.size() && s[p] == ' ')
        ++p;
    auto suffix = [&](std::string_view am) { return StartsWithNoCase(s, p, am); };
    int ampm = 0;
    // The English letters are tested before the locale's AM and PM strings. The locale strings are
    // compared case-sensitively.
    if (suffix("am") || suffix("a")) {
        ampm = 1;
    } else if (suffix("pm") || suffix("p")) {
        ampm = 2;
    } else if (s.substr(p, loc.TimeAMString.size()) == loc.TimeAMString) {
        ampm = 1;
        p += loc.TimeAMString.size();
    } else if (s.substr(p, loc.TimePMString.size()) == loc.TimePMString) {
        ampm = 2;
        p += loc.TimePMString.size();
    }
    if (ampm != 0) {
        if (suffix("am") || suffix("pm"))
            p += 2;
        else if (suffix("a") || suffix("p"))
            p += 1;
        // Only 1 to 12 is valid with AM or PM. 12 AM maps to 0, 12 PM to 12 and 3 PM to 15.
        if (h < 1 || h > 12)
            return false;
        h = (h % 12) + (ampm == 2 ? 12 : 0);
        // The position moves past the suffix only when one was found, so the blanks before other
        // text remain for the caller to reject.
        pos = p;
    } else if (n == 1) {
        return false;
    }
    return TryEncodeTime(h, m, sec, ms, result);
}

} // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, DateTime& result)
{
    // Years run from 1 to 9999, and the day is checked against the length of its month, so
    // 1900-02-29 fails and 2000-02-29 passes.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    result = static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, DateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999)
        return false;
    // For example, 12:00 gives 0.5 and 06:00 gives 0.25.
    result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / 86400000.0;
    return true;
}

DateTime EncodeDate(int year, int month, int day)
{
    DateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw Error("Invalid argument to date encode");
    return r;
}

DateTime EncodeTime(int hour, int minute, int second, int ms)
{
    DateTime r = 0;
    if (!TryEncodeTime(hour, minute, second, ms, r))
        throw Error("Invalid argument to time encode");
    return r;
}

DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms)
{
    DateTime d = EncodeDate(year, month, day);
    DateTime t = EncodeTime(hour, minute, second, ms);
    // Before the epoch the time still counts forward from the day (see DecodeDate).
    return d >= 0 ? d + t : d - t;
}

DateParts DecodeDate(DateTime dt)
{
    DateParts p;
    // Non-finite values, and values beyond what is taken as the four-digit-year range, return the
    // default parts, which are 1899-12-30.
    if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6)
        return p;
    // Truncation toward zero makes -1.25 fall on day -1, which is 1899-12-29.
    CivilFromDays(static_cast<long long>(std::trunc(dt)) + kEpoch, p.Year, p.Month, p.Day);
    return p;
}

TimeParts DecodeTime(DateTime dt)
{
    TimeParts t;
    if (!std::isfinite(dt))
        return t;
    long long ms = TimeMs(dt);
    // For example, 0.75 gives 64800000 ms, which decodes as 18:00:00.000.
    t.MilliSecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.Second = static_cast<int>(ms % 60);
    ms /= 60;
    t.Minute = static_cast<int>(ms % 60);
    t.Hour = static_cast<int>(ms / 60);
    return t;
}

int DayOfWeek(DateTime dt)
{
    // 1899-12-30 was a Saturday.
    long long day = static_cast<long long>(std::trunc(dt));
    // The outer modulo keeps the result non-negative for dates before the epoch: day 0 gives 6
    // (Saturday) and day -1 gives 5 (Friday).
    long long w = ((day + 6) % 7 + 7) % 7; // 0 = Sunday
    return static_cast<int>(w) + 1;
}

DateTime FromClock(std::chrono::system_clock::time_point now)
{
    using namespace std::chrono;
    std::time_t secs = system_clock::to_time_t(now);
    // This is negative for clock readings before 1970, which is why a negative value is clamped to
    // 0 below.
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // tm_sec can be 60 during a leap second.
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec, ms < 0 ? 0 : ms);
}

DateTime Now() { return FromClock(std::chrono::system_clock::now()); }

// Now is never negative, so floor simply drops the time of day.
DateTime Today() { return std::floor(Now()); }

std::string FormatDateTime(std::string_view format, DateTime dt) { return FormatDateTime(format, dt, Locale()); }

std::string DateToStr(DateTime dt) { return FormatDateTime(Locale().ShortDateFormat, dt); }
std::string TimeToStr(DateTime dt) { return FormatDateTime(Locale().LongTimeFormat, dt); }
std::string DateTimeToStr(DateTime dt) { return FormatDateTime("c", dt); }

bool TryStrToDate(std::string_view text, DateTime& result)
{
    std::string_view s = Trim(text);
    size_t pos = 0;
    DateTime d = 0;
    if (!ScanDate(s, pos, d))
        return false;
    // The whole trimmed text must be a date, so text with a time part fails here even though
    // TryStrToDateTime accepts it.
    if (pos != s.size())
        return false;
    result = d;
    return true;
}

bool TryStrToTime(std::string_view text, DateTime& result)
{
    std::string_view s = Trim(text);
    size_t pos = 0;
    DateTime t = 0;
    if (!ScanTime(s, pos, t) || pos != s.size())
        return false;
    result = t;
    return true;
}

bool TryStrToDateTime(std::string_view text, DateTime& result)
{
    std::string_view s = Trim(text);
    size_t pos = 0;
    DateTime d = 0;
    // A failed date scan may have moved pos. The time is parsed again from the start, so "10:30"
    // reads as a time because only one date number is found in it.
    if (!ScanDate(s, pos, d)) {
        // A time alone is a date-time on day 0.
        return TryStrToTime(s, result);
    }
    if (pos == s.size()) {
        result = d;
        return true;
    }
    // At least one blank must separate the date from the time. Further blanks are removed when
    // TryStrToTime trims the rest.
    if (s[pos] != ' ')
        return false;
    DateTime t = 0;
    if (!TryStrToTime(s.substr(pos), t))
        return false;
    result = d >= 0 ? d + t : d - t;
    return true;
}

DateTime StrToDate(std::string_view text)
{
    DateTime r = 0;
    if (!TryStrToDate(text, r))
        throw Error("'" + std::string(text) + "' is not a valid date");
    return r;
}

DateTime StrToTime(std::string_view text)
{
    DateTime r = 0;
    if (!TryStrToTime(text, r))
        throw Error("'" + std::string(text) + "' is not a valid time");
    return r;
}

DateTime StrToDateTime(std::string_view text)
{
    DateTime r = 0;
    if (!TryStrToDateTime(text, r))
        throw Error("'" + std::string(text) + "' is not a valid date and time");
    return r;
}

} // namespace vantaro
