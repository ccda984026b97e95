// The one set of rules by which every export writes text it was handed: what each kind of file gets
// for bytes that are not UTF-8, for characters XML cannot hold, and for a CSV text a spreadsheet
// would run.
#include "base/OutputText.h"

#include "base/Codec.h"

#include <gtest/gtest.h>

using namespace vantaro;

namespace {

const std::string F = "\xEF\xBF\xBD";  // U+FFFD

TEST(OutputText, EachTargetGetsTextItsReaderTakes)
{
    struct {
        const char* what;
        std::string in;
        std::string utf8, xml, ooxml;
        std::size_t replacedUtf8, replacedXml, replacedOoxml;
    } cases[] = {
        {"plain Chinese", "门诊日报 a&b", "门诊日报 a&b", "门诊日报 a&b", "门诊日报 a&b", 0, 0, 0},
        // Stray bytes, a cut lead byte and an overlong form: one U+FFFD per byte, everywhere.
        {"invalid bytes", "A\xFF" "B\xFE\x80\xC0\xAF" "C", "A" + F + "B" + F + F + F + F + "C",
         "A" + F + "B" + F + F + F + F + "C", "A" + F + "B" + F + F + F + F + "C", 5, 5, 5},
        {"cut at the end", "中\xE4\xB8", "中" + F + F, "中" + F + F, "中" + F + F, 2, 2, 2},
        // Noncharacters are UTF-8 but not XML.
        {"U+FFFF", "A\xEF\xBF\xBF" "B", "A\xEF\xBF\xBF" "B", "A" + F + "B", "A_xFFFF_B", 0, 1, 0},
        {"U+FFFE", "\xEF\xBF\xBE", "\xEF\xBF\xBE", F, "_xFFFE_", 0, 1, 0},
        // A surrogate in three bytes is one character: UTF-8 cannot hold it, a cell keeps it.
        {"lone surrogate", "A\xED\xA0\x80" "B", "A" + F + "B", "A" + F + "B", "A_xD800_B", 1, 1, 0},
        {"controls", std::string("a\x01\tb\x1F\r\n", 7), std::string("a\x01\tb\x1F\r\n", 7), "a" + F + "\tb" + F + "\r\n",
         "a_x0001_\tb_x001F_\r\n", 0, 2, 0},
        {"NUL", std::string("x\0y", 3), std::string("x\0y", 3), "x" + F + "y", "x_x0000_y", 0, 1, 0},
        // A literal escape keeps its underscore as the escape of an underscore; other underscores stay.
        {"literal escape", "_x0041_ _x41_ a_b", "_x0041_ _x41_ a_b", "_x0041_ _x41_ a_b", "_x005F_x0041_ _x41_ a_b", 0, 0, 0},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 0, 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", F + F + F + F, F + F + F + F, F + F + F + F, 4, 4, 4},
    };
    for (const auto& c : cases) {
        std::size_t u = 0, x = 0, o = 0;
        EXPECT_EQ(OutputText(c.in, TTextTarget::Utf8, u), c.utf8) << c.what;
        EXPECT_EQ(OutputText(c.in, TTextTarget::Xml, x), c.xml) << c.what;
        EXPECT_EQ(OutputText(c.in, TTextTarget::Ooxml, o), c.ooxml) << c.what;
        EXPECT_EQ(u, c.replacedUtf8) << c.what;
        EXPECT_EQ(x, c.replacedXml) << c.what;
        EXPECT_EQ(o, c.replacedOoxml) << c.what;
        for (const std::string& out : {c.utf8, c.xml, c.ooxml}) EXPECT_TRUE(IsValidUtf8(out)) << c.what;
    }
}

TEST(OutputText, CountsAddUpOverCalls)
{
    std::size_t replaced = 3;
    OutputText("\xFF\xFF", TTextTarget::Utf8, replaced);
    EXPECT_EQ(replaced, 5u);
}

TEST(OutputText, CsvTextThatWouldRunAsAFormulaStaysText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"=HYPERLINK(\"http://example.invalid/\",\"点我\")", "'=HYPERLINK(\"http://example.invalid/\",\"点我\")"},
        {"+1", "'+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"a=1", "a=1"},
        {" =1", " =1"},
        {"'=1", "'=1"},
        {"", ""},
        {"张三", "张三"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(CsvTextValue(in), out) << in;
        EXPECT_EQ(StartsLikeFormula(in), out != in) << in;
    }
}

} // namespace
