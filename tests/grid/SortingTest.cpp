/*
 * Tests for sorting by title markers on a data grid. The fixture fills a six-row SQLite table,
 * attaches the grid with automatic and multi-column sort marking and title buttons, then opens the
 * query. Some tests set markers directly and check how sort indexes are numbered and renumbered.
 * Others click titles, with or without Ctrl, and check the record order the dataset then presents.
 * The last ones cover which registered dataset-features provider applies the sort, and the
 * permutation check on record orders.
 */
#include "grid/DBGridEh.h"
#include "grid/GridSorting.h"

#include "GridFixture.h"

#include "base/Error.h"

#include <gtest/gtest.h>

namespace vantaro {
namespace {

class Sorting : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows are chosen to exercise the comparisons. Row 2 has a null 费用 and row 3 a null
        // 入院. Rows 1 and 5 tie at 12.5, row 6 is negative, and row 4's 入院 is one minute before row
        // 1's on the same day.
        data.Exec("create table 病人 (编号 integer, 姓名 varchar(10), 费用 float, 入院 datetime)");
        data.Exec("insert into 病人 values (1, '张三', 12.5, '2003-10-12 08:30:00')");
        data.Exec("insert into 病人 values (2, '李四', null, '2003-01-02 00:00:00')");
        data.Exec("insert into 病人 values (3, '王五', 100, null)");
        data.Exec("insert into 病人 values (4, '阿六', 9, '2003-10-12 08:29:00')");
        data.Exec("insert into 病人 values (5, 'Bob', 12.5, '2002-12-31 00:00:00')");
        data.Exec("insert into 病人 values (6, '赵七', -3, '2003-05-01 00:00:00')");
        grid.SetMeasureCanvas(&canvas);
        grid.SetOptionsEh({dghAutoSortMarking, dghMultiSortMarking});
        grid.ColumnDefValues().Title.TitleButton = true;
        grid.SetDataSource(&data.source);
        data.Open("select * from 病人");
        // Gives the grid a size, so the title row exists where ClickTitle presses.
        grid.SetClientSize(600, 300);
    }
    TColumnTitleEh& Title(int i) { return grid.Columns()[i].Title(); }
    // SortIndex of every column title, in column order; 0 stands for an unmarked title.
    std::vector<int> Indexes() {
        std::vector<int> v;
        for (int i = 0; i < grid.Columns().Count(); ++i) v.push_back(Title(i).SortIndex());
        return v;
    }
    // Field values of a column in the order the dataset presents its records.
    std::vector<std::string> Column(const char* name) {
        std::vector<std::string> v;
        // Reads by position, so the result follows the order imposed by sorting rather than the
        // table's order.
        for (int r = 0; r < data.query.RecordCount(); ++r) v.push_back(data.query.FieldByName(name).AsStringAt(r));
        return v;
    }
    // A full press and release 4 pixels inside the column's left edge and 3 pixels down, which
    // lands on the title row.
    void ClickTitle(int visCol, TGridShiftState shift = {}) {
        int x = grid.ColumnX(visCol) + 4, y = 3;
        grid.MouseDown(x, y, shift);
        grid.MouseUp(x, y, shift);
    }

    test::SqliteData data;
    test::FixedCanvas canvas;
    TDBGridEh grid;
};

