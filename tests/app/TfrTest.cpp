/*
 * Tests the Tfr report builder. A data source and TfrSettings are handed to Tfr. Measure then
 * walks every row to work out a width in characters for each column, and from the total chooses
 * orientation, columns, scale, font size and detail-row height. Build turns that into bands and
 * memo views on the first page of a TfrReport, which Describe flattens into one string per object
 * for comparison. Run does both through engine hooks, and the remaining tests cover reading
 * settings from the ini file, parameter lines and report variables.
 */
#include "app/Tfr.h"

#include "../db/DbFixture.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "db/Database.h"
#include "db/Query.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/Views.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

class QApplication;
namespace vantaro::test {
QApplication& App(); // the test program's application (real fonts); Qt's headers stay out of this file
}

namespace vantaro {
namespace {

// A result held in memory: column names, type codes and rows of values.
class TableSource : public TfrDataSource {
public:
    TableSource(std::vector<TfrFieldInfo> fields, std::vector<std::vector<Variant>> rows)
        : fields_(std::move(fields)), rows_(std::move(rows))
    {
    }
    // Active() returns this flag; clearing it models a closed data set.
    bool active = true;
    // Goes up and down with DisableControls and EnableControls, so 0 after a run means every
    // disable was matched.
    int disabled = 0;      // current nesting of DisableControls
    // Deepest nesting ever reached; the run tests expect exactly 1.
    int maxDisabled = 0;
    // Cursor shared by AsString and AsFloat; Measure is expected to leave it at Eof.
    std::size_t row = 0;

