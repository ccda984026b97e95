// Date-time values as doubles counting days from 1899-12-30 (the fraction is the time of day), with
// encoding, decoding, the clock, and picture-string formatting/parsing through the locale settings.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vantaro {

using DateTime = double;

struct DateParts {
    int Year = 1899, Month = 12, Day = 30;
};
struct TimeParts {
    int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, DateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int ms, DateTime& result);
// Throw vantaro::Error on an invalid date or time.
DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int ms = 0);
DateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms = 0);
// Negative values count back from 1899-12-30 with a positive time fraction (-1.25 is 1899-12-29 06:00).
DateParts DecodeDate(DateTime dt);
TimeParts DecodeTime(DateTime dt);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(DateTime dt);

// A reading of the system clock as a local date-time (milliseconds kept; a leap second counts as 59).
DateTime FromClock(std::chrono::system_clock::time_point t);
DateTime Now(); // FromClock of the clock now
DateTime Today();

// Picture-string formatting with the process-wide locale (the rules are those of PictureFormat.h).
std::string FormatDateTime(std::string_view format, DateTime dt);
std::string DateToStr(DateTime dt);     // short date format
std::string TimeToStr(DateTime dt);     // long time format
std::string DateTimeToStr(DateTime dt); // short date, then the long time unless midnight exactly

// Parse numbers separated by the date (time) separator, in the order of the short date format's
// y/m/d letters. Dates accept an optional time part after a blank. False when not a valid date/time.
bool TryStrToDate(std::string_view text, DateTime& result);
bool TryStrToTime(std::string_view text, DateTime& result);
bool TryStrToDateTime(std::string_view text, DateTime& result);
// As above, throwing vantaro::Error ("'x' is not a valid date") on failure.
DateTime StrToDate(std::string_view text);
DateTime StrToTime(std::string_view text);
DateTime StrToDateTime(std::string_view text);

} // namespace vantaro
