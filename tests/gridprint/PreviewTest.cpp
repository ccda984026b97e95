/*
 * Tests for the print preview window, driven by a real print job recorded into the form's printer.
 * They check that the window opens once the first page is done and counts pages as recording goes
 * on. They also check the toolbar's enabled states and captions, the zoom on click, and that
 * Escape stops a job before it closes the window. Paging is checked through keys, the wheel, the
 * page spin box and buttons. The page drawing is checked by its pixels. The fixture builds the
 * form only after the application exists and deletes it in its destructor.
 */
#include "PrintFixture.h"

#include "gridprint/PreviewFormEh.h"
#include "support/WindowInput.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QScrollBar>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantaro {
namespace {

class Preview : public test::PrintGrid {
protected:
    // sendEvent delivers the key synchronously, so the effect is there when Escape returns.
    void Escape() {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &e);
    }
    // The status label holds the page-of-pages text.
    QString Status() { return form.findChild<QLabel*>("stbMain")->text(); }
    QToolButton* Button(const char* name) { return form.findChild<QToolButton*>(name); }
    // Made after the application exists.
    TPreviewFormEh& form = (test::PrintApp(), *new TPreviewFormEh);
    ~Preview() override { delete &form; }
};

TEST_F(Preview, OpensAfterTheFirstPageAndCountsPagesAsTheyComplete) {
    // 150 rows make three pages.
    Fill(150);
    Open();
    std::vector<QString> seen;
    auto open = form.Printer().OnOpenPreviewer;
    // Wraps the existing callback so the window still opens; the status is read after it, once per
    // finished page.
    form.Printer().OnOpenPreviewer = [&] {
        open();
        seen.push_back(Status());
        EXPECT_TRUE(form.isVisible());
    };
    print.PrintTo(form.Printer());
    ASSERT_EQ(form.Printer().PageCount(), 3);
    // The current page stays 1 while the total grows with each finished page.
    EXPECT_EQ(seen, (std::vector<QString>{"第 1 页 共 1 页", "第 1 页 共 2 页", "第 1 页 共 3 页"}));
    EXPECT_FALSE(Button("tbtPrevPage")->isEnabled());
    EXPECT_TRUE(Button("tbtNextPage")->isEnabled());
    EXPECT_TRUE(Button("tbtExportPdf")->isEnabled());
    // Stop is disabled because the job has ended. Printing is disabled here, with a tooltip
    // pointing to PDF export.
    EXPECT_FALSE(Button("tbStop")->isEnabled());
    EXPECT_FALSE(Button("tbtPrint")->isEnabled());
    EXPECT_EQ(Button("tbtPrint")->toolTip(), QString::fromUtf8("没有安装打印机：可用“导出PDF”"));
    Button("tbtNextPage")->click();
    Button("tbtNextPage")->click();
    // Two clicks reach page 3. The third lands on a disabled button, which Qt ignores.
    Button("tbtNextPage")->click();
    EXPECT_EQ(Status(), "第 3 页 共 3 页");
    EXPECT_FALSE(Button("tbtNextPage")->isEnabled());
    // A job without a table title is named for what it is.
    EXPECT_EQ(form.windowTitle(), "打印预览 - 网格打印");
}

