/*
 * Tests multi-selection in TDBGridEh by calling its mouse and key handlers directly, with no
 * window. The fixture fills a 12-record SQLite table, binds it through the shared data source and
 * sizes the grid so that every row shows. Its helpers turn a visible column and a record row into
 * pixel points, using the grid's own DataTop, RowPitch and ColumnX. Rows() reads back the record
 * indices of the selection, so each test compares plain index lists after a series of clicks,
 * drags and keys.
 */
#include "grid/DBGridEh.h"

#include "GridFixture.h"

#include "base/Error.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vantaro {
namespace {

// Twelve records of three columns in a grid tall enough to show them all.
class Selection : public ::testing::Test {
protected:
    // The rows are inserted before the query opens, so the grid sees all twelve. The grid measures
    // with FixedCanvas, which keeps its row pitch predictable.
    void SetUp() override {
        data.Exec("create table t (a integer, b varchar(4), c float)");
        for (int i = 0; i < 12; ++i)
            data.Exec("insert into t values (" + std::to_string(i) + ", 'r" + std::to_string(i) + "', " +
                      std::to_string(i * 1.5) + ")");
        grid.SetMeasureCanvas(&canvas);
        grid.SetOptions({dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgMultiSelect});
        grid.SetOptionsEh({dghClearSelection, dghHighlightFocus});
        grid.SetEditActions({geaSelectAllEh});
        grid.SetDataSource(&data.source);
        data.Open("select a, b, c from t");
        // At 600 pixels tall all twelve rows fit, so TopRow stays 0 and row numbers match record
        // indices.
        grid.SetClientSize(400, 600);
    }
    // Centre of a data cell, and of the indicator beside a row.
    int X(int visCol) const { return grid.ColumnX(visCol) + 3; }
    // For example, row 4 with TopRow 0 gives DataTop + 4 × pitch + 3, just inside that row.
    int Y(int row) const { return grid.DataTop() + (row - grid.TopRow()) * grid.RowPitch() + 3; }
    // Down and up at the same point with no move in between, so the grid sees a click, not a drag.
    void Click(int x, int y, TGridShiftState shift = {}) {
        grid.MouseDown(x, y, shift);
        grid.MouseUp(x, y, shift);
    }
    // x = 2 falls in the indicator column, left of the first data column.
    void ClickIndicator(int row, TGridShiftState shift = {}) { Click(2, Y(row), shift); }
    std::vector<int> Rows() const { return grid.Selection().SelectedRows(); }
    // Inclusive on both ends: Range(3, 7) gives {3, 4, 5, 6, 7}.
    static std::vector<int> Range(int from, int to) {
        std::vector<int> v(static_cast<std::size_t>(to - from + 1));
        std::iota(v.begin(), v.end(), from);
        return v;
    }