// In multi-sort mode, markers get indexes 1, 2, 3 in the order they are set.
TEST_F(Sorting, MultiSortIndexesCloseUpWhenAMarkerGoes) {
    Title(0).SetSortMarker(TSortMarkerEh::smDownEh);
    Title(1).SetSortMarker(TSortMarkerEh::smUpEh);
    Title(2).SetSortMarker(TSortMarkerEh::smDownEh);
    EXPECT_EQ(Indexes(), (std::vector<int>{1, 2, 3, 0}));
    // Clearing index 2 closes the gap: column 2 moves from 3 down to 2, and column 1 drops to 0.
    Title(1).SetSortMarker(TSortMarkerEh::smNoneEh);
    EXPECT_EQ(Indexes(), (std::vector<int>{1, 0, 2, 0}));
    EXPECT_EQ(grid.SortMarkedColumns(), (TColumnsEhList{&grid.Columns()[0], &grid.Columns()[2]}));
    // Taking another title's index trades places with it.
    Title(2).SetSortIndex(1);
    // Column 2 takes index 1 and column 0 moves to 2, so SortMarkedColumns lists column 2 first.
    EXPECT_EQ(Indexes(), (std::vector<int>{2, 0, 1, 0}));
    EXPECT_EQ(grid.SortMarkedColumns(), (TColumnsEhList{&grid.Columns()[2], &grid.Columns()[0]}));
}

