/*
 * Turns doubles into text by picture patterns ("#,##0.00;(#,##0.00);'nil'", "0.00E+00") and
 * date-times by letter patterns ("yyyy-mm-dd hh:nn"). A number goes from FormatFloat to Parsed,
 * which splits and tokenises the pattern once per thread, then to a per-value slot of finished
 * texts, then to Formatted, which picks the section. Compute rounds the magnitude on 15
 * significant decimal digits, and Apply lays those digits into the section's tokens. Non-finite
 * values, empty patterns and numbers too large for fixed digits fall back to GeneralText. A
 * date-time is decoded into parts once, and AppendDate walks its pattern, recursing into the
 * locale's own formats.
 */
#include "base/PictureFormat.h"

#include "base/Variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantaro {

namespace {

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double

// value = 0.<digits> x 10^exp; digits has no leading or trailing zeros; empty digits is zero.
struct Decimal {
    std::string digits;
    // Example: 123.45 is digits "12345", exp 3; 0.005 is "5", exp -2.
    int exp = 0;
    bool IsZero() const { return digits.empty(); }
};

void TrimTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exp = 0;
}

// 15 significant digits: what a double reliably holds, so that 1.005 is seen as written and not as
// 1.00499999999999989... when a later step rounds it.
Decimal ToDecimal(double magnitude)
{
    Decimal d;
    if (magnitude == 0)
        return d;
    char buf[48];
    // Precision 14 in scientific form gives 15 significant digits, e.g. 1.005 gives
    // "1.00500000000000e+00"; one byte is kept back for the terminator.
    const auto end = std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific, 14).ptr;
    *end = '\0';
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits += *p;
    // The printed exponent is for the d.ddd form; +1 turns it into the 0.ddd form: "e+00" gives
    // exp 1, as 1.005 = 0.1005 × 10^1.
    d.exp = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    TrimTrailingZeros(d);
    return d;
}

// Keeps `keep` leading digits, rounding the first dropped digit half away from zero.
void RoundDigits(Decimal& d, int keep)
{
    // Negative keep means even the first dropped place lies before the first digit, so the dropped
    // digit is an implicit 0 and the value rounds to zero: 0.0004 to two decimals gives keep -1.
    if (d.IsZero() || keep >= static_cast<int>(d.digits.size()))
        return;
    if (keep < 0) {
        d = Decimal{};
        return;
    }
    // With keep 0 the first digit itself decides: 0.006 to two decimals ("6", exp -2) becomes "1",
    // exp -1, that is 0.01.
    const bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        // Trailing 9s carry and would become zeros, so they are removed; when every digit was 9
        // the value grows a place: 9.96 to one decimal ("996", keep 2) becomes "1", exp 2, that is
        // 10.
        while (!d.digits.empty() && d.digits.back() == '9')
            d.digits.pop_back();
        if (d.digits.empty()) {
            d.digits.push_back('1');
            ++d.exp;
        } else {
            ++d.digits.back();
        }
    }
    // Truncation can leave a zero at the end ("1204" kept to 3 gives "120"); trimming keeps the
    // rule of no trailing zeros.
    TrimTrailingZeros(d);
}