    bool Active() const override { return active; }
    std::vector<TfrFieldInfo> FieldList() const override { return fields_; }
    void First() override { row = 0; }
    bool Eof() const override { return row >= rows_.size(); }
    void Next() override { ++row; }
    // at() throws if a read comes past the last row or names a field that does not exist.
    std::string AsString(int field) const override { return rows_.at(row).at(field).ToString(); }
    double AsFloat(int field) const override { return rows_.at(row).at(field).ToDouble(); }
    void DisableControls() override { maxDisabled = std::max(maxDisabled, ++disabled); }
    void EnableControls() override { --disabled; }

private:
    std::vector<TfrFieldInfo> fields_;
    std::vector<std::vector<Variant>> rows_;
};

// Margins are stored as strings because Tfr parses them itself and refuses text that is not a
// whole number or is negative. clSilver is what shows up as fill C0C0C0 in the built pages.
TfrSettings Settings(int margin = 20)
{
    TfrSettings s;
    s.DateMask = "yyyy-mm-dd";
    s.FloatMask = "#,##0.00";
    s.Left = s.Top = s.Right = s.Bottom = std::to_string(margin);
    s.Backcolor = "clSilver";
    return s;
}

// Text columns whose widths add up to chars + 1, each at most kTfrMaxTextWidth wide (one column when
// that is enough): the layout rules see a table of that total width.
TableSource TextColumn(int chars)
{
    std::vector<TfrFieldInfo> fields;
    std::vector<Variant> row;
    // A text column measures one more than its value's length (10 characters give 11 in the
    // capped-text test). So each value gets width − 1 characters, and the widths add up to chars +
    // 1.
    for (int left = chars + 1; left > 0; left -= kTfrMaxTextWidth) {
        const int width = std::min(left, kTfrMaxTextWidth);
        // The index keeps the names distinct (名称0, 名称1, …); the landscape test looks for 名称0.
        fields.push_back({"名称" + std::to_string(fields.size()), ftString});
        row.emplace_back(std::string(static_cast<std::size_t>(width - 1), 'x'));
    }
    return TableSource(fields, {row});
}

// The worked example: three Chinese characters of text, 123.5 as the longest float, a date.
TableSource Example()
{
    // The longest float, 123.5, is in the second row, so measuring must go past the first row. The
    // second date carries a time, but a date column's width comes from the mask, not the data.
    return TableSource({{"名称", ftString}, {"金额", ftFloat}, {"日期", ftDateTime}},
                       {{"阿司匹", 12.0, "2003-10-12"}, {"林", 123.5, "2003-10-13 12:00:00"}});
}

// One line per object, enough to compare a built page against its expected layout.
std::string Describe(const TfrView& v)
{
    char geom[64];
    std::snprintf(geom, sizeof geom, "%d,%d,%d,%d", v.Left, v.Top, v.Width, v.Height);
    // Bands are recognised by TypeCode; any other object is read as a memo view.
    if (v.TypeCode == gtBand) {
        const auto& b = static_cast<const TfrBandView&>(v);
        std::string s = "band " + std::to_string(b.BandType()) + " " + geom;
        if (!b.FormatString.empty())
            s += " src=" + b.FormatString;
        if (b.BandType() == btMasterData)
            s += " cols=" + std::to_string(b.Columns);
        // Column width and gap are shown only when the master data band really has more than one
        // column.
        if (b.BandType() == btMasterData && b.Columns > 1)
            s += " cw=" + std::to_string(b.ColumnWidth) + " gap=" + std::to_string(b.ColumnGap);
        for (const auto& line : b.Script)
            s += " |" + line;
        return s;
    }
    const auto& m = static_cast<const TfrMemoView&>(v);
    std::string memo;
    // Memo lines are joined with '/' so a multi-line memo stays on one line of output.
    for (const auto& line : m.Memo)
        memo += (memo.empty() ? "" : "/") + line;
    std::string s = "memo " + std::string(geom) + " a" + std::to_string(m.Alignment) + " fr" +
                    std::to_string(m.FrameTyp) + " f" + std::to_string(m.MemoFont.size) +
                    (m.MemoFont.bold ? "b" : "") + (m.MemoFont.italic ? "i" : "") + " '" + memo + "'";
    if (m.Flags & flHideZeros)
        s += " hz";
    if (!m.FormatString.empty()) {
        char code[16];
        // The display format code is printed as eight hex digits, e.g. 0104002E beside the float
        // mask.
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(m.Format));
        s += " fmt=" + std::string(code) + ":" + m.FormatString;
    }
    if (!m.HighlightCondition.empty()) {
        char fill[16];
        // Fill colour as six hex digits, so clSilver reads as C0C0C0.
        std::snprintf(fill, sizeof fill, "%06X", static_cast<unsigned>(m.HighlightFillColor));
        s += " hl=" + m.HighlightCondition + ":" + fill;
    }
    return s;
}

// Only the first page is described; every layout in these tests fits on one page of objects.
std::vector<std::string> DescribePage(const TfrReport& r)
{
    std::vector<std::string> out;
    for (const auto& o : r.Pages[0].Objects)
        out.push_back(Describe(*o));
    return out;
}

// Each case is one column of one type. A text value counts its length plus one: 12345678901 is 11
// characters, giving 12. A date or time column takes its mask's length less one, whatever the data
// ("yyyy-mm-dd" gives 9, "hh:nn" gives 4). Chinese characters count two each after trimming
// blanks: 阿司匹 gives 6 + 1 = 7.
TEST(TfrTest, ColumnWidthsFromTheData)
{
    struct Case {
        const char* what;
        int type;
        std::vector<Variant> values;
        std::string dateMask;
        int width;
    };
    const std::vector<Case> cases = {
        {"integer 7 counts as 7.00", ftInteger, {7, 3}, "yyyy-mm-dd", 5},
        {"smallint, negative", ftSmallint, {-1234}, "", 9},
        {"float 1.5 gets two more", ftFloat, {1.5, 0.5}, "", 6},
        {"float 123.456 is wide enough", ftCurrency, {123.456}, "", 8},
        {"float counted as shown: 12,345.67", ftFloat, {12345.67}, "", 10},
        {"the largest value in the last row", ftFloat, {1.5, 22.25, 1072091.03}, "", 13},
        {"date: the mask, whatever the data", ftDate, {"2003-10-12 00:00:00"}, "yyyy-mm-dd", 9},
        {"time", ftTime, {"x"}, "hh:nn", 4},
        {"Chinese counts two bytes, blanks trimmed", ftString, {"  阿司匹 "}, "", 7},
        {"other types are text", ftLargeint, {"12345678901"}, "", 12},
        {"no rows: the constant additions only", ftFloat, {}, "", 3},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<Variant>> rows;
        for (const auto& v : c.values)
            rows.push_back({v});
        // The title is padded with blanks to check that Measure trims it to 列.
        TableSource src({{" 列 ", c.type}}, rows);
        TfrSettings s = Settings();
        s.DateMask = c.dateMask;
        Tfr fr;
        fr.SetDataSet(&src);
        fr.SetSettings(s);
        fr.Measure();
        ASSERT_EQ(fr.FieldPacks().size(), 1u) << c.what;
        EXPECT_EQ(fr.FieldPacks()[0].Name, "列") << c.what;
        EXPECT_EQ(fr.FieldPacks()[0].Width, c.width) << c.what;
        // With a single column, the table's total width is that column's width.
        EXPECT_EQ(fr.TotalWidth(), c.width) << c.what;
        // Measure reads through to the end of the rows and does not rewind.
        EXPECT_TRUE(src.Eof()) << c.what;
    }
}

// An empty result shows only the titles: each column is at least as wide as its title, and a line
// under them says there is no data.
TEST(TfrTest, EmptyResultGetsReadableTitlesAndSaysSo)
{
    // With no rows, each title sets the width: 病人姓名 is 4 × 2 + 1 = 9 and 金额 is 2 × 2 + 1 = 5.
    TableSource src({{"病人姓名", ftString}, {"金额", ftFloat}, {"日期", ftDate}, {"说明", ftString}}, {});
    TfrReport report;
    Tfr fr;
    fr.SetReport(&report);
    fr.SetDataSet(&src);
    fr.SetSettings(Settings());
    fr.Measure();
    EXPECT_TRUE(fr.NoRows());
    std::vector<int> widths;
    for (const auto& p : fr.FieldPacks())
        widths.push_back(p.Width);
    EXPECT_EQ(widths, (std::vector<int>{9, 5, 9, 5})); // titles + 1; the date keeps its format's width
    fr.Build();
    const auto page = DescribePage(report);
    int lines = 0;
    for (const std::string& o : page)
        lines += o.find("'查询结果没有数据'") != std::string::npos;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(page[0], "band 2 0,20,0,80"); // the page header, one row taller to hold it

    // With a record, no such line.
    TableSource one({{"病人姓名", ftString}}, {{"张三"}});
    // The same Tfr is measured again with a new source, so NoRows and the widths must be
    // recomputed rather than kept.
    fr.SetDataSet(&one);
    fr.Measure();
    EXPECT_FALSE(fr.NoRows());
    // With a record, the data sets the width: 张三 is 2 × 2 + 1 = 5, narrower than the title's 9.
    EXPECT_EQ(fr.FieldPacks()[0].Width, 5);
    fr.Build();
    for (const std::string& o : DescribePage(report))
        EXPECT_EQ(o.find("没有数据"), std::string::npos) << o;
}

// Available width is 716 at margin 20 in portrait and 1029 in landscape, and scale is available /
// (chars + 1). Margin 28 gives 700 portrait and 1013 landscape. A total × 10 above available + 300
// is too wide: 101 × 10 > 1000 turns the page. Below half the available width it is narrow: 34 ×
// 10 < 350 splits the page into two columns of 350.
TEST(TfrTest, LayoutChoice)
{
    struct Case {
        const char* what;
        int chars;   // total width - 1
        int margin;  // left and right
        // The four AutoSet switches, in the order they are copied into the settings below.
        bool orientation, column, fontSize, height;
        bool landscape;
        // 0 when the page is not split into columns.
        int columns;
        float scale;
        // The detail row is twice the font when AutoSetDeltailHeigh is on (7 gives 14, the fixed 9
        // gives 18), and 20 otherwise.
        int font, detail;
    };
    const std::vector<Case> cases = {
        {"too wide, landscape", 119, 20, true, false, true, true, true, 0, 1029.0f / 120, 10, 20},
        {"too wide, kept portrait", 119, 20, false, false, true, true, false, 0, 716.0f / 120, 7, 14},
        {"narrow, two columns", 23, 20, false, true, true, false, false, 2, 358.0f / 24, 10, 20},
        {"narrow, one column", 23, 20, false, false, true, false, false, 0, 716.0f / 24, 10, 20},
        {"exactly avail + 300 is not too wide", 99, 28, true, true, true, false, false, 0, 7.0f, 8, 20},
        {"one more is", 100, 28, true, true, true, false, true, 0, 1013.0f / 101, 10, 20},
        {"exactly half is not narrow", 34, 28, true, true, true, false, false, 0, 20.0f, 10, 20},
        {"one less is", 33, 28, true, true, true, false, false, 2, 350.0f / 34, 10, 20},
        {"scale 4 gives 5", 178, 20, false, false, true, false, false, 0, 4.0f, 5, 20},
        {"just below 4 gives 6", 179, 20, false, false, true, false, false, 0, 716.0f / 180, 6, 20},
        {"scale 9 gives 10", 79, 18, false, false, true, false, false, 0, 9.0f, 10, 20},
        {"8.5 rounds to even", 79, 38, false, false, true, false, false, 0, 8.5f, 9, 20},
        {"font size fixed", 119, 20, false, false, false, true, false, 0, 716.0f / 120, 9, 18},
    };
    for (const Case& c : cases) {
        TableSource src = TextColumn(c.chars);
        TfrSettings s = Settings(c.margin);
        s.AutoSetPageOrientation = c.orientation;
        s.AutoSetPageColumn = c.column;
        s.AutoSetFontSize = c.fontSize;
        s.AutoSetDeltailHeigh = c.height;
        Tfr fr;
        fr.SetDataSet(&src);
        fr.SetSettings(s);
        fr.Measure();
        EXPECT_EQ(fr.Landscape(), c.landscape) << c.what;
        EXPECT_EQ(fr.Columns(), c.columns) << c.what;
        EXPECT_FLOAT_EQ(fr.Scale(), c.scale) << c.what;
        EXPECT_EQ(fr.FontSize(), c.font) << c.what;
        EXPECT_EQ(fr.DetailHeight(), c.detail) << c.what;
    }
}

// One long cell takes no more than its share: its column is capped and the text wraps in a row that
// grows, so the other columns keep the widths their values need.
TEST(TfrTest, ALongTextIsCappedAndWrapsInsteadOfSqueezingTheOthers)
{
    struct Case {
        const char* what;
        std::size_t chars;
        int width;
        bool wraps;
    };
    const Case cases[] = {
        {"a short remark", 10, 11, false},
        {"just at the cap", static_cast<std::size_t>(kTfrMaxTextWidth - 1), kTfrMaxTextWidth, false},
        {"one more", static_cast<std::size_t>(kTfrMaxTextWidth), kTfrMaxTextWidth, true},
        {"a thousand characters", 1000, kTfrMaxTextWidth, true},
        {"a thousand Chinese characters", 0, kTfrMaxTextWidth, true},
    };
    for (const Case& c : cases) {
        std::string remark;
        // chars of 0 stands for 1000 Chinese characters instead of Latin ones.
        for (std::size_t i = 0; i < (c.chars ? c.chars : 1000); ++i) remark += c.chars ? "x" : "备";
        TableSource src({{"名称", ftString}, {"金额", ftFloat}, {"备注", ftString}},
                        {{"阿司匹林", 123.5, remark}, {"林", 12.0, "短"}});
        TfrSettings s = Settings();
        s.AutoSetPageOrientation = true;
        s.AutoSetFontSize = true;
        TfrReport report;
        Tfr fr;
        fr.SetReport(&report);
        fr.SetDataSet(&src);
        fr.SetSettings(s);
        fr.Measure();
        EXPECT_EQ(fr.FieldPacks()[2].Width, c.width) << c.what;
        // 阿司匹林 gives 4 × 2 + 1 = 9 whatever the remark, so the capped column takes nothing from
        // its neighbours.
        EXPECT_EQ(fr.FieldPacks()[0].Width, 9) << c.what;
        EXPECT_EQ(fr.WrapsText(), c.wraps) << c.what;
        EXPECT_GE(fr.FontSize(), 9) << c.what << ": the other columns stay readable";
        fr.Build();
        const TfrView* detail = nullptr;
        for (const auto& o : report.Pages[0].Objects)
            if (o->Name == "bdetail") detail = o.get();
        ASSERT_TRUE(detail);
        // flStretched is set exactly when the text wraps, so the row height follows the text only
        // for over-long remarks.
        EXPECT_EQ((detail->Flags & flStretched) != 0, c.wraps) << c.what << ": the row grows with its text";
    }
}

// Past the columns a page can show readably the builder says so, rather than printing grey lines.
TEST(TfrTest, MoreColumnsThanAPageShowsAreRefusedSayingHowManyFit)
{
    struct Case {
        std::size_t columns;
        bool orientation;
        const char* says; // empty: laid out
    };
    const Case cases[] = {
        {60, true, ""},
        {2000, true, "查询结果有 2000 列，一页纸只能排下前 73 列"},
        {2000, false, "查询结果有 2000 列，一页纸只能排下前 51 列"},
        {80, true, "查询结果有 80 列，一页纸只能排下前 73 列"},
    };
    for (const Case& c : cases) {
        std::vector<TfrFieldInfo> fields;
        std::vector<Variant> row;
        // Each value is an integer, so every column has the same width and the count that fits
        // depends only on orientation.
        for (std::size_t i = 0; i < c.columns; ++i) {
            fields.push_back({"c" + std::to_string(i), ftInteger});
            row.emplace_back(123);
        }
        TableSource src(fields, {row});
        TfrSettings s = Settings();
        s.AutoSetPageOrientation = c.orientation;
        Tfr fr;
        fr.SetDataSet(&src);
        fr.SetSettings(s);
        // Measure either succeeds, which is allowed only when no message is expected, or throws an
        // Error whose text holds the expected count.
        try {
            fr.Measure();
            EXPECT_STREQ(c.says, "") << c.columns;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.columns << ": " << e.what();
            // Fails if Measure throws in the case that should have been laid out.
            EXPECT_STRNE(c.says, "") << e.what();
        }
    }
}

// Two columns are chosen because the table is narrow. Each column is 357 wide with a gap of 2, so
// the second column starts at 20 + 357 + 2 = 379, and the three cells 104 + 119 + 134 add up to
// 357.
TEST(TfrTest, WorkedExampleGeometry)
{
    TableSource src = Example();
    TfrSettings s = Settings();
    s.AutoSetPageColumn = true;
    s.AutoSetFontSize = true;
    s.AutoSetDeltailHeigh = true;
    s.AutoAddSpaceGrid = true;
    s.HideZeros = true;
    TfrReport report;
    Tfr fr;
    fr.SetReport(&report);
    fr.SetDataSet(&src);
    fr.SetSettings(s);
    fr.SetTitle("门诊日报");
    fr.SetParams("开始时间:2003-10-12 00:00:00\r\n科室:内科");
    fr.Measure();
    fr.Build();

    ASSERT_EQ(report.Pages.Count(), 1u);
    const TfrPage& page = report.Pages[0];
    // Rect is compared field by field, so all four margins must come from the margin string 20.
    EXPECT_EQ(page.Margins, (Rect{20, 20, 20, 20}));
    EXPECT_EQ(page.Orientation, poPortrait);
    // Two columns: each one table wide (357) and the second ending at the right margin; header and
    // empty rows for both; the shading one table wide and by printed rows; the master footer takes no
    // room of its own.
    const std::vector<std::string> expected = {
        "band 2 0,20,0,60",
        "memo 20,20,716,60 a2 fr0 f18b '门诊日报'",
        "band 5 0,120,0,20 src=frDBDataSet1 cols=2 cw=357 gap=2",
        "memo 20,120,357,20 a0 fr0 f10 '' hl=(([line#] + 1) mod 4 > 1) and BackColoreEnable:C0C0C0",
        "memo 30,36,72,13 a0 fr0 f8i '科室:内科'",
        "memo 30,24,224,13 a0 fr0 f8i '开始时间:2003-10-12 00:00:00'",
        "memo 20,50,104,30 a2 fr15 f10 '名称' hz",
        "memo 379,50,104,30 a2 fr15 f10 '名称' hz",
        "memo 20,120,104,20 a0 fr15 f10 '[Query1.\"名称\"]' hz",
        "memo 20,320,104,20 a0 fr15 f10 '' hz",
        "memo 379,320,104,20 a0 fr15 f10 '' hz",
        "memo 124,50,119,30 a2 fr15 f10 '金额' hz",
        "memo 483,50,119,30 a2 fr15 f10 '金额' hz",
        "memo 124,120,119,20 a1 fr15 f10 '[Query1.\"金额\"]' hz fmt=0104002E:#,##0.00",
        "memo 124,320,119,20 a1 fr15 f10 '' hz fmt=0104002E:#,##0.00",
        "memo 483,320,119,20 a1 fr15 f10 '' hz fmt=0104002E:#,##0.00",
        "memo 243,50,134,30 a2 fr15 f10 '日期' hz",
        "memo 602,50,134,30 a2 fr15 f10 '日期' hz",
        "memo 243,120,134,20 a2 fr15 f10 '[Query1.\"日期\"]' hz fmt=0204002C:yyyy-mm-dd",
        "memo 243,320,134,20 a2 fr15 f10 '' hz fmt=0204002C:yyyy-mm-dd",
        "memo 602,320,134,20 a2 fr15 f10 '' hz fmt=0204002C:yyyy-mm-dd",
        "band 3 0,420,0,20 src=frDBDataSet1",
        "band 6 0,270,0,0 | while FreeSpace >20 do  |ShowBand(Child1)",
        "band 21 0,320,0,20",
        "memo 20,420,716,20 a2 fr0 f10 '第[page#]页' hz",
        "memo 20,420,280,20 a0 fr0 f10 '[单位名称]' hz",
    };
    EXPECT_EQ(DescribePage(report), expected);
    // The named bands are looked up by name, which ties them to fixed positions in the object
    // list.
    EXPECT_EQ(page.FindObject("bdetail"), page.Objects[2].get());
    EXPECT_EQ(page.FindObject("bfooter"), page.Objects[21].get());
    EXPECT_EQ(page.FindObject("child1"), page.Objects[23].get());
    // Every object has a name of its own, so the designer can tell them apart.
    for (std::size_t i = 0; i < page.Objects.size(); ++i)
        for (std::size_t j = i + 1; j < page.Objects.size(); ++j)
            EXPECT_NE(page.Objects[i]->Name, page.Objects[j]->Name);
}

TEST(TfrTest, OneColumnLandscapeAndFormats)
{
    // Without columns the worked example's cells are 209, 239 and 269 wide; a wide text column turns
    // the page.
    TableSource narrow = Example();
    TfrReport report;
    Tfr fr;
    fr.SetReport(&report);
    fr.SetDataSet(&narrow);
    TfrSettings s = Settings();
    s.DateMask = "yyyy/mm/dd";
    s.FloatMask = "0.00;-0.00";
    // Both masks are copied into the format strings exactly as given, including the negative
    // section of the float mask.
    fr.SetSettings(s);
    fr.Measure();
    fr.Build();
    std::vector<std::string> page = DescribePage(report);
    EXPECT_EQ(page[5], "memo 20,120,209,20 a0 fr15 f9 '[Query1.\"名称\"]'");
    EXPECT_EQ(page[7], "memo 229,120,239,20 a1 fr15 f9 '[Query1.\"金额\"]' fmt=0104002E:0.00;-0.00");
    EXPECT_EQ(page[9], "memo 468,120,269,20 a2 fr15 f9 '[Query1.\"日期\"]' fmt=0204002C:yyyy/mm/dd");
    EXPECT_EQ(page[2], "band 5 0,120,0,20 src=frDBDataSet1 cols=0");
    // In one column, the shading alternates by line number; in the two-column example, the test is
    // mod 4 > 1 instead.
    EXPECT_EQ(page[3], "memo 20,120,717,20 a0 fr0 f10 '' hl=[line#] mod 2 and BackColoreEnable:C0C0C0");
    EXPECT_EQ(page.size(), 13u); // no parameter lines, no filler rows

    // A total of 120 is too wide for portrait (1200 > 716 + 300), so with orientation switched on
    // the same Tfr and report turn landscape.
    TableSource wide = TextColumn(119);
    s = Settings();
    s.AutoSetPageOrientation = true;
    // The Tfr and the report are reused, so settings and source must be replaced before measuring
    // again.
    fr.SetDataSet(&wide);
    fr.SetSettings(s);
    fr.Measure();
    fr.Build();
    const TfrPage& p = report.Pages[0];
    EXPECT_EQ(p.Orientation, poLandscape);
    EXPECT_GT(p.PaperWidth, p.PaperHeight);
    page = DescribePage(report);
    EXPECT_EQ(page[1], "memo 20,20,1029,60 a2 fr0 f18b ''");
    EXPECT_EQ(page[5], "memo 20,120,343,20 a0 fr15 f9 '[Query1.\"名称0\"]'");
}

// The widest number of a column fits its cell on one line at the table's font, so it is neither
// wrapped nor cut: measured with the text object's own width of one line.
void ExpectNumbersFit(const TfrReport& report, const std::vector<std::string>& widest)
{
    // Only data cells of the detail band hold a single "[Query1." line. Filler rows hold nothing
    // and are skipped, so the cells come out in column order, matching widest.
    std::vector<const TfrMemoView*> cells;
    for (const auto& o : report.Pages[0].Objects)
        if (auto* m = dynamic_cast<const TfrMemoView*>(o.get());
            m && m->Memo.size() == 1 && m->Memo[0].rfind("[Query1.", 0) == 0)
            cells.push_back(m);
    ASSERT_EQ(cells.size(), widest.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // An empty entry marks a column with no number to check, here the text column.
        if (widest[i].empty())
            continue;
        // The probe copies frame and font from the real cell, so AutoWidth measures the number as
        // that cell would draw it.
        TfrMemoView probe;
        probe.FrameTyp = cells[i]->FrameTyp;
        probe.MemoFont = cells[i]->MemoFont;
        probe.Memo = {widest[i]};
        EXPECT_LE(probe.AutoWidth(), cells[i]->Width) << widest[i] << " at " << cells[i]->MemoFont.size << "pt";
    }
}

TEST(TfrTest, NumbersAreNeverCutOrWrappedInTheirCells)
{
    // AutoWidth needs the application's real fonts to measure text.
    test::App();  // real fonts
    // Twelve month columns and a total whose largest value comes in the last row, on a portrait page
    // without font fitting by scale: the measure counts "1,072,091.03", and the font gets smaller
    // until it fits the cell.
    std::vector<TfrFieldInfo> fields{{"科室名称", ftString}};
    for (int m = 1; m <= 12; ++m)
        fields.push_back({std::to_string(m) + "月", ftFloat});
    fields.push_back({"人次", ftInteger});
    std::vector<std::vector<Variant>> rows;
    for (int r = 0; r < 5; ++r) {
        std::vector<Variant> row{std::string("内科")};
        for (int m = 1; m <= 12; ++m)
            row.emplace_back(r == 4 && m == 10 ? 1072091.03 : 1234.5 * (r + 1));
        row.emplace_back(r == 4 ? 1234567 : 12);
        rows.push_back(row);
    }
    std::vector<std::string> widest{""};
    // Month 10 holds the largest value, 1,072,091.03, and only in the last row. The other months
    // peak at 1234.5 × 5 = 6,172.50 in row five.
    for (int m = 1; m <= 12; ++m)
        widest.push_back(m == 10 ? "1,072,091.03" : "6,172.50");
    widest.push_back("1234567");
    // Even without automatic font sizing, the font is expected to shrink below 9 until the widest
    // numbers fit.
    for (bool autoFont : {false, true}) {
        TableSource src(fields, rows);
        TfrReport report;
        Tfr fr;
        fr.SetReport(&report);
        fr.SetDataSet(&src);
        TfrSettings s = Settings();
        s.AutoSetFontSize = autoFont;
        fr.SetSettings(s);
        fr.Measure();
        EXPECT_EQ(fr.FieldPacks()[10].Width, 13);  // "1,072,091.03" and one
        fr.Build();
        ExpectNumbersFit(report, widest);
        EXPECT_LT(fr.FontSize(), 9) << autoFont;
    }
}

TEST(TfrTest, NothingToLayOutGivesAMessageAndNoReport)
{
    struct Case {
        const char* what;
        std::vector<TfrFieldInfo> fields;
        std::string dateMask;
        int margin;
    };
    const std::vector<Case> cases = {
        {"no fields", {}, "yyyy-mm-dd", 20},
        {"only dates, empty date format", {{"a", ftDate}, {"b", ftDateTime}}, "", 20},
        {"only dates, one-letter date format", {{"a", ftDate}}, "d", 20},
        {"margins wider than the page", {{"a", ftString}}, "", 400},
    };
    for (const Case& c : cases) {
        // One record, so the columns take their widths from the data and the date format.
        std::vector<std::vector<Variant>> rows;
        if (!c.fields.empty())
            rows.push_back(std::vector<Variant>(c.fields.size(), Variant("x")));
        TableSource src(c.fields, rows);
        TfrSettings s = Settings(c.margin);
        s.DateMask = c.dateMask;
        s.AutoSetPageOrientation = true;
        TfrReport report;
        // A page named "old" shows whether Run touched the report before failing.
        report.Pages.Add().Name = "old";
        Tfr fr;
        fr.SetReport(&report);
        fr.SetDataSet(&src);
        fr.SetSettings(s);
        try {
            fr.Run();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("无法生成报表"), std::string::npos) << c.what;
        }
        ASSERT_EQ(report.Pages.Count(), 1u) << c.what;
        EXPECT_EQ(report.Pages[0].Name, "old") << c.what;
        // Even when Run fails, the source's controls are enabled again.
        EXPECT_EQ(src.disabled, 0) << c.what;
    }

