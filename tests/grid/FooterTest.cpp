/*
 * Checks grid footers over a three-row table whose v column holds 10, null and 2.5 and whose n
 * column holds 3, 4 and 4. Totals come from the grid's sum list once it is active. The tests cover
 * sum, average, count, static-text and field-value footers, how totals follow reopening, deleting,
 * posting and filtering, how the list's dataset handlers are put back, and where footer rows sit
 * and paint. Text reads a footer cell through GetFooterValue, row 0 by default.
 */
#include "grid/DBGridEh.h"

#include "GridFixture.h"

#include "base/Error.h"

#include <gtest/gtest.h>

namespace vantaro {
namespace {

class Footers : public ::testing::Test {
protected:
    void SetUp() override {
        data.Exec("create table t (id integer, v float, n integer, s varchar(4))");
        data.Exec("insert into t values (1, 10, 3, 'a')");
        data.Exec("insert into t values (2, null, 4, 'b')");
        data.Exec("insert into t values (3, 2.5, 4, null)");
        grid.SetMeasureCanvas(&canvas);
        grid.SetDataSource(&data.source);
        data.Open("select id, v, n, s from t");
        grid.SetClientSize(400, 300);
    }
    TColumnEh& Col(const char* name) {
        for (int i = 0; i < grid.Columns().Count(); ++i)
            if (grid.Columns()[i].FieldName() == name) return grid.Columns()[i];
        // An unknown column throws, so a wrong name fails the test instead of reading some other
        // column.
        throw Error("no column");
    }
    std::string Text(const char* column, int row = 0) { return GetFooterValue(Col(column), row); }

