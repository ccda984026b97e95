#include "grid/DBGridEhWidget.h"

#include "GridFixture.h"

#include "platform/qt/QtPlatform.h"
#include "support/QtApp.h"
#include "support/WindowInput.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace vantaro {
namespace {

QApplication& App() {
    static QApplication& app = []() -> QApplication& {
        QApplication& a = test::QtApp<QApplication>();
        InstallFontSubstitutions();
        return a;
    }();
    return app;
}

QRgb Rgb(Color c) {
    c = ResolveColor(c);
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Pixels of a rectangle whose colour differs from the background: text was drawn there.
int InkPixels(const QImage& img, QRect r, QRgb background) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) ++n;
    return n;
}

class GridWidget : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App(); }
    void SetUp() override {
        data.Exec("create table 费用 (科室 varchar(12), 病人 varchar(10), 金额 float, 日期 datetime)");
        data.Exec("insert into 费用 values ('内科', '张三', 1234.5, '2003-10-12 08:30:00')");
        data.Exec("insert into 费用 values ('外科', '李四', 88, '2003-10-13 00:00:00')");
        data.Exec("insert into 费用 values ('儿科', '王五', 7.25, null)");
        widget.resize(520, 220);
        ApplyResultGridSettings(widget.Grid());
        widget.SetDataSource(&data.source);
        data.Open("select 科室 as [住院|科室], 病人 as [住院|病人], 金额, 日期 from 费用");
        widget.show();
        widget.setFocus();
        App().processEvents();
        // Focus may not arrive on the offscreen platform: set it as a focused grid would have it.
        widget.Grid().SetFocused(true);
    }

    test::SqliteData data;
    TDBGridEhWidget widget;
};

TEST_F(GridWidget, PaintsTitlesRowsAndHighlight) {
    TDBGridEh& g = widget.Grid();
    g.Columns()[2].SetDisplayFormat("#,##0.00");
    g.Columns()[3].SetDisplayFormat("yyyy-mm-dd");
    QImage img = widget.Snapshot();
    ASSERT_FALSE(img.isNull());
    img.save(QString::fromStdString(test::RunFolder() / "grid_widget.png"));

    // The group "住院" spans the first two columns above their own captions.
    THeadTreeNode* leaf = g.LeafFieldArr(0);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->Host->Text, "住院");
    EXPECT_EQ(leaf->Text, "科室");

    const int titleBottom = g.TitleRowHeight();
    const int pitch = g.RowPitch();
    const int top = g.DataTop();
    // Title cells are button face with text in them.
    int x0 = g.ColumnX(0);
    EXPECT_EQ(img.pixel(x0 + 3, titleBottom - 3) & 0xFFFFFF, Rgb(clBtnFace) & 0xFFFFFF);
    EXPECT_GT(InkPixels(img, QRect(x0 + 2, 2, g.Columns()[0].Width() - 4, titleBottom - 4), Rgb(clBtnFace)), 20);

    // The current cell (row 0, column 0) is highlighted; the rest of the row has the lighter mix.
    QRgb current = img.pixel(x0 + 1, top + pitch / 2);
    EXPECT_EQ(current & 0xFFFFFF, Rgb(clHighlight) & 0xFFFFFF);
    int x2 = g.ColumnX(2);
    QRgb rowRest = img.pixel(x2 + 1, top + 1);
    EXPECT_EQ(rowRest & 0xFFFFFF, Rgb(LightenedMix(clWindow, clHighlight, true)) & 0xFFFFFF);
    // The second row is plain window colour with text.
    EXPECT_EQ(img.pixel(x0 + 1, top + pitch + 1) & 0xFFFFFF, Rgb(clWindow) & 0xFFFFFF);
    EXPECT_GT(InkPixels(img, QRect(x0 + 1, top + pitch, 40, pitch - 2), Rgb(clWindow)), 10);

    // Numbers are right-aligned: ink near the right edge of the amount column, none at its left.
    int w2 = g.VisibleColumns()[2]->Width();
    QRect secondRow(x2, top + pitch, w2, g.DataRowHeight());
    EXPECT_EQ(InkPixels(img, QRect(secondRow.left() + 1, secondRow.top() + 1, 10, secondRow.height() - 2),
                        Rgb(clWindow)), 0);
    EXPECT_GT(InkPixels(img, QRect(secondRow.right() - 30, secondRow.top() + 1, 26, secondRow.height() - 2),
                        Rgb(clWindow)), 5);
}

