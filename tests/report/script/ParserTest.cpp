/*
 * Checks TfrParser, which either evaluates expression text directly with Evaluate or compiles it
 * once with ToPostfix and runs the compiled form with EvalPostfix. Names and function calls leave
 * the parser through its OnNameValue and OnCallFunction callbacks. Fixture answers them from a map
 * and a fixed 42 and logs what arrived, so tests can assert both the results and what the parser
 * asked for. Show tags each result with its kind, so the tables check result types as well as
 * values. Further tests cover the free scanner functions, error messages, depth limits, eviction
 * of compiled forms and decimals that ignore the locale.
 */
#include "report/script/Parser.h"

#include "base/Error.h"
#include "base/Locale.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace vantaro;

namespace {

// A parser with a small variable table and a log of what reached the callbacks.
struct Fixture {
    TfrParser p;
    std::map<std::string, Variant> vars;
    std::vector<std::string> asked;
    std::vector<std::vector<std::string>> calls;

    // The callbacks capture this, so a Fixture must stay where it was built; a copy would keep
    // calling back into the original's map and logs.
    Fixture()
    {
        // A name missing from vars leaves v as the parser passed it in, but the name is still
        // logged in asked.
        p.OnNameValue = [this](const std::string& name, Variant& v) {
            asked.push_back(name);
            auto it = vars.find(name);
            if (it != vars.end())
                v = it->second;
        };
        // Every call answers 42 whatever the name. Arguments are logged as the texts ToString
        // gives, so FunctionArgumentsAndArrays can check how a call was split.
        p.OnCallFunction = [this](const std::string& name, const Variant& a, const Variant& b, const Variant& c,
                                  Variant& v) {
            calls.push_back({name, a.ToString(), b.ToString(), c.ToString()});
            v = Variant(42);
        };
    }
};

// Kind tags keep equal texts apart: byte 1, int 1 and dbl 1 would otherwise compare the same. A
// kind outside the switch gives "?".
std::string Show(const Variant& v)
{
    switch (v.Kind()) {
    case VariantKind::Empty: return "empty";
    case VariantKind::Null: return "null";
    case VariantKind::Boolean: return std::string("bool:") + v.ToString();
    case VariantKind::Byte: return "byte:" + v.ToString();
    case VariantKind::Integer: return "int:" + v.ToString();
    case VariantKind::Double: return "dbl:" + v.ToString();
    case VariantKind::DateTime: return "date:" + v.ToString();
    case VariantKind::String: return "str:" + v.ToString();
    }
    return "?";
}

} // namespace

