#include "PrintFixture.h"

#include "gridprint/PreviewFormEh.h"

#include <QLabel>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantaro {
namespace {

class Preview : public test::PrintGrid {
protected:
    void Escape() {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &e);
    }
    QString Status() { return form.findChild<QLabel*>("stbMain")->text(); }
    QToolButton* Button(const char* name) { return form.findChild<QToolButton*>(name); }
    // Made after the application exists.
    TPreviewFormEh& form = (test::PrintApp(), *new TPreviewFormEh);
    ~Preview() override { delete &form; }
};

TEST_F(Preview, OpensAfterTheFirstPageAndCountsPagesAsTheyComplete) {
    Fill(150);
    Open();
    std::vector<QString> seen;
    auto open = form.Printer().OnOpenPreviewer;
    form.Printer().OnOpenPreviewer = [&] {
        open();
        seen.push_back(Status());
        EXPECT_TRUE(form.isVisible());
    };
    print.PrintTo(form.Printer());
    ASSERT_EQ(form.Printer().PageCount(), 3);
    EXPECT_EQ(seen, (std::vector<QString>{"Page 1 of 1", "Page 1 of 2", "Page 1 of 3"}));
    EXPECT_FALSE(Button("tbtPrevPage")->isEnabled());
    EXPECT_TRUE(Button("tbtNextPage")->isEnabled());
    EXPECT_TRUE(Button("tbtExportPdf")->isEnabled());
    EXPECT_FALSE(Button("tbStop")->isEnabled());
    EXPECT_FALSE(Button("tbtPrint")->isEnabled());
    EXPECT_EQ(Button("tbtPrint")->toolTip(), QString::fromUtf8("没有安装打印机：可用“导出PDF”"));
    Button("tbtNextPage")->click();
    Button("tbtNextPage")->click();
    Button("tbtNextPage")->click();
    EXPECT_EQ(Status(), "Page 3 of 3");
    EXPECT_FALSE(Button("tbtNextPage")->isEnabled());
    EXPECT_EQ(form.windowTitle(), "Preview - Tabular information");
}

TEST_F(Preview, ClickOnTheWholePageZoomsTo150AndBack) {
    Fill(10);
    Open();
    form.resize(1000, 800);
    print.PrintTo(form.Printer());
    TPreviewBox& box = form.PreviewEh1();
    ASSERT_EQ(box.ZoomIndex(), 9);
    const QRect whole = box.PanelGeometry();
    box.ClickZoom(QPoint(whole.width() / 2, whole.height() / 3));
    EXPECT_EQ(box.ZoomIndex(), 2);
    EXPECT_EQ(box.ZoomPercent(), 150);
    EXPECT_EQ(box.PanelGeometry().width(), 150 * form.Printer().FullPageWidth() / 100);
    box.ClickZoom(QPoint(10, 10));
    EXPECT_EQ(box.ZoomIndex(), 9);
    EXPECT_EQ(box.PanelGeometry(), whole);
}

TEST_F(Preview, EscapeDuringRecordingStopsAndAgainCloses) {
    Fill(400);
    Open();
    bool pressed = false;
    auto open = form.Printer().OnOpenPreviewer;
    form.Printer().OnOpenPreviewer = [&] {
        open();
        if (!pressed && form.Printer().Printing()) {
            pressed = true;
            Escape();
        }
    };
    print.PrintTo(form.Printer());
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(form.isVisible());
    EXPECT_LT(form.Printer().PageCount(), 5);
    Escape();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Preview, ThePageIsDrawnOnTheSheet) {
    Fill(30);
    Open();
    print.PageHeader.CenterText = "HEADER";
    form.resize(900, 1000);
    print.PrintTo(form.Printer());
    QWidget* panel = form.findChild<QWidget*>("TDrawPanel");
    ASSERT_NE(panel, nullptr);
    const QImage image = panel->grab().toImage();
    image.save(QString::fromStdString(data.folder / "panel.png"));
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // Inside the sheet's edge: the header's text first, centred on the sheet.
    auto darkIn = [&](int y, int& left, int& right) {
        bool any = false;
        for (int x = 5; x < image.width() - 5; ++x)
            if (dark(x, y)) {
                any = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        return any;
    };
    int top = 5, left = image.width(), right = -1;
    while (top < image.height() - 5 && !darkIn(top, left, right)) ++top;
    ASSERT_LT(top, image.height() - 5) << "nothing drawn on the sheet";
    int below = top;
    while (darkIn(below, left, right)) ++below;
    EXPECT_NEAR((left + right) / 2.0, image.width() / 2.0, 3) << left << ".." << right;
    // Then the grid: down through the name column, a rule under the titles, under each of the 30 rows
    // and under the totals row.
    // (A rule scaled down to the sheet may come out grey.)
    const int x = image.width() / 3;
    auto ink = [&](int y) { return qGray(image.pixel(x, y)) < 224; };
    int rules = 0;
    for (int y = below; y < image.height() - 5; ++y) rules += ink(y) && !ink(y - 1);
    EXPECT_EQ(rules, 32);
}


} // namespace
} // namespace vantaro