TEST_F(GridWidget, TitleClickReportsTheColumnAndKeysMoveTheRecord) {
    TDBGridEh& g = widget.Grid();
    int type = -1;
    g.OnTitleClick = [&](TColumnEh& c) { type = c.Field()->DataType(); };
    QPointF p(g.ColumnX(2) + 10, g.TitleRowHeight() - 4);
    QMouseEvent press(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget.viewport(), &press);
    QApplication::sendEvent(widget.viewport(), &release);
    EXPECT_EQ(type, ftFloat);

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    EXPECT_EQ(data.query.RecNo(), 2);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(&widget, &end);
    EXPECT_EQ(data.query.RecNo(), 3);
    // Painting reads other rows but leaves the dataset where it was, and nobody hears of it.
    int scrolled = 0;
    data.query.AfterScroll.Set([&](TQuery&) { ++scrolled; });
    widget.Snapshot();
    EXPECT_EQ(data.query.RecNo(), 3);
    EXPECT_EQ(scrolled, 0);
}

TEST_F(GridWidget, ScrollBarCoversALargeResult) {
    // Only visible rows are painted: the scroll range covers every record, painting stays on screen.
    data.Exec("create table big (n integer)");
    data.Exec("with recursive c(n) as (select 1 union all select n + 1 from c where n < 200000) "
              "insert into big select n from c");
    data.Open("select n from big");
    TDBGridEh& g = widget.Grid();
    QScrollBar* v = widget.verticalScrollBar();
    EXPECT_EQ(v->maximum(), 200000 - g.VisibleRowCount());
    v->setValue(150000);
    EXPECT_EQ(g.TopRow(), 150000);
    QImage img = widget.Snapshot();
    EXPECT_FALSE(img.isNull());
    EXPECT_EQ(data.query.RecNo(), 1);
}

TEST_F(GridWidget, SelectedRowsPaintHighlightedAndTitlesSortOnCtrlRelease) {
    TDBGridEh& g = widget.Grid();
    QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(&widget, &ctrlA);
    ASSERT_EQ(g.Selection().SelectionType(), gstAll);
    QImage img = widget.Snapshot();
    const int top = g.DataTop(), pitch = g.RowPitch();
    // A selected cell other than the current one takes the lightened mix; the indicator goes dark.
    EXPECT_EQ(img.pixel(g.ColumnX(0) + 1, top + pitch + 1) & 0xFFFFFF,
              Rgb(LightenedMix(clWindow, clHighlight, true)) & 0xFFFFFF);
    EXPECT_EQ(img.pixel(2, top + pitch + 2) & 0xFFFFFF, qRgb(64, 64, 64) & 0xFFFFFF);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    EXPECT_EQ(g.Selection().SelectionType(), gstNon);
    EXPECT_EQ(widget.Snapshot().pixel(g.ColumnX(0) + 1, top + 2 * pitch + 1) & 0xFFFFFF,
              Rgb(clWindow) & 0xFFFFFF);

    // Title buttons marked with Ctrl sort when the key goes up: 金额 descending.
    g.ColumnDefValues().Title.TitleButton = true;
    auto click = [&](int visCol) {
        QPointF p(g.ColumnX(visCol) + 10, g.TitleRowHeight() - 4);
        QMouseEvent press(QEvent::MouseButtonPress, p, p, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, p, p, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(widget.viewport(), &press);
        QApplication::sendEvent(widget.viewport(), &release);
    };
    click(2);
    click(2);
    EXPECT_EQ(data.query.FieldByName("金额").AsStringAt(0), "1234.5");
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&widget, &ctrlUp);
    EXPECT_EQ(data.query.FieldByName("金额").AsStringAt(0), "1234.5");
    EXPECT_EQ(data.query.FieldByName("金额").AsStringAt(2), "7.25");
    click(2);  // up -> none with Ctrl: the order of loading comes back on release
    QApplication::sendEvent(&widget, &ctrlUp);
    EXPECT_EQ(data.query.FieldByName("金额").AsStringAt(1), "88");
    g.Columns()[2].Title().SetSortMarker(TSortMarkerEh::smNoneEh);
    click(2);
    QApplication::sendEvent(&widget, &ctrlUp);
    EXPECT_EQ(data.query.FieldByName("金额").AsStringAt(0), "7.25");
}

// Columns taken away while the layout waits (a long sort holds it and lets input through) leave the
// current column among the ones shown: the pop-up menu opened from the keyboard is placed under it.
TEST_F(GridWidget, ColumnsGoneWhileTheLayoutWaitsLeaveTheCurrentColumnShown) {
    TDBGridEh& g = widget.Grid();
    QMenu menu;
    menu.addAction(QStringLiteral("复制"));
    widget.SetPopupMenu(&menu);
    widget.resize(160, 220);
    App().processEvents();
    g.SetSelectedIndex(3);
    ASSERT_GT(g.LeftCol(), 0) << "the last column scrolled into view";
    g.BeginLayout();
    g.Columns().Delete(3);
    g.Columns().Delete(2);
    EXPECT_LT(g.SelectedIndex(), static_cast<int>(g.VisibleColumns().size()));
    EXPECT_LT(g.LeftCol(), static_cast<int>(g.VisibleColumns().size()));
    test::Key(&widget, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(test::WaitFor([&] { return menu.isVisible(); }));
    menu.close();
    g.EndLayout();
}

} // namespace
} // namespace vantaro