// The expected kinds are part of each check: comparisons yield bytes, arithmetic yields doubles,
// and 7/0 gives int 0 rather than an error. ROUND takes 2.5 to 2 and 3.5 to 4, so halves go to the
// even neighbour. Empty text gives int 0, and anything after ; or after an unmatched ) is dropped,
// so "2 ;3" is 2 and "1 + 2 )" is 3.
TEST(TfrParser, WorkedExamples)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"1+2*3", "dbl:7"},
        {"(1+2)*3", "dbl:9"},
        {"2-3-4", "dbl:-5"},
        {"5>3", "byte:1"},
        {"5<3", "byte:0"},
        {"NOT 0", "byte:1"},
        {"NOT 5", "byte:0"},
        {"1 OR 2 AND 0", "dbl:0"},
        {"-5+2", "dbl:-3"},
        {"2*(-3)", "dbl:-6"},
        {"7/0", "int:0"},
        {"7 MOD 3", "int:1"},
        {"INT(2.9999999999999)", "dbl:3"},
        {"INT(-2.5)", "dbl:-2"},
        {"FRAC(3.25)", "dbl:0.25"},
        {"FRAC(2.99999999999999)", "dbl:0"},
        {"ROUND(2.5)", "int:2"},
        {"ROUND(3.5)", "int:4"},
        {"'It''s'", "str:It's"},
        {"'ab' + 'cd'", "str:abcd"},
        {"3,5", "dbl:3.5"},
        {"3.5", "dbl:3.5"},
        {"IF(0.5, 1, 2)", "dbl:2"},
        {"IF(3>2, 'yes', 'no')", "str:yes"},
        {"COPY('abcdef', 2, 3)", "str:bcd"},
        {"COPY('中文字符', 3, 4)", "str:文字"},
        {"", "int:0"},
        {"2 ;3", "dbl:2"},
        {"2 >= 2", "byte:1"},
        {"2 <= 1", "byte:0"},
        {"2 <> 1", "byte:1"},
        {"'a' = 'a'", "byte:1"},
        {"TRUE", "bool:True"},
        {"STR(12)", "str:12"},
        {"1 + 2 )", "dbl:3"},
        // A sign or NOT right after an operator of its own or a tighter class still gets its operand.
        {"2*-3", "dbl:-6"},
        {"1 - -2", "dbl:3"},
        {"NOT NOT 5", "byte:1"},
        {"1 AND NOT 0", "dbl:1"},
        {"INT -2.5", "dbl:-2"},
        {"'a''''b'", "str:a''b"},
        {"STRTODATE('2024-01-05') + 1", "date:2024-01-06"},
    };
    // A fresh Fixture per case keeps logs and variables from leaking between cases, and streaming
    // c.text names the case that failed.
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(Show(f.p.Evaluate(c.text)), c.expected) << c.text;
    }
}

// Compiled forms separate operands with spaces and write operators after them. Some operators are
// single control characters, so those expectations are built with escapes.
TEST(TfrParser, CompiledForm)
{
    TfrParser p;
    EXPECT_EQ(p.ToPostfix("1+2*3"), "1 2 3 *+");
    EXPECT_EQ(p.ToPostfix("-5+2"), std::string("5 \x09") + "2 +");
    EXPECT_EQ(p.ToPostfix("a>=b"), std::string("a b \x01"));
    // AND binds like *, so the comparisons need parentheses: [X] > (1 AND [Y]) > 2.
    EXPECT_EQ(p.ToPostfix("[X] > 1 AND [Y] > 2"), std::string("[X] 1 [Y] \x05>2 >"));
    EXPECT_EQ(p.ToPostfix("Query1.\"Unit price\" * 2"), "Query1.\"Unit price\" 2 *");
    // An IF or function call stays one operand that holds its source text, spacing and all. It is
    // only split when evaluated.
    EXPECT_EQ(p.ToPostfix("IF([A] > 0, 1, 2) + f(x,  y)"), "IF([A] > 0, 1, 2)f(x,  y)+");
    EXPECT_EQ(p.ToPostfix("INT(x)"), std::string("x \x06"));
    EXPECT_EQ(p.ToPostfix("Arr[3]"), "Arr[3] ");

    // A compiled form can be kept and evaluated many times against changing values.
    Fixture f;
    // Compiled once, the code reads [X] through OnNameValue on every EvalPostfix, so x = 5 gives
    // 11 and x = -3 gives -5 without recompiling.
    std::string code = f.p.ToPostfix("[X] * 2 + 1");
    for (int x : {1, 5, -3}) {
        f.vars["X"] = Variant(x);
        EXPECT_EQ(f.p.EvalPostfix(code).ToInt(), x * 2 + 1);
    }
}

// Bracketed names arrive with their case kept and bare names arrive upper-cased, so the bracketed
// form finds the first map entry and the bare form the second. Only A is asked for "[A];[B]",
// since text after ; is not evaluated.
TEST(TfrParser, NamesReachTheCallbackAsWritten)
{
    Fixture f;
    f.vars["Query1.\"Name\""] = Variant("张三");
    f.vars["QUERY1.\"NAME\""] = Variant("upper");
    EXPECT_EQ(f.p.Evaluate("[Query1.\"Name\"]").ToString(), "张三");
    EXPECT_EQ(f.p.Evaluate("Query1.\"Name\"").ToString(), "upper");
    f.p.Evaluate("page# + [Page#]");
    f.p.Evaluate("[A];[B]");
    EXPECT_EQ(f.asked, (std::vector<std::string>{"Query1.\"Name\"", "QUERY1.\"NAME\"", "PAGE#", "Page#", "A"}));
}

