#include "base/PictureFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

namespace vantaro {
namespace {

struct FloatCase {
    const char* pattern;
    double value;
    const char* expected;
};

void CheckFloats(std::initializer_list<FloatCase> cases, const FormatSettings& fs = FormatSettings{})
{
    for (const FloatCase& c : cases)
        EXPECT_EQ(FormatFloat(c.pattern, c.value, fs), c.expected)
            << "pattern \"" << c.pattern << "\", value " << c.value;
}

TEST(FormatFloat, RoundsTheLastShownDigitHalfAwayFromZero)
{
    CheckFloats({
        {"0", 0.5, "1"},
        {"0", 1.5, "2"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 2.4999, "2"},
        {"0.00", 0.005, "0.01"},
        {"0.00", 1.005, "1.01"},   // the double is 1.00499999999999989...
        {"0.00", 2.675, "2.68"},
        {"0.00", -0.125, "-0.13"},
        {"0.00", 9.995, "10.00"},  // carry into a new integer digit
        {"#,##0.00", 999.995, "1,000.00"},
        {"0.0", 0.04999, "0.0"},
    });
}

TEST(FormatFloat, ValuesRoundingToZeroShowNoMinus)
{
    CheckFloats({
        {"0", -0.4, "0"},
        {"0.00", -0.001, "0.00"},
        {"0.00", -0.0, "0.00"},
        {"0.00;(0.00)", -0.001, "0.00"},       // no zero section: the first one
        {"0;(0);'zero'", -0.2, "zero"},
        {"0;(0);'zero'", 0.3, "zero"},
        {"#.##", -1e-9, ""},
    });
}

TEST(FormatFloat, DigitPlaceholders)
{
    CheckFloats({
        {"0000", 42, "0042"},
        {"00", 12345, "12345"},   // extra digits go in front
        {"#", 123456, "123456"},
        {"#", 0.4, ""},
        {"#", 0.6, "1"},
        {"#.##", 0.5, ".5"},
        {"#.##", 0, ""},
        {"#.##", 12.3, "12.3"},
        {"0.##", 5, "5"},          // no decimal point without decimals
        {"0.##", 5.1, "5.1"},
        {"0.#0", 5.1, "5.10"},     // decimals up to the last "0" are kept
        {"#0#", 5, "05"},          // digits are kept from the first "0" on
        {"#.00", 0.5, ".50"},
        {".00", 12.5, "12.50"},
        {"##0.", 5, "5"},
        {"##0.####", 1234.5, "1234.5"},
        {"0.00", 1234.5, "1234.50"},
        {"00-00", 1234, "12-34"},
        {"0.0.0", 1.25, "1.25"},   // only the first point counts
        {"0.00", 0.00000012345, "0.00"},
        {"0.000000000000000000", 0.1, "0.100000000000000000"},
    });
}

TEST(FormatFloat, ThousandsSeparators)
{
    CheckFloats({
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 0, "0.00"},
        {"#,##0", 999, "999"},
        {"#,##0", 1000, "1,000"},
        {",0", 1234567, "1,234,567"},
        {"0,000", 1234567, "1,234,567"},
        {"#,#", 0, ""},
        {"#,##0.00", 123456789012.25, "123,456,789,012.25"},
    });
}

TEST(FormatFloat, Literals)
{
    CheckFloats({
        {"'$'#,##0.00", 1234.5, "$1,234.50"},
        {"\"Total: \"0", 7, "Total: 7"},
        {"0.00 'kg'", 3.5, "3.50 kg"},
        {"0.00元", 5, "5.00元"},
        {"0';'0", 12, "1;2"},           // a quoted ";" does not start a section
        {"'0#.,'0", 3, "0#.,3"},
        {"0 'abc", 5, "5 abc"},         // an unterminated quote runs to the end
        {"'$'0", -5, "-$5"},
        {"'none'", 0, "none"},
    });
}

TEST(FormatFloat, Sections)
{
    CheckFloats({
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;(0.00)", 5, "5.00"},
        {"0.00;(0.00)", 0, "0.00"},
        {"0;(0);'zero'", 0, "zero"},
        {"0;(0);'zero'", -3, "(3)"},
        {"0;0", -5, "5"},               // the negative section brings no minus of its own
        {"0.0;;'nil'", -1.25, "-1.3"},  // empty negative section: the first, with a minus
        {"0.0;;'nil'", 0, "nil"},
        {"0;(0);", 0, "0"},             // empty zero section: the first
        {"#,##0.00;-#,##0.00;'-'", 0, "-"},
        {"#,##0.00;-#,##0.00;'-'", -1234, "-1,234.00"},
        {"0;1;2;3", 0, "2"},            // a fourth section is not used
        {";(0)", 5, "5"},               // no positive section: the general form
        {";(0)", -5, "(5)"},
        {";(0.0)", -0.01, "0"},
        {"0.00;0;0", -1.006, "1"},      // the negative section's own decimals
    });
}

TEST(FormatFloat, Scientific)
{
    CheckFloats({
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E+00", -1234.5, "-1.23E+03"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.0e-0", 1234.5, "1.2e3"},
        {"0.0E-0", 0.00125, "1.3E-3"},
        {"00.0E+0", 1234.5, "12.3E+2"},
        {"0.##E+00", 1500, "1.5E+03"},
        {"0E+0", 9.6, "1E+1"},
        {"0.0E+0", 125000, "1.3E+5"},
        {"0.00E+0000", 1e100, "1.00E+0100"},
        {"0.0E+0", 1e300, "1.0E+300"},
        {"0E", 5, "5E"},                // "E" without a sign is text
    });
}

