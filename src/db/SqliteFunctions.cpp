/*
 * Adds SQL Server style scalar functions to a SQLite connection. YEAR, MONTH and DAY share one
 * template over DateParts, picking the part by its parameter; LEN and SUBSTRING count UTF-8
 * characters by skipping continuation bytes. RegisterSqlServerFunctions walks a table of name,
 * argument count, determinism and callback and throws at the first refusal, leaving the earlier
 * ones registered.
 */
#include "db/SqliteFunctions.h"

#include "base/Error.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace vantaro {

namespace {

// Date parts of a value: text 'YYYY-MM-DD[ HH:MM[:SS]]' (the form dates are stored in) or a number
// of days counted from 1899-12-30 (what SQL Server does with a number). False for anything else.
bool DateParts(sqlite3_value* v, int& year, int& month, int& day)
{
    int type = sqlite3_value_type(v);
    if (type == SQLITE_TEXT) {
        auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
        int n = 0;
        // %n is set only when the scan reaches it, so n > 0 confirms the whole pattern matched; a
        // trailing time is ignored.
        if (std::sscanf(text, " %4d-%2d-%2d%n", &year, &month, &day, &n) == 3 && n > 0)
            return month >= 1 && month <= 12 && day >= 1 && day <= 31;
        return false;
    }
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
        // Civil date from a day count (days since 1970-01-01 after shifting the 1899-12-30 epoch).
        long long z = static_cast<long long>(sqlite3_value_double(v)) - 25569 + 719468;
        long long era = (z >= 0 ? z : z - 146096) / 146097;
        long long doe = z - era * 146097;
        // Continuing: yoe 369, doy 306, mp 10, so day 1, month 1, and year 369 + 1600 + 1, that is
        // 1970-01-01.
        long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        long long mp = (5 * doy + 2) / 153;
        day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
        return true;
    }
    return false;
}

template <int Part>
void DatePartFunction(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    int y, m, d;
    if (!DateParts(argv[0], y, m, d)) {
        // NULL gives NULL; any other non-date raises SQL Server's conversion error.
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        sqlite3_result_error(ctx, "Conversion failed when converting date and/or time from character string.", -1);
        return;
    }
    sqlite3_result_int(ctx, Part == 0 ? y : Part == 1 ? m : d);
}

void GetDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    // SQLITE_TRANSIENT makes SQLite copy the stack buffer.
    sqlite3_result_text(ctx, buf, -1, SQLITE_TRANSIENT);
}

// Number of characters, trailing blanks not counted.
void Len(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    // The byte count is read after the text, so it counts the UTF-8 form.
    std::string_view s(p, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    long long chars = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++chars;
    sqlite3_result_int64(ctx, chars);
}

// SUBSTRING(text, start, length) counting characters from 1; the part before position 1 of a
// start below 1 still consumes length, as SQL Server does.
void Substring(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    for (int i = 0; i < 3; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    long long start = sqlite3_value_int64(argv[1]);
    long long length = sqlite3_value_int64(argv[2]);
    if (length < 0) {
        sqlite3_result_error(ctx, "Invalid length parameter passed to the substring function.", -1);
        return;
    }
    // SUBSTRING('abcdef', -1, 4): end is 3 and start is clamped to 1, so positions 1 and 2 remain
    // and the result is 'ab'.
    long long end = start + length; // exclusive, in characters from 1
    if (start < 1)
        start = 1;
    auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string_view s(p, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    // A start past the text leaves from at the end, giving an empty result; an end past it keeps
    // the rest.
    std::size_t from = s.size(), to = s.size();
    long long pos = 0; // 1-based index of the character starting at byte i
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            continue;
        ++pos;
        if (pos == start)
            from = i;
        if (pos == end) {
            to = i;
            break;
        }
    }
    // end <= start covers a window ending by position 1, as with start -5 and length 3.
    if (end <= start || from >= s.size()) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    sqlite3_result_text(ctx, s.data() + from, static_cast<int>(to - from), SQLITE_TRANSIENT);
}

} // namespace

void RegisterSqlServerFunctions(sqlite3* db)
{
    struct Fn {
        const char* Name;
        int Args;
        bool Deterministic;
        void (*Call)(sqlite3_context*, int, sqlite3_value**);
    };
    const Fn fns[] = {
        {"YEAR", 1, true, DatePartFunction<0>},
        {"MONTH", 1, true, DatePartFunction<1>},
        {"DAY", 1, true, DatePartFunction<2>},
        {"GETDATE", 0, false, GetDate},
        {"LEN", 1, true, Len},
        {"SUBSTRING", 3, true, Substring},
    };
    for (const Fn& f : fns) {
        // SQLITE_UTF8 hands text to the callbacks as UTF-8, which the character counting needs;
        // only GETDATE is non-deterministic, since each call reads the clock.
        int flags = SQLITE_UTF8 | (f.Deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, f.Name, f.Args, flags, nullptr, f.Call, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            throw Error(std::string("Cannot register the SQL function ") + f.Name + ": " + sqlite3_errmsg(db));
    }
}

} // namespace vantaro
