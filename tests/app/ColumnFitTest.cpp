/*
 * Checks how TColumnFit turns field types and sizes, plus a grid width, into per-column pixel
 * widths, display formats, captions and a status text. Each test builds a fit through the Fit
 * helper, changes one setting where needed, calls Fit() and compares the widths of Columns. An
 * empty width means the grid keeps the width it has. The last test reads the field list from an
 * opened SQLite query through FitFieldsOf.
 */
#include "app/ColumnFit.h"

#include "../db/DbFixture.h"
#include "db/Database.h"
#include "db/Query.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vantaro {
namespace {

// Every switch starts on and both masks are set, so a test that wants one off flips it on the
// returned copy.
TColumnFit Fit(std::vector<TFitField> fields, int width)
{
    TColumnFit fit;
    fit.Fields = std::move(fields);
    fit.GridWidth = width;
    fit.AutoFitWidth = true;
    fit.AutoFitWidthAtStart = true;
    fit.DatasetOpen = true;
    fit.DateMask = "yyyy-mm-dd";
    fit.FloatMask = "#,##0.00";
    return fit;
}

// Keeps only the widths, nullopt included, so a whole row of expected widths compares in one
// EXPECT_EQ.
std::vector<std::optional<int>> Widths(const TColumnFitResult& r)
{
    std::vector<std::optional<int>> w;
    for (const TColumnFitting& c : r.Columns)
        w.push_back(c.Width);
    return w;
}

TEST(ColumnFitTest, WidthsFollowTheScale)
{
    using W = std::vector<std::optional<int>>;
    struct Case {
        const char* what;
        std::vector<TFitField> fields;
        int width;
        std::vector<std::string> captions;
        std::string status;
        W widths;
    };
    // The captions hold running sums of the columns' units, and the status holds the pixels per
    // unit after 60 are taken from the width. At 460, 400 over 5+5+12 units gives about 18.18, so
    // 5 units round to 91 and 12 to 218. At 1000 the scale is about 42.7, so no width is set.
    const Case cases[] = {
        {"two integers and a date at 460", {{ftInteger, 4}, {ftInteger, 4}, {ftDateTime, 8}}, 460,
         {"5", "10", "22"}, "18.1818180084229", W{91, 91, 218}},
        {"same fields at 1000: scale of 20 or more keeps the grid's widths",
         {{ftInteger, 4}, {ftInteger, 4}, {ftDateTime, 8}}, 1000, {"5", "10", "22"}, "42.7272720336914",
         W{std::nullopt, std::nullopt, std::nullopt}},
        {"sized types", {{ftString, 1}, {ftString, 20}, {ftBlob, 0}}, 185, {"3", "13", "15"}, "8.33333301544189",
         W{25, 83, 17}},
        // Units 3, 5 and 2 over 125 pixels: 12.5 a unit, and the halves go to the even neighbour.
        {"halves to even", {{ftString, 1}, {ftSmallint, 2}, {ftBoolean, 0}}, 185, {"3", "8", "10"}, "12.5",
         W{38, 62, 25}},
        {"scale below 7 is raised to 7", {{ftFloat, 8}, {ftString, 200}}, 100, {"5", "105"}, "0.380952388048172",
         W{35, 700}},
        {"no fields", {}, 460, {}, "0", W{}},
    };
    // ASSERT leaves the test at the first case that was not applied, since its captions and
    // columns would be empty anyway.
    for (const Case& c : cases) {
        TColumnFitResult r = Fit(c.fields, c.width).Fit();
        ASSERT_TRUE(r.Applied) << c.what;
        EXPECT_EQ(r.Captions, c.captions) << c.what;
        EXPECT_EQ(r.StatusText, c.status) << c.what;
        EXPECT_EQ(Widths(r), c.widths) << c.what;
    }
}

// Measured columns: numbers, dates and totals take the widest text they show (and their title);
// text columns share what is left over their weights, never narrower than their titles.
TEST(ColumnFitTest, MeasuredFiguresAreNeverCut)
{
    using W = std::vector<std::optional<int>>;
    auto field = [](int type, int size, int text, int title, bool total = false) {
        TFitField f{type, size};
        f.TextWidth = text;
        f.TitleWidth = title;
        f.Total = total;
        return f;
    };
    struct Case {
        const char* what;
        std::vector<TFitField> fields;
        int width;
        W widths;
    };
    // In the wide grid, 1600 less 60 less the integer's 50 leaves 1490 for the one text column. In
    // the total case the title's 40 beats the text's 30, and 300 - 60 - 40 leaves 200 for the
    // text.
    const Case cases[] = {
        // Left to the text: 800 - 60 - 90 - 130 = 520 over 10 + 30 units: 13 a unit.
        {"amounts and a date wider than their weight; the texts share the rest",
         {field(ftString, 20, 0, 40), field(ftFloat, 8, 90, 40), field(ftDateTime, 8, 130, 40), field(ftString, 60, 0, 40)},
         800, W{130, 90, 130, 390}},
        {"a narrow grid: figures keep their widths, texts fall to their titles",
         {field(ftString, 40, 0, 52), field(ftFloat, 8, 120, 40), field(ftInteger, 4, 60, 70)}, 200, W{52, 120, 70}},
        {"a wide grid: a figure is exactly as wide as it needs, the text takes everything else",
         {field(ftInteger, 4, 50, 40), field(ftString, 10, 0, 40)}, 1600, W{50, 1490}},
        {"a total under a text column makes it a figure column", {field(ftString, 10, 30, 40, true), field(ftString, 10, 0, 40)},
         300, W{40, 200}},
        {"a large integer or money column sized by its text", {field(ftLargeint, 8, 170, 40), field(ftCurrency, 8, 110, 40)},
         200, W{170, 110}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Widths(Fit(c.fields, c.width).Fit()), c.widths) << c.what;
}

TEST(ColumnFitTest, OffAtStartUpStillNeverCutsAFigure)
{
    TFitField amount{ftFloat, 8};
    amount.TextWidth = 140;
    amount.DefaultWidth = 64;
    TFitField when{ftDateTime, 8};
    when.TextWidth = 110;
    TFitField count{ftInteger, 4};
    count.TextWidth = 30;
    count.DefaultWidth = 64;
    // With start-up fitting off, the amount and the date still get their measured 140 and 110. The
    // count, measured at 30 with a default of 64, gets no width.
    TColumnFit fit = Fit({amount, when, count}, 460);
    fit.AutoFitWidthAtStart = false;
    EXPECT_EQ(Widths(fit.Fit()), (std::vector<std::optional<int>>{140, 110, std::nullopt}));
}

TEST(ColumnFitTest, DisplayFormatsByType)
{
    TColumnFitResult r = Fit({{ftDate, 4}, {ftTime, 4}, {ftDateTime, 8}, {ftFloat, 8}, {ftCurrency, 8},
                              {ftInteger, 4}, {ftString, 10}, {ftBCD, 8}},
                             1000)
                             .Fit();
    // Date, time and date-time take DateMask, float and currency take FloatMask, and integer,
    // string and BCD get no format.
    const std::vector<std::optional<std::string>> expected = {
        "yyyy-mm-dd", "yyyy-mm-dd", "yyyy-mm-dd", "#,##0.00", "#,##0.00", std::nullopt, std::nullopt, std::nullopt};
    ASSERT_EQ(r.Columns.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(r.Columns[i].DisplayFormat, expected[i]) << i;
}

TEST(ColumnFitTest, OffAtStartUpOnlyWidensDateTimesAndStrings)
{
    // Only the date-time (80) and the string of size 10 (120) get widths; the integer and the
    // plain date keep the grid's.
    TColumnFit fit = Fit({{ftDateTime, 8}, {ftString, 10}, {ftInteger, 4}, {ftDate, 4}}, 460);
    fit.AutoFitWidthAtStart = false;
    EXPECT_EQ(Widths(fit.Fit()), (std::vector<std::optional<int>>{80, 120, std::nullopt, std::nullopt}));
}

TEST(ColumnFitTest, NothingHappensWhenSwitchedOffOrClosed)
{
    TColumnFit off = Fit({{ftInteger, 4}}, 460);
    off.AutoFitWidth = false;
    TColumnFit closed = Fit({{ftInteger, 4}}, 460);
    closed.DatasetOpen = false;
    // Either switch alone is enough: the result is not applied and carries no captions or columns.
    for (const TColumnFit& fit : {off, closed}) {
        TColumnFitResult r = fit.Fit();
        EXPECT_FALSE(r.Applied);
        EXPECT_TRUE(r.Captions.empty());
        EXPECT_TRUE(r.Columns.empty());
    }
}

TEST(ColumnFitTest, FieldsOfAnOpenQuery)
{
    test::TempFolder folder;
    test::SqliteExec(folder / "hospital.db",
                     "create table t (a integer, b varchar(20), c datetime); insert into t values (1, 'x', null);");
    TDatabase db;
    db.AliasName = "OVRA";
    db.IniFileName = folder / "vantaro.ini";
    TQuery q(&db);
    EXPECT_TRUE(FitFieldsOf(q).empty());
    q.SQL().Add("select * from t");
    q.Open();
    // The declared types come back as integer, as string with the varchar length 20 as Size, and
    // as date-time; before Open the list was empty.
    std::vector<TFitField> fields = FitFieldsOf(q);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].DataType, ftInteger);
    EXPECT_EQ(fields[1].DataType, ftString);
    EXPECT_EQ(fields[1].Size, 20);
    EXPECT_EQ(fields[2].DataType, ftDateTime);
}

} // namespace
} // namespace vantaro