    // A date column of zero width beside a real one is drawn, never with a negative width.
    TableSource mixed({{"a", ftDate}, {"b", ftString}}, {{"x", "abc"}});
    TfrSettings s = Settings();
    s.DateMask = "";
    TfrReport report;
    Tfr fr;
    fr.SetReport(&report);
    fr.SetDataSet(&mixed);
    fr.SetSettings(s);
    fr.Measure();
    EXPECT_EQ(fr.FieldPacks()[0].Width, 0);
    EXPECT_EQ(fr.TotalWidth(), 4);
    fr.Build();
    // As in the one-column test, object 5 is the first column's detail cell, here of width 0.
    EXPECT_EQ(report.Pages[0].Objects[5]->Width, 0);
}

TEST(TfrTest, BadSettingsStopBeforeTheReportChanges)
{
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"margin not a number", "Right", "abc", "页边距不是整数：vantaro.ini 的 [system] 中 Right=abc，无法生成报表。"},
        {"margin missing", "Top", "", "页边距不是整数：vantaro.ini 的 [system] 中 Top=，无法生成报表。"},
        // A negative margin puts rows off the paper: refused like one too large.
        {"negative top", "Top", "-100", "页边距不能是负数：vantaro.ini 的 [system] 中 Top=-100，无法生成报表。"},
        {"negative left", "Left", "-100000", "页边距不能是负数：vantaro.ini 的 [system] 中 Left=-100000，无法生成报表。"},
        {"negative bottom", "Bottom", "-1", "页边距不能是负数：vantaro.ini 的 [system] 中 Bottom=-1，无法生成报表。"},
        {"colour unknown", "Backcolor", "clNoSuchColour", nullptr},
    };
    for (const Case& c : cases) {
        TableSource src = Example();
        TfrSettings s = Settings();
        std::string key = c.key;
        (key == "Right"    ? s.Right
         : key == "Top"    ? s.Top
         : key == "Left"   ? s.Left
         : key == "Bottom" ? s.Bottom
                           : s.Backcolor) = c.value;
        TfrReport report;
        report.Pages.Add().Name = "old";
        Tfr fr;
        fr.SetReport(&report);
        fr.SetDataSet(&src);
        fr.SetSettings(s);
        try {
            fr.Run();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const Error& e) {
            // For an unknown colour only the throw is checked, not its text.
            if (c.message) {
                EXPECT_EQ(std::string(e.what()), c.message) << c.what;
            }
        }
        EXPECT_EQ(report.Pages[0].Name, "old") << c.what;
        EXPECT_EQ(src.disabled, 0) << c.what;
    }
    // A colour may also be given as a number.
    TableSource src = Example();
    TfrSettings s = Settings();
    // 12632256 is 0xC0C0C0 in decimal, the same fill as clSilver.
    s.Backcolor = "12632256";
    TfrReport report;
    Tfr fr;
    fr.SetReport(&report);
    fr.SetDataSet(&src);
    fr.SetSettings(s);
    fr.Measure();
    fr.Build();
    // Object 3 is the shading memo, as in the worked example.
    EXPECT_EQ(static_cast<const TfrMemoView&>(*report.Pages[0].Objects[3]).HighlightFillColor, 0xC0C0C0u);
}