TEST(FormatFloat, GeneralFormAndOutOfRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CheckFloats({
        {"", 1234.5, "1234.5"},
        {"", 1.0 / 3, "0.333333333333333"},
        {"", -0.5, "-0.5"},
        {"", 0, "0"},
        {"", 1e20, "1E20"},
        {"0", 1e18, "1E18"},            // too many fixed digits: general form
        {"#,##0.00", -2.5e25, "-2.5E25"},
        {"0", 999999999999999, "999999999999999"},
        {"0.00", nan, "NAN"},
        {"0.00", inf, "INF"},
        {"0.00E+00", -inf, "-INF"},
    });
}

TEST(FormatFloat, SeparatorsComeFromTheSettings)
{
    FormatSettings fs;
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = ' ';
    CheckFloats({
        {"0.00", 1.5, "1,50"},
        {"#,##0.00", 1234567.5, "1 234 567,50"},
        {"", 2.25, "2,25"},
        {"0", 1e19, "1E19"},
    }, fs);
}

TEST(FormatFloat, RepeatedValuesFollowPatternAndSeparators)
{
    // The same values again and again through more patterns than are kept parsed, with the
    // separators changing in between: each text is made for its own call.
    FormatSettings comma;
    comma.DecimalSeparator = ',';
    comma.ThousandSeparator = '.';
    const char* patterns[] = {"#,##0.00", "0.0", "0.000;(0.000)", "#,##0", "0%", "0.00E+00"};
    for (int round = 0; round < 3; ++round)
        for (const char* pattern : patterns)
            for (double v : {1234.5, -1234.5, 0.0, 1234.5, 7.25}) {
                const std::string dot = FormatFloat(pattern, v, FormatSettings{});
                std::string swapped = dot;
                for (char& c : swapped)
                    c = c == '.' ? ',' : c == ',' ? '.' : c;
                EXPECT_EQ(FormatFloat(pattern, v, comma), swapped) << pattern << " " << v;
                EXPECT_EQ(FormatFloat(pattern, v, FormatSettings{}), dot) << pattern << " " << v;
            }
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, FormatSettings{}), "1,234.50");
    EXPECT_EQ(FormatFloat("0.000;(0.000)", -1234.5, FormatSettings{}), "(1234.500)");
}

TEST(FormatFloat, WithoutSettingsUsesTheProcessLocale)
{
    EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1,234.50");
    LocaleDecimalGuard guard(',');
    EXPECT_EQ(FormatFloat("0.0", 2.5), "2,5");
}

// A separator swapped for one formatting call on one thread (a text object's display format) is not
// the separator of a report formatting on another thread meanwhile.
TEST(FormatFloat, ASeparatorSwappedOnOneThreadIsNotAnothersSeparator)
{
    LocaleDecimalGuard guard(',');
    std::string elsewhere;
    std::thread([&] { elsewhere = FormatFloat("0.00", 1.5); }).join();
    EXPECT_EQ(elsewhere, "1.50");
    EXPECT_EQ(FormatFloat("0.00", 1.5), "1,50");
}

TEST(FormatFixed, FixedAndNumberNotation)
{
    const FormatSettings fs;
    EXPECT_EQ(FormatFixed(3.7, 0, false, fs), "4");
    EXPECT_EQ(FormatFixed(2.5, 0, false, fs), "3");
    EXPECT_EQ(FormatFixed(1234.5, 2, false, fs), "1234.50");
    EXPECT_EQ(FormatFixed(1234.5, 2, true, fs), "1,234.50");
    EXPECT_EQ(FormatFixed(-0.004, 2, true, fs), "0.00");
    EXPECT_EQ(FormatFixed(-1234567.125, 2, true, fs), "-1,234,567.13");
    EXPECT_EQ(FormatFixed(0.5, -3, false, fs), "1");
    EXPECT_EQ(FormatFixed(1e16, 2, true, fs), "1E16");
}

