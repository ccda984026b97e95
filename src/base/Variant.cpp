/*
 * Holds the number parsing and formatting behind Variant and the operators built on it. Each
 * operator converts its operands through VariantOps::ToNum. Strings are tried first as 32-bit
 * integers with TryStrToInt and then as floats with TryStrToFloat, so numeric text acts like the
 * number it spells and any other text throws Error. Integer results stay 32-bit while they fit and
 * widen to Double through FromInt64. Date-times carry a tagged day count, which lets arithmetic
 * decide whether a result is again a date. Each arithmetic and bitwise operator checks for Null
 * first and returns Null.
 */
#include "base/Variant.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Locale.h"
#include "base/Rounding.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <limits>

namespace vantaro {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Marked noreturn so the String case in ToNum needs no return after a failed parse.
[[noreturn]] void NotANumber(std::string_view text)
{
    throw Error("'" + std::string(text) + "' is not a valid floating point value");
}

// The numeric view of an operand once strings have been converted.
enum class NumClass { Int, Dbl, Date };
// The class tells Arith whether to keep exact integer arithmetic in i and whether a result is a
// date; Dbl and Date keep their value in d.
struct Num {
    NumClass cls;
    std::int64_t i = 0;
    double d = 0;
    double AsDouble() const { return cls == NumClass::Int ? static_cast<double>(i) : d; }
};

} // namespace

bool TryStrToInt(std::string_view text, std::int32_t& r)
{
    text = TrimBlanks(text);
    // from_chars rejects a leading '+', so it is stripped here, while '-' is left for from_chars;
    // "3000000000" fails its range check and "12a" fails because p must reach the end.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    std::int32_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size())
        return false;
    r = v;
    return true;
}

bool TryStrToFloat(std::string_view text, double& r)
{
    text = TrimBlanks(text);
    // norm is rebuilt with '.' because from_chars reads only '.', whatever the locale; with ',' as
    // separator, "1,5" becomes "1.5".
    const char sep = Locale().DecimalSeparator;
    std::string norm;
    norm.reserve(text.size());
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            norm += '-';
        ++i;
    }
    // The decimal order of the first significant digit (1 for "5", 0 for "0.5"), to tell overflow
    // from underflow below.
    std::int64_t order = 0;
    bool significant = false;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        significant = significant || text[i] != '0';
        if (significant)
            ++order;
        norm += text[i++];
        ++digits;
    }
    if (i < text.size() && text[i] == sep) {
        norm += '.';
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Zeros after the separator and before the first significant digit lower the order, so
            // "0.05" gives -1.
            if (!significant && text[i] == '0')
                --order;
            significant = significant || text[i] != '0';
            norm += text[i++];
            ++digits;
        }
    }
    // Counting mantissa digits rejects a sign or a separator standing alone, such as "-" or ".".
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        norm += 'e';
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            negative = text[i] == '-';
            norm += text[i++];
        }
        size_t expDigits = 0;
        std::int64_t exponent = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Capping the exponent at 1e9 keeps a long run of exponent digits from overflowing
            // int64 while still giving order the right sign.
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
            norm += text[i++];
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
        // order now roughly gives the decimal exponent: "1e400" gives 401 and is rejected as
        // overflow, while "1e-400" gives -399 and reads as 0.
        order += negative ? -exponent : exponent;
    }
    if (i != text.size())
        return false;
    double v = 0;
    auto [p, ec] = std::from_chars(norm.data(), norm.data() + norm.size(), v);
    if (p != norm.data() + norm.size())
        return false;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves v as it was, so the magnitude comes from the text: underflow reads as 0,
        // overflow is not a number we can hold.
        if (significant && order > 0)
            return false;
        v = 0;
    } else if (ec != std::errc()) {
        return false;
    }
    r = v;
    return true;
}

