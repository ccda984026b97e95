/*
 * Checks small utilities, each test standing alone: a string-keyed cache that empties itself when
 * full, half-even rounding, a fixed-point running total in ten-thousandths, colour names and
 * numbers in both directions, and date-times counted in days from 1899-12-30. The expected values
 * pin down ties in rounding, the limits at which totals turn invalid, and the locale's separators
 * and names used in formatting and parsing.
 */
#include "base/Colors.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/FixedTotal.h"
#include "base/Rounding.h"
#include "base/StringCache.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace vantaro;

namespace {

TEST(StringCache, KeepsEveryKeyUntilFullThenStartsAgain)
{
    // Keys that differ only in their ends, an empty key and a long one; far more than fit, so the
    // cache wraps round several times and every look-up must still answer right or not at all.
    TStringCache<int> cache(100);
    // Key 0 is the empty string, multiples of 7 are 40 'x' characters followed by the number, and
    // the rest are plain decimals. All 1000 keys therefore differ, and Find must come back empty
    // before each Insert.
    auto key = [](int i) { return i == 0 ? std::string() : i % 7 == 0 ? std::string(40, 'x') + std::to_string(i) : std::to_string(i); };
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(cache.Find(key(i)), nullptr) << i;
        EXPECT_EQ(cache.Insert(key(i), i), i);
        // Everything since the cache last started again is there with its own value.
        const int first = i / 100 * 100;
        for (int k = first; k <= i; k += 13)
            ASSERT_TRUE(cache.Find(key(k)) && *cache.Find(key(k)) == k) << k << " after " << i;
        if (first > 0) {
            EXPECT_EQ(cache.Find(key(first - 1)), nullptr);
        }
    }
    EXPECT_EQ(cache.Size(), 100u);
    cache.Clear();
    EXPECT_EQ(cache.Find(key(999)), nullptr);
}

TEST(Rounding, HalvesGoToEven)
{
    const struct {
        double x, r;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2},
                 {2.5001, 3}, {-2.6, -3}, {1e16 + 2, 1e16 + 2}, {4503599627370497.0, 4503599627370497.0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.x), c.r) << c.x;
    // 123.5 x 10000 is exactly 1235000. A value past the 64-bit range clamps to INT64_MAX, and
    // HalfOf truncates toward zero, so -5 gives -2.
    EXPECT_EQ(RoundToInt64(123.5 * 10000), 1235000);
    EXPECT_EQ(RoundToInt64(1e30), INT64_MAX);
    EXPECT_EQ(HalfOf(-5), -2);
    EXPECT_EQ(HalfOf(5), 2);
}

// Totals in ten-thousandths: exact beyond the 64-bit range where an int64 accumulator stopped at
// 922337203685477.5807, and invalid (never a clamped figure) where even 128 bits cannot hold them.
TEST(FixedTotal, StaysExactPastSixtyFourBitsAndRefusesBeyond)
{
    TFixedTotal t;
    for (int i = 0; i < 4; ++i)
        t.Add(600000000000000.0);
    ASSERT_TRUE(t.Valid());
    // Four adds of 6e14 give 2.4e15. That is 2.4e19 units, past INT64_MAX of about 9.22e18, so the
    // units type must be wider than 64 bits.
    EXPECT_TRUE(t.Units() == static_cast<TFixedUnits>(2400000000000000LL) * 10000);
    EXPECT_DOUBLE_EQ(t.Value(), 2400000000000000.0);

    TFixedTotal cents;
    for (int i = 0; i < 3; ++i)
        cents.Add(0.1);
    // Each 0.1 becomes 1000 units, so three of them sum to exactly 3000, where a double sum would
    // miss 0.3.
    EXPECT_TRUE(cents.Units() == 3000);
    cents.Subtract(0.1);
    EXPECT_TRUE(cents.Units() == 2000);

    // A huge, infinite or NaN value makes the total invalid. It stays invalid after a good Add,
    // and its Value reads 0.
    for (double bad : {1e300, -1e300, std::nan(""), HUGE_VAL}) {
        TFixedTotal x = TFixedTotal::Of(1.0);
        x.Add(bad);
        EXPECT_FALSE(x.Valid()) << bad;
        x.Add(1.0);
        EXPECT_FALSE(x.Valid()) << "stays invalid";
        EXPECT_EQ(x.Value(), 0.0);
    }
    // (((1 << 126) - 1) << 1) + 1 is 2^127 - 1, the largest signed 128-bit value. Starting 5 below
    // it and adding 10 overflows, and the total turns invalid instead of wrapping.
    TFixedTotal big = TFixedTotal::OfUnits((((TFixedUnits{1} << 126) - 1) << 1) + 1 - 5);
    big.AddUnits(10);
    EXPECT_FALSE(big.Valid());
}

