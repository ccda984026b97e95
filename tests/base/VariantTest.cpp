/*
 * Tests Variant arithmetic, comparison, conversion and text form across its kinds. The operator
 * table runs each case through Apply, which maps one character to an operator or to IntDiv. It
 * checks both the result value and its kind, so widening such as integer overflow to double or
 * bytes to integer is pinned down. Other tests cover the Error thrown on bad text and zero
 * divisors, Null and Empty behaviour, locale-dependent decimal separators and the bounds of
 * TryStrToFloat.
 */
#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Locale.h"
#include "base/Variant.h"

#include <gtest/gtest.h>

using namespace vantaro;

namespace {

// The result must equal expected by Variant equality and must also have exactly the kind given,
// because equality alone treats 1 and 1.0 as equal.
struct OpCase {
    const char* name;
    Variant a, b;
    char op;
    Variant expected;
    VariantKind kind;
};

// '\\' stands for integer division, which has no C++ operator and goes through IntDiv. A character
// not listed yields a default-constructed Variant.
Variant Apply(const Variant& a, const Variant& b, char op)
{
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '/': return a / b;
    case '%': return a % b;
    case '\\': return IntDiv(a, b);
    case '|': return a | b;
    case '&': return a & b;
    }
    return {};
}

TEST(Variant, OperatorTable)
{
    // Worked cases: 2147483647 + 1 leaves the 32-bit range, so the sum comes back as Double
    // 2147483648. Two bytes, 200 + 100, give Integer 300, not a wrapped byte. Strings add as text
    // only when both sides are strings; a string meeting a number is converted.
    const OpCase cases[] = {
        {"int+int", 2, 3, '+', 5, VariantKind::Integer},
        {"str+str concatenates", "12", "3", '+', "123", VariantKind::String},
        {"str+int converts", "12", 3, '+', 15, VariantKind::Integer},
        {"int+numeric double str", 1, "2.5", '+', 3.5, VariantKind::Double},
        {"str*str is numeric", "6", "7", '*', 42, VariantKind::Integer},
        {"empty+str", Variant(), "a", '+', "a", VariantKind::String},
        {"empty+int", Variant(), 4, '+', 4, VariantKind::Integer},
        {"null propagates", Variant::Null(), 4, '+', Variant::Null(), VariantKind::Null},
        {"null+str", "x", Variant::Null(), '+', Variant::Null(), VariantKind::Null},
        {"byte+byte", std::uint8_t(200), std::uint8_t(100), '+', 300, VariantKind::Integer},
        {"int overflow widens", 2147483647, 1, '+', 2147483648.0, VariantKind::Double},
        {"int*int overflow", 65536, 65536, '*', 4294967296.0, VariantKind::Double},
        {"bool counts 1", true, 2, '*', 2, VariantKind::Integer},
        {"double-int", 2.5, 1, '-', 1.5, VariantKind::Double},
        {"division is double", 7, 2, '/', 3.5, VariantKind::Double},
        {"mod", 7, 3, '%', 1, VariantKind::Integer},
        {"mod sign follows dividend", -7, 3, '%', -1, VariantKind::Integer},
        {"int div truncates", -7, 2, '\\', -3, VariantKind::Integer},
        {"mod rounds doubles half-even", 7.5, 3, '%', 2, VariantKind::Integer},
        {"bitwise or", 1, 2, '|', 3, VariantKind::Integer},
        {"logical and", true, false, '&', false, VariantKind::Boolean},
        {"date+days stays date", Variant::FromDateTime(10.5), 1, '+', Variant::FromDateTime(11.5), VariantKind::DateTime},
        {"date-date is days", Variant::FromDateTime(10.5), Variant::FromDateTime(3.0), '-', 7.5, VariantKind::Double},
    };
    for (const auto& c : cases) {
        // Attaches the row's name to every failure in this iteration, since the table rows share
        // one source line.
        SCOPED_TRACE(c.name);
        Variant r = Apply(c.a, c.b, c.op);
        EXPECT_EQ(r.Kind(), c.kind);
        EXPECT_TRUE(r == c.expected) << r.ToString() << " vs " << c.expected.ToString();
    }
}

TEST(Variant, NonNumericStringInArithmeticThrows)
{
    EXPECT_THROW(Variant("abc") + Variant(1), Error);
    EXPECT_THROW(Variant(1) * Variant("1,5"), Error);
    EXPECT_THROW(-Variant("x"), Error);
    EXPECT_THROW(Variant("x").ToDouble(), Error);
    EXPECT_THROW(Variant("True").ToInt(), Error);
    // The message of the thrown Error must contain the offending text, checked here for
    // subtraction.
    try {
        (void)(Variant("abc") - Variant(1));
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos);
    }
}

