/*
 * Checks the grid's column model against an SQLite table with six fields of different types and
 * two rows, the second mostly null. Opening the query builds one default column per field. The
 * tests then check which properties follow the field or the grid and which stay once assigned, how
 * program columns replace the defaults, and how hiding, auto-fit, formats, key and pick lists,
 * check boxes, multi-line titles, keys and the mouse act on columns.
 */
#include "grid/DBGridEh.h"

#include "GridFixture.h"

#include <gtest/gtest.h>

namespace vantaro {
namespace {

class ColumnModel : public ::testing::Test {
protected:
    void SetUp() override {
        data.Exec("create table 病人 (编号 integer, 姓名 varchar(10), 费用 float, 入院 datetime, 在院 boolean, "
                  "备注 varchar(6))");
        data.Exec("insert into 病人 values (1, '张三', 12.5, '2003-10-12 08:30:00', 1, 'x')");
        data.Exec("insert into 病人 values (2, '李四', null, null, 0, null)");
        // The fixed canvas measures text for column widths, so widths in these tests come out as
        // exact pixel counts.
        grid.SetMeasureCanvas(&canvas);
        grid.SetDataSource(&data.source);
        data.Open("select * from 病人");
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> n;
        for (int i = 0; i < grid.Columns().Count(); ++i) n.push_back(grid.Columns()[i].FieldName());
        return n;
    }

    test::SqliteData data;
    test::FixedCanvas canvas;
    TDBGridEh grid;
};

TEST_F(ColumnModel, DefaultColumnsFollowTheFields) {
    EXPECT_EQ(Names(), (std::vector<std::string>{"编号", "姓名", "费用", "入院", "在院", "备注"}));
    TColumnEh& name = grid.Columns()[1];
    EXPECT_FALSE(name.Persistent());
    EXPECT_EQ(name.Title().Caption(), "姓名");
    // For 姓名, a varchar(10), that is 74, the width the resize test below starts from.
    EXPECT_EQ(name.Width(), 7 * 10 + 4);  // width of "0" times the field's display width, plus 4
    EXPECT_EQ(grid.Columns()[0].Alignment(), taRightJustify);
    EXPECT_EQ(name.Alignment(), taLeftJustify);

    // Unassigned properties follow the field and the grid; assigned ones stay.
    name.Field()->SetDisplayLabel("病人姓名");
    // The caption was never assigned, so it picks up the field's new display label.
    EXPECT_EQ(name.Title().Caption(), "病人姓名");
    Font big = grid.Font();
    big.height = 20;
    grid.SetFont(big);
    EXPECT_EQ(name.Font().height, 20);
    name.SetColor(clYellow);
    grid.SetColor(clAqua);
    // Only this column's own colour was assigned, so the grid colour reaches column 0 but not this
    // one; RestoreDefaults drops the assignment and the grid colour shows through.
    EXPECT_EQ(name.Color(), clYellow);
    EXPECT_EQ(grid.Columns()[0].Color(), clAqua);
    name.RestoreDefaults();
    EXPECT_EQ(name.Color(), clAqua);

    // A closed dataset leaves one empty column.
    data.query.Close();
    ASSERT_EQ(grid.Columns().Count(), 1);
    EXPECT_EQ(grid.Columns()[0].FieldName(), "");
}

TEST_F(ColumnModel, AddingAColumnReplacesTheDefaultOnes) {
    // Six default columns exist before Add; the first added column turns the collection into
    // program columns, leaving only the new one.
    ASSERT_EQ(grid.Columns().Count(), 6);
    TColumnEh& c = grid.Columns().Add();
    c.SetFieldName("费用");
    ASSERT_EQ(grid.Columns().Count(), 1);
    EXPECT_TRUE(grid.Columns()[0].Persistent());
    EXPECT_EQ(grid.Columns()[0].Field(), data.query.FindField("费用"));
    // Reopening keeps the program's own columns and resolves them again.
    data.Open("select 费用, 姓名 from 病人");
    ASSERT_EQ(grid.Columns().Count(), 1);
    EXPECT_EQ(grid.Columns()[0].Field(), data.query.FindField("费用"));
}

TEST_F(ColumnModel, WidenedDefaultColumnComesBackAfterColumnsAreRebuilt) {
    grid.Columns()[1].SetWidth(150);
    EXPECT_TRUE(grid.Columns()[1].WidthAssigned());
    grid.Columns().Clear();  // what the main window's column fit does
    // Clear rebuilds the six defaults; the rebuilt column is unassigned yet keeps about its old
    // width, within the 7 pixels of one "0".
    ASSERT_EQ(grid.Columns().Count(), 6);
    EXPECT_FALSE(grid.Columns()[1].WidthAssigned());
    EXPECT_NEAR(grid.Columns()[1].Width(), 150, 7);
    // Widths are limited by MaxWidth.
    grid.Columns()[2].SetMaxWidth(40);
    grid.Columns()[2].SetWidth(90);
    EXPECT_EQ(grid.Columns()[2].Width(), 40);
}

TEST_F(ColumnModel, HiddenColumnsKeepTheirPlace) {
    grid.Columns()[2].SetVisible(false);
    // Hiding leaves the column in Columns; only VisibleColumns drops it, so visible index 2 is 入院,
    // the fourth field.
    ASSERT_EQ(grid.Columns().Count(), 6);
    ASSERT_EQ(grid.VisibleColumns().size(), 5u);
    EXPECT_EQ(grid.VisibleColumns()[2]->FieldName(), "入院");
    // Default columns stay in field order; the program's own columns move.
    TColumnEh& a = grid.Columns().Add();
    a.SetFieldName("姓名");
    TColumnEh& b = grid.Columns().Add();
    b.SetFieldName("编号");
    // Adding columns removed the defaults; SetIndex(0) then moves 编号 ahead of 姓名, which was added
    // first.
    b.SetIndex(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"编号", "姓名"}));
}

