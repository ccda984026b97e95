/*
 * Tests the pure parameter rules the query window builds on. These are how a default's date macro
 * turns into text, which day counts as today, and when a remembered start or end beats the
 * default. They also cover how typed date-editor text is normalised or classified, and where
 * parameter controls stand. Every date is checked against a fixed day or a fixed clock value, so
 * no result depends on when the tests run.
 */
#include "app/ParamLogic.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace vantaro;

namespace {
// The fixed day all date expansions count from, so the expected strings never change with the
// machine's clock.
const TCalendarDate kDay{2003, 10, 12};
}

// The cases show the rules: a macro yields a date followed by a space, then any time text after
// it. Text before the macro is not kept ("AB[TODAY]" gives only the date). [WEEKDAY] goes seven
// days back, [MONTHDAY] goes to the 1st of the month, and [NOW] leaves a blank date (" ").
TEST(ParamLogic, DefaultsExpandTheirDateMacros)
{
    struct Case {
        const char* def;
        const char* expected;
    } cases[] = {
        {"[TODAY] 00:00:00", "2003-10-12 00:00:00"},
        {"[YESTERDAY]", "2003-10-11 "},
        {"[WEEKDAY]", "2003-10-05 "},
        {"[MONTHDAY] 00:00:00", "2003-10-01 00:00:00"},
        {"[NOW]", " "},
        {"1", "1"},
        {"", ""},
        {"AB[TODAY]", "2003-10-12 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandDefault(c.def, kDay), c.expected) << c.def;
    // Across month and year ends.
    EXPECT_EQ(ExpandDefault("[WEEKDAY]", {2004, 1, 3}), "2003-12-27 ");
    // 2004 is a leap year, so the day before 1 March is 29 February; a non-leap rule would give
    // 2004-02-28.
    EXPECT_EQ(ExpandDefault("[YESTERDAY]", {2004, 3, 1}), "2004-02-29 ");
}

// VANTARO_TODAY gives the day the defaults count from; a value that is no date is passed over for
// the clock's local date.
TEST(ParamLogic, TheDayOfTheDefaultsCanBeGiven)
{
    const test::ScopedEnv today("VANTARO_TODAY");
    // Noon rather than midnight keeps the day from shifting if mktime adjusts for daylight saving.
    std::tm noon{};
    noon.tm_year = 2010 - 1900;
    // tm_mon counts from 0, so 5 is June and the expected fallback date is month 6.
    noon.tm_mon = 5;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    // -1 lets mktime decide whether daylight saving applies on that day.
    noon.tm_isdst = -1;
    const std::time_t clock = std::mktime(&noon);
    const struct {
        const char* given; // nullptr: not set
        TCalendarDate expected;
    } cases[] = {
        {nullptr, {2010, 6, 15}},   {"2004-03-01", {2004, 3, 1}}, {"2004-02-30", {2010, 6, 15}},
        {"2004-3-1x", {2010, 6, 15}}, {"", {2010, 6, 15}},          {"tomorrow", {2010, 6, 15}},
    };
    for (const auto& c : cases) {
        // Each case either sets the variable to its text or removes it, so no case inherits the
        // previous one's value.
        c.given ? today.Set(c.given) : today.Unset();
        const TCalendarDate d = CurrentDate(clock);
        EXPECT_TRUE(d.Year == c.expected.Year && d.Month == c.expected.Month && d.Day == c.expected.Day)
            << (c.given ? c.given : "(not set)") << ": " << d.Year << "-" << d.Month << "-" << d.Day;
    }
    today.Set("2004-03-01");
    // The given day also feeds the macros: yesterday of 2004-03-01 is the leap day.
    EXPECT_EQ(ExpandDefault("[YESTERDAY] 00:00:00", CurrentDate(clock)), "2004-02-29 00:00:00");
}

// Flag "B" takes the remembered start and "E" the remembered end, but only when that value is
// non-empty. Any other flag ignores both and expands the default against kDay.
TEST(ParamLogic, RememberedStartAndEndWinOverTheDefault)
{
    TQryPack slot;
    slot.Default = "[TODAY]";
    slot.Flag = "B";
    EXPECT_EQ(InitialValue(slot, "2001-01-01", "2002-02-02", kDay), "2001-01-01");
    EXPECT_EQ(InitialValue(slot, "", "2002-02-02", kDay), "2003-10-12 ");
    slot.Flag = "E";
    EXPECT_EQ(InitialValue(slot, "2001-01-01", "2002-02-02", kDay), "2002-02-02");
    slot.Flag = "X";
    EXPECT_EQ(InitialValue(slot, "2001-01-01", "2002-02-02", kDay), "2003-10-12 ");
}

// An unfilled time in the mask is dropped, and the 2000-01-01 midnight moment reads as empty.
// Dates or times that are out of range also give "", while one second past that midnight is kept.
TEST(ParamLogic, DateEditorValue)
{
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {"2003-10-12 00:00:00", "2003-10-12 00:00:00"},
        {"2003-10-12 9:05:00", "2003-10-12 9:05:00"},
        {"2003-10-11 ::", "2003-10-11"}, // time left unfilled in the mask
        {"2003-10-11 __:__:__", "2003-10-11"},
        {"2003-10-11", "2003-10-11"},
        {"2000-01-01 00:00:00", ""},
        {"2000-01-01", ""},
        {"2000-01-01 00:00:01", "2000-01-01 00:00:01"},
        {"-- ::", ""},
        {"2003-13-01 00:00:00", ""},
        {"2003-02-30", ""},
        {"2003-10-12 24:00:00", ""},
        {"1", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateEditorValue(c.text), c.value) << c.text;
}

// Blank and the 2000-01-01 moment mean "not given"; anything else typed that is not a date comes back
// as typed, so the run can refuse it.
TEST(ParamLogic, ReadDateEntryTellsEmptyFromNotADate)
{
    struct Case {
        const char* text;
        TDateEntry kind;
        const char* value;
    } cases[] = {
        {"", TDateEntry::Empty, ""},
        {"-- ::", TDateEntry::Empty, ""},
        {"    -  -     :  :  ", TDateEntry::Empty, ""},
        {"2000-01-01", TDateEntry::Empty, ""},
        {"2000-01-01 00:00:00", TDateEntry::Empty, ""},
        {"2003-10-11 ::", TDateEntry::Date, "2003-10-11"},
        {"2003-10-12 08:30:00", TDateEntry::Date, "2003-10-12 08:30:00"},
        {"2026-13-45 ::", TDateEntry::NotADate, "2026-13-45"},
        {"2026-13-45", TDateEntry::NotADate, "2026-13-45"},
        {"2003-02-30", TDateEntry::NotADate, "2003-02-30"},
        {"2003-10-12 24:00:00", TDateEntry::NotADate, "2003-10-12 24:00:00"},
        {"20-10-12 ::", TDateEntry::NotADate, "20-10-12"},
        {"yesterday", TDateEntry::NotADate, "yesterday"},
    };
    for (const Case& c : cases) {
        // Preset to "x" so each case shows that the call overwrites it, Empty cases included.
        std::string value = "x";
        EXPECT_EQ(ReadDateEntry(c.text, value), c.kind) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

// Only used slots get a top, 30 apart in index order (slot 1 at 0, slot 3 at 30); unused slots get
// -1. Panel height is 28 plus 30 per control, so two controls give 28 + 60 = 88.
TEST(ParamLogic, ControlsStandInIndexOrder)
{
    TSlots slots;
    slots[3].Used = true;
    slots[1].Used = true;
    const auto tops = LayoutTops(slots);
    EXPECT_EQ(tops[1], 0);
    EXPECT_EQ(tops[3], 30);
    EXPECT_EQ(tops[0], -1);
    EXPECT_EQ(ParamPanelHeight(0), 28);
    EXPECT_EQ(ParamPanelHeight(2), 88);
}