TEST(Variant, DivisionByZeroThrows)
{
    EXPECT_THROW(Variant(1) / Variant(0), Error);
    EXPECT_THROW(Variant(1) % Variant(0), Error);
    EXPECT_THROW(IntDiv(Variant(1), Variant(0.2)), Error); // 0.2 rounds to 0
}

TEST(Variant, Comparisons)
{
    EXPECT_TRUE(Variant::Null() == Variant::Null());
    // Null equals only Null, yet it sorts below any number. Empty, unlike Null, equals both 0 and
    // "".
    EXPECT_FALSE(Variant::Null() == Variant(0));
    EXPECT_FALSE(Variant::Null() == Variant(""));
    EXPECT_TRUE(Variant::Null() < Variant(-1000));
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    EXPECT_TRUE(Variant(std::uint8_t(1)) == Variant(true));
    EXPECT_TRUE(Variant("10") == Variant(10));      // string meeting a number converts
    EXPECT_TRUE(Variant("10") < Variant("9"));      // two strings compare as text
    EXPECT_TRUE(Variant("a") < Variant("b"));
    EXPECT_FALSE(Variant("a") == Variant("A"));
    EXPECT_TRUE(Variant() == Variant(0));
    EXPECT_TRUE(Variant() == Variant(""));
    EXPECT_TRUE(Variant(2.5) > Variant(2));
    EXPECT_TRUE(Variant::FromDateTime(45000) > Variant(44999.5));
    // A non-numeric string cannot be converted to meet a number, so even ordering throws.
    EXPECT_THROW((void)(Variant("abc") < Variant(1)), Error);
    EXPECT_EQ(Variant::Compare(3, 2), 1);
    EXPECT_EQ(Variant::Compare(2, 2), 0);
}

TEST(Variant, UnaryOperators)
{
    EXPECT_EQ((-Variant(5)).Kind(), VariantKind::Integer);
    EXPECT_TRUE(-Variant(5) == Variant(-5));
    // Negating the smallest 32-bit integer has no 32-bit result, so it widens to Double as
    // addition does.
    EXPECT_TRUE(-Variant(-2147483647 - 1) == Variant(2147483648.0));
    EXPECT_TRUE(-Variant("2.5") == Variant(-2.5));
    EXPECT_TRUE((-Variant::Null()).IsNull());
    EXPECT_TRUE(~Variant(true) == Variant(false));
    // ~ is logical on a Boolean and bitwise on an integer, so 0 becomes -1.
    EXPECT_TRUE(~Variant(0) == Variant(-1));
}

TEST(Variant, ToStringUsesLocaleAndGeneralFloatForm)
{
    struct {
        double d;
        const char* text;
    } cases[] = {
        {0.0, "0"}, {1.5, "1.5"}, {-2.25, "-2.25"}, {3.0, "3"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {1e20, "1E20"}, {0.00001, "0.00001"},
        {0.000001, "1E-6"}, {-1.5e-7, "-1.5E-7"}, {100.0, "100"}, {2.5e-3, "0.0025"},
    };
    // Fixed form is used up to 15 significant digits: 0.1 + 0.2 prints 0.3, while 1e15 needs a
    // 16th digit and switches to exponent form. Small values switch too: 0.00001 stays fixed but
    // 0.000001 becomes 1E-6.
    for (const auto& c : cases)
        EXPECT_EQ(Variant(c.d).ToString(), c.text) << c.d;

    // With ',' set as the decimal separator, the text form uses it in both directions, and "2.25"
    // no longer parses.
    LocaleDecimalGuard comma(',');
    EXPECT_EQ(Variant(1.5).ToString(), "1,5");
    EXPECT_DOUBLE_EQ(Variant("2,25").ToDouble(), 2.25);
    EXPECT_THROW(Variant("2.25").ToDouble(), Error);
}

TEST(Variant, ToStringOfOtherKinds)
{
    EXPECT_EQ(Variant().ToString(), "");
    EXPECT_EQ(Variant::Null().ToString(), "");
    EXPECT_EQ(Variant(true).ToString(), "True");
    EXPECT_EQ(Variant(std::uint8_t(7)).ToString(), "7");
    EXPECT_EQ(Variant(-12).ToString(), "-12");
    // A whole-day DateTime prints the date only; with a time part, the time follows after a blank.
    EXPECT_EQ(Variant::FromDateTime(EncodeDate(2024, 3, 5)).ToString(), "2024-03-05");
    EXPECT_EQ(Variant::FromDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9)).ToString(), "2024-03-05 14:07:09");
}