TEST_F(Preview, ClickOnTheWholePageZoomsTo150AndBack) {
    Fill(10);
    Open();
    // Gives the window room for the whole-page zoom, which is zoom index 9.
    form.resize(1000, 800);
    print.PrintTo(form.Printer());
    TPreviewBox& box = form.PreviewEh1();
    ASSERT_EQ(box.ZoomIndex(), 9);
    const QRect whole = box.PanelGeometry();
    // A click on the whole page moves to index 2, the 150% entry of the zoom list.
    box.ClickZoom(QPoint(whole.width() / 2, whole.height() / 3));
    EXPECT_EQ(box.ZoomIndex(), 2);
    EXPECT_EQ(box.ZoomPercent(), 150);
    // At 150% the panel is one and a half times the full page width.
    EXPECT_EQ(box.PanelGeometry().width(), 150 * form.Printer().FullPageWidth() / 100);
    // Any click while zoomed in goes back to the whole page, restoring the first geometry exactly.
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
        // Sends Escape only once, at the first page finished while still printing.
        if (!pressed && form.Printer().Printing()) {
            pressed = true;
            Escape();
        }
    };
    print.PrintTo(form.Printer());
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(form.isVisible());
    // The job stops early, leaving the window open on the pages recorded so far. The second
    // Escape, after recording, closes it.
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
    // The panel that draws the sheet; its grab is what the user sees.
    QWidget* panel = form.findChild<QWidget*>("TDrawPanel");
    ASSERT_NE(panel, nullptr);
    const QImage image = panel->grab().toImage();
    image.save(QString::fromStdString(data.folder / "panel.png"));
    // Pixels darker than mid-grey count as drawn.
    auto dark = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    // Inside the sheet's edge: the header's text first, centred on the sheet.
    auto darkIn = [&](int y, int& left, int& right) {
        // Widens left and right to the ink found on row y, keeping 5 pixels from each edge of the
        // image.
        bool any = false;
        for (int x = 5; x < image.width() - 5; ++x)
            if (dark(x, y)) {
                any = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        return any;
    };
    // Scans down for the first row with ink, which is the header text. Rows after it count as long
    // as they have ink.
    int top = 5, left = image.width(), right = -1;
    while (top < image.height() - 5 && !darkIn(top, left, right)) ++top;
    ASSERT_LT(top, image.height() - 5) << "nothing drawn on the sheet";
    int below = top;
    while (darkIn(below, left, right)) ++below;
    // The header's ink, accumulated over all its rows, is centred within 3 pixels.
    EXPECT_NEAR((left + right) / 2.0, image.width() / 2.0, 3) << left << ".." << right;
    // Then the grid: down through the name column, a rule under the titles, under each of the 30 rows
    // and under the totals row.
    // (A rule scaled down to the sheet may come out grey.)
    const int x = image.width() / 3;
    // A lighter threshold, so a grey rule still counts as ink.
    auto ink = [&](int y) { return qGray(image.pixel(x, y)) < 224; };
    int rules = 0;
    // Counts only where ink begins below a blank pixel, so a rule two pixels thick counts once.
    for (int y = below; y < image.height() - 5; ++y) rules += ink(y) && !ink(y - 1);
    // Thirty-two rules: one under the titles, one under each of the 30 rows, and one under the
    // totals row.
    EXPECT_EQ(rules, 32);
}