// total := round(total + value x 10000), halves to the even neighbour of the new total: a value
// ending in half a unit adds its lower or its upper unit by the parity of what is there already.
TEST(FixedTotal, TiesGoToTheEvenTotal)
{
    const struct {
        long long start;  // units
        double value;
        bool subtract;
        long long expected;
    } cases[] = {
        {0, 259.76875, false, 2597688},     // 2597687.5 exactly in doubles
        {1, 259.76875, false, 2597688},     // 2597688.5 -> 2597688: adds the lower unit
        {0, 275.36875, false, 2753688},
        {2597688, 275.36875, false, 5351376},  // 5351375.5 -> 5351376
        {1, 275.36875, false, 2753688},
        {0, 0.00005, false, 0},             // 0.5
        {1, 0.00005, false, 2},             // 1.5
        {2, 0.00005, false, 2},             // 2.5
        {0, 0.00125, false, 12},            // 12.5
        {1, 0.00125, false, 14},            // 13.5
        {0, 2.50005, false, 25000},         // 25000.5
        {3, 2.50005, false, 25004},         // 25003.5
        {1, -0.00005, false, 0},            // 0.5
        {0, -0.00005, false, 0},            // -0.5
        {-1, -0.00005, false, -2},          // -1.5
        {-2, -259.76875, false, -2597690},  // -2597689.5
        {3, 0.00005, true, 2},              // 2.5
        {4, 0.00005, true, 4},              // 3.5
        {0, 0.00015, false, 1},             // 1.4999999999999998: no tie
        {0, 12.34565, false, 123456},       // 123456.49999999999
        {0, 0.1, false, 1000},
    };
    for (const auto& c : cases) {
        // The whole sum start + value x 10000 is rounded once, so a tie depends on the start. For
        // example, 1 + 2597687.5 is 2597688.5, which goes to the even 2597688, adding the lower
        // unit.
        TFixedTotal t = TFixedTotal::OfUnits(c.start);
        if (c.subtract)
            t.Subtract(c.value);
        else
            t.Add(c.value);
        EXPECT_TRUE(t.Valid());
        EXPECT_EQ(static_cast<long long>(t.Units()), c.expected) << c.start << (c.subtract ? " - " : " + ") << c.value;
    }
    // A record's own contribution is round(value x 10000) alone.
    EXPECT_TRUE(TFixedTotal::Of(259.76875).Units() == 2597688);
    EXPECT_TRUE(TFixedTotal::Of(0.00005).Units() == 0);
}

TEST(Colors, NamesBothWays)
{
    const struct {
        Color c;
        const char* text;
    } cases[] = {
        {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},
        {0xFF0000, "clBlue"}, {0xFFFFFF, "clWhite"}, {0x80000005, "clWindow"}, {0x80000008, "clWindowText"},
        {0x8000000F, "clBtnFace"}, {0x80000018, "clInfoBk"}, {0x1FFFFFFF, "clNone"}, {0x00123456, "$00123456"},
        {0x80000019, "$80000019"}, {0xFFFFFFFF, "$FFFFFFFF"},
    };
    // Named colours print as their names and round-trip. Unnamed values such as 0x80000019 or
    // 0xFFFFFFFF print as '$' followed by eight hex digits.
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(c.c), c.text);
        EXPECT_EQ(StringToColor(c.text), c.c) << c.text;
    }
}

TEST(Colors, ReadingAcceptsCaseNumbersAndRejectsJunk)
{
    EXPECT_EQ(StringToColor("clblack"), clBlack);
    EXPECT_EQ(StringToColor(" CLSILVER "), clSilver);
    // Plain decimal 12632256 is 0xC0C0C0, which is clSilver. "0xFF" is 255, the value clRed has in
    // the table above.
    EXPECT_EQ(StringToColor("12632256"), clSilver);
    EXPECT_EQ(StringToColor("$00c0c0c0"), clSilver);
    EXPECT_EQ(StringToColor("0xFF"), clRed);
    EXPECT_EQ(StringToColor("-16777201"), 0xFF00000Fu); // negative numbers as their 32-bit pattern
    // "$100000000" has nine hex digits and "4294967296" is 2^32, so both exceed 32 bits. Each bad
    // text throws Error rather than yielding a colour.
    for (const char* bad : {"", "clPink", "$", "12x", "$100000000", "4294967296"})
        EXPECT_THROW(StringToColor(bad), Error) << bad;
    // ColorToRGB is expected to give 0xFFFFFF for clWindow and to leave a plain colour such as
    // 0x123456 unchanged.
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
}