TEST(Variant, OtherIntegerTypes)
{
    EXPECT_EQ(Variant(std::size_t(7)).Kind(), VariantKind::Integer);
    // 1 << 40 does not fit an Integer, so the Variant holds a Double. ToInt64 still returns it
    // exactly, since a double holds integers of that size exactly.
    EXPECT_EQ(Variant(std::int64_t(1) << 40).Kind(), VariantKind::Double);
    EXPECT_EQ(Variant(std::int64_t(1) << 40).ToInt64(), std::int64_t(1) << 40);
    EXPECT_EQ(Variant(std::uint64_t(-1)).ToDouble(), 18446744073709551615.0);
    EXPECT_EQ(Variant(short(-3)).ToInt(), -3);
}

TEST(Variant, Conversions)
{
    // ToInt rounds half to even: 2.5 gives 2 and 3.5 gives 4, and the string "2.5" gives 2 the
    // same way.
    EXPECT_EQ(Variant(2.5).ToInt(), 2);
    EXPECT_EQ(Variant(3.5).ToInt(), 4);
    EXPECT_EQ(Variant(" 42 ").ToInt(), 42);
    EXPECT_EQ(Variant("2.5").ToInt(), 2);
    EXPECT_EQ(Variant("9000000000").ToInt64(), 9000000000LL);
    // 3e9 is beyond 32 bits, so ToInt throws rather than wrapping.
    EXPECT_THROW(Variant(3e9).ToInt(), Error);
    EXPECT_DOUBLE_EQ(Variant("-1.5e2").ToDouble(), -150.0);
    EXPECT_DOUBLE_EQ(Variant::Null().ToDouble(), 0.0);
    EXPECT_TRUE(Variant("TRUE").ToBool());
    EXPECT_FALSE(Variant("false").ToBool());
    // ToBool accepts True or False in any case, or a number where nonzero means true; other words
    // throw.
    EXPECT_TRUE(Variant("2").ToBool());
    EXPECT_FALSE(Variant(0.0).ToBool());
    EXPECT_THROW(Variant("yes").ToBool(), Error);
    // Rejected: empty or blank text, thousand separators, more than one point, trailing letters, a
    // missing mantissa, inf and nan names, hex and a doubled sign.
    for (const char* bad : {"", " ", "1,000.5", "1.2.3", "12abc", "e5", "inf", "nan", "0x10", "--1"}) {
        double d = 0;
        EXPECT_FALSE(TryStrToFloat(bad, d)) << bad;
    }
}

// A number beyond a double is not a number we can hold: the conversion fails as for any other
// text, while a number too small to hold reads as 0.
TEST(Variant, NumbersOutOfRange)
{
    // Overflowing text fails and leaves d at 7. It throws both when converted directly and when
    // passed through arithmetic first, whether the sum or the conversion throws.
    for (const char* big : {"1E400", "-1e309", "123456789e301", "0.001e312", "1e99999999999999999999"}) {
        double d = 7;
        EXPECT_FALSE(TryStrToFloat(big, d)) << big;
        EXPECT_EQ(d, 7) << big;
        EXPECT_THROW(Variant(big).ToDouble(), Error) << big;
        EXPECT_THROW(Variant(Variant(big) + Variant(1)).ToDouble(), Error) << big;
    }
    // Underflow is not an error: each case reads as 0, including "0e999999", where the huge
    // exponent scales zero.
    for (const char* tiny : {"1E-400", "-1e-330", "1000e-330", "0.0001e-320", "0e999999"}) {
        double d = 7;
        EXPECT_TRUE(TryStrToFloat(tiny, d)) << tiny;
        EXPECT_EQ(d, 0) << tiny;
    }
    double d = 0;
    EXPECT_TRUE(TryStrToFloat("1.7e308", d));
    EXPECT_DOUBLE_EQ(d, 1.7e308);
    // 4.9e-324 is near the smallest subnormal double, and it must not be flushed to 0 like the
    // underflow cases above.
    EXPECT_TRUE(TryStrToFloat("4.9e-324", d));
    EXPECT_GT(d, 0);
}

} // namespace