// The general form with the separator of `settings` (FloatToStr speaks the process locale's).
std::string GeneralText(double value, const FormatSettings& settings)
{
    std::string s = FloatToStr(value);
    const char from = Locale().DecimalSeparator;
    if (from != settings.DecimalSeparator) {
        const auto pos = s.find(from);
        if (pos != std::string::npos)
            s[pos] = settings.DecimalSeparator;
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Number patterns

struct Token {
    enum Kind { Literal, Digit, Point, Comma, Exponent } kind;
    std::string_view text; // Literal: the text; Digit: "0" or "#"; Exponent: "E+" etc.
    int expDigits = 0;     // Exponent: minimum digits of the exponent
};

// Splits one section into tokens. Quoted text is literal (an unterminated quote runs to the end);
// only the first E+/E-/e+/e- is an exponent, later ones are plain text.
std::vector<Token> Tokenize(std::string_view s)
{
    std::vector<Token> out;
    bool haveExponent = false;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Either quote opens a literal that only the same character closes, so a ' inside "..." is
        // plain text; on an unterminated quote i passes the end and the loop stops.
        if (c == '\'' || c == '"') {
            size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos)
                end = s.size();
            out.push_back({Token::Literal, s.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == '0' || c == '#') {
            out.push_back({Token::Digit, s.substr(i, 1)});
            ++i;
        } else if (c == '.') {
            out.push_back({Token::Point, s.substr(i, 1)});
            ++i;
        } else if (c == ',') {
            out.push_back({Token::Comma, s.substr(i, 1)});
            ++i;
        } else if ((c == 'E' || c == 'e') && !haveExponent && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            haveExponent = true;
            size_t j = i + 2;
            int zeros = 0;
            // Zeros after the sign set the exponent's minimum width, at most four; further zeros
            // stay for the main loop, which reads them as digit placeholders. "E+00" gives text
            // "E+" and expDigits 2.
            while (j < s.size() && s[j] == '0' && zeros < 4) {
                ++zeros;
                ++j;
            }
            out.push_back({Token::Exponent, s.substr(i, 2), zeros});
            i = j;
        } else {
            out.push_back({Token::Literal, s.substr(i, 1)});
            ++i;
        }
    }
    return out;
}

struct Layout {
    int intCount = 0;  // digit placeholders before the decimal point
    int fracCount = 0; // after it
    int minInt = 0;    // from the first "0" before the point to the point
    int minFrac = 0;   // from the point to the last "0" after it
    bool thousands = false;
    bool scientific = false;
};

Layout Scan(const std::vector<Token>& tokens)
{
    // Example: "#,#00.0#" gives intCount 4, minInt 2, fracCount 2, minFrac 1 and thousands. A
    // comma anywhere sets thousands, and points after the first change nothing.
    Layout l;
    bool inFrac = false;
    int firstZero = -1;
    for (const Token& t : tokens) {
        switch (t.kind) {
        case Token::Digit:
            if (!inFrac) {
                if (t.text[0] == '0' && firstZero < 0)
                    firstZero = l.intCount;
                ++l.intCount;
            } else {
                ++l.fracCount;
                if (t.text[0] == '0')
                    l.minFrac = l.fracCount;
            }
            break;
        case Token::Point:
            inFrac = true;
            break;
        case Token::Comma:
            l.thousands = true;
            break;
        case Token::Exponent:
            l.scientific = true;
            break;
        case Token::Literal:
            break;
        }
    }
    l.minInt = firstZero < 0 ? 0 : l.intCount - firstZero;
    return l;
}

// The digits one section shows for a magnitude, before they are laid into the pattern.
struct Rendered {
    bool overflow = false; // too large for fixed digits
    bool zero = false;     // nothing but zeros to show
    std::string intDigits; // without leading zeros beyond the minimum
    std::string fracDigits;
    int exponent = 0;
};

Rendered Compute(const Layout& l, double magnitude)
{
    Rendered r;
    Decimal d = ToDecimal(magnitude);
    // The placeholders together give the significant digits, and the integer placeholders fix
    // where the point falls: 12345 with "0.00E+00" keeps "123" with exponent 5 - 1 = 4, shown as
    // 1.23E+04. A zero keeps exponent 0.
    if (l.scientific) {
        const int significant = std::max(1, l.intCount + l.fracCount);
        RoundDigits(d, significant);
        std::string all = d.digits;
        if (!d.IsZero())
            r.exponent = d.exp - l.intCount;
        all.resize(std::max<size_t>(all.size(), significant), '0');
        r.intDigits = all.substr(0, l.intCount);
        r.fracDigits = all.substr(l.intCount, l.fracCount);
    } else {
        // An exp above 18 means at least 10^18; it is flagged as overflow and shown by
        // GeneralText.
        if (d.exp > 18) {
            r.overflow = true;
            return r;
        }
        // Rounds at the last fraction placeholder: 1.005 with two decimals ("1005", exp 1) keeps 3
        // digits, and the dropped 5 rounds up to 1.01.
        RoundDigits(d, d.exp + l.fracCount);
        if (d.exp > 0) {
            r.intDigits = d.digits.substr(0, std::min<size_t>(d.digits.size(), d.exp));
            r.intDigits.resize(d.exp, '0');
        }
        std::string frac;
        if (d.exp < 0)
            frac.assign(std::min(-d.exp, l.fracCount), '0');
        if (d.exp < static_cast<int>(d.digits.size()))
            frac += d.digits.substr(std::max(d.exp, 0));
        frac.resize(l.fracCount, '0');
        r.fracDigits = frac;
    }
    r.zero = d.IsZero();
    const size_t nonZero = r.intDigits.find_first_not_of('0');
    // Leading zeros go and minInt zeros come back, so 0.5 gives "" with "#.##" (shown as ".5") and
    // "0" with "0.##".
    r.intDigits.erase(0, nonZero == std::string::npos ? r.intDigits.size() : nonZero);
    if (static_cast<int>(r.intDigits.size()) < l.minInt)
        r.intDigits.insert(0, l.minInt - r.intDigits.size(), '0');
    // Trailing fraction zeros are dropped down to minFrac: 1.5 with "0.00#" gives "50".
    while (static_cast<int>(r.fracDigits.size()) > l.minFrac && r.fracDigits.back() == '0')
        r.fracDigits.pop_back();
    return r;
}

// Lays the digits into the pattern. Integer digits beyond the placeholders go in front of the first
// placeholder (or of the decimal point when the pattern has no integer placeholder).
std::string Apply(const std::vector<Token>& tokens, const Layout& l, const Rendered& r, bool minus,
                  const FormatSettings& settings)
{
    // The minus comes before everything, literals included: "'$'0" with -3 gives "-$3".
    std::string out;
    if (minus)
        out += '-';
    const int width = static_cast<int>(r.intDigits.size());
    bool leadingDone = false;
    int intIndex = 0;
    size_t fracIndex = 0;
    bool inFrac = false;

    auto putIntDigit = [&](int k) { // k: index into intDigits
        out += r.intDigits[k];
        const int right = width - 1 - k; // digits still to come
        // A separator follows a digit when the digits still to come are a non-zero multiple of
        // three: "1234567" gives "1,234,567".
        if (l.thousands && right > 0 && right % 3 == 0)
            out += settings.ThousandSeparator;
    };
    // Digits beyond the placeholders are written once, before the first placeholder, point or
    // exponent: 12345 with "#0" writes "123" here and "4", "5" at the placeholders.
    auto putLeading = [&] {
        if (leadingDone)
            return;
        leadingDone = true;
        for (int k = 0; k < width - l.intCount; ++k)
            putIntDigit(k);
    };

    for (const Token& t : tokens) {
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::Comma:
            break;
        case Token::Digit:
            putLeading();
            if (!inFrac) {
                // A placeholder whose place lies beyond the digits writes nothing; padding to
                // minInt gives every "0" placeholder a digit.
                const int pos = l.intCount - 1 - intIndex; // place value of this placeholder
                if (pos < width)
                    putIntDigit(width - 1 - pos);
                ++intIndex;
            } else if (fracIndex < r.fracDigits.size()) {
                out += r.fracDigits[fracIndex++];
            }
            break;
        case Token::Point:
            // Only the first point counts, and its separator is left out when no fraction digit
            // remains, so 2 with "0.##" gives "2".
            if (!inFrac) {
                putLeading();
                inFrac = true;
                if (!r.fracDigits.empty())
                    out += settings.DecimalSeparator;
            }
            break;
        case Token::Exponent: {
            putLeading();
            // The letter keeps its case; "+" appears only where the pattern wrote it and "-"
            // always for a negative exponent: -3 with "E+00" gives "E-03", 4 with "E-" gives "E4".
            out += t.text[0];
            const bool negative = r.exponent < 0;
            if (negative)
                out += '-';
            else if (t.text[1] == '+')
                out += '+';
            std::string digits = std::to_string(negative ? -r.exponent : r.exponent);
            if (static_cast<int>(digits.size()) < t.expDigits)
                digits.insert(0, t.expDigits - digits.size(), '0');
            out += digits;
            break;
        }
        }
    }
    return out;
}

// Separators inside quotes do not split, and the loop stops after two, so there are at most three
// sections and empty ones are kept: "0;;" gives "0", "", "". An unterminated quote makes the rest
// one section.
std::vector<std::string_view> SplitSections(std::string_view pattern)
{
    std::vector<std::string_view> sections;
    size_t start = 0;
    size_t i = 0;
    while (i < pattern.size() && sections.size() < 2) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            const size_t end = pattern.find(c, i + 1);
            i = end == std::string_view::npos ? pattern.size() : end + 1;
        } else if (c == ';') {
            sections.push_back(pattern.substr(start, i - start));
            start = ++i;
        } else {
            ++i;
        }
    }
    // A third ";" ends the zero section; anything after it is not used.
    std::string_view last = pattern.substr(start);
    if (sections.size() == 2) {
        for (i = 0; i < last.size(); ++i) {
            const char c = last[i];
            if (c == '\'' || c == '"') {
                const size_t end = last.find(c, i + 1);
                if (end == std::string_view::npos)
                    break;
                i = end;
            } else if (c == ';') {
                last = last.substr(0, i);
                break;
            }
        }
    }
    sections.push_back(last);
    return sections;
}