TEST(TfrTest, BuiltReportSavesAndLoadsAsATemplate)
{
    TableSource src = Example();
    TfrSettings s = Settings();
    s.AutoAddSpaceGrid = true;
    s.HideZeros = true;
    TfrReport report;
    Tfr fr;
    fr.SetReport(&report);
    fr.SetDataSet(&src);
    fr.SetSettings(s);
    fr.SetTitle("门诊日报");
    fr.SetParams("开始时间:2003-10-12\r\n结束时间:2003-10-13");
    fr.Measure();
    fr.Build();

    test::TempFolder folder;
    std::string file = folder / "门诊日报.frf";
    // Saving and loading must keep geometry, texts, formats, object names and margins, so the
    // built report can serve as a template.
    report.SaveToFile(file);
    TfrReport loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    ASSERT_EQ(loaded.Pages.Count(), 1u);
    EXPECT_EQ(DescribePage(loaded), DescribePage(report));
    std::vector<std::string> names, loadedNames;
    for (const auto& o : report.Pages[0].Objects)
        names.push_back(o->Name);
    for (const auto& o : loaded.Pages[0].Objects)
        loadedNames.push_back(o->Name);
    EXPECT_EQ(loadedNames, names);
    EXPECT_EQ(loaded.Pages[0].Margins, report.Pages[0].Margins);
}