    test::SqliteData data;
    test::FixedCanvas canvas;
    TDBGridEh grid;
};

TEST_F(Footers, SumAverageAndCountOverTheDataset) {
    grid.SetFooterRowCount(3);
    Col("v").Footers().Add().SetValueType(TFooterValueType::fvtSum);
    Col("v").Footers().Add().SetValueType(TFooterValueType::fvtAvg);
    Col("v").Footer().SetValueType(TFooterValueType::fvtCount);
    Col("n").Footer().SetValueType(TFooterValueType::fvtAvg);
    Col("s").Footer().SetValueType(TFooterValueType::fvtStaticText);
    Col("s").Footer().SetValue("合计");
    // An inactive sum list has nothing to show.
    EXPECT_EQ(Text("v", 0), "0");
    grid.SumList().SetActive(true);
    // 10 + 2.5; the null row adds nothing.
    EXPECT_EQ(Text("v", 0), "12.5");
    EXPECT_EQ(Text("v", 1), "6.25");  // two values that are not null
    EXPECT_EQ(Text("v", 2), "3");     // every record
    EXPECT_EQ(Text("v", 5), "3");     // rows past the Footers collection show Footer
    EXPECT_EQ(Text("n"), "4");        // 11 / 3 for an integer field: a whole number
    // Column s has no Footers collection, so row 1 falls back to its Footer.
    EXPECT_EQ(Text("s", 1), "合计");
    // No value type is set on id, so its footer is empty.
    EXPECT_EQ(Text("id"), "");
    Col("v").Footers()[0].SetDisplayFormat("#,##0.00");
    EXPECT_EQ(Text("v", 0), "12.50");
}

TEST_F(Footers, TotalsFollowTheDataset) {
    Col("v").Footer().SetValueType(TFooterValueType::fvtSum);
    grid.SumList().SetActive(true);
    data.Exec("insert into t values (4, 100, 1, 'c')");
    data.Open("select id, v, n, s from t");
    // Reopening rebuilt the default columns; a footer on the new column reads the recalculated list.
    Col("v").Footer().SetValueType(TFooterValueType::fvtSum);
    // 10 + 2.5 + 100 with the inserted row.
    EXPECT_EQ(Text("v"), "112.5");
    data.query.Close();
    EXPECT_EQ(grid.SumList().SumCollection().Count(), 0);
}

TEST_F(Footers, DeletingARecordTakesItsValuesOut) {
    Col("v").Footer().SetValueType(TFooterValueType::fvtSum);
    Col("n").Footer().SetValueType(TFooterValueType::fvtAvg);
    Col("v").Footers().Add().SetValueType(TFooterValueType::fvtAvg);
    Col("v").Footers().Add().SetValueType(TFooterValueType::fvtCount);
    grid.SetFooterRowCount(3);
    grid.SumList().SetActive(true);
    data.query.First();  // the record with 10
    // Calling the BeforeDelete handler directly tells the sum list that the current record, v =
    // 10, is going, without deleting it.
    data.query.BeforeDelete(data.query);
    // Row 2 falls back to Footer, the sum, 2.5; row 0 averages the one value left; row 1 counts
    // the two records left.
    EXPECT_EQ(Text("v", 2), "2.5");
    EXPECT_EQ(Text("v", 0), "2.5");
    EXPECT_EQ(Text("v", 1), "2");
}

TEST_F(Footers, PostedEditsAndInsertsAdjustTheTotals) {
    Col("v").Footer().SetValueType(TFooterValueType::fvtSum);
    Col("v").Footers().Add().SetValueType(TFooterValueType::fvtCount);
    Col("v").Footers().Add().SetValueType(TFooterValueType::fvtAvg);
    grid.SetFooterRowCount(3);
    grid.SumList().SetActive(true);
    data.query.First();  // v = 10
    // An edit posted without a change leaves every total as it was.
    data.query.AfterEdit(data.query);
    data.query.AfterPost(data.query);
    EXPECT_EQ(Text("v", 2), "12.5");
    EXPECT_EQ(Text("v", 0), "3");
    EXPECT_EQ(Text("v", 1), "6.25");
    // A record inserted and posted with these values counts once more.
    data.query.AfterInsert(data.query);
    // The handlers run on the current record, so its v of 10 is added again: sum 12.5 + 10 = 22.5,
    // count 4, average 22.5 / 3 non-null values = 7.5.
    data.query.AfterPost(data.query);
    EXPECT_EQ(Text("v", 2), "22.5");
    EXPECT_EQ(Text("v", 0), "4");
    EXPECT_EQ(Text("v", 1), "7.5");
}

TEST_F(Footers, AFilterChangeRecalculatesOnTheNextScroll) {
    Col("v").Footer().SetValueType(TFooterValueType::fvtSum);
    int recalcs = 0;
    grid.SumList().OnRecalcAll = [&](TDBSumListProducer&) { ++recalcs; };
    grid.SumList().SetActive(true);
    // Activation computes the totals once; a plain scroll does not.
    EXPECT_EQ(recalcs, 1);
    data.query.Next();
    EXPECT_EQ(recalcs, 1);
    data.query.Filtered = true;
    data.query.Filter = "v > 3";
    data.query.Next();
    // Turning the filter on and changing its text makes the next scroll recalculate, and so does
    // each later change of the text.
    EXPECT_EQ(recalcs, 2);
    data.query.Filter = "v > 4";
    data.query.Prior();
    EXPECT_EQ(recalcs, 3);
}

TEST_F(Footers, DeactivationPutsTheDatasetHandlersBack) {
    int opened = 0;
    data.query.AfterOpen.Set([&](TQuery&) { ++opened; });
    Col("v").Footer().SetValueType(TFooterValueType::fvtSum);
    grid.SumList().SetActive(true);
    data.Open("select id, v, n, s from t");
    EXPECT_EQ(opened, 1);  // the list's handler passes on to the one it replaced
    grid.SumList().SetActive(false);
    data.query.Close();
    data.query.Open();
    // After deactivation the original handler is back in place, so reopening still counts.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(grid.SumList().SumCollection().Count(), 0);
    // The handler captures the local counter by reference, so it is removed before the counter
    // goes out of scope.
    data.query.AfterOpen.Clear();
}

TEST_F(Footers, AFieldValueFooterNamingAMissingFieldFails) {
    Col("v").Footer().SetValueType(TFooterValueType::fvtFieldValue);
    Col("v").Footer().SetFieldName("s");
    data.query.Next();
    // A field-value footer shows the named field of the current record; after Next that is s =
    // 'b'.
    EXPECT_EQ(Text("v"), "b");
    Col("v").Footer().SetFieldName("nothing");
    EXPECT_THROW(Text("v"), Error);
}

TEST_F(Footers, FooterRowsTakeTheBottomOfTheGrid) {
    const int rowsWithout = grid.VisibleRowCount();
    grid.SetClientSize(400, grid.DataTop() + 2 * grid.RowPitch());
    // Exactly two data rows fit; a footer row takes the bottom one and starts right after the
    // first data row.
    EXPECT_EQ(grid.VisibleRowCount(), 2);
    grid.SetFooterRowCount(1);
    EXPECT_EQ(grid.VisibleRowCount(), 1);
    EXPECT_EQ(grid.FooterTop(), grid.DataTop() + grid.RowPitch());
    TGridHitInfo h = grid.HitTest(grid.ColumnX(0) + 2, grid.FooterTop() + 2);
    EXPECT_EQ(h.area, TGridHitInfo::Footer);
    // At the fixture's 300-pixel height more than two rows fit, so the two-row height really cut
    // them down.
    EXPECT_GT(rowsWithout, 2);
    // Painting reports each footer cell.
    std::vector<std::pair<int, int>> drawn;
    grid.OnDrawFooterCell = [&](TDBGridEh&, Canvas&, const Rect&, int col, TColumnEh&, int row) {
        drawn.push_back({col, row});
    };
    grid.OnGetFooterParams = [](TDBGridEh&, int, TColumnEh&, int, TFooterCellParamsEh& p) { p.Text = "x"; };
    test::FixedCanvas paint;
    grid.Paint(paint);
    // Four columns with one footer row give four footer cells, each drawn with the text "x" set by
    // OnGetFooterParams.
    EXPECT_EQ(drawn.size(), 4u);
    int xs = 0;
    for (const auto& t : paint.texts) xs += t.text == "x";
    EXPECT_EQ(xs, 4);
}

} // namespace
} // namespace vantaro
