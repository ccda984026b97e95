/*
 * Tests the text helpers used on query and placeholder strings through a table of cases, then line
 * splitting, case-insensitive comparison and StringList name=value lookup. RunTextOp dispatches
 * each row by its op name to one helper and passes text, a, b and n as that helper needs them;
 * unused columns hold empty strings or 0. The expected results pin down trimming, fields counted
 * from 1, unterminated fields and non-overlapping replacement.
 */
#include "base/StringList.h"
#include "base/TextOps.h"

#include <gtest/gtest.h>

using namespace vantaro;

namespace {

// One row of the table: a and b are separators or search and replace strings, n is the count or
// field number, and expected is the exact result.
struct TextCase {
    const char* op;
    const char* text;
    const char* a;
    const char* b;
    int n;
    const char* expected;
};

// An unknown op name returns "?", which matches no expected value, so a misspelt row fails rather
// than passing.
std::string RunTextOp(const TextCase& c)
{
    std::string op = c.op;
    if (op == "AfterNth")
        return AfterNth(c.text, c.a, c.n);
    if (op == "FieldOf")
        return FieldOf(c.text, c.a, c.n);
    if (op == "Between")
        return Between(c.text, c.a, c.b, c.n);
    if (op == "ReplaceAll")
        return ReplaceAll(c.text, c.a, c.b);
    if (op == "QuoteText")
        return QuoteText(c.text);
    return "?";
}

TEST(TextOps, Table)
{
    // Shared by the FieldOf and Between rows. The part in angle brackets holds five '|'-separated
    // fields, and the last one ends at '>' instead of at a separator.
    const char* block = "and 日期>=<0|Tip|KEY|[today]|b>";
    const TextCase cases[] = {
        {"AfterNth", "a|b|c", "|", "", 0, "a|b|c"},
        {"AfterNth", "  a|b|c", "|", "", 1, "b|c"},
        {"AfterNth", "a| b|c", "|", "", 1, " b|c"},       // result not trimmed again
        {"AfterNth", "a| b|c", "|", "", 2, "c"},          // but each round trims first
        {"AfterNth", "a|b", "|", "", 2, ""},              // a round without separator empties it
        {"AfterNth", "a|b", "|", "", 3, ""},
        {"AfterNth", "a::b::c", "::", "", 2, "c"},
        {"AfterNth", "0|Tip|KEY|[today]|b", "|", "", 4, "b"},  // the flag of a placeholder
        {"AfterNth", "0|Tip|KEY|[TODAY]", "|", "", 4, ""},     // four parts: no flag
        {"AfterNth", "0|Tip|KEY|X| b|c", "|", "", 4, " b|c"}, // flag keeps its leading blank
        {"FieldOf", block, "|", "", 2, "Tip"},
        {"FieldOf", block, "|", "", 3, "KEY"},
        {"FieldOf", block, "|", "", 4, "[today]"},
        {"FieldOf", "<0|Tip|KEY|[TODAY]>", "|", "", 4, ""}, // unterminated field is empty
        {"FieldOf", "<0| Tip | KEY |X|>", "|", "", 2, "Tip"},
        {"FieldOf", "<0| Tip | KEY |X|>", "|", "", 3, "KEY"},
        {"FieldOf", "<0| Tip | KEY |X|>", "|", "", 4, "X"},
        {"FieldOf", "rq;esDate;;", ";", "", 1, "rq"},
        {"FieldOf", "rq;esDate;;", ";", "", 3, ""},
        {"FieldOf", "rq;esDate;select a from b", ";", "", 3, ""},
        {"FieldOf", "CROSS t GROUPBY g", " ", "", 1, "CROSS"},
        {"Between", "{and a=<1|甲|K1|X|>} {and b=<0|乙|K2||>}", "{", "}", 1, "and a=<1|甲|K1|X|>"},
        {"Between", "{and a=<1|甲|K1|X|>} {and b=<0|乙|K2||>}", "{", "}", 2, "and b=<0|乙|K2||>"},
        {"Between", "{and a=<1|甲|K1|X|>} {and b=<0|乙|K2||>}", "{", "}", 3, ""},
        {"Between", "x {} {a}", "{", "}", 1, ""},
        {"Between", block, "<", ">", 1, "0|Tip|KEY|[today]|b"},
        {"Between", block, "<", "|", 1, "0"},
        {"Between", "[TODAY]-1", "[", "]", 1, "TODAY"},
        {"Between", "<abc", "<", ">", 1, ""},
        {"ReplaceAll", "a=<0|x|y||> and b=<0|x|y||>", "<0|x|y||>", "'v'", 0, "a='v' and b='v'"},
        {"ReplaceAll", "aaa", "aa", "b", 0, "ba"},       // matches do not overlap
        {"ReplaceAll", "abc", "b", "bb", 0, "abbc"},     // replacement not rescanned
        {"ReplaceAll", "ABC", "b", "x", 0, "ABC"},       // case-sensitive
        {"ReplaceAll", "abc", "", "x", 0, "abc"},        // empty pattern matches nothing
        {"ReplaceAll", "中文中", "中", "甲", 0, "甲文甲"},
        {"QuoteText", "2024-01-05", "", "", 0, "'2024-01-05'"},
        {"QuoteText", "合计", "", "", 0, "'合计'"},
        {"QuoteText", "", "", "", 0, "''"},
        {"QuoteText", "x' or '1'='1", "", "", 0, "'x'' or ''1''=''1'"}, // quotes cannot end the literal
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunTextOp(c), c.expected) << c.op << "(\"" << c.text << "\", \"" << c.a << "\", " << c.n << ")";
}

TEST(TextOps, TrimRemovesControlCharactersButNotChinese)
{
    // \x01 is a control character and is trimmed like tab and CR/LF, while the multibyte bytes of
    // 中 stay.
    EXPECT_EQ(Trim("\t\r\n 中 \x01"), "中");
    EXPECT_EQ(Trim(" \t "), "");
}

TEST(TextOps, SplitLinesLikeATextFileReader)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(SplitLines(""), V{});
    EXPECT_EQ(SplitLines("a"), V{"a"});
    EXPECT_EQ(SplitLines("a\r\n"), V{"a"});
    EXPECT_EQ(SplitLines("a\rb\nc\r\nd"), (V{"a", "b", "c", "d"}));
    // A trailing CR/LF adds no extra line, but the lone CR before it does: "b\r\r\n" gives "b" and
    // then "".
    EXPECT_EQ(SplitLines("a\n\nb\r\r\n"), (V{"a", "", "b", ""}));
    // JoinLines ends every line with CR/LF, the last one too.
    EXPECT_EQ(JoinLines({"a", ""}), "a\r\n\r\n");
}