// The band engine is not part of these tests: preparation and showing are counted.
class TfrRunTest : public ::testing::Test {
protected:
    // frEngineHooks() is shared by every test. It is saved here and restored in TearDown, so
    // replacing Prepare and ShowPrepared with counters affects only this fixture.
    void SetUp() override
    {
        savedPrepare = frEngineHooks().Prepare;
        savedShow = frEngineHooks().ShowPrepared;
        frEngineHooks().Prepare = [this](TfrReport& r) {
            ++prepared;
            // Records how many pages exist when preparation starts, which shows that Run builds
            // before it prepares.
            pagesAtPrepare = r.Pages.Count();
            return true;
        };
        frEngineHooks().ShowPrepared = [this](TfrReport&) { ++shown; };
    }
    void TearDown() override
    {
        frEngineHooks().Prepare = savedPrepare;
        frEngineHooks().ShowPrepared = savedShow;
    }
    std::function<bool(TfrReport&)> savedPrepare;
    std::function<void(TfrReport&)> savedShow;
    int prepared = 0, shown = 0;
    std::size_t pagesAtPrepare = 0;
};

TEST_F(TfrRunTest, ShowsOnceWithControlsDisabled)
{
    TableSource src = TextColumn(119);
    TfrSettings s = Settings();
    s.AutoSetPageOrientation = true;
    TfrReport report;
    Tfr fr;
    fr.SetReport(&report);
    fr.SetDataSet(&src);
    fr.SetSettings(s);
    // Run builds the landscape page and prepares and shows it once each. It disables the source's
    // controls once and enables them again.
    fr.Run();
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(pagesAtPrepare, 1u);
    EXPECT_EQ(report.Pages[0].Orientation, poLandscape);
    EXPECT_EQ(src.maxDisabled, 1);
    EXPECT_EQ(src.disabled, 0);
}