std::string FloatToStr(double d)
{
    if (std::isnan(d))
        return "NAN";
    if (std::isinf(d))
        return d > 0 ? "INF" : "-INF";
    if (d == 0)
        return "0";
    char buf[40];
    // "%.14e" writes 15 significant digits, one before the point and fourteen after.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(d));
    // buf: "D.DDDDDDDDDDDDDDe±XX"
    std::string digits;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += *p;
    int exp = std::atoi(p + 1);
    // Trailing zeros are dropped: 1234.5 gives digits "123450000000000", trimmed to "12345", with
    // exp 3.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const char sep = Locale().DecimalSeparator;
    std::string out = d < 0 ? "-" : "";
    // Exponents from -5 to 14 are written out in full and all others in E form: 1e20 gives "1E20",
    // and 1.5e-7 gives "1", the separator, then "5E-7".
    if (exp < 15 && exp >= -5) {
        if (exp >= 0) {
            std::string intPart = digits.substr(0, std::min<size_t>(digits.size(), exp + 1));
            // When there are fewer digits than exp + 1, zeros pad the integer part: 1.2e5 gives
            // digits "12" padded to "120000", with no fraction.
            intPart.append(exp + 1 - intPart.size(), '0');
            out += intPart;
            if (digits.size() > static_cast<size_t>(exp + 1)) {
                out += sep;
                out += digits.substr(exp + 1);
            }
        } else {
            // A negative exponent puts -exp - 1 zeros after "0" and the separator: 0.00012 has exp
            // -4 and digits "12", giving "0.00012".
            out += '0';
            out += sep;
            out.append(-exp - 1, '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exp);
    }
    return out;
}

// Operand conversions shared by the operators (a friend of Variant).
struct VariantOps {
    static Num ToNum(const Variant& v)
    {
        // Empty and Null both read as integer 0 here. The operators screen out Null before they
        // call this.
        switch (v.Kind()) {
        case VariantKind::Empty:
        case VariantKind::Null:
            return {NumClass::Int, 0, 0};
        case VariantKind::Boolean:
            return {NumClass::Int, std::get<bool>(v.v_) ? 1 : 0, 0};
        case VariantKind::Byte:
            return {NumClass::Int, std::get<std::uint8_t>(v.v_), 0};
        case VariantKind::Integer:
            return {NumClass::Int, std::get<std::int32_t>(v.v_), 0};
        case VariantKind::Double:
            return {NumClass::Dbl, 0, std::get<double>(v.v_)};
        case VariantKind::DateTime:
            return {NumClass::Date, 0, std::get<Variant::DateTag>(v.v_).days};
        case VariantKind::String: {
            const std::string& s = std::get<std::string>(v.v_);
            std::int32_t i = 0;
            // Integer text such as "12" gets the Int class, so "12" + 3 stays exact integer
            // arithmetic; "1.5" gets Dbl.
            if (TryStrToInt(s, i))
                return {NumClass::Int, i, 0};
            double d = 0;
            if (!TryStrToFloat(s, d))
                NotANumber(s);
            return {NumClass::Dbl, 0, d};
        }
        }
        return {NumClass::Int, 0, 0};
    }

    static double DateDays(const Variant& v) { return std::get<Variant::DateTag>(v.v_).days; }

    // +, -, * on numbers; op is the operator character.
    static Variant Arith(const Variant& a, const Variant& b, char op)
    {
        if (a.IsNull() || b.IsNull())
            return Variant::Null();
        Num x = ToNum(a), y = ToNum(b);
        if (x.cls == NumClass::Int && y.cls == NumClass::Int) {
            // Both operands fit 32 bits, so none of these overflow 64 bits.
            std::int64_t r = op == '+' ? x.i + y.i : op == '-' ? x.i - y.i : x.i * y.i;
            // The 64-bit result narrows back when it fits: 2147483647 + 1 becomes the Double
            // 2147483648.
            return Variant::FromInt64(r);
        }
        double l = x.AsDouble(), rr = y.AsDouble();
        double r = op == '+' ? l + rr : op == '-' ? l - rr : l * rr;
        // Date + number and number + date give a date because exactly one side is a date. Date -
        // date gives a Double because both sides are dates. A '*' result is never a date.
        bool dateResult = op != '*' && (x.cls == NumClass::Date) != (y.cls == NumClass::Date);
        if (op == '+' && x.cls == NumClass::Date && y.cls == NumClass::Date)
            dateResult = true;
        if (op == '-' && x.cls != NumClass::Date)
            dateResult = false; // number - date is a plain number
        return dateResult ? Variant::FromDateTime(r) : Variant(r);
    }

    static Variant Bitwise(const Variant& a, const Variant& b, char op)
    {
        if (a.IsNull() || b.IsNull())
            return Variant::Null();
        // Only two Booleans combine logically; true | 2 goes through ToInt, which reads true as 1,
        // and gives 3.
        if (a.IsBoolean() && b.IsBoolean()) {
            bool x = a.AsBool(), y = b.AsBool();
            return Variant(op == '|' ? (x || y) : op == '&' ? (x && y) : (x != y));
        }
        std::int32_t x = a.ToInt(), y = b.ToInt();
        return Variant(static_cast<int>(op == '|' ? (x | y) : op == '&' ? (x & y) : (x ^ y)));
    }
};

Variant Variant::FromDateTime(double days) { return Variant(DateTag{days}); }

// 3000000000 is outside 32 bits and so becomes the Double 3000000000.0.
Variant Variant::FromInt64(std::int64_t i)
{
    if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(i));
    return Variant(static_cast<double>(i));
}

bool Variant::IsNumeric() const
{
    switch (Kind()) {
    case VariantKind::Byte:
    case VariantKind::Integer:
    case VariantKind::Double:
    case VariantKind::DateTime:
        return true;
    default:
        return false;
    }
}

bool Variant::IsInteger() const { return Kind() == VariantKind::Byte || Kind() == VariantKind::Integer; }

std::string Variant::ToString() const
{
    switch (Kind()) {
    case VariantKind::Empty:
    case VariantKind::Null:
        return {};
    case VariantKind::Boolean:
        return std::get<bool>(v_) ? "True" : "False";
    case VariantKind::Byte:
        return std::to_string(std::get<std::uint8_t>(v_));
    case VariantKind::Integer:
        return std::to_string(std::get<std::int32_t>(v_));
    case VariantKind::Double:
        return FloatToStr(std::get<double>(v_));
    case VariantKind::DateTime:
        return DateTimeToStr(std::get<DateTag>(v_).days);
    case VariantKind::String:
        return std::get<std::string>(v_);
    }
    return {};
}

double Variant::ToDouble() const { return VariantOps::ToNum(*this).AsDouble(); }

std::int64_t Variant::ToInt64() const
{
    Num n = VariantOps::ToNum(*this);
    if (n.cls == NumClass::Int)
        return n.i;
    // A string like "9007199254740993" fails TryStrToInt and arrives as a Double that has lost
    // digits, so it is parsed again as a 64-bit integer to keep its exact value.
    if (IsString()) {
        std::int64_t v = 0;
        std::string_view t = TrimBlanks(AsString());
        if (!t.empty() && t.front() == '+')
            t.remove_prefix(1);
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (ec == std::errc() && p == t.data() + t.size())
            return v;
    }
    // The 9.2e18 bound sits just below INT64_MAX (about 9.22e18), so rounding stays in range; NaN
    // and the infinities are rejected.
    if (!std::isfinite(n.d) || std::fabs(n.d) >= 9.2e18)
        throw Error("'" + ToString() + "' is out of the integer range");
    return RoundToInt64(n.d);
}

std::int32_t Variant::ToInt() const
{
    Num n = VariantOps::ToNum(*this);
    // The Int class always holds a 32-bit value here: Boolean, Byte, Integer, Empty, Null, or text
    // parsed by TryStrToInt.
    if (n.cls == NumClass::Int)
        return static_cast<std::int32_t>(n.i);
    double r = RoundHalfEven(n.d);
    // Written in negated form so that NaN, for which both comparisons are false, is rejected too.
    if (!(r >= std::numeric_limits<std::int32_t>::min() && r <= std::numeric_limits<std::int32_t>::max()))
        throw Error("'" + ToString() + "' is out of the integer range");
    return static_cast<std::int32_t>(r);
}

bool Variant::ToBool() const
{
    switch (Kind()) {
    case VariantKind::Empty:
    case VariantKind::Null:
        return false;
    case VariantKind::Boolean:
        return AsBool();
    case VariantKind::String: {
        std::string_view t = TrimBlanks(AsString());
        auto eq = [](std::string_view a, std::string_view b) {
            if (a.size() != b.size())
                return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
                    return false;
            return true;
        };
        if (eq(t, "true"))
            return true;
        if (eq(t, "false"))
            return false;
        return ToDouble() != 0;
    }
    default:
        return ToDouble() != 0;
    }
}

Variant operator+(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // Concatenates only when each side is a string or Empty and not both are Empty: "a" + Empty
    // gives "a", Empty + Empty gives Integer 0 through Arith, and "1" + 2 gives 3.
    if ((a.IsString() || a.IsEmpty()) && (b.IsString() || b.IsEmpty()) && !(a.IsEmpty() && b.IsEmpty()))
        return Variant(a.ToString() + b.ToString());
    return VariantOps::Arith(a, b, '+');
}

Variant operator-(const Variant& a, const Variant& b) { return VariantOps::Arith(a, b, '-'); }
Variant operator*(const Variant& a, const Variant& b) { return VariantOps::Arith(a, b, '*'); }

Variant operator/(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // Both operands are converted before the zero check, so non-numeric text throws its conversion
    // error first. The result is a Double even for 6 / 3.
    double y = b.ToDouble();
    double x = a.ToDouble();
    if (y == 0)
        throw Error("Division by zero");
    return Variant(x / y);
}

Variant IntDiv(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    // C++ integer division truncates toward zero: -7 IntDiv 2 gives -3.
    std::int64_t x = a.ToInt64(), y = b.ToInt64();
    if (y == 0)
        throw Error("Division by zero");
    // A divisor of -1 is handled apart because INT64_MIN / -1 does not fit int64. That case
    // returns INT64_MIN itself, which FromInt64 turns into a Double.
    if (y == -1)
        return Variant::FromInt64(x == INT64_MIN ? x : -x);
    return Variant::FromInt64(x / y);
}

Variant operator%(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return Variant::Null();
    std::int64_t x = a.ToInt64(), y = b.ToInt64();
    if (y == 0)
        throw Error("Division by zero");
    // Any value modulo -1 is 0, and computing INT64_MIN % -1 would not fit.
    if (y == -1)
        return Variant(0);
    // The sign follows the dividend: -7 % 2 gives -1.
    return Variant::FromInt64(x % y);
}

Variant operator|(const Variant& a, const Variant& b) { return VariantOps::Bitwise(a, b, '|'); }
Variant operator&(const Variant& a, const Variant& b) { return VariantOps::Bitwise(a, b, '&'); }
Variant operator^(const Variant& a, const Variant& b) { return VariantOps::Bitwise(a, b, '^'); }

Variant Variant::operator~() const
{
    if (IsNull())
        return *this;
    if (IsBoolean())
        return Variant(!AsBool());
    // Bitwise not on the 32-bit value, so ~5 gives -6; ToInt throws for values outside 32 bits.
    return Variant(static_cast<int>(~ToInt()));
}

Variant Variant::operator-() const
{
    if (IsNull())
        return *this;
    Num n = VariantOps::ToNum(*this);
    switch (n.cls) {
    case NumClass::Int:
        // Negating in 64 bits lets -(-2147483648) widen to the Double 2147483648 instead of
        // wrapping. Empty negates to Integer 0.
        return Variant::FromInt64(-n.i);
    case NumClass::Dbl:
        return Variant(-n.d);
    case NumClass::Date:
        return Variant::FromDateTime(-n.d);
    }
    return *this;
}

int Variant::Compare(const Variant& a, const Variant& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    // Strings and Empty compare as text, so Empty equals "" and orders before "a". A string
    // meeting a number is converted, and "abc" against 1 throws.
    const bool as = a.IsString() || a.IsEmpty(), bs = b.IsString() || b.IsEmpty();
    if (as && bs) {
        int c = a.ToString().compare(b.ToString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    Num x = VariantOps::ToNum(a), y = VariantOps::ToNum(b);
    if (x.cls == NumClass::Int && y.cls == NumClass::Int)
        return x.i < y.i ? -1 : x.i > y.i ? 1 : 0;
    // Date-times compare by day count, so a date compared with a number compares their numeric
    // values.
    double l = x.AsDouble(), r = y.AsDouble();
    if (l < r)
        return -1;
    if (l > r)
        return 1;
    if (l == r)
        return 0;
    // NaN: order it before every number so sorting stays consistent.
    return std::isnan(l) ? (std::isnan(r) ? 0 : -1) : 1;
}

// Equality goes through Compare, so "1" == 1 is true, and "abc" == 1 throws rather than returning
// false.
bool operator==(const Variant& a, const Variant& b) { return Variant::Compare(a, b) == 0; }

std::strong_ordering operator<=>(const Variant& a, const Variant& b)
{
    int c = Variant::Compare(a, b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

} // namespace vantaro
