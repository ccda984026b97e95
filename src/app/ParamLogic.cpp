/*
 * Works out the parameter panel's values without widgets. It expands bracketed date macros in
 * defaults from a calendar day taken from the clock or VANTARO_TODAY, and picks each control's
 * opening value. It parses date editor text into empty, date or not-a-date using the small digit
 * reader, and turns any slot style's text into what its editor would give back. It also places
 * used slots 30 apart.
 */
#include "app/ParamLogic.h"

#include "base/TextOps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace vantaro {

namespace {

// With firstOfMonth the day becomes 1: 2003-10-12 gives "2003-10-01".
std::string FormatDate(std::chrono::sys_days day, bool firstOfMonth)
{
    const std::chrono::year_month_day ymd{day};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), firstOfMonth ? 1u : static_cast<unsigned>(ymd.day()));
    return buf;
}

// Reads up to maxDigits digits from pos and moves pos past them. It fails when fewer than
// minDigits were read; pos still moves past any digits read.
bool ReadDigits(const std::string& s, std::size_t& pos, int minDigits, int maxDigits, int& value)
{
    int n = 0;
    value = 0;
    while (pos < s.size() && n < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    return n >= minDigits;
}

} // namespace

TCalendarDate CurrentDate(std::time_t now)
{
    // VANTARO_TODAY=yyyy-mm-dd: the defaults of that day, to repeat a past day's run as it was.
    if (const char* given = std::getenv("VANTARO_TODAY")) {
        int y = 0;
        unsigned m = 0, d = 0;
        char end = 0;
        // A fourth conversion means trailing text ("2003-10-12x" gives 4) and is refused, as is an
        // impossible day like 2003-02-30; both fall back to the clock.
        if (std::sscanf(given, "%4d-%2u-%2u%c", &y, &m, &d, &end) == 3 &&
            std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}}.ok())
            return {y, static_cast<int>(m), static_cast<int>(d)};
    }
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string ExpandDefault(const std::string& def, const TCalendarDate& today)
{
    // Only the first bracketed macro counts; a default without one comes back unchanged.
    const std::string macro = Between(def, "[", "]", 1);
    if (macro.empty())
        return def;
    const std::string rest = Trim(AfterNth(def, "]", 1));
    const std::chrono::sys_days day{std::chrono::year{today.Year} / today.Month / today.Day};
    std::string text;
    if (macro == "TODAY")
        text = FormatDate(day, false);
    else if (macro == "YESTERDAY")
        text = FormatDate(day - std::chrono::days{1}, false);
    else if (macro == "WEEKDAY")
        text = FormatDate(day - std::chrono::days{7}, false);
    else if (macro == "MONTHDAY")
        text = FormatDate(day, true);
    // The macro is replaced and the text after it kept: "[WEEKDAY] 08:00" on 2003-10-12 gives
    // "2003-10-05 08:00". An unknown macro leaves only a leading space before the rest.
    return text + " " + rest;
}

std::string InitialValue(const TQryPack& slot, const std::string& rememberedStart,
                         const std::string& rememberedEnd, const TCalendarDate& today)
{
    // A remembered value wins only for flag B or E, and only when it is not empty.
    if (slot.Flag == "B" && !rememberedStart.empty())
        return rememberedStart;
    if (slot.Flag == "E" && !rememberedEnd.empty())
        return rememberedEnd;
    return ExpandDefault(slot.Default, today);
}

TDateEntry ReadDateEntry(const std::string& editorText, std::string& value)
{
    value.clear();
    const std::string t = Trim(editorText);
    // A masked editor with nothing typed still shows its separators.
    if (t.find_first_not_of(" -:_") == std::string::npos)
        return TDateEntry::Empty;
    auto notADate = [&] {
        std::string typed = t;
        const std::size_t space = typed.find(' ');
        // Drops a time part that holds only separators: "abc __:__" gives "abc".
        if (space != std::string::npos && typed.find_first_not_of(" :_", space) == std::string::npos)
            typed.resize(space);
        value = Trim(typed);
        return TDateEntry::NotADate;
    };
    std::size_t pos = 0;
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    // The year needs exactly four digits; month and day take one or two. "2003-1-5" is accepted
    // and kept unpadded in datePart.
    if (!ReadDigits(t, pos, 4, 4, y) || pos >= t.size() || t[pos++] != '-' ||
        !ReadDigits(t, pos, 1, 2, m) || pos >= t.size() || t[pos++] != '-' || !ReadDigits(t, pos, 1, 2, d))
        return notADate();
    const std::chrono::year_month_day ymd{std::chrono::year{y} / m / d};
    if (!ymd.ok())
        return notADate();
    const std::string datePart = t.substr(0, pos);
    std::string rest = Trim(t.substr(pos));
    // A masked editor with its time left unfilled still shows the separators.
    if (rest.find_first_not_of(" :_") == std::string::npos)
        rest.clear();
    bool hasTime = false;
    if (!rest.empty()) {
        std::size_t p = 0;
        // The hour takes one or two digits, minutes and seconds exactly two: "9:05" passes, "9:5"
        // does not; the seconds may be left out.
        if (!ReadDigits(rest, p, 1, 2, hh) || p >= rest.size() || rest[p++] != ':' ||
            !ReadDigits(rest, p, 2, 2, mm))
            return notADate();
        if (p < rest.size()) {
            if (rest[p++] != ':' || !ReadDigits(rest, p, 2, 2, ss) || p != rest.size())
                return notADate();
        }
        if (hh > 23 || mm > 59 || ss > 59)
            return notADate();
        hasTime = true;
    }
    // The empty date editor of the original layout shows this moment: it means "not given".
    if (y == 2000 && m == 1 && d == 1 && hh == 0 && mm == 0 && ss == 0)
        return TDateEntry::Empty;
    // With a time, the whole trimmed text is returned as typed; without one, only the date part.
    value = hasTime ? t : datePart;
    return TDateEntry::Date;
}

std::string NotADateMessage(const std::string& label, const std::string& typed)
{
    return label + "的值“" + typed + "”不是日期（yyyy-mm-dd 或 yyyy-mm-dd hh:nn:ss）";
}

std::string DateEditorValue(const std::string& editorText)
{
    std::string value;
    return ReadDateEntry(editorText, value) == TDateEntry::Date ? value : std::string();
}

std::array<int, kSlotCount> LayoutTops(const TSlots& slots)
{
    std::array<int, kSlotCount> tops{};
    int y = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        // With slots 0 and 2 used, the tops are 0, -1, 30.
        if (slots[static_cast<std::size_t>(i)].Used) {
            tops[static_cast<std::size_t>(i)] = y;
            y += 30;
        } else {
            tops[static_cast<std::size_t>(i)] = -1;
        }
    }
    return tops;
}

std::string EditorValue(const TQryPack& slot, const std::string& text)
{
    switch (slot.Style) {
    case TEditStyle::esDate:
        return DateEditorValue(text);
    case TEditStyle::esString:
    case TEditStyle::esNumber:
        return Trim(text);
    case TEditStyle::esCombobox:
    case TEditStyle::esStringList:
        // The match ignores letter case, but the list's own spelling is returned, trimmed.
        for (const std::string& item : slot.DisplayList)
            if (SameText(item, text))
                return Trim(item);
        return {};
    case TEditStyle::esCheckBox:
        return text == "1" ? "1" : "0";
    case TEditStyle::esError:
        break;
    }
    return {};
}

} // namespace vantaro
