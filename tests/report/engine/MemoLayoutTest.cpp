/*
 * Checks how a memo's text becomes printed lines: FormatValue turns values into text by format
 * code, ExpandExpressions and ExpandMemo fill bracketed expressions through a lookup installed in
 * a scoped session, and WrapLine and WrapMemo break lines to a width. Further cases cover heights,
 * suppressed repeats in prepared output, justified painting and auto width. LookupScope must live
 * for the whole test so that expansions in the session reach its lookup. Tests that paint switch
 * frEngine().DocMode to printing and back to designing, so later tests still see the designing
 * mode.
 */
#include "ReportFixtures.h"
#include "base/DateTime.h"
#include "base/Locale.h"
#include "platform/Metafile.h"
#include "report/engine/MemoFormat.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Session.h"
#include "report/engine/StreamIO.h"
#include "report/script/ValueLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Ten pixels per character, whatever the script: wrapping rules without font differences.
int TenPerChar(std::string_view s) { return 10 * CharCount(s); }

// Measures every character as ten pixels, so a width of 75 holds seven characters: "aaa bbb" (70)
// fits and "ccc" goes to the next line.
std::vector<std::string> Wrap(std::string_view line, int width, bool wordBreak = false) {
    std::vector<std::string> out;
    WrapLine(line, width, wordBreak, TenPerChar, out);
    return out;
}

// A lookup that knows a few names; everything else is evaluated as an expression.
// Text objects answered by a lookup of the test's own, in a session that goes with the scope.
struct LookupScope {
    // Declared before lookup so it exists when the constructor points its Memo.Lookup at lookup.
    TfrScopedSession session;
    TfrValueLookup lookup;
    LookupScope() {
        // Sets v only for the names listed and leaves it untouched for any other name.
        lookup.OnGetValue = [](const std::string& name, Variant& v) {
            if (name == "NOTHING") v = Variant::Null();
            if (name == "ZERO") v = 0;
            if (name == "ZEROTEXT") v = "0";
            if (name == "PRICE") v = 1234.5;
            if (name == "CITY") v = "Wien";
        };
        // Expansions in this session read names through lookup, so the pointer only holds while
        // the scope lives.
        session.Memo.Lookup = &lookup;
    }
};

// Fixes the decimal separator to '.' and defaults to two decimals, so Code(fmtNumber, 1) turns
// 1234.5 into "1234.50".
std::int32_t Code(int cat, int type, int dec = 2) { return MakeFormatCode(cat, type, dec, '.'); }

} // namespace

// Each row pairs a value, a format code and the code's custom text with the expected output;
// MakeFormatCode(fmtNumber, 1, 1, ',') shows a per-code separator and a single decimal, giving
// "1234,5".
TEST(MemoFormat, FormatValueByCategoryAndType) {
    DateTime day = EncodeDate(1998, 11, 5) + EncodeTime(2, 43, 35, 0);
    struct Case {
        Variant value;
        std::int32_t code;
        std::string text;
        std::string expected;
    } cases[] = {
        {1234.5, Code(fmtText, 0), "", "1234.5"},
        {1234.5, Code(fmtNumber, 0), "", "1234.5"},
        {1234.0, Code(fmtNumber, 0), "", "1234"},
        {1234.5, Code(fmtNumber, 1), "", "1234.50"},
        {1234567.5, Code(fmtNumber, 2), "", "1,234,567.5"},
        {1234567.5, Code(fmtNumber, 3), "", "1,234,567.50"},
        {1234.5, MakeFormatCode(fmtNumber, 1, 1, ','), "", "1234,5"},
        {0.5, Code(fmtNumber, fmtCustom), "0.000", "0.500"},
        {Variant::FromDateTime(day), Code(fmtDate, 0), "", "98.11.05"},
        {Variant::FromDateTime(day), Code(fmtDate, 2), "", "1998年11月05日"},
        {Variant::FromDateTime(day), Code(fmtDate, fmtCustom), "dd/mm/yyyy", "05-11-1998"},
        {Variant::FromDateTime(day), Code(fmtTime, 1), "", "2:43:35"},
        {Variant::FromDateTime(day), Code(fmtTime, 2), "", "02:43"},
        {true, Code(fmtBoolean, 1), "", "是"},
        {0, Code(fmtBoolean, 3), "", "假"},
        {1, Code(fmtBoolean, fmtCustom), "No;Yes", "Yes"},
        {Variant::Null(), Code(fmtNumber, 1), "", ""},
        {Variant(), Code(fmtNumber, 1), "", ""},
        {"   ", Code(fmtText, 0), "", ""},
        // A value the format cannot take comes back as it is.
        {"abc", Code(fmtNumber, 1), "", "abc"},
        {"abc", Code(fmtDate, 0), "", "abc"},
    };
    // On failure, prints the value and the code in hex so the category and type bits can be read.
    for (const Case& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.code, c.text), c.expected) << c.value.ToString() << " " << std::hex << c.code;
    // The separator of a code is used for that call only.
    FormatValue(1.5, MakeFormatCode(fmtNumber, 1, 1, ','), "");
    // A code that carries ',' must leave the global Locale separator at '.'.
    EXPECT_EQ(Locale().DecimalSeparator, '.');
}