TEST_F(TfrRunTest, ClosedDataSetDoesNothing)
{
    TableSource src = Example();
    // A closed source makes Run return without error and without preparing, disabling controls or
    // changing the report.
    src.active = false;
    TfrReport report;
    report.Pages.Add().Name = "old";
    Tfr fr;
    fr.SetReport(&report);
    fr.SetDataSet(&src);
    fr.SetSettings(Settings());
    fr.Run();
    EXPECT_EQ(prepared, 0);
    EXPECT_EQ(src.maxDisabled, 0);
    EXPECT_EQ(report.Pages[0].Name, "old");
}

TEST(TfrTest, MeasuresARealQuery)
{
    test::TempFolder folder;
    // The second row is all nulls apart from the number and the name, and the nulls do not widen
    // their columns.
    test::SqliteExec(folder / "hospital.db",
                     "create table t (编号 integer, 姓名 varchar(20), 金额 float, 时间 datetime);"
                     "insert into t values (7, '张三丰', 1.5, '2003-10-12 08:30:00');"
                     "insert into t values (12, 'Li', null, null);");
    TDatabase db;
    db.AliasName = "OVRA";
    db.IniFileName = folder / "vantaro.ini";
    TQuery q(&db);
    q.SQL().Add("select * from t");
    q.Open();
    TfrQuerySource src(q);
    Tfr fr;
    fr.SetDataSet(&src);
    fr.SetSettings(Settings());
    fr.Measure();
    std::vector<int> widths;
    std::vector<int> kinds;
    for (const auto& p : fr.FieldPacks()) {
        widths.push_back(p.Width);
        kinds.push_back(p.Kind);
    }
    // 12 gives 6 and 张三丰 gives 3 × 2 + 1 = 7. The float 1.5 gives 6, as in the widths test, and
    // the datetime takes the date mask's 9.
    EXPECT_EQ(widths, (std::vector<int>{6, 7, 6, 9}));
    EXPECT_EQ(kinds, (std::vector<int>{fpInteger, fpText, fpFloat, fpDate}));
    EXPECT_TRUE(q.Eof());
}