TEST_F(ColumnModel, AutoFitSpreadsTheClientWidth) {
    grid.SetClientSize(600, 200);
    grid.Columns()[0].SetAutoFitColWidth(false);
    grid.Columns()[0].SetWidth(50);
    // Column 0 stays out of the fit at 50 and column 1 is capped at 60, so the rest of the 600
    // pixels widens column 2 past 60.
    grid.Columns()[1].SetMaxWidth(60);
    grid.SetAutoFitColWidths(true);
    int total = 0;
    for (TColumnEh* c : grid.VisibleColumns()) total += c->Width() + 1;  // each with its column line
    EXPECT_EQ(total + TDBGridEh::IndicatorWidth + 1, 600);
    EXPECT_EQ(grid.Columns()[0].Width(), 50);
    EXPECT_EQ(grid.Columns()[1].Width(), 60);
    EXPECT_GT(grid.Columns()[2].Width(), 60);
}

TEST_F(ColumnModel, DisplayTextWithFormats) {
    TColumnEh& cost = grid.Columns()[2];
    TColumnEh& admitted = grid.Columns()[3];
    TColumnEh& name = grid.Columns()[1];
    cost.SetDisplayFormat("#,##0.00");
    admitted.SetDisplayFormat("yyyy-mm-dd");
    name.SetDisplayFormat("0.00");
    // 12.5 with #,##0.00 gives 12.50, and the datetime shows only its date part.
    EXPECT_EQ(cost.DisplayText(), "12.50");
    EXPECT_EQ(admitted.DisplayText(), "2003-10-12");
    EXPECT_EQ(name.DisplayText(), "");  // a string field with a format shows nothing
    data.query.Next();
    EXPECT_EQ(cost.DisplayText(), "");  // null with a format: empty
    EXPECT_EQ(admitted.DisplayText(), "");
    cost.SetDisplayFormat("");
    // Clearing the cost format leaves the name column's numeric format, which still hides its
    // text.
    EXPECT_EQ(name.DisplayText(), "");
    name.SetDisplayFormat("");
    EXPECT_EQ(name.DisplayText(), "李四");
}