TEST(MemoExpand, InlineFormatsNullsHideZerosAndTextOnly) {
    EnsureGuiApp();
    LookupScope scope;
    TfrMemoView m;
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"[1+1 #N0.2]", "2.00"},
        {"[PRICE #N#,##0.00]", "1,234.50"},
        {"[3.7 #N2]", "4"},
        {"[1=1 #BNo;Yes]", "Yes"},
        {"[1=2 #BNo;Yes]", "No"},
        {"[2.5 #N0,1]", "2,5"},
        {"Name: [NOTHING]", "Name: "},
        {"[CITY] [CITY]", "Wien Wien"},
    };
    for (const Case& c : cases) EXPECT_EQ(m.ExpandExpressions(c.line), c.expected) << c.line;

    // With flHideZeros, the numeric zero and the formatted 1-1 print as empty, while the text "0"
    // is kept.
    m.Flags |= flHideZeros;
    EXPECT_EQ(m.ExpandExpressions("[ZERO]|[ZEROTEXT]|[1-1 #N0.2]"), "|0|");

    m.Memo = {"Total [PRICE]", "", "[CITY]"};
    // flTextOnly leaves the brackets exactly as written; clearing it expands them.
    m.Flags = flWordWrap | flTextOnly;
    m.ExpandMemo();
    EXPECT_EQ(m.ExpandedMemo, (std::vector<std::string>{"Total [PRICE]", "", "[CITY]"}));
    m.Flags = flWordWrap;
    m.ExpandMemo();
    EXPECT_EQ(m.ExpandedMemo, (std::vector<std::string>{"Total 1234.5", "", "Wien"}));
}

TEST(MemoExpand, ValueWithLineBreaksBecomesSeveralLinesAndHandlerTextIsKept) {
    LookupScope scope;
    // The trailing CRLF adds no empty line, so the value becomes two lines followed by "end".
    scope.lookup.OnGetValue = [](const std::string& name, Variant& v) {
        if (name == "ADDR") v = "Line 1\r\nLine 2\r\n";
    };
    TfrReport report;
    TfrPage& page = report.Pages.Add();
    auto* m = AddView<TfrMemoView>(page, 0, 0, 100, 20);
    m->Memo = {"[ADDR]", "end"};
    m->ExpandMemo();
    EXPECT_EQ(m->ExpandedMemo, (std::vector<std::string>{"Line 1", "Line 2", "end"}));

    // Text set by OnBeforePrint is kept as the handler leaves it, brackets and all.
    report.OnBeforePrint = [](std::vector<std::string>& memo, TfrView*) { memo = {"[as is]"}; };
    m->ExpandMemo();
    EXPECT_EQ(m->ExpandedMemo, (std::vector<std::string>{"[as is]"}));
}

TEST(MemoExpand, AMemoChangedBetweenRowsIsExpandedAsItNowReads) {
    EnsureGuiApp();
    LookupScope scope;
    int row = 0;
    scope.lookup.OnGetValue = [&row](const std::string& name, Variant& v) {
        if (name == "ROW") v = row;
        if (name == "CITY") v = "Wien";
        if (name == "PRICE") v = 1234.5;
    };
    TfrMemoView m;
    struct Step {
        std::vector<std::string> memo;
        std::vector<std::string> expected;
    } steps[] = {
        {{"R[ROW]", "[CITY]"}, {"R1", "Wien"}},
        {{"R[ROW]", "[CITY]"}, {"R2", "Wien"}},
        // The bracket moves; then another expression in a line of the same length.
        {{"No. R[ROW]", "[CITY]"}, {"No. R3", "Wien"}},
        {{"No. X[CITY]", "[ROW]!"}, {"No. XWien", "4!"}},
        {{"[PRICE #N0.2]"}, {"1234.50"}},
        {{"[PRICE #N0.1]"}, {"1234.5"}},
        {{"[ROW]", "plain", "[ROW] and [CITY]"}, {"7", "plain", "7 and Wien"}},
        {{"plain", "[ROW]"}, {"plain", "8"}},
    };
    // row is raised before each step, so the steps read ROW as 1 to 8; each expansion must follow
    // the memo as it reads at that step.
    for (const Step& step : steps) {
        ++row;
        m.Memo = step.memo;
        m.ExpandMemo();
        EXPECT_EQ(m.ExpandedMemo, step.expected) << "row " << row;
    }
}