TEST(TfrTest, SettingsFromTheConfiguration)
{
    test::TempFolder folder;
    std::string ini = folder / "vantaro.ini";
    IniFile f(ini);
    // "1" reads as true; "0" and the unreadable "abc" both read as false.
    for (auto [k, v] : {std::pair{"DateMask", "yyyy-mm-dd"}, {"FloatMask", "0.00"}, {"HideZeros", "1"},
                        {"AutoSetFontSize", "1"}, {"AutoSetPageOrientation", "0"}, {"AutoSetPageColumn", "1"},
                        {"AutoSetDeltailHeigh", "abc"}, {"AutoAddSpaceGrid", "1"}, {"Left", "10"},
                        {"Top", "x"}, {"Backcolor", "clSilver"}})
        f.WriteString("system", k, v);
    f.Save();
    TfrSettings s = ReadTfrSettings(ini);
    EXPECT_EQ(s.DateMask, "yyyy-mm-dd");
    EXPECT_EQ(s.FloatMask, "0.00");
    EXPECT_TRUE(s.HideZeros && s.AutoSetFontSize && s.AutoSetPageColumn && s.AutoAddSpaceGrid);
    EXPECT_FALSE(s.AutoSetPageOrientation || s.AutoSetDeltailHeigh);
    EXPECT_EQ(s.Left, "10");
    // A margin or colour that is missing or unreadable reads as the shipped default.
    EXPECT_EQ(s.Top, kTfrDefaultMargin);
    EXPECT_EQ(s.Right, kTfrDefaultMargin);
    EXPECT_EQ(s.Backcolor, "clSilver");
    f.WriteString("system", "Backcolor", "clNoSuchColour");
    f.Save();
    // An unknown colour name falls back to the default rather than being kept.
    EXPECT_EQ(ReadTfrSettings(ini).Backcolor, kTfrDefaultBackcolor);
}

