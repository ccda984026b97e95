/*
 * Tests the column settings dialog against a grid showing a one-row sqlite table with three
 * columns. SetUp opens the data, binds the dialog to the grid and shows it. It then finds two
 * lists: a check list with one entry per column that controls visibility, and a list of column
 * names whose selection chooses which columns the Apply Selected button changes. Click presses
 * push buttons directly and sends a synthetic mouse press and release to other widgets, such as
 * the sample labels. The tests replace the labels' ChooseColor and ChooseFont hooks.
 */
#include "AppFixture.h"

#include "../grid/GridFixture.h"
#include "app/GridSettings.h"
#include "app/TSELECTFIELDS.h"
#include "grid/DBGridEh.h"

#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QCoreApplication>

using namespace vantaro;

namespace {

class GridSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        data.Exec("create table t (编号 integer, 姓名 varchar(10), 费用 float)");
        data.Exec("insert into t values (1, '张三', 1.5)");
        grid.SetDataSource(&data.source);
        data.Open("select * from t");
        dialog.SetGrid(&grid);
        dialog.show();
        checks = dialog.findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
        combo = dialog.findChild<QListWidget*>(QStringLiteral("combobox1"));
    }
    static void MouseClick(QWidget* w, QPoint at)
    {
        // The press holds the left button. The release reports no buttons held, as a real click
        // does.
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(w, &release);
    }
    void Click(const char* name)
    {
        auto* w = dialog.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        // Push buttons are clicked so they emit clicked. Other widgets, like the sample labels,
        // only react to mouse events.
        if (auto* b = qobject_cast<QPushButton*>(w))
            b->click();
        else
            MouseClick(w, w->rect().center());
    }

    test::SqliteData data;
    TDBGridEh grid;
    TSELECTFIELDS dialog;
    QListWidget* checks = nullptr;
    QListWidget* combo = nullptr;
};

TEST_F(GridSettingsDialog, ShowsTheColumnsAndHidesAnUncheckedOne)
{
    ASSERT_EQ(checks->count(), 3);
    EXPECT_EQ(combo->item(1)->text(), QStringLiteral("姓名"));
    checks->item(1)->setCheckState(Qt::Unchecked);
    // Applying hides the unchecked column and refills the list from the grid.
    Click("B_apply");
    EXPECT_FALSE(grid.Columns()[1].Visible());
    EXPECT_EQ(grid.VisibleColumns().size(), 2u);
    // Refilled: the entry stays unchecked, the others checked.
    ASSERT_EQ(checks->count(), 3);
    EXPECT_EQ(checks->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(checks->item(0)->checkState(), Qt::Checked);
}

TEST_F(GridSettingsDialog, AppliesTheSamplesToSelectedOrAllColumns)
{
    // The column's look before any change, which the background samples start from.
    const TColumnLook before = ColumnLookOf(grid.Columns()[0]);
    // Nothing selected: nothing changes.
    Click("B_applySelected");
    EXPECT_EQ(grid.Columns()[0].Color(), before.DataColor);
    EXPECT_FALSE(grid.Columns()[0].ColorAssigned());

    // Each background sample asks for a colour starting from its own: the grid's, as the dialog opened.
    std::vector<Color> starts;
    // The first colour asked for (data background, Label2) gets yellow and the second (title
    // background, Label4) gets red.
    dialog.ChooseColor = [&](Color start) -> std::optional<Color> {
        starts.push_back(start);
        return starts.size() == 1 ? clYellow : clRed;
    };
    Click("Label2");
    Click("Label4");
    EXPECT_EQ(starts, (std::vector<Color>{before.DataColor, before.TitleColor}));
    Font bold;
    bold.name = "黑体";
    bold.height = 15;
    bold.bold = true;
    dialog.ChooseFont = [&](const Font&) -> std::optional<Font> { return bold; };
    Click("Label3");

    // Only column 2 is selected, so column 1 must stay untouched.
    combo->item(2)->setSelected(true);
    Click("B_applySelected");
    EXPECT_EQ(grid.Columns()[2].Color(), clYellow);
    EXPECT_EQ(grid.Columns()[2].Title().Color(), clRed);
    EXPECT_EQ(grid.Columns()[2].Title().Font(), bold);
    EXPECT_FALSE(grid.Columns()[1].ColorAssigned());

    // Apply All gives every column the sample colours and fonts, selected or not.
    Click("B_applyAll");
    EXPECT_EQ(grid.Columns()[0].Color(), clYellow);
    EXPECT_EQ(grid.Columns()[1].Title().Font(), bold);
}

TEST_F(GridSettingsDialog, AClickedEntryLendsItsLookToTheSamples)
{
    grid.Columns()[1].SetColor(clAqua);
    grid.Columns()[1].Title().SetColor(clGreen);
    combo->setCurrentRow(1);
    // The click goes to the viewport at the item's rectangle, where a list view receives mouse
    // input.
    MouseClick(combo->viewport(), combo->visualItemRect(combo->item(1)).center());
    EXPECT_EQ(dialog.Look().DataColor, clAqua);
    EXPECT_EQ(dialog.Look().TitleColor, clGreen);
    EXPECT_EQ(dialog.Look().DataFont, grid.Columns()[1].Font());
}

TEST(GridSettingsFile, LiesBesideTheQueryWithItsExtension)
{
    // Only the last extension is replaced, in any letter case, so "a.b.QRY" becomes "a.b.gs".
    EXPECT_EQ(GridSettingsPath("/p/查询库/门诊日报.qry"), "/p/查询库/门诊日报.gs");
    EXPECT_EQ(GridSettingsPath("/p/查询库/a.b.QRY"), "/p/查询库/a.b.gs");
}

} // namespace