// ---------------------------------------------------------------------------------------------
// Date-time patterns

struct DateValue {
    DateParts date;
    TimeParts time;
    int dayOfWeek = 1; // 1 = Sunday
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `what` must be lower case, since only s is lowered; pos must not exceed s.size().
bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view what)
{
    if (s.size() - pos < what.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i)
        if (Lower(s[pos + i]) != what[i])
            return false;
    return true;
}

void AppendNumber(std::string& out, int v, int width)
{
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        out.append(width - s.size(), '0');
    out += s;
}

// Whether the pattern (outside quotes) asks for a 12-hour clock.
bool UsesTwelveHours(std::string_view f)
{
    // An unterminated quote makes the rest literal, as in AppendDate, so nothing after it can ask
    // for 12 hours.
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        if (c == '\'' || c == '"') {
            const size_t end = f.find(c, i + 1);
            if (end == std::string_view::npos)
                return false;
            i = end;
        } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") ||
                   StartsWithNoCase(f, i, "ampm")) {
            return true;
        }
    }
    return false;
}

void AppendDate(std::string& out, std::string_view f, const DateValue& v, const FormatSettings& fs,
                int depth)
{
    // The locale's own formats may name each other ("c", "ddddd"); two levels are all they need,
    // and the limit stops a setting that names itself.
    if (depth > 2)
        return;
    // Decided for the whole pattern, so an "hh" before "am/pm" already shows the 12-hour clock.
    const bool twelve = UsesTwelveHours(f);
    char lastLetter = 0; // decides whether "m" after "h" means minutes
    size_t i = 0;
    auto run = [&](char lower) {
        size_t n = 0;
        while (i + n < f.size() && Lower(f[i + n]) == lower)
            ++n;
        return static_cast<int>(n);
    };
    while (i < f.size()) {
        const char c = f[i];
        // Quoted text is copied without its quotes; an unterminated quote copies the rest.
        if (c == '\'' || c == '"') {
            size_t end = f.find(c, i + 1);
            if (end == std::string_view::npos)
                end = f.size();
            out += f.substr(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (c == '/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == ':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (!IsAsciiLetter(c)) {
            out += c;
            ++i;
            continue;
        }
        const char lc = Lower(c);
        // lastLetter survives literals and separators, so in "h:mm" the "m" still follows "h" and
        // means minutes.
        const char previous = lastLetter;
        lastLetter = lc;
        if (lc == 'a') {
            const bool pm = v.time.Hour >= 12;
            if (StartsWithNoCase(f, i, "am/pm")) {
                out += f.substr(pm ? i + 3 : i, 2); // as written: "AM/PM" gives "PM"
                i += 5;
            } else if (StartsWithNoCase(f, i, "a/p")) {
                out += f[pm ? i + 2 : i];
                i += 3;
            } else if (StartsWithNoCase(f, i, "ampm")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        const int n = run(lc);
        switch (lc) {
        // One or two "y" give the year modulo 100 in two digits; three or more give four digits.
        case 'y':
            if (n <= 2)
                AppendNumber(out, v.date.Year % 100, 2);
            else
                AppendNumber(out, v.date.Year, 4);
            break;
        case 'm':
            // After an "h", one or two "m" are minutes; otherwise they are the month, "mmm" its
            // short name and four or more its long name.
            if (n <= 2 && previous == 'h')
                AppendNumber(out, v.time.Minute, n);
            else if (n <= 2)
                AppendNumber(out, v.date.Month, n);
            else
                out += (n == 3 ? fs.ShortMonthNames : fs.LongMonthNames)[v.date.Month - 1];
            break;
        case 'd':
            // Five "d" expand the short date format and six or more the long one, one level
            // deeper.
            if (n <= 2)
                AppendNumber(out, v.date.Day, n);
            else if (n == 3)
                out += fs.ShortDayNames[v.dayOfWeek - 1];
            else if (n == 4)
                out += fs.LongDayNames[v.dayOfWeek - 1];
            else
                AppendDate(out, n == 5 ? fs.ShortDateFormat : fs.LongDateFormat, v, fs, depth + 1);
            break;
        case 'h': {
            int h = v.time.Hour;
            if (twelve) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            AppendNumber(out, h, n >= 2 ? 2 : 1);
            break;
        }
        case 'n':
            AppendNumber(out, v.time.Minute, n >= 2 ? 2 : 1);
            break;
        case 's':
            AppendNumber(out, v.time.Second, n >= 2 ? 2 : 1);
            break;
        case 'z':
            AppendNumber(out, v.time.MilliSecond, n >= 3 ? 3 : 1);
            break;
        case 't':
            AppendDate(out, n >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, v, fs, depth + 1);
            break;
        case 'c':
            AppendDate(out, fs.ShortDateFormat, v, fs, depth + 1);
            // The time is added only when the value is not at midnight; milliseconds are not
            // looked at.
            if (v.time.Hour != 0 || v.time.Minute != 0 || v.time.Second != 0) {
                out += ' ';
                AppendDate(out, fs.LongTimeFormat, v, fs, depth + 1);
            }
            break;
        default:
            out.append(f.substr(i, n)); // not a pattern letter
            break;
        }
        i += n;
    }
}

} // namespace

namespace {

// A number pattern split and tokenised once: a report formats thousands of values with the same few.
struct ParsedPattern {
    std::string pattern;
    std::vector<std::string_view> sections; // views into `pattern`
    std::vector<std::vector<Token>> tokens; // per section
    std::vector<Layout> layouts;
    // Texts of values formatted lately, one per slot picked by the value: the amounts of a report
    // repeat from row to row.
    struct Done {
        std::uint64_t bits = 0;
        char decimal = 0, thousands = 0; // the separators it was made with (0: slot empty)
        std::string text;
    };
    // 512 slots per pattern; FormatFloat picks the slot from the value's bits.
    std::vector<Done> done = std::vector<Done>(512);
};

ParsedPattern& Parsed(std::string_view pattern)
{
    // Four patterns per thread, replaced in turn: an entry is overwritten by the fourth miss after
    // it. Entries never filled have no sections, so they never match.
    thread_local ParsedPattern kept[4];
    thread_local unsigned next = 0;
    for (ParsedPattern& p : kept)
        if (!p.sections.empty() && p.pattern == pattern)
            return p;
    ParsedPattern& p = kept[next++ % 4];
    // The slots' texts belonged to the old pattern; a 0 decimal marks each one empty.
    for (ParsedPattern::Done& d : p.done)
        d.decimal = 0;
    // The pattern is set before splitting because sections are views into it; the old views are
    // replaced at once.
    p.pattern.assign(pattern);
    p.sections = SplitSections(p.pattern);
    p.tokens.clear();
    p.layouts.clear();
    for (std::string_view section : p.sections) {
        p.tokens.push_back(Tokenize(section));
        p.layouts.push_back(Scan(p.tokens.back()));
    }
    return p;
}

std::string Formatted(const ParsedPattern& parsed, double value, const FormatSettings& settings);

} // namespace

std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& settings)
{
    if (pattern.empty() || !std::isfinite(value))
        return GeneralText(value, settings);

    ParsedPattern& parsed = Parsed(pattern);
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Mixes high bits, where the sign, exponent and leading mantissa lie, into the index; a value
    // landing on a taken slot overwrites it. 0.0 and -0.0 differ in bits.
    ParsedPattern::Done& done = parsed.done[(bits ^ bits >> 29 ^ bits >> 47) % parsed.done.size()];
    // A hit needs the same bits and both separators; a decimal separator of 0 never hits, since 0
    // marks an empty slot.
    if (done.decimal == settings.DecimalSeparator && done.thousands == settings.ThousandSeparator && done.bits == bits &&
        settings.DecimalSeparator != 0)
        return done.text;
    std::string text = Formatted(parsed, value, settings);
    done.bits = bits;
    done.decimal = settings.DecimalSeparator;
    done.thousands = settings.ThousandSeparator;
    done.text = text;
    return text;
}

namespace {

std::string Formatted(const ParsedPattern& parsed, double value, const FormatSettings& settings)
{
    const std::vector<std::string_view>& sections = parsed.sections;
    // A missing or empty section falls back to the first.
    auto pick = [&](size_t index) {
        return index < sections.size() && !sections[index].empty() ? index : 0;
    };
    // Positive, negative, zero: "0.00;(0.00)" with -3 takes "(0.00)" and gives "(3.00)", with no
    // minus added.
    size_t chosen = pick(value > 0 ? 0 : value < 0 ? 1 : 2);
    if (sections[chosen].empty()) // no positive section to fall back on
        return GeneralText(value, settings);
    // A negative value shown by the first section gets the minus itself: "0.00" with -3 gives
    // "-3.00".
    bool minus = value < 0 && chosen == 0;

    const std::vector<Token>* tokens = &parsed.tokens[chosen];
    Layout layout = parsed.layouts[chosen];
    Rendered r = Compute(layout, std::fabs(value));
    if (r.overflow)
        return GeneralText(value, settings);
    if (r.zero && value != 0) {
        // Rounded away to nothing: show it as zero, never as "-0".
        minus = false;
        // "0.00;-0.00;'nil'" with 0.001 shows "nil"; without a zero section the first section
        // shows the zero.
        const size_t zeroSection = pick(2);
        // Empty only when the first section is empty, as ";0.0" with -0.01.
        if (sections[zeroSection].empty())
            return GeneralText(0.0, settings);
        if (zeroSection != chosen) {
            chosen = zeroSection;
            tokens = &parsed.tokens[chosen];
            layout = parsed.layouts[chosen];
        }
        // Recomputed on 0.0 so the section's own zeros appear, as in "0.00".
        r = Compute(layout, 0.0);
    }
    return Apply(*tokens, layout, r, minus, settings);
}

} // namespace

std::string FormatFloat(std::string_view pattern, double value)
{
    return FormatFloat(pattern, value, Locale());
}

std::string FormatFixed(double value, int decimals, bool thousands, const FormatSettings& settings)
{
    // An exp above 15 means at least 10^15; such values go to GeneralText.
    if (!std::isfinite(value) || ToDecimal(std::fabs(value)).exp > 15)
        return GeneralText(value, settings);
    decimals = std::clamp(decimals, 0, 18);
    // For example, 1234.5 with 2 decimals and thousands uses "#,##0.00" and gives "1,234.50"; each
    // combination is a pattern of its own in the four-pattern cache.
    std::string pattern = thousands ? "#,##0" : "0";
    if (decimals > 0)
        pattern += '.' + std::string(decimals, '0');
    return FormatFloat(pattern, value, settings);
}

std::string FormatDateTime(std::string_view pattern, DateTime dt, const FormatSettings& settings)
{
    // 0001-01-01 .. 9999-12-31; the whole day counts, whatever its sign.
    if (!std::isfinite(dt) || dt <= -693594.0 || dt >= 2958466.0)
        return GeneralText(dt, settings);
    DateValue v;
    v.date = DecodeDate(dt);
    v.time = DecodeTime(dt);
    v.dayOfWeek = DayOfWeek(dt);
    std::string out;
    // An empty pattern means "c": the short date, with the long time when the value is not at
    // midnight.
    AppendDate(out, pattern.empty() ? std::string_view("c") : pattern, v, settings, 0);
    return out;
}

} // namespace vantaro