TEST(TfrTest, ParameterLines)
{
    TSlots slots;
    auto set = [&](int i, bool used, const char* flag, const char* value) {
        slots[static_cast<std::size_t>(i)].Used = used;
        slots[static_cast<std::size_t>(i)].Flag = flag;
        slots[static_cast<std::size_t>(i)].Value = value;
    };
    set(0, true, "B", "2003-10-12 00:00:00");
    set(1, true, "E", "2003-10-12 23:59:59");
    set(2, true, "科室", "内科");
    set(3, true, "", "x");
    set(4, true, "名称", "");
    set(5, false, "类型", "外科");
    // B and E become 开始时间 and 结束时间, and other flags are kept. An empty flag still gives a line
    // (":x"). A line with an empty value or an unused slot is dropped, and lines are joined with
    // \r\n and have no trailing break.
    EXPECT_EQ(ReportParamText(slots),
              "开始时间:2003-10-12 00:00:00\r\n结束时间:2003-10-12 23:59:59\r\n科室:内科\r\n:x");
    EXPECT_EQ(ReportParamText(TSlots{}), "");
    // Only the extension changes, from .qry to .frf; folders and the Chinese file name are kept.
    EXPECT_EQ(ReportTemplatePath("/p/查询库/门诊日报.qry"), "/p/查询库/门诊日报.frf");
}

TEST(TfrTest, ReportVariables)
{
    TSlots slots;
    slots[2].Report = {"科室", "内科"};
    slots[4].Report = {"科室", "外科"};
    slots[5].Report = {"开始时间", "slot"};
    slots[6].Report = {"BackColoreEnable", "slot"};
    TRunState run;
    run.StartTime = "2003-10-12 00:00:00";
    run.EndTime = "2003-10-12 23:59:59";
    struct Case {
        const char* name;
        Variant expected;
    };
    // The lowercase name still gets the flag passed as the third argument, not slot 6's "slot". 科室
    // takes the first slot's 内科, not 外科. 开始时间 comes from the run state rather than slot 5. An
    // unknown name leaves the value as it was.
    const std::vector<Case> cases = {
        {"backcoloreenable", true},
        {"单位名称", "示范人民医院"},
        {"科室", "内科"},
        {"开始时间", "2003-10-12 00:00:00"},
        {"结束时间", "2003-10-12 23:59:59"},
        {"其他", "untouched"},
    };
    for (const Case& c : cases) {
        Variant v = "untouched";
        GetReportValue(c.name, v, true, "示范人民医院", slots, run);
        EXPECT_EQ(v.Kind(), c.expected.Kind()) << c.name;
        EXPECT_EQ(v.ToString(), c.expected.ToString()) << c.name;
    }
}

} // namespace
} // namespace vantaro