    test::SqliteData data;
    test::FixedCanvas canvas;
    TDBGridEh grid;
};

TEST_F(Selection, CtrlClickedRowsAreKeptInRecordOrder) {
    // The rows are clicked out of order (5, 2, 9) to show that the list is kept sorted by record.
    for (int row : {5, 2, 9}) ClickIndicator(row, {ssCtrl});
    EXPECT_EQ(grid.Selection().SelectionType(), gstRecordBookmarks);
    EXPECT_EQ(Rows(), (std::vector<int>{2, 5, 9}));
    const TBookmarkListEh& list = grid.Selection().Rows();
    ASSERT_EQ(list.Count(), 3);
    // A negative result means the first stored bookmark comes before the second in the dataset.
    EXPECT_LT(data.query.CompareBookmarks(list.Items(0), list.Items(1)), 0);
    // Ctrl on a selected row takes it out; the last one out ends the selection.
    ClickIndicator(5, {ssCtrl});
    EXPECT_EQ(Rows(), (std::vector<int>{2, 9}));
    ClickIndicator(2, {ssCtrl});
    ClickIndicator(9, {ssCtrl});
    EXPECT_EQ(grid.Selection().SelectionType(), gstNon);
}

TEST_F(Selection, PlainAndShiftClicksOnRows) {
    ClickIndicator(3);
    EXPECT_EQ(Rows(), (std::vector<int>{3}));
    EXPECT_EQ(grid.CurrentRow(), 3);
    // Shift: from the current row to the clicked one, in place of what was selected.
    ClickIndicator(7, {ssShift});
    EXPECT_EQ(Rows(), Range(3, 7));
    ClickIndicator(1);
    EXPECT_EQ(Rows(), (std::vector<int>{1}));
    // Dragging over the indicator keeps selecting.
    grid.MouseDown(2, Y(4), {});
    // A move while the button is down extends the range from row 4 to the row under the pointer.
    grid.MouseMove(2, Y(6));
    grid.MouseUp(2, Y(6));
    EXPECT_EQ(Rows(), Range(4, 6));
}

TEST_F(Selection, DraggedRectangleCoversBothCornersWhicheverWayItGoes) {
    // The drag starts at the bottom right (column 2, row 10) and ends at the top left (column 0,
    // row 4). The rectangle is still stored with its smaller column and row first.
    grid.MouseDown(X(2), Y(10), {});
    grid.MouseMove(X(0), Y(4));
    grid.MouseUp(X(0), Y(4));
    const TDBGridEhSelection& sel = grid.Selection();
    ASSERT_EQ(sel.SelectionType(), gstRectangle);
    EXPECT_EQ(sel.Rect().LeftCol(), 0);
    EXPECT_EQ(sel.Rect().RightCol(), 2);
    // The rectangle holds bookmarks; RecordIndexOf turns them back into row numbers.
    EXPECT_EQ(data.query.RecordIndexOf(sel.Rect().TopRow()), 4);
    EXPECT_EQ(data.query.RecordIndexOf(sel.Rect().BottomRow()), 10);
    EXPECT_EQ(Rows(), Range(4, 10));
    EXPECT_EQ(sel.SelectedColumns().size(), 3u);
    // Row 7 lies inside rows 4 to 10; row 11 lies outside.
    EXPECT_TRUE(sel.DataCellSelected(1, data.query.BookmarkAt(7)));
    EXPECT_FALSE(sel.DataCellSelected(1, data.query.BookmarkAt(11)));
    // A click on one cell is no selection, and a plain click clears the old one first.
    Click(X(1), Y(2));
    EXPECT_EQ(sel.SelectionType(), gstNon);
    EXPECT_TRUE(Rows().empty());
    // Shift+click extends from the current cell.
    Click(X(2), Y(5), {ssShift});
    EXPECT_EQ(sel.SelectionType(), gstRectangle);
    EXPECT_EQ(Rows(), Range(2, 5));
    // The extension starts from the cell clicked before, at column 1 and row 2, so the rectangle
    // spans columns 1 to 2 and rows 2 to 5.
    EXPECT_EQ(sel.Rect().LeftCol(), 1);
}

TEST_F(Selection, KeysExtendOrClearTheSelection) {
    // Starting at column 0, two Shift+Down presses give rows 0 to 2, and Shift+Right adds column
    // 1.
    grid.SetSelectedIndex(0);
    grid.KeyDown(TGridKey::Down, {ssShift});
    grid.KeyDown(TGridKey::Down, {ssShift});
    grid.KeyDown(TGridKey::Right, {ssShift});
    const TDBGridEhSelection& sel = grid.Selection();
    ASSERT_EQ(sel.SelectionType(), gstRectangle);
    EXPECT_EQ(Rows(), Range(0, 2));
    EXPECT_EQ(sel.SelectedColumns().size(), 2u);
    grid.KeyDown(TGridKey::Down, {});
    EXPECT_EQ(sel.SelectionType(), gstNon);
    // Ctrl+A works here because the fixture enables geaSelectAllEh; it selects all 12 records.
    grid.KeyDown(TGridKey::A, {ssCtrl});
    EXPECT_EQ(sel.SelectionType(), gstAll);
    EXPECT_EQ(Rows(), Range(0, 11));
    grid.KeyDown(TGridKey::Escape, {});
    EXPECT_EQ(sel.SelectionType(), gstNon);
}

TEST_F(Selection, RowSelectGridsExtendRowsToTheEnds) {
    // With dgRowSelect only whole rows can be picked. A plain Down moves to row 1, Shift+Down
    // extends to row 2, and Shift+Ctrl+End extends to the last record, 11.
    grid.SetOptions({dgTitles, dgIndicator, dgRowSelect, dgMultiSelect});
    EXPECT_FALSE(grid.CanSelectType(gstRectangle));
    EXPECT_FALSE(grid.CanSelectType(gstColumns));
    grid.KeyDown(TGridKey::Down, {});
    grid.KeyDown(TGridKey::Down, {ssShift});
    EXPECT_EQ(Rows(), Range(1, 2));
    grid.KeyDown(TGridKey::End, {ssShift, ssCtrl});
    EXPECT_EQ(Rows(), Range(1, 11));
}

TEST_F(Selection, TitlesSelectColumnsWhenTheyAreNoButtons) {
    // y = 3 lies in the title row, above DataTop.
    const int y = 3;
    Click(X(1), y);
    const TDBGridEhSelection& sel = grid.Selection();
    ASSERT_EQ(sel.SelectionType(), gstColumns);
    EXPECT_EQ(sel.SelectedColumns(), (TColumnsEhList{grid.VisibleColumns()[1]}));
    Click(X(2), y, {ssCtrl});
    EXPECT_EQ(sel.SelectedColumns().size(), 2u);
    Click(X(1), y, {ssCtrl});
    EXPECT_EQ(sel.SelectedColumns(), (TColumnsEhList{grid.VisibleColumns()[2]}));
    // Before this click only column 2 is selected; Shift from there to column 0 covers all three.
    Click(X(0), y, {ssShift});
    EXPECT_EQ(sel.SelectedColumns().size(), 3u);
    // Every record of the selected columns.
    EXPECT_EQ(Rows(), Range(0, 11));
    // A hidden column leaves the selection.
    grid.Columns()[0].SetVisible(false);
    // Hiding column 0 removes it from the selection, leaving columns 1 and 2.
    EXPECT_EQ(sel.SelectedColumns().size(), 2u);
}

TEST_F(Selection, TheCornerSelectsAllAndClears) {
    // (2, 3) is the corner where the indicator column meets the title row; each click flips
    // between all and none.
    Click(2, 3);
    EXPECT_EQ(grid.Selection().SelectionType(), gstAll);
    Click(2, 3);
    EXPECT_EQ(grid.Selection().SelectionType(), gstNon);
}

TEST_F(Selection, WhatIsPossible) {
    struct Case {
        TDBGridOptions options;
        TDBGridEhAllowedSelections allowed;
        TDBGridEhSelectionType type;
        bool possible;
    } cases[] = {
        {{dgMultiSelect}, {gstRecordBookmarks, gstRectangle, gstColumns, gstAll}, gstRectangle, true},
        {{}, {gstRecordBookmarks, gstRectangle, gstColumns, gstAll}, gstAll, false},
        {{dgMultiSelect}, {gstRecordBookmarks}, gstAll, false},
        {{dgMultiSelect, dgRowSelect}, {gstRecordBookmarks, gstColumns}, gstColumns, false},
        {{dgMultiSelect, dgRowSelect}, {gstRecordBookmarks, gstColumns}, gstRecordBookmarks, true},
    };
    for (const Case& c : cases) {
        grid.SetOptions(c.options);
        grid.SetAllowedSelections(c.allowed);
        // Printing the type names the failing case.
        EXPECT_EQ(grid.CanSelectType(c.type), c.possible) << int(c.type);
    }
}

TEST_F(Selection, NarrowingTheAllowedKindsClearsASelectionNoLongerAllowed) {
    // Select-all succeeds under the fixture's settings and reports that with true.
    ASSERT_TRUE(grid.SelectAllIfPossible());
    grid.SetAllowedSelections({gstRecordBookmarks, gstAll});
    EXPECT_EQ(grid.Selection().SelectionType(), gstAll);
    // Once gstAll is no longer allowed, the current select-all is cleared, and a new attempt
    // returns false.
    grid.SetAllowedSelections({gstRecordBookmarks});
    EXPECT_EQ(grid.Selection().SelectionType(), gstNon);
    EXPECT_FALSE(grid.SelectAllIfPossible());
}

TEST_F(Selection, OpeningOrClosingTheDatasetEndsTheSelection) {
    ClickIndicator(4);
    // Reopening the same query counts as opening, so the selection ends too.
    data.Open("select a, b, c from t");
    EXPECT_EQ(grid.Selection().SelectionType(), gstNon);
    ClickIndicator(4);
    data.query.Close();
    EXPECT_EQ(grid.Selection().SelectionType(), gstNon);
    // Asking a closed dataset about rows and rectangles fails with the grid's messages.
    try {
        // SetCurrentRowSelected throws on a closed dataset, so FAIL() is never reached.
        grid.Selection().Rows().SetCurrentRowSelected(true);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
    }
    try {
        grid.Selection().Rect().CellSelected(0, TBookmark{});
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Error in function TDBGridEhSelectionRect.CellSelected");
    }
    // TopRow throws as well, since it needs the dataset to turn a bookmark into a row.
    EXPECT_THROW(grid.Selection().Rect().TopRow(), Error);
}

TEST_F(Selection, SelectedRowsFollowTheirRecordsIntoANewOrder) {
    for (int row : {1, 3, 10}) ClickIndicator(row, {ssCtrl});
    // Reverse the records: the selected ones now stand at 10, 8 and 1, and are listed that way up.
    std::vector<std::uint32_t> reversed(12);
    for (std::uint32_t i = 0; i < 12; ++i) reversed[i] = 11 - i;
    data.query.SetRecordOrder(reversed);
    EXPECT_EQ(Rows(), (std::vector<int>{1, 8, 10}));
    // Reading position 1 through TRecordReader shows a = 10, the old record 10 that moved there.
    TRecordReader reader(data.query, 1);
    EXPECT_EQ(data.query.FieldByName("a").AsInteger(), 10);
}

} // namespace
} // namespace vantaro