TEST(TextOps, SplitTextKeepsAFinalLineBreakAsAnEmptyLine)
{
    using V = std::vector<std::string>;
    // Each pair must round-trip, with SplitText and then JoinText giving back the same text. For
    // that, a final CR/LF becomes a trailing empty line, and JoinText puts CR/LF only between
    // lines.
    const std::pair<const char*, V> cases[] = {
        {"", V{}}, {"a", V{"a"}}, {"a\r\n", V{"a", ""}}, {"\r\n", V{"", ""}}, {"a\r\nb", V{"a", "b"}},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(SplitText(text), lines) << text;
        EXPECT_EQ(JoinText(lines), text) << text;
    }
    // A bare CR and a bare LF also split, but joining would give CR/LF back, so this case is
    // checked in one direction only.
    EXPECT_EQ(SplitText("a\rb\n"), (V{"a", "b", ""}));
}

TEST(TextOps, CaseInsensitiveHelpers)
{
    EXPECT_TRUE(SameText("Query1.\"Name\"", "QUERY1.\"NAME\""));
    EXPECT_FALSE(SameText("ab", "abc"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    // Only the ASCII letter differs in case here; the Chinese prefix is equal byte for byte.
    EXPECT_EQ(CompareText("中A", "中a"), 0);
    EXPECT_EQ(UpperCase("esDate中"), "ESDATE中");
}

TEST(StringList, NameValueLookupIgnoresCase)
{
    StringList l;
    // Three lines: the middle one has no '=', so it is a plain entry without a name.
    l.SetText("Title=报表\r\nkey\r\nCount=3\r\n");
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.Value("TITLE"), "报表");
    EXPECT_EQ(l.Value("missing"), "");
    EXPECT_EQ(l.IndexOfName("count"), 2);
    EXPECT_EQ(l.IndexOfName("key"), -1); // a line without "=" has no name
    EXPECT_EQ(l.IndexOf("KEY"), 1);
    l.SetValue("count", "4");
    EXPECT_EQ(l[2], "count=4"); // the line keeps its place
    l.SetValue("new", "x");
    EXPECT_EQ(l[3], "new=x");
    // Setting an empty value removes the line, as the later Text() shows.
    l.SetValue("TITLE", "");
    EXPECT_EQ(l.IndexOfName("title"), -1);
    EXPECT_EQ(l.Text(), "key\r\ncount=4\r\nnew=x\r\n");
    // After that removal only indices 0 to 2 exist, so index 3 throws instead of returning an
    // empty string.
    EXPECT_THROW(l[3], std::runtime_error);
    EXPECT_THROW(l.Delete(-1), std::runtime_error);
}

} // namespace
