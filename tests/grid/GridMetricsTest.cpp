/*
 * Tests the pure sizing, colour and text helpers that the grid uses for its layout, with no widget
 * and no data. Row and title heights are checked against GridFontMetrics values given directly.
 * Text is checked against FixedCanvas, whose widths are easy to add up: 7 pixels per ASCII byte,
 * 12 per non-ASCII character, and 0 for its continuation bytes. The display masks and the
 * highlight mix are checked against worked numbers.
 */
#include "grid/GridFormat.h"
#include "grid/GridMetrics.h"
#include "grid/GridText.h"

#include "GridFixture.h"

#include "base/DateTime.h"

#include <gtest/gtest.h>

namespace vantaro {
namespace {

// Each case holds the settings passed in (row height and line count), then the expected pixel
// height and the settings written back. In every case below the settings come back as 2 extra
// pixels plus whole lines, so the height is 12 × lines + 2.
struct RowCase {
    int rowHeight, rowLines;
    int height, newRowHeight, newRowLines;
};

class RowHeightFit : public ::testing::TestWithParam<RowCase> {};

// A flat grid with row lines and fit-to-text, font 12 pixels high, no leading.
TEST_P(RowHeightFit, HoldsWholeLines) {
    GridFontMetrics font{12, 12, 0, 0};
    const RowCase& c = GetParam();
    RowHeightResult r = ComputeDataRowHeight(c.rowHeight, c.rowLines, true, true, true, font);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.rowHeight, c.newRowHeight);
    EXPECT_EQ(r.rowLines, c.newRowLines);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowHeightFit,
                         ::testing::Values(RowCase{2, 1, 14, 2, 1},    // already whole: unchanged
                                           RowCase{20, 0, 14, 2, 1},   // exactly half a line rounds down
                                           RowCase{21, 0, 26, 2, 2},   // more than half rounds up
                                           RowCase{0, 0, 14, 2, 1},    // default: one line
                                           RowCase{-5, 0, 14, 2, 1})); // negative settings count as 0

TEST(RowHeight, WithoutFitUsesSettingsOrOneLine) {
    GridFontMetrics font{16, 16, 0, 0};
    // With fit off, zero settings give one font line plus 3 and 1 pixels (16 + 3 + 1 = 20), while
    // explicit settings give the row height plus lines × font height (4 + 2 × 16 = 36).
    EXPECT_EQ(ComputeDataRowHeight(0, 0, false, true, false, font).height, 16 + 3 + 1);
    EXPECT_EQ(ComputeDataRowHeight(4, 2, false, false, false, font).height, 4 + 32);
    // A height of 20 holds only one 16-pixel line; 36 holds two, so the rows count as multi-line.
    EXPECT_FALSE(RowsAreMultiLine(20, false, font));
    EXPECT_TRUE(RowsAreMultiLine(36, false, font));
}

TEST(TitleHeight, DefaultAndExplicit) {
    GridFontMetrics font{12, 12, 0, 0};
    // For a 12-pixel font the default title is 16 pixels high, or 14 with the third flag set.
    EXPECT_EQ(ComputeTitleHeight(0, 0, false, true, font), 16);
    EXPECT_EQ(ComputeTitleHeight(0, 0, true, true, font), 14);
    // Two explicit lines add up as 2 × 12, plus 5 pixels of title height, plus 2 and 1, giving 32.
    EXPECT_EQ(ComputeTitleHeight(5, 2, false, true, font), 2 * 12 + 5 + 2 + 1);
}

TEST(Highlight, LightenedMix) {
    // White under the highlight blue (0x6A240A): m = (255+10)/2 = 132.5 -> l = 132.5+(225-132.5)*0.6 = 188
    // -> contrast 188-(122-188)*0.25 = 204.5 -> 204 (half to even).
    Color mixed = LightenedMix(0xFFFFFF, 0x6A240A, true);
    // Masking with 0xFF keeps the channel whose inputs are 0xFF and 0x0A, the one traced in the
    // comment above.
    EXPECT_EQ(mixed & 0xFF, 204u);
    // Without contrast the same channel stays 188.
    EXPECT_EQ(LightenedMix(0xFFFFFF, 0x6A240A, false) & 0xFF, 188u);
}

TEST(CellText, EllipsisNeverOverflowsAndKeepsWholeCharacters) {
    test::FixedCanvas c;
    // "abc" measures exactly 21 pixels, so it fits a 21-pixel limit untouched.
    EXPECT_EQ(EllipsisText(c, "abc", 21), "abc");
    std::string s = EllipsisText(c, "abcdefghij", 50);
    // "abcd..." is 7 × 7 = 49 pixels; "abcde..." would be 56, over the 50 limit.
    EXPECT_EQ(s, "abcd...");
    EXPECT_LE(c.TextWidth(s), 50);
    std::string z = EllipsisText(c, "住院病人费用明细", 60);  // 12 px per character
    // Three characters plus "..." make 36 + 21 = 57 pixels; a fourth character would reach 69.
    EXPECT_EQ(z, "住院病...");
    // When even "..." (21 pixels) is wider than the limit, the result is still "...".
    EXPECT_EQ(EllipsisText(c, "abcdefghij", 3), "...");
}

TEST(CellText, WrapsAtBlanksAndBetweenWideCharacters) {
    test::FixedCanvas c;
    // "one two" would be 49 pixels, over 45, so each word takes its own line.
    EXPECT_EQ(WrapText(c, "one two three", 45), (std::vector<std::string>{"one", "two", "three"}));
    // Two wide characters make exactly 24 pixels, so the break falls after the second.
    EXPECT_EQ(WrapText(c, "住院病人", 24), (std::vector<std::string>{"住院", "病人"}));
    EXPECT_EQ(WrapText(c, "abcdefgh", 10), (std::vector<std::string>{"abcdefgh"}));  // a long word stays whole
    // Empty text still takes one 12-pixel line.
    EXPECT_EQ(WrappedTextHeight(c, "", 10), 12);
}

TEST(CellText, AlignmentPlacesText) {
    test::FixedCanvas c;
    CellTextOptions o;
    Rect cell{10, 0, 110, 20};
    o.alignment = taLeftJustify;
    WriteCellText(c, cell, "abc", o);
    o.alignment = taRightJustify;
    WriteCellText(c, cell, "abc", o);
    o.alignment = taCenter;
    WriteCellText(c, cell, "abc", o);
    ASSERT_EQ(c.texts.size(), 3u);
    // These expectations put left text 2 pixels inside the cell and right text 3 pixels short of
    // its right edge. Centred text starts at half of the 100 − 21 pixels that are left over.
    EXPECT_EQ(c.texts[0].x, 12);
    EXPECT_EQ(c.texts[1].x, 110 - 21 - 3);
    EXPECT_EQ(c.texts[2].x, 10 + (100 - 21) / 2);
}

TEST(DisplayFormat, CommonMasks) {
    EXPECT_EQ(FormatFloatMask("#,##0.00", 1234567.891), "1,234,567.89");
    EXPECT_EQ(FormatFloatMask("0.00", 2.5), "2.50");
    // The expected text shows −0.125 rounding away from zero, to −0.13.
    EXPECT_EQ(FormatFloatMask("0.00", -0.125), "-0.13");
    // In the masks, mm stands for the month and nn for the minutes.
    double d = EncodeDateTime(2003, 10, 12, 8, 5, 9);
    EXPECT_EQ(FormatDateTimeMask("yyyy-mm-dd", d), "2003-10-12");
    EXPECT_EQ(FormatDateTimeMask("yyyy-mm-dd hh:nn:ss", d), "2003-10-12 08:05:09");
}

} // namespace
} // namespace vantaro