TEST(DateTime, EncodeDecode)
{
    const struct {
        int y, m, d;
        double days;
    } cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 1, 1, 36526}, {2024, 2, 29, 45351}, {1899, 12, 29, -1},
                 {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
    // Day 0 is 1899-12-30, so 1900-01-01 is 2 and the day before the epoch is -1. Encoding and
    // decoding must hold from year 1 to 9999.
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days);
        DateParts p = DecodeDate(c.days);
        EXPECT_EQ(p.Year, c.y);
        EXPECT_EQ(p.Month, c.m);
        EXPECT_EQ(p.Day, c.d);
    }
    EXPECT_THROW(EncodeDate(2023, 2, 29), Error);
    EXPECT_THROW(EncodeTime(24, 0, 0), Error);

    DateTime dt = EncodeDateTime(2024, 3, 5, 13, 45, 30, 250);
    TimeParts t = DecodeTime(dt);
    EXPECT_EQ(t.Hour, 13);
    EXPECT_EQ(t.Minute, 45);
    EXPECT_EQ(t.Second, 30);
    EXPECT_EQ(t.MilliSecond, 250);
    // Before the epoch the fraction still counts forward from the day's start.
    DateTime before = EncodeDateTime(1899, 12, 29, 6, 0, 0);
    // -1.25 is day -1 with 0.25 of a day, which is six hours. The sign marks the day and does not
    // run the time backward.
    EXPECT_DOUBLE_EQ(before, -1.25);
    EXPECT_EQ(DecodeTime(before).Hour, 6);
    EXPECT_EQ(DecodeDate(before).Day, 29);
}

TEST(DateTime, DayOfWeekAndClock)
{
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 1)), 2); // Monday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 7)), 1); // Sunday
    EXPECT_EQ(DayOfWeek(0), 7);                      // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(-1), 6);
}

// A clock reading as the local date-time, to the millisecond; Now and Today read the clock so, even
// when midnight passes between two readings.
TEST(DateTime, ClockReadingsAreLocalDateTimes)
{
    using namespace std::chrono;
    const struct {
        int y, mo, d, h, mi, s, ms;
    } cases[] = {{2024, 2, 29, 23, 59, 59, 999}, {2025, 1, 1, 0, 0, 0, 0}, {2003, 10, 12, 14, 7, 9, 45}};
    for (const auto& c : cases) {
        std::tm local{};
        local.tm_year = c.y - 1900;
        local.tm_mon = c.mo - 1;
        local.tm_mday = c.d;
        local.tm_hour = c.h;
        local.tm_min = c.mi;
        local.tm_sec = c.s;
        // tm_isdst = -1 lets mktime decide daylight saving itself, so the reading is the given
        // local wall time on any machine.
        local.tm_isdst = -1;
        const auto reading = system_clock::from_time_t(std::mktime(&local)) + milliseconds(c.ms);
        EXPECT_EQ(FromClock(reading), EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)) << c.y << "-" << c.mo;
    }
    const DateTime before = FromClock(system_clock::now());
    const DateTime now = Now();
    const DateTime today = Today();
    const DateTime after = FromClock(system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    // Midnight can fall between the readings, so Today must equal the whole-day part of one of the
    // two bracketing readings.
    EXPECT_TRUE(today == std::floor(before) || today == std::floor(after)) << today;
}

TEST(DateTime, FormatAndParseWithLocale)
{
    DateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    const struct {
        const char* fmt;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd", "2024-03-05"}, {"yy/m/d", "24-3-5"}, {"hh:nn:ss.zzz", "14:07:09.045"},
        {"hh:mm", "14:07"}, {"h:mm am/pm", "2:07 pm"}, {"yyyy'年'm'月'd'日'", "2024年3月5日"},
        {"c", "2024-03-05 14:07:09"}, {"dddd", "星期二"}, {"mmmm", "三月"}, {"tt", "14:07:09"},
    };
    // "mm" after an hour reads as minutes, and '/' prints as the locale's date separator '-'.
    // Quoted text such as '年' is copied as it stands.
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.fmt, dt), c.text) << c.fmt;
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "2024-03-05");
    EXPECT_EQ(DateToStr(dt), "2024-03-05");
    EXPECT_EQ(TimeToStr(dt), "14:07:09");

    EXPECT_EQ(StrToDate(" 2024-03-05 "), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDate("2024/3/5"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToTime("14:07:09"), EncodeTime(14, 7, 9));
    EXPECT_EQ(StrToTime("2:07 pm"), EncodeTime(14, 7, 0));
    EXPECT_EQ(StrToDateTime("2024-03-05 14:07"), EncodeDateTime(2024, 3, 5, 14, 7, 0));
    // Impossible dates, trailing junk, empty fields and hour 25 each make TryStrToDateTime return
    // false, while StrToDate throws Error.
    for (const char* bad : {"", "2024-02-30", "2024-03-05x", "abc", "2024--5", "25:00"}) {
        DateTime d = 0;
        EXPECT_FALSE(TryStrToDateTime(bad, d)) << bad;
    }
    EXPECT_THROW(StrToDate("2024-13-01"), Error);
}

} // namespace