TEST_F(ColumnModel, KeyListAndCheckBoxes) {
    TColumnEh& flag = grid.Columns()[4];
    // A boolean field gives a check-box column; the first row holds 1, so it reads as checked.
    EXPECT_EQ(flag.GetColumnType(), TColumnEhType::ctCheckboxes);
    EXPECT_EQ(flag.CheckState(), TCheckBoxState::cbChecked);
    flag.SetCheckboxes(false);
    EXPECT_EQ(flag.GetColumnType(), TColumnEhType::ctCommon);

    TColumnEh& id = grid.Columns()[0];
    id.SetKeyList({"1", "2"});
    id.SetPickList({"一号"});
    // With both lists the column shows the pick entry at the key's index: id 1 is key 0, shown as
    // 一号.
    EXPECT_EQ(id.GetColumnType(), TColumnEhType::ctKeyPickList);
    EXPECT_EQ(id.DisplayText(), "一号");
    data.query.Next();
    EXPECT_EQ(id.DisplayText(), "");  // found at 1, but the pick list has no entry 1
    id.SetNotInKeyListIndex(0);
    EXPECT_EQ(id.DisplayText(), "一号");  // no pick entry for the key: the fallback entry
    TColumnEh& note = grid.Columns()[5];
    note.SetCheckboxes(true);
    note.SetKeyList({"x", "y"});
    EXPECT_EQ(note.CheckState(), TCheckBoxState::cbGrayed);  // null
    data.query.First();
    EXPECT_EQ(note.CheckState(), TCheckBoxState::cbChecked);
}

TEST_F(ColumnModel, MultiTitleHeightsFromTheTree) {
    grid.Columns()[1].Title().SetCaption("病人|姓名");
    grid.Columns()[2].Title().SetCaption("病人|费用");
    // Captions split at "|" group both columns under one 病人 node once multi-titles are on.
    grid.SetUseMultiTitle(true);
    const THeadTree* tree = grid.HeadTree();
    ASSERT_NE(tree, nullptr);
    THeadTreeNode* leaf = grid.LeafFieldArr(1);
    ASSERT_NE(leaf, nullptr);
    ASSERT_NE(leaf->Host, &tree->Root());
    EXPECT_EQ(leaf->Host->Text, "病人");
    // Every node here is one 12-pixel line plus the vertical margin of 10: two levels, 44, less 1 for
    // the 3D frame.
    EXPECT_EQ(grid.TitleRowHeight(), 2 * (12 + 10) - 1);
    EXPECT_EQ(grid.Columns()[1].Title().Alignment(), taCenter);
}

TEST_F(ColumnModel, KeysMoveTheCurrentRecordAndTitleClicksReportTheColumn) {
    grid.SetClientSize(400, 200);
    // Down moves to record 2; a second Down on the last record stays there, and Ctrl+Home goes
    // back to record 1.
    EXPECT_EQ(grid.CurrentRow(), 0);
    grid.KeyDown(TGridKey::Down, {});
    EXPECT_EQ(data.query.RecNo(), 2);
    grid.KeyDown(TGridKey::Down, {});
    EXPECT_EQ(data.query.RecNo(), 2);
    grid.KeyDown(TGridKey::Home, TGridShiftState{ssCtrl});
    EXPECT_EQ(data.query.RecNo(), 1);

    TColumnEh* clicked = nullptr;
    grid.OnTitleClick = [&](TColumnEh& c) { clicked = &c; };
    // A press and release five pixels inside column 2 at y 3, in the title, counts as a title
    // click on the float field 费用.
    int x = grid.ColumnX(2) + 5;
    grid.MouseDown(x, 3, {});
    grid.MouseUp(x, 3);
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->Field()->DataType(), ftFloat);

    // Dragging the right edge of a title resizes instead of clicking.
    clicked = nullptr;
    // The right edge of the visible 姓名 column, 74 wide; dragging it 30 pixels widens it to 104 and
    // reports no click.
    int edge = grid.ColumnX(1) + grid.VisibleColumns()[1]->Width();
    grid.MouseDown(edge, 3, {});
    grid.MouseMove(edge + 30, 3);
    grid.MouseUp(edge + 30, 3);
    EXPECT_EQ(clicked, nullptr);
    EXPECT_EQ(grid.VisibleColumns()[1]->Width(), 74 + 30);
}

} // namespace
} // namespace vantaro