TEST_F(Sorting, SingleSortKeepsOneMarker) {
    // Without dghMultiSortMarking, setting a second marker clears the first, and the new one gets
    // index 1.
    grid.SetOptionsEh({dghAutoSortMarking});
    Title(0).SetSortMarker(TSortMarkerEh::smDownEh);
    Title(1).SetSortMarker(TSortMarkerEh::smDownEh);
    EXPECT_EQ(Title(0).SortMarker(), TSortMarkerEh::smNoneEh);
    EXPECT_EQ(Indexes(), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(grid.SortMarkedColumns(), (TColumnsEhList{&grid.Columns()[1]}));
}

TEST_F(Sorting, TitleButtonsCycleTheirMarkers) {
    using enum TSortMarkerEh;
    std::vector<TSortMarkerEh> plain, ctrl;
    for (int i = 0; i < 4; ++i) {
        // A plain click alternates between down and up and never returns to none.
        ClickTitle(0);
        plain.push_back(Title(0).SortMarker());
    }
    EXPECT_EQ(plain, (std::vector<TSortMarkerEh>{smDownEh, smUpEh, smDownEh, smUpEh}));
    // Clears column 0, so in multi-sort mode only column 1's Ctrl cycle is being observed.
    Title(0).SetSortMarker(smNoneEh);
    for (int i = 0; i < 3; ++i) {
        // A Ctrl click cycles down, up, none.
        ClickTitle(1, {ssCtrl});
        ctrl.push_back(Title(1).SortMarker());
    }
    EXPECT_EQ(ctrl, (std::vector<TSortMarkerEh>{smDownEh, smUpEh, smNoneEh}));
}

TEST_F(Sorting, ATitleClickSortsTheRowsAndKeepsTheCurrentRecord) {
    // RecNo counts from 1, so record 3 is 编号 3.
    data.query.SetRecNo(3);  // 王五
    std::vector<std::string> seen;
    grid.OnTitleClick = [&](TColumnEh& c) { seen.push_back(c.FieldName()); };
    // Ascending gives null, -3, 9, 12.5, 12.5, 100, that is ids 2, 6, 4, 1, 5, 3. 王五 (id 3) ends
    // up last, so RecNo becomes 6.
    ClickTitle(2);  // 费用 ascending: null first, numbers as numbers, ties in loading order
    EXPECT_EQ(Column("编号"), (std::vector<std::string>{"2", "6", "4", "1", "5", "3"}));
    EXPECT_EQ(data.query.FieldByName("姓名").AsString(), "王五");
    EXPECT_EQ(data.query.RecNo(), 6);
    ClickTitle(2);  // descending
    // Descending reverses the values, yet the tie still keeps loading order: 1 before 5.
    EXPECT_EQ(Column("编号"), (std::vector<std::string>{"3", "1", "5", "4", "6", "2"}));
    ClickTitle(1);  // 姓名: texts by their GB2312 bytes, which is pinyin order for these characters
    EXPECT_EQ(Column("姓名"), (std::vector<std::string>{"Bob", "阿六", "李四", "王五", "张三", "赵七"}));
    ClickTitle(3);  // dates as dates
    // Null first, then the earliest; row 4 comes before row 1 by one minute.
    EXPECT_EQ(Column("编号"), (std::vector<std::string>{"3", "5", "2", "6", "4", "1"}));
    // The title click still does its own work, after the sorting.
    EXPECT_EQ(seen, (std::vector<std::string>{"费用", "费用", "姓名", "入院"}));
}

TEST_F(Sorting, CtrlMarksSeveralColumnsAndSortsWhenCtrlGoesUp) {
    // Ctrl clicks only mark titles; sorting waits until Ctrl goes up.
    ClickTitle(2, {ssCtrl});
    ClickTitle(0, {ssCtrl});
    ClickTitle(0, {ssCtrl});  // 编号 descending as the second key
    EXPECT_TRUE(grid.SortMarkingChangePending());
    EXPECT_EQ(Column("编号"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    grid.CtrlReleased();
    // 费用 ascending, then 编号 descending within the 12.5 tie: 5 before 1.
    EXPECT_EQ(Column("编号"), (std::vector<std::string>{"2", "6", "4", "5", "1", "3"}));
    // Removing every marker brings back the order of loading.
    ClickTitle(0, {ssCtrl});
    Title(2).SetSortMarker(TSortMarkerEh::smNoneEh);
    grid.DoSortMarkingChanged();
    EXPECT_EQ(Column("编号"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(Sorting, AHandlerOfTheChangeComesBeforeAnyProvider) {
    int calls = 0;
    // Each click calls the handler. The rows stay in loading order, so no provider sorted them.
    grid.OnSortMarkingChanged = [&](TDBGridEh&) { ++calls; };
    ClickTitle(0);
    ClickTitle(0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Column("编号"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

// A provider that only counts its calls and leaves the records in place.
struct CountingFeatures : TDatasetFeaturesEh {
    int calls = 0;
    void ApplySorting(TDBGridEh&, TQuery&, bool) override { ++calls; }
};

TEST_F(Sorting, TheNearestRegisteredAncestorProvides) {
    auto ancestor = std::make_shared<CountingFeatures>();
    // Registered under a lower-case name. The query's own registration is nearer in its class
    // chain, so the lookup does not return this one.
    RegisterDatasetFeaturesEh("tdataset", ancestor);
    EXPECT_NE(GetDatasetFeaturesForClassChain(DataSetClassChain(data.query)), ancestor);
    // Without the query's own registration the ancestor's answers, whatever the letter case.
    auto own = GetDatasetFeaturesForClassChain({"TQuery"});
    // Keeps the query's own provider, then removes its registration, spelled in a different case.
    UnregisterDatasetFeaturesEh("TQUERY");
    ClickTitle(0);
    EXPECT_EQ(ancestor->calls, 1);
    RegisterDatasetFeaturesEh("TQuery", own);
    UnregisterDatasetFeaturesEh("TDataSet");
    // With the own provider restored and the ancestor gone, the second click marks column 0 up.
    // The own provider sorts descending by 编号 and the counter stays at 1.
    ClickTitle(0);
    EXPECT_EQ(ancestor->calls, 1);
    EXPECT_EQ(Column("编号"), (std::vector<std::string>{"6", "5", "4", "3", "2", "1"}));
}

TEST_F(Sorting, RecordOrderRejectsWhatIsNoPermutation) {
    // A too-short order, a duplicate, and an index beyond the six records are all rejected. None
    // of them leaves the dataset reordered.
    EXPECT_THROW(data.query.SetRecordOrder({0, 1, 2}), Error);
    EXPECT_THROW(data.query.SetRecordOrder({0, 1, 2, 3, 4, 4}), Error);
    EXPECT_THROW(data.query.SetRecordOrder({0, 1, 2, 3, 4, 6}), Error);
    EXPECT_FALSE(data.query.Reordered());
}

} // namespace
} // namespace vantaro