// The window in Chinese, and every page within reach of the keyboard, the wheel and the page box:
// input through the window system, as a user's.
TEST_F(Preview, ChineseTextsAndEveryPageWithinReach) {
    using namespace test;
    // 400 rows give at least six pages, enough for Home, End and paging to differ.
    Fill(400);
    Open();
    print.Title = "门诊日报";
    print.PrintTo(form.Printer());
    const int n = form.Printer().PageCount();
    ASSERT_GE(n, 6);
    ASSERT_TRUE(form.isVisible());
    // The window must be active for input through the window system to reach it.
    ASSERT_TRUE(Activate(&form));
    TPreviewBox& box = form.PreviewEh1();

    EXPECT_EQ(form.windowTitle(), "打印预览 - 门诊日报");
    EXPECT_EQ(Status(), QStringLiteral("第 1 页 共 %1 页").arg(n));
    const std::vector<std::pair<const char*, const char*>> buttons{
        {"tbtPrint", "打印"},       {"tbtPrinterSetupDialog", "打印设置"}, {"tbtExportPdf", "导出PDF"},
        {"tbtScale", "缩放"},       {"tbtFirstPage", "首页"},            {"tbtPrevPage", "上一页"},
        {"tbtNextPage", "下一页"},  {"tbtLastPage", "末页"},             {"tbStop", "停止"},
        {"tbClose", "关闭"}};
    for (const auto& [name, caption] : buttons) {
        ASSERT_NE(Button(name), nullptr) << name;
        EXPECT_EQ(Button(name)->text(), QString::fromUtf8(caption)) << name;
    }
    QStringList zooms;
    for (QAction* a : Button("tbtScale")->menu()->actions()) zooms << a->text();
    // The order of this menu fixes the zoom indexes: 1 is 200%, 2 is 150% and 9 is the whole page.
    EXPECT_EQ(zooms, (QStringList{"500%", "200%", "150%", "100%", "75%", "50%", "25%", "10%", "页宽", "整页"}));

    // Keys on the page.
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        int page;
    };
    // End and Home jump to the last and first page, with or without Ctrl. At the whole-page zoom,
    // Down moves on to the next page.
    for (const Step& s : std::vector<Step>{{Qt::Key_End, Qt::NoModifier, n},
                                           {Qt::Key_Home, Qt::NoModifier, 1},
                                           {Qt::Key_PageDown, Qt::NoModifier, 2},
                                           {Qt::Key_PageDown, Qt::NoModifier, 3},
                                           {Qt::Key_PageUp, Qt::NoModifier, 2},
                                           {Qt::Key_End, Qt::ControlModifier, n},
                                           {Qt::Key_Home, Qt::ControlModifier, 1},
                                           {Qt::Key_Down, Qt::NoModifier, 2}}) {
        Key(&form, s.key, s.mods);
        EXPECT_EQ(box.Page(), s.page) << "key " << std::hex << s.key << " modifiers " << s.mods.toInt();
    }
    EXPECT_EQ(Status(), QStringLiteral("第 2 页 共 %1 页").arg(n));
    // The wheel: towards the user the next page, away the previous.
    Wheel(box.viewport(), box.viewport()->rect().center(), -1);
    EXPECT_EQ(box.Page(), 3);
    Wheel(box.viewport(), box.viewport()->rect().center(), 1);
    EXPECT_EQ(box.Page(), 2);

    // The page box: a number typed and Enter.
    auto* pageBox = form.findChild<QSpinBox*>("sePage");
    ASSERT_NE(pageBox, nullptr);
    QLineEdit* edit = pageBox->findChild<QLineEdit*>();
    Click(edit, QPoint(edit->width() / 2, edit->height() / 2));
    // Selects the current number, so typing replaces it instead of appending.
    Key(edit, Qt::Key_A, Qt::ControlModifier);
    Type(edit, QString::number(n - 1));
    Key(edit, Qt::Key_Return);
    EXPECT_EQ(box.Page(), n - 1);
    EXPECT_EQ(Status(), QStringLiteral("第 %1 页 共 %2 页").arg(n - 1).arg(n));

    // With a tool button last clicked, the keys still page; 末页 and 首页 by the mouse.
    Click(Button("tbtFirstPage"));
    EXPECT_EQ(box.Page(), 1);
    Key(&form, Qt::Key_PageDown);
    EXPECT_EQ(box.Page(), 2);
    Click(Button("tbtLastPage"));
    EXPECT_EQ(box.Page(), n);
    EXPECT_EQ(pageBox->value(), n);

    // Zoomed in, PageDown goes down the page first and then on to the next one.
    box.SetZoomIndex(1);
    Key(&form, Qt::Key_Home, Qt::ControlModifier);
    ASSERT_GT(box.verticalScrollBar()->maximum(), 0);
    int downs = 0;
    // The cap of 100 stops the loop if PageDown never leaves page 1. More than one press shows it
    // scrolled within the page first, and the new page opens at its top.
    while (box.Page() == 1 && downs < 100) {
        Key(&form, Qt::Key_PageDown);
        ++downs;
    }
    EXPECT_GT(downs, 1);
    EXPECT_EQ(box.Page(), 2);
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
    // Only when the variable is set, it saves a whole-page picture of the window to that folder.
    if (!qEnvironmentVariable("VANTARO_SNAPSHOTS").isEmpty()) {
        box.SetZoomIndex(9);
        form.grab().save(QDir(qEnvironmentVariable("VANTARO_SNAPSHOTS")).filePath("grid-preview-chinese.png"));
    }
}

} // namespace
} // namespace vantaro