// Arr[3] turns into a GETARRAY call with the array name and the index text, leading space kept.
// Arguments come through as unevaluated text: quotes stay, and commas inside quotes or parentheses
// do not split.
TEST(TfrParser, FunctionArgumentsAndArrays)
{
    Fixture f;
    f.p.Evaluate("Arr[3]");
    f.p.Evaluate("f(a, b, c, d)");
    f.p.Evaluate("g()");
    f.p.Evaluate("h('x,y', (1,2))");
    ASSERT_EQ(f.calls.size(), 4u);
    EXPECT_EQ(f.calls[0], (std::vector<std::string>{"GETARRAY", "Arr", " 3", ""}));
    EXPECT_EQ(f.calls[1], (std::vector<std::string>{"F", "a", " c", ""}));
    EXPECT_EQ(f.calls[2], (std::vector<std::string>{"G", "", "", ""}));
    EXPECT_EQ(f.calls[3], (std::vector<std::string>{"H", "'x,y'", " (1,2)", ""}));
    // The callback's 42, doubled, gives 84.
    EXPECT_EQ(f.p.Evaluate("f(1) * 2").ToInt(), 84);
}

// With X = 0 the condition is false, so neither 1/[X] nor boom runs. X is asked once, for the
// condition, and no function call is logged.
TEST(TfrParser, IfEvaluatesOnlyTheChosenBranch)
{
    Fixture f;
    f.vars["X"] = Variant(0);
    EXPECT_EQ(f.p.Evaluate("IF([X]>0, 1/[X] + boom(1), 0)").ToInt(), 0);
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(f.asked, std::vector<std::string>{"X"});
}

// ReadBracketed starts at the '[' at index 1. Neither the inner [b] nor a ] inside quotes closes
// it, so the match is at index 12. Unterminated, it takes the last character as the close, so
// "[abc" gives "ab" with close 3. With no bracket at the start index, inner is empty and close
// stays at that index.
TEST(TfrParser, ScannersStopAtTheEnd)
{
    TfrBracketed b = ReadBracketed("x[a[b]']'\"]\"]y", 1);
    EXPECT_EQ(b.inner, "a[b]']'\"]\"");
    EXPECT_EQ(b.open, 1u);
    EXPECT_EQ(b.close, 12u);
    b = ReadBracketed("[abc", 0);
    EXPECT_EQ(b.inner, "ab");
    EXPECT_EQ(b.close, 3u);
    b = ReadBracketed("abc", 1);
    EXPECT_EQ(b.inner, "");
    EXPECT_EQ(b.close, 1u);
    std::size_t next = 0;
    // ReadName skips the leading spaces and keeps the quoted part with its space and +. It sets
    // next to 16, the + just after the closing quote.
    EXPECT_EQ(ReadName("  Query1.\"a b+c\"+1", 0, &next), "Query1.\"a b+c\"");
    EXPECT_EQ(next, 16u);
    // ReadQuoted reads a doubled quote as part of the literal and sets next to 6, just past the
    // closing quote. Unterminated, it returns the rest of the text, and UnquoteLiteral strips only
    // the opening quote.
    EXPECT_EQ(ReadQuoted("'a''b' c", 0, &next), "'a''b'");
    EXPECT_EQ(next, 6u);
    EXPECT_EQ(ReadQuoted("'abc", 0, &next), "'abc");
    EXPECT_EQ(UnquoteLiteral("'abc"), "abc");
}