// 2024-03-05 (a Tuesday) 14:07:09.045
DateTime Sample() { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); }

struct DateCase {
    const char* pattern;
    const char* expected;
};

void CheckDates(DateTime dt, std::initializer_list<DateCase> cases)
{
    const FormatSettings fs;
    for (const DateCase& c : cases)
        EXPECT_EQ(FormatDateTime(c.pattern, dt, fs), c.expected) << "pattern \"" << c.pattern << "\"";
}

TEST(FormatDateTime, DateParts)
{
    CheckDates(Sample(), {
        {"yyyy-mm-dd", "2024-03-05"},
        {"yy/m/d", "24-3-5"},            // "/" is the date separator
        {"dd.mm.yyyy", "05.03.2024"},
        {"yyyymmdd", "20240305"},
        {"y", "24"},
        {"yyy", "2024"},
        {"mmm", "3月"},
        {"mmmm", "三月"},
        {"ddd", "星期二"},
        {"dddd", "星期二"},
        {"ddddd", "2024-03-05"},
        {"dddddd", "2024年3月5日"},
        {"yyyy'年'mm'月'dd'日'", "2024年03月05日"},
        {"yyyy\"年\"m\"月\"", "2024年3月"},
        {"YYYY-MM-DD", "2024-03-05"},
    });
}

TEST(FormatDateTime, TimeParts)
{
    CheckDates(Sample(), {
        {"hh:nn:ss", "14:07:09"},
        {"h:n:s", "14:7:9"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"z", "45"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"c", "2024-03-05 14:07:09"},
        {"", "2024-03-05 14:07:09"},
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"hh a/p", "02 p"},
        {"hh ampm", "02 下午"},
        {"hh:nn 'am/pm'", "14:07 am/pm"},  // quoted: no 12-hour clock
    });
}

TEST(FormatDateTime, MonthOrMinute)
{
    CheckDates(Sample(), {
        {"hh:mm", "14:07"},
        {"h m", "14 7"},
        {"mm/dd hh:mm", "03-05 14:07"},
        {"hh'h'mm", "14h07"},
        {"hh:mm:ss mm", "14:07:09 03"},    // after seconds "mm" is the month again
        {"m", "3"},
        {"hh:mmm", "14:3月"},               // names are always months
        {"hhxmm", "14x03"},                 // a letter in between ends the hour
        {"nn", "07"},
    });
}

TEST(FormatDateTime, ClockEdges)
{
    CheckDates(EncodeDateTime(2024, 3, 5, 0, 0, 0), {
        {"c", "2024-03-05"},             // midnight: no time
        {"h am/pm", "12 am"},
        {"hh:nn:ss", "00:00:00"},
    });
    CheckDates(EncodeDateTime(2024, 3, 5, 12, 30, 0), {
        {"h:nn am/pm", "12:30 pm"},
        {"ampm", "下午"},
    });
    CheckDates(EncodeDateTime(2024, 3, 5, 11, 59, 59), {{"ampm h", "上午 11"}});
}

TEST(FormatDateTime, ValuesBeforeTheEpochAndOutOfRange)
{
    CheckDates(-1.25, {{"c", "1899-12-29 06:00:00"}});
    CheckDates(0, {{"c", "1899-12-30"}, {"dddd", "星期六"}});
    CheckDates(-693593, {{"yyyy-mm-dd", "0001-01-01"}});
    CheckDates(2958465.5, {{"yyyy-mm-dd hh:nn", "9999-12-31 12:00"}});
    CheckDates(2958466, {{"yyyy-mm-dd", "2958466"}});
    CheckDates(-693594, {{"yyyy-mm-dd", "-693594"}});
    CheckDates(1e300, {{"yyyy", "1E300"}});
    CheckDates(std::numeric_limits<double>::quiet_NaN(), {{"yyyy", "NAN"}});
}

TEST(FormatDateTime, LiteralsAndSettings)
{
    CheckDates(Sample(), {
        {"yyyy 'x", "2024 x"},           // unterminated quote runs to the end
        {"[yyyy]", "[2024]"},
        {"星期 ddd", "星期 星期二"},
        {"q", "q"},
    });
    FormatSettings fs;
    fs.DateSeparator = '/';
    fs.TimeSeparator = '.';
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn";
    EXPECT_EQ(FormatDateTime("c", Sample(), fs), "05/03/2024 14.07");
    // A setting that names itself ends instead of recursing.
    fs.ShortDateFormat = "ddddd";
    EXPECT_EQ(FormatDateTime("ddddd|", Sample(), fs), "|");
}

} // namespace
} // namespace vantaro
