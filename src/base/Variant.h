// Variant: the dynamic value of expressions, variables and fields. One set of operators serves the
// whole program (expression evaluator, scripts, aggregates, report variables); callers that need
// other results (the expression parser's 1/0 comparisons) build them on top of these.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vantaro {

enum class VariantKind : std::uint8_t {
    Empty,    // never assigned; acts as 0 in arithmetic and "" with strings
    Null,     // database null; propagates through arithmetic
    Boolean,
    Byte,     // unsigned 8-bit
    Integer,  // signed 32-bit
    Double,
    DateTime, // double counting days from 1899-12-30, fraction = time of day
    String,   // UTF-8
};

// Tag types so the null and date-time kinds can be constructed unambiguously.
struct NullTag {};
inline constexpr NullTag VariantNull{};

class Variant {
public:
    Variant() = default;                      // Empty
    Variant(NullTag) : v_(NullTag{}) {}
    Variant(bool b) : v_(b) {}
    Variant(std::uint8_t b) : v_(b) {}
    Variant(int i) : v_(static_cast<std::int32_t>(i)) {}
    // Other integer types: an Integer when the value fits 32 bits, else a Double.
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, std::uint8_t> &&
                 !std::is_same_v<T, int>)
    Variant(T i) : Variant(FromIntegral(i))
    {
    }
    Variant(double d) : v_(d) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    Variant(const char* s) : v_(std::string(s)) {}

    static Variant Null() { return Variant(VariantNull); }
    static Variant FromDateTime(double days);
    // Integers wider than 32 bits become a Double (as the platform's variant widens on overflow).
    static Variant FromInt64(std::int64_t i);
    template <typename T>
    static Variant FromIntegral(T i)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t))
            if (i > static_cast<T>(INT64_MAX))
                return Variant(static_cast<double>(i));
        return FromInt64(static_cast<std::int64_t>(i));
    }

    VariantKind Kind() const { return static_cast<VariantKind>(v_.index()); }
    bool IsEmpty() const { return Kind() == VariantKind::Empty; }
    bool IsNull() const { return Kind() == VariantKind::Null; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsBoolean() const { return Kind() == VariantKind::Boolean; }
    bool IsString() const { return Kind() == VariantKind::String; }
    bool IsDateTime() const { return Kind() == VariantKind::DateTime; }
    // Byte, Integer, Double or DateTime (not Boolean, not String).
    bool IsNumeric() const;
    // Byte or Integer.
    bool IsInteger() const;

    // Text form: empty/null "", booleans "True"/"False", integers in decimal, doubles with up to 15
    // significant digits and the locale's decimal separator (exponent form "1.5E20" only for very
    // large or small values), date-times in the locale's short date format followed by the long
    // time format, the time left out at midnight exactly.
    std::string ToString() const;
    // Numbers: empty and null give 0, booleans 1/0, strings are parsed (blanks around allowed, the
    // locale's decimal separator, optional exponent); a non-numeric string throws vantaro::Error.
    double ToDouble() const;
    // As ToDouble, then rounded half to even; throws vantaro::Error outside the 32-bit range.
    std::int32_t ToInt() const;
    std::int64_t ToInt64() const;
    // Non-zero numbers are true; strings "True"/"False" (any case) or numeric text; empty/null false.
    bool ToBool() const;

    // Raw access (precondition: the matching kind).
    bool AsBool() const { return std::get<bool>(v_); }
    const std::string& AsString() const { return std::get<std::string>(v_); }

    // Arithmetic. Null on either side gives Null. string + string concatenates; otherwise a string
    // meeting a number is converted to a number (vantaro::Error when not numeric). Integer kinds stay
    // 32-bit integers while the result fits, else widen to Double. DateTime +/- number stays a
    // DateTime; DateTime - DateTime is a Double.
    friend Variant operator+(const Variant& a, const Variant& b);
    friend Variant operator-(const Variant& a, const Variant& b);
    friend Variant operator*(const Variant& a, const Variant& b);
    // Always a Double; a zero divisor throws vantaro::Error.
    friend Variant operator/(const Variant& a, const Variant& b);
    // Integer division (truncates toward zero) and modulus; operands taken by ToInt; a zero divisor
    // throws vantaro::Error.
    friend Variant IntDiv(const Variant& a, const Variant& b);
    friend Variant operator%(const Variant& a, const Variant& b);
    // Booleans combine logically (result Boolean), everything else bitwise on 32-bit integers.
    friend Variant operator|(const Variant& a, const Variant& b);
    friend Variant operator&(const Variant& a, const Variant& b);
    friend Variant operator^(const Variant& a, const Variant& b);
    Variant operator~() const;   // logical not of a boolean, bitwise not otherwise; Null stays Null
    Variant operator-() const;   // Null stays Null; strings convert; DateTime stays DateTime

    // Comparison. Null equals Null and is unequal to (and orders before) every other value.
    // Two strings compare bytewise (case-sensitive); a string meeting a number is converted to a
    // number (vantaro::Error when not numeric); empty compares as 0 with numbers and "" with strings.
    friend bool operator==(const Variant& a, const Variant& b);
    friend std::strong_ordering operator<=>(const Variant& a, const Variant& b);
    // Three-way result as -1, 0, 1.
    static int Compare(const Variant& a, const Variant& b);

private:
    struct DateTag { double days; };
    Variant(DateTag d) : v_(d) {}
    // Order matches VariantKind.
    std::variant<std::monostate, NullTag, bool, std::uint8_t, std::int32_t, double, DateTag,
                 std::string> v_;
    friend struct VariantOps;
};

// Parses a number as ToDouble does; false (and r untouched) when the text is not a number.
bool TryStrToFloat(std::string_view text, double& r);
// Decimal integer with optional sign and surrounding blanks; false when not an integer or out of range.
bool TryStrToInt(std::string_view text, std::int32_t& r);
// The locale's general float text (15 significant digits), as Variant::ToString uses for doubles.
std::string FloatToStr(double d);

} // namespace vantaro