// Each case only needs its fragment somewhere in the message, and ADD_FAILURE marks a text that
// threw nothing. Unbalanced-bracket and missing-operand messages quote the whole input text.
TEST(TfrParser, BadInputGivesAClearError)
{
    struct Case {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"f(1, 2", "括号不配对 \"f(1, 2\""},
        {"(1+2", "括号不配对"},
        {"1 +", "缺少运算对象 \"1 +\""},
        {"*", "缺少运算对象"},
        {"-", "缺少运算对象"},
        {"1,000.5", "not a valid floating point value"},
        {"COPY('abc', 1.5, 1)", "not a valid integer"},
        {"1E400", "not a valid floating point value"},
        {"2 * '1E400'", "not a valid floating point value"},
        {"IF(TRUE, 1, 2)", "not a valid floating point value"},
        {"'a' + 1", "not a valid floating point value"},
        {"5 MOD 0", "Division by zero"},
    };
    for (const Case& c : cases) {
        Fixture f;
        try {
            f.p.Evaluate(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << c.text << ": " << e.what();
        }
    }
}

TEST(TfrParser, DeepOrLongInputIsBounded)
{
    Fixture f;
    // Nested calls recurse through Evaluate: the depth limit stops them with an error.
    std::string deep;
    for (int k = 0; k < 5000; ++k)
        deep += "IF(1, ";
    deep += "1";
    for (int k = 0; k < 5000; ++k)
        deep += ", 0)";
    EXPECT_THROW(f.p.Evaluate(deep), Error);

    // Parentheses alone are handled without recursion, but need one pending value per level.
    std::string parens;
    for (int k = 0; k < 100000; ++k)
        parens += "1+(";
    parens += "1";
    parens.append(100000, ')');
    EXPECT_THROW(f.p.Evaluate(parens), Error);

    // A long flat sum stays within the stack.
    std::string sum = "0";
    for (int k = 0; k < 100000; ++k)
        sum += "+1";
    EXPECT_EQ(f.p.Evaluate(sum).ToInt(), 100000);

    // A callback that evaluates the name again is stopped by the depth limit.
    f.p.OnNameValue = [&](const std::string& name, Variant& v) { v = f.p.Evaluate("[" + name + "]"); };
    EXPECT_THROW(f.p.Evaluate("[loop]"), Error);
}

TEST(TfrParser, AnExpressionEvaluatedAgainGivesTheSameValueWhateverRanInside)
{
    // The inner evaluations are more distinct texts than the parser keeps compiled, so they push out
    // the outer expression's compiled form while it is being evaluated.
    Fixture f;
    int inner = 0;
    f.p.OnNameValue = [&](const std::string& name, Variant& v) {
        if (name != "X") return;
        // inner keeps counting across calls and rounds, so every one of the 1000 texts is new and
        // none is found already compiled. X appears twice in the first expression, so one
        // evaluation of it runs 2000 inner ones.
        for (int i = 0; i < 1000; ++i) f.p.Evaluate(std::to_string(inner++) + " + 1");
        v = Variant(7);
    };
    for (int round = 0; round < 3; ++round) {
        // X is 7, so 7 * 2 + 7 = 21. In the next line (7 + 1) mod 4 = 0, which is not > 1.
        EXPECT_EQ(f.p.Evaluate("X * 2 + X").ToInt(), 21) << round;
        EXPECT_EQ(f.p.Evaluate("(X + 1) mod 4 > 1").ToBool(), false) << round;
    }
}

TEST(TfrParser, DecimalLiteralsIgnoreTheLocale)
{
    TfrParser p;
    // The guard sets the locale's decimal separator to a comma. Literals still read with either
    // '.' or ',' as the point, so 3,5 * 2 is 7.
    LocaleDecimalGuard comma(',');
    EXPECT_DOUBLE_EQ(p.Evaluate("3.5").ToDouble(), 3.5);
    EXPECT_DOUBLE_EQ(p.Evaluate("3,5 * 2").ToDouble(), 7.0);
    EXPECT_EQ(p.Evaluate("IF(1.5, 1, 2)").ToInt(), 1); // the condition's text round-trips through the locale
}