TEST(MemoWrap, LinesBreakAtSpacesOrAtTheLastCharacterThatFits) {
    // Marks the end of a paragraph; only the last line of each paragraph carries it.
    const std::string E(1, kParagraphEnd);
    struct Case {
        std::string line;
        int width;
        std::vector<std::string> expected;
    } cases[] = {
        {"short", 100, {"short" + E}},
        {"aaa bbb ccc", 75, {"aaa bbb", "ccc" + E}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij" + E}},
        // Chinese characters are whole positions: never split, wrapped one by one.
        {"门诊收入日报表", 30, {"门诊收", "入日报", "表" + E}},
        {"one\r\ntwo", 100, {"one" + E, "two" + E}},
        // Runs of breaks make no empty lines; breaks at the end add nothing.
        {"one\r\n\r\ntwo\r\n", 100, {"one" + E, "two" + E}},
        // One character wider than the object still moves the scan on.
        {"WW", 5, {"W", "W" + E}},
    };
    for (const Case& c : cases) EXPECT_EQ(Wrap(c.line, c.width), c.expected) << c.line;
}

TEST(MemoWrap, WordBreakHyphenatesAtTheLongestFittingBreakPoint) {
    // МОЛОКО: breaks after МО and МОЛО.
    EXPECT_EQ(HyphenBreaks("молоко"), (std::vector<int>{2, 4}));
    EXPECT_TRUE(HyphenBreaks("дом").empty());
    const std::string E(1, kParagraphEnd);
    // Width 50 holds five characters, so the longest break that fits is after "моло", and the
    // hyphen takes the fifth position.
    EXPECT_EQ(Wrap("молоко", 50, true), (std::vector<std::string>{"моло-", "ко" + E}));
    // Latin words have no break points: the plain rules apply.
    EXPECT_EQ(Wrap("abcdef", 50, true), (std::vector<std::string>{"abcde", "f" + E}));
}

TEST(MemoWrap, RealFontsWrapChineseByCharactersAndLatinByWords) {
    EnsureGuiApp();
    TfrMemoView m;
    // A width of 124 forces both paragraphs onto several lines.
    m.SetBounds(0, 0, 124, 200);
    m.MemoFont.name = "宋体";
    m.MemoFont.size = 10;
    m.ExpandedMemo = {"门诊收入日报表门诊收入日报表门诊收入日报表", "The quick brown fox jumps over the lazy dog"};
    std::vector<std::string> lines = m.WrapMemo(frMeasureCanvas());
    ASSERT_GE(lines.size(), 4u);
    Canvas& c = frMeasureCanvas();
    c.Save();
    Font f = m.MemoFont;
    // Matches the 13-pixel height that a 10 pt font gets, so TextWidth measures as the wrapping
    // did.
    f.height = 13;
    c.SetFont(f);
    std::string chinese, latin;
    bool inLatin = false;
    for (const std::string& l : lines) {
        std::string t = l;
        // Strips the paragraph mark before measuring; the first mark also switches collection to
        // the Latin paragraph.
        bool end = !t.empty() && t.back() == kParagraphEnd;
        if (end) t.pop_back();
        EXPECT_LE(c.TextWidth(t), 124 - 2 * m.GapX) << t;
        (inLatin ? latin : chinese) += t + (inLatin && !end ? " " : "");
        if (end) inLatin = true;
        // Lines break between words: the space at a break is dropped.
        if (!t.empty()) {
            EXPECT_NE(t.back(), ' ');
        }
    }
    c.Restore();
    EXPECT_EQ(chinese, "门诊收入日报表门诊收入日报表门诊收入日报表");
    EXPECT_EQ(latin, "The quick brown fox jumps over the lazy dog");
    // The memo's height is its line count times LineHeight plus a gap above and below.
    EXPECT_EQ(m.TextHeight, static_cast<int>(lines.size()) * m.LineHeight + 2 * m.GapY);
    EXPECT_EQ(m.LineHeight, m.LineSpacing + 13);
}

TEST(MemoHeights, CalcMinAndRemainHeight) {
    EnsureGuiApp();
    LookupScope scope;
    TfrMemoView m;
    m.SetBounds(0, 0, 60, 100);
    m.Memo = {"aaaa bbbb cccc dddd"};
    int h = m.CalcHeight();
    int lines = static_cast<int>(m.ExpandedMemo.size());
    EXPECT_GT(lines, 1);
    EXPECT_EQ(h, lines * 15 + 2);  // 10 pt = 13 px + 2 line spacing, gaps 1 + 1
    EXPECT_EQ(m.MinHeight(), 2 + 2 + 2 + 13);
    m.Height = 40;
    // With Height 40 the lines take 40 - 2 - 2 = 36 pixels, and 36 % 15 = 6 is left over, so
    // RemainHeight is 2 + 2 + 6 = 10.
    EXPECT_EQ(m.RemainHeight(), 2 + 2 + (40 - 2 - 2) % 15);
}

TEST(MemoPrepared, SuppressWritesARepeatedValueOnceAndMeasuresItAsZero) {
    EnsureGuiApp();
    LookupScope scope;
    TfrMemoView m;
    m.SetBounds(10, 10, 80, 20);
    m.Memo = {"[CITY]"};
    m.Flags |= flSuppressRepeated;
    FrWriter w;
    int heights[3];
    std::size_t sizes[3];
    // Each round measures and then writes to the same writer, so sizes[i] is the total written so
    // far.
    for (int i = 0; i < 3; ++i) {
        heights[i] = m.CalcHeight();
        m.WriteToPrepared(w);
        sizes[i] = w.Data().size();
    }
    EXPECT_GT(heights[0], 0);
    // A value repeated from the previous write measures as zero height.
    EXPECT_EQ(heights[1], 0);
    EXPECT_EQ(heights[2], 0);
    EXPECT_GT(sizes[0], 0u);
    // An equal size means the repeat added no bytes, so the value is written only once.
    EXPECT_EQ(sizes[1], sizes[0]);
    EXPECT_EQ(sizes[2], sizes[0]);
}

TEST(MemoPaint, JustifiedTextStretchesAllButTheLastLineOfAParagraph) {
    EnsureGuiApp();
    TfrMemoView m;
    m.SetBounds(0, 0, 130, 100);
    m.Alignment = 3;
    m.Memo = {"aa bb cc dd ee ff gg hh ii jj"};
    // Painting in printing mode; the mode goes back to designing right after, for later tests.
    frEngine().DocMode = TfrDocMode::dmPrinting;
    Metafile rec(&frMeasureCanvas());
    m.Paint(rec);
    frEngine().DocMode = TfrDocMode::dmDesigning;
    // Per drawn row: the right end of its last word.
    std::map<int, int> rowEnd, rowStart;
    // Keys rows by their y, and for each row keeps the right end of its rightmost text command.
    for (const auto& cmd : rec.Commands())
        if (auto* t = std::get_if<Metafile::TextCmd>(&cmd)) {
            int end = t->x + frMeasureCanvas().TextWidth(t->text);
            rowEnd[t->y] = std::max(rowEnd[t->y], end);
            rowStart.try_emplace(t->y, t->x);
        }
    ASSERT_GE(rowEnd.size(), 2u);
    auto last = std::prev(rowEnd.end());
    // Every row but the last must reach the right edge less GapX, to within 2 pixels.
    for (auto it = rowEnd.begin(); it != last; ++it) EXPECT_NEAR(it->second, 130 - m.GapX, 2) << it->first;
    EXPECT_LT(last->second, 100);  // the paragraph's last line is not stretched
}

TEST(MemoPaint, AutoWidthKeepsTheRightEdgeOfRightAlignedText) {
    EnsureGuiApp();
    TfrMemoView m;
    m.SetBounds(100, 10, 300, 20);
    m.Alignment = frtaRight;
    m.Flags |= flAutoSize;
    m.Memo = {"abc"};
    // AutoWidth shrinks the width to fit "abc", well under the 300 set.
    int w = m.AutoWidth();
    EXPECT_LT(w, 60);
    frEngine().DocMode = TfrDocMode::dmPrinting;
    Metafile rec(&frMeasureCanvas());
    m.Paint(rec);
    frEngine().DocMode = TfrDocMode::dmDesigning;
    EXPECT_EQ(m.Width, w);
    // Left moves so the right edge stays at 100 + 300 = 400.
    EXPECT_EQ(m.Left + m.Width, 400);
}
