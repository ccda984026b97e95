/*
 * Tests the preview control, the standalone preview window, PDF export, page setup and the
 * progress window, all on prepared pages built by hand. The Preview fixture prepares three pages
 * and shows them in a hosted TfrPreview, which then holds those pages until Clear gives them back
 * to the report. Tests drive the form as an operator would: key and mouse events sent to the page
 * box, menu actions, toolbar clicks, and callbacks such as AskSaveName, AskOpenName and TellDone
 * that take the place of the dialogs. The PDF checks read the written files back through the
 * pdfinfo and pdftotext tools.
 */
#include "support/Shell.h"
#include "report/engine/EMFPages.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "report/engine/ui/TfrProgressForm.h"
#include "support/PreparedText.h"
#include "support/QtApp.h"
#include "support/TempFolder.h"
#include "support/Leftovers.h"
#include "support/ReportHooks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace vantaro;

using vantaro::test::ShellOutput;

namespace {

// Widgets need a QApplication, created before any test makes a plain GUI application.
[[maybe_unused]] ::testing::Environment* const kWidgetApp =
    ::testing::AddGlobalTestEnvironment(new test::QtAppEnvironment<QApplication>(false));

std::filesystem::path TempDir() { return test::RunFolder().Path(); }


// Reads the "Pages:" line of pdfinfo; atoi starts 6 characters on, past the label, and skips the
// padding, so "Pages:          3" gives 3. Returns -1 when the line is missing, for example when
// the file does not exist.
int PdfPages(const std::string& file) {
    const std::string info = ShellOutput("pdfinfo '" + file + "'");
    auto at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Every text object is 400 by 30 and framed, so its position alone fixes where the frame is drawn;
// ConnectTakesThePagesAndShowsThem tests all four sides of the frame at 60..460 by 60..90.
void AddText(TfrEMFPages& pages, std::size_t index, int left, int top, const std::string& text) {
    TfrMemoView memo;
    memo.SetBounds(left, top, 400, 30);
    memo.Memo = {text};
    memo.MemoFont.name = "宋体";
    memo.MemoFont.size = 14;
    memo.FrameTyp = 15;
    pages.AddObject(index, memo);
}

// Prepared pages made by hand: page n carries "第n页"; page 2 has a word twice and a Latin word.
void PreparePages(TfrReport& report, int count) {
    // Uses the report's first design page if there is one, so calling this again on the same
    // report adds pages of the same paper instead of a second design page.
    TfrPage& design = report.Pages.Count() ? report.Pages[0] : report.Pages.Add();
    for (int i = 0; i < count; ++i) {
        report.EMFPages.Add(design);
        AddText(report.EMFPages, static_cast<std::size_t>(i), 60, 60, "门诊收入日报表 第" + std::to_string(i + 1) + "页");
    }
    // The two occurrences of "重复" at tops 200 and 700, one per object, are what the Find test
    // steps through in order; the Latin word is for its case checks.
    if (count >= 2) {
        AddText(report.EMFPages, 1, 60, 200, "合计 重复");
        AddText(report.EMFPages, 1, 60, 700, "再次 重复 Vantaro");
    }
}

// Each test starts with a shown preview of three pages, "第1页" to "第3页", zoomed at 100 percent.
class Preview : public ::testing::Test {
protected:
    // The form keeps the last zoom in static members across previews; resetting them keeps a zoom
    // chosen by an earlier test from changing this test's page rectangles.
    void SetUp() override {
        InstallPreviewHooks();
        TfrPreviewForm::LastZoom = 1.0;
        TfrPreviewForm::LastZoomMode = 0;
        control = std::make_unique<TfrPreview>();
        control->SetShowToolbar(true);
        control->resize(800, 600);
        control->show();
        report.Preview = control.get();
        // pbPageSetup is included so that the page setup button exists;
        // ConnectTakesThePagesAndShowsThem expects it shown but disabled.
        report.PreviewButtons = pbZoom | pbLoad | pbSave | pbPrint | pbFind | pbExit | pbPageSetup;
        report.Title = "日报";
        PreparePages(report, 3);
        // The pages move to the preview here; from now on report.EMFPages is empty.
        report.ShowPreparedReport();
        // Lets the shown widgets lay out before any test reads sizes or page rectangles.
        QApplication::processEvents();
    }
    // Destroys the preview while the report it points at is still alive.
    void TearDown() override {
        control.reset();
    }

    TfrPreviewForm& Form() { return control->Window(); }
    template <class T> T* Child(const char* name) { return control->findChild<T*>(QString::fromUtf8(name)); }
    // Label1 is the page indicator, "页 n/m".
    QString Indicator() { return Child<QLabel>("Label1")->text(); }
    // Only the key press is sent, and straight to the page box, so the result does not depend on
    // which widget has the focus.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(Form().PageBox(), &press);
    }
    QImage Grab() { return control->grab().toImage(); }

    // Declared before report and control, so it is destroyed after both of them.
    const test::ReportHooksGuard hooks;
    TfrReport report;
    std::unique_ptr<TfrPreview> control;
};

} // namespace

// Each prepared page keeps the paper of its design page as it was when the page was added: page 1
// stays A4 portrait, and page 2, added after the paper change, is A5 landscape.
TEST(PdfExport, EveryPageAtItsPaperWithItsText) {
    TfrReport report;
    PreparePages(report, 1);
    TfrPage& design = report.Pages[0];
    design.ChangePaper(11, 0, 0, poLandscape, -1);  // A5 landscape
    report.EMFPages.Add(design);
    AddText(report.EMFPages, 1, 40, 40, "第二页 横向");
    const std::string file = (TempDir() / "pages.pdf").string();
    // Removing any earlier file keeps a stale PDF from passing the checks.
    std::filesystem::remove(file);
    ExportReportPdf(report, file);

    const std::string info = ShellOutput("pdfinfo -f 1 -l 2 '" + file + "'");
    EXPECT_EQ(PdfPages(file), 2) << info;
    // 595 x 842 points is A4 portrait; A5 landscape is 210 by 148 mm, which is 595 by 420 points.
    EXPECT_NE(info.find("Page    1 size:  595 x 842 pts"), std::string::npos) << info;  // A4 portrait
    EXPECT_NE(info.find("Page    2 size:  595 x 420 pts"), std::string::npos) << info;  // A5 landscape
    const std::string text = ShellOutput("pdftotext '" + file + "' -");
    EXPECT_NE(text.find("门诊收入日报表 第1页"), std::string::npos) << text;
    EXPECT_NE(text.find("第二页 横向"), std::string::npos) << text;
    // Objects were only loaded while drawn.
    EXPECT_FALSE(report.EMFPages[0].Page);

    // A file that cannot be put in place (a folder has its name) fails clearly; the folder stays and
    // the writer's temporary beside it goes.
    test::TempFolder beside;
    // A folder of the target's name stops the finished file being moved into place.
    std::filesystem::create_directory(beside.Path() / "x.pdf");
    EXPECT_THROW(ExportReportPdf(report, beside / "x.pdf"), Error);
    EXPECT_TRUE(std::filesystem::is_directory(beside.Path() / "x.pdf"));
    EXPECT_EQ(test::WriterLeftovers(beside.Path()), std::vector<std::string>{});
    // One in a missing folder fails as clearly.
    EXPECT_THROW(ExportReportPdf(report, beside / "missing-folder/x.pdf"), Error);
}

// The hosted control shows the pages it took over, and Clear hands them back to the report.
TEST_F(Preview, ConnectTakesThePagesAndShowsThem) {
    EXPECT_EQ(Form().PageCount(), 3u);
    EXPECT_EQ(report.EMFPages.Count(), 0u);  // held by the preview while shown
    EXPECT_EQ(Indicator(), QString::fromUtf8("页 1/3"));
    EXPECT_EQ(Form().windowTitle(), QString::fromUtf8("预览 - 日报"));
    // Hosted toolbar: no exit button. Page setup prepares the report again, which needs the band
    // engine; this test program's preview has none, so the button is off and says why.
    EXPECT_TRUE(Child<QToolButton>("ZoomBtn")->isVisible());
    EXPECT_TRUE(Child<QToolButton>("FindBtn")->isVisible());
    EXPECT_FALSE(Child<QToolButton>("ExitBtn")->isVisible());
    // The band engine hook has to be absent here; if it is set, the disabled state and tooltip
    // checks below would mean nothing.
    ASSERT_FALSE(frEngineHooks().Prepare) << "a test before this one left the band engine installed";
    EXPECT_FALSE(Child<QToolButton>("PageSetupBtn")->isEnabled());
    EXPECT_EQ(Child<QToolButton>("PageSetupBtn")->toolTip(), QString::fromUtf8("页面设置 (报表不能重新准备)"));

    QImage img = Grab();
    ASSERT_TRUE(img.save(QString::fromStdString((TempDir() / "preview.png").string())));
    // Page rectangles are in page box coordinates; this offset maps them into the grabbed image of
    // the whole control, toolbar included.
    QPoint box = Form().PageBox()->mapTo(control.get(), QPoint(0, 0));
    const Rect& page = Form().Layout().PageRects[0];
    // Mid grey 0x808080 around the pages, white paper inside them.
    EXPECT_EQ(img.pixelColor(box + QPoint(page.left - 5, page.top + 50)), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(img.pixelColor(box + QPoint(page.left + 20, page.top + 200)), QColor(Qt::white));
    // The first page's text object where the page puts it at this zoom: its frame 400 by 30 at 60, 60,
    // white just outside, the text inside.
    auto dark = [&](int x, int y) { return qGray(img.pixel(box + QPoint(page.left + x, page.top + y))) < 100; };
    // At zoom 1.0 a page unit is one pixel, so the frame lies exactly on the object's bounds: dark
    // on each of the four sides, and white 3 pixels outside them.
    for (const auto& [x, y] : {std::pair{60, 75}, {460, 75}, {260, 60}, {260, 90}})
        EXPECT_TRUE(dark(x, y)) << x << "," << y;
    for (const auto& [x, y] : {std::pair{57, 75}, {463, 75}, {260, 57}, {260, 93}})
        EXPECT_FALSE(dark(x, y)) << x << "," << y;
    // Dark pixels inside the frame show that the text itself was drawn, and not only its frame.
    int inside = 0;
    for (int y = 62; y < 89; ++y)
        for (int x = 62; x < 400; ++x) inside += dark(x, y);
    EXPECT_GT(inside, 50);

    control->Clear();
    EXPECT_EQ(report.EMFPages.Count(), 3u);
    EXPECT_EQ(Form().PageCount(), 0u);
}

// W and H are the page box size; pw is the page width in page units, used to work out the expected
// scale.
TEST_F(Preview, ZoomModesChangeTheScale) {
    const int W = Form().PageBox()->width(), H = Form().PageBox()->height();
    const int pw = report.Pages[0].PrintAreaInfo.Pgw;
    // "Page width" spans the view but for 10 pixels each side, "whole page" its height, "two pages" a row
    // of two with 10 between; the fixed scales draw the page at that many times its size.
    enum Fit { Width, Height, TwoPages, Fixed };
    struct Case { const char* item; Fit fit; double zoom; };
    const Case cases[] = {{"N1", Width, 0}, {"N2", Height, 0}, {"N3", TwoPages, 0}, {"N501", Fixed, 0.5}, {"N2001", Fixed, 2.0}};
    for (const Case& c : cases) {
        Form().Menu()->findChild<QAction*>(QString::fromLatin1(c.item))->trigger();
        const auto& rects = Form().Layout().PageRects;
        const Rect& r = rects[0];
        switch (c.fit) {
        case Width:
            EXPECT_NEAR(r.left, 10, 1) << c.item;
            EXPECT_NEAR(r.right, W - 10, 1) << c.item;
            break;
        case Height:
            EXPECT_NEAR(r.Height(), H - 20, 1) << c.item;
            EXPECT_EQ(Form().Layout().PagesPerRow, 1) << c.item;
            break;
        case TwoPages:
            EXPECT_EQ(Form().Layout().PagesPerRow, 2) << c.item;
            EXPECT_NEAR(r.left, 10, 1) << c.item;
            EXPECT_NEAR(rects[1].left, r.right + 10, 1) << c.item;
            EXPECT_NEAR(rects[1].right, W - 10, 1) << c.item;
            break;
        case Fixed:
            EXPECT_DOUBLE_EQ(Form().Zoom(), c.zoom) << c.item;
            // A fixed scale draws the page at pw times the zoom, rounded; 0.5 gives half of pw.
            EXPECT_EQ(r.Width(), std::lround(pw * c.zoom)) << c.item;
            break;
        }
        // The zoom button tells the scale in whole percent.
        EXPECT_EQ(Child<QToolButton>("ZoomBtn")->text(), QString::number(std::lround(r.Width() * 100.0 / pw)) + "%")
            << c.item;
    }
    // Two pages side by side; the choice is kept for the next preview.
    Form().ChooseZoom(3);
    EXPECT_EQ(Form().Layout().PageRects[1].top, Form().Layout().PageRects[0].top);
    ASSERT_TRUE(Grab().save(QString::fromStdString((TempDir() / "preview-two.png").string())));
    EXPECT_EQ(TfrPreviewForm::LastZoomMode, 3);
    Form().ChooseZoom(50);
    EXPECT_EQ(TfrPreviewForm::LastZoomMode, 0);
    EXPECT_DOUBLE_EQ(TfrPreviewForm::LastZoom, 0.5);
    EXPECT_TRUE(Form().Menu()->findChild<QAction*>("N501")->isChecked());
}

// Ctrl+PageDown, Ctrl+End and Ctrl+Home move by whole pages and stop at the ends; the arrow keys
// and plain PageDown scroll by 10 and by 200 pixels, starting from the top.
TEST_F(Preview, PagingKeysAndScrollingMoveTheCurrentPage) {
    QScrollBar* v = Child<QScrollBar>("VScrollBar");
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Form().CurrentPage(), 2);
    // Going to a page scrolls until its top is 10 pixels below the top of the view.
    EXPECT_EQ(Form().Layout().PageRects[1].top - v->value(), 10);  // page top 10 below the view top
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Form().CurrentPage(), 3);
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Form().CurrentPage(), 3);
    EXPECT_EQ(Indicator(), QString::fromUtf8("页 3/3"));
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(v->value(), 0);
    EXPECT_EQ(Form().CurrentPage(), 1);
    Key(Qt::Key_Down);
    EXPECT_EQ(v->value(), 10);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(v->value(), 210);

    // Scrolling until page 2 covers the line 11 below the view top makes it current, not before.
    const int top2 = Form().Layout().PageRects[1].top;
    v->setValue(top2 - 12);
    EXPECT_EQ(Form().CurrentPage(), 1);
    v->setValue(top2 - 11);
    EXPECT_EQ(Form().CurrentPage(), 2);
    // PgUp goes back one page and stays on page 1 once it is there.
    Child<QToolButton>("PgUp")->click();
    EXPECT_EQ(Form().CurrentPage(), 1);
    Child<QToolButton>("PgUp")->click();
    EXPECT_EQ(Form().CurrentPage(), 1);
}

// At 25 percent several pages show at once, so both page 3 and the gap before it can be pressed.
TEST_F(Preview, ClickOnAPageMakesItCurrentAndOnTheGreyAreaKeepsTheCurrentPage) {
    Form().ChooseZoom(25);
    // A full left click, press and release, sent straight to the page box at a point of the page
    // box.
    auto press = [&](QPoint at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, Form().PageBox()->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form().PageBox(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, Form().PageBox()->mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Form().PageBox(), &up);
    };
    const Rect p3 = Form().Layout().PageRects[2];
    press(QPoint(p3.left + 5, p3.top + 5 + Form().ScrollY()));
    EXPECT_EQ(Form().CurrentPage(), 3);
    press(QPoint(p3.left - 5, p3.top + 5 + Form().ScrollY()));  // the gap before page 3
    EXPECT_EQ(Form().CurrentPage(), 3);
    // A handler that takes the click keeps the page as it is.
    int clicked = 0;
    report.OnObjectClick = [&](TfrView*) { ++clicked; };
    const Rect p1 = Form().Layout().PageRects[0];
    // Page units 100, 70 scaled by the zoom land inside page 1's text object, which spans 60..460
    // by 60..90; the handler takes the click, so the current page stays 3.
    press(QPoint(p1.left + static_cast<int>(100 * Form().Zoom()), p1.top + static_cast<int>(70 * Form().Zoom())));
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(Form().CurrentPage(), 3);
}

TEST_F(Preview, FindSelectsTheTextsPageAndContinuesOnIt) {
    EXPECT_TRUE(Form().Find("第3页", false, true));
    EXPECT_EQ(Form().CurrentPage(), 3);
    EXPECT_EQ(Indicator(), QString::fromUtf8("页 3/3"));

    // Both occurrences on page 2, in order, before anything else; then the search ends.
    ASSERT_TRUE(Form().Find("重复", false, true));
    EXPECT_EQ(Form().CurrentPage(), 2);
    const Rect first = Form().FoundRect();
    EXPECT_NEAR(first.top, 200, 5);
    // F3 continues from the first match to the second one on the same page, at 700, and FindNext
    // then reports that nothing more is left.
    Key(Qt::Key_F3);
    EXPECT_EQ(Form().CurrentPage(), 2);
    EXPECT_NEAR(Form().FoundRect().top, 700, 5);
    EXPECT_FALSE(Form().FindNext());
    EXPECT_EQ(Form().CurrentPage(), 2);

    // Case-insensitive unless asked; the match is visible in the view.
    EXPECT_TRUE(Form().Find("vantaro", false, true));
    EXPECT_FALSE(Form().Find("vantaro", true, true));
    EXPECT_TRUE(Form().Find("Vantaro", true, true));
    const Rect& page = Form().Layout().PageRects[1];
    // Turns the match's bottom from page units into page box pixels; it has to fall inside the
    // visible box.
    const int bottom = page.top + static_cast<int>(Form().FoundRect().bottom * Form().Zoom()) + Form().ScrollY();
    EXPECT_GT(bottom, 0);
    EXPECT_LE(bottom, Form().PageBox()->height());
    ASSERT_TRUE(Grab().save(QString::fromStdString((TempDir() / "preview-found.png").string())));
    // The searched pages keep no objects.
    for (std::size_t i = 0; i < 3; ++i)
        if (!(*Form().ShownPages())[i].Loaded) {
            EXPECT_FALSE((*Form().ShownPages())[i].Page) << i;
        }
}

TEST_F(Preview, SaveAndLoadRoundTripThroughTheControl) {
    const std::filesystem::path saved = TempDir() / "round.frp";
    std::filesystem::remove(saved);
    // The name given ends in ".txt", but the file written is "round.frp".
    Form().AskSaveName = [&] { return std::optional<std::string>((TempDir() / "round.txt").string()); };
    Child<QToolButton>("SaveBtn")->click();
    ASSERT_TRUE(std::filesystem::exists(saved));  // the extension becomes ".frp"

    // A second preview already showing one page; loading the file replaces that page with the
    // three saved pages and starts again on page 1.
    TfrReport other;
    TfrPreview view;
    view.resize(640, 480);
    view.show();
    other.Preview = &view;
    PreparePages(other, 1);
    other.ShowPreparedReport();
    view.Window().GoToPage(1);
    view.Window().AskOpenName = [&] { return std::optional<std::string>(saved.string()); };
    view.findChild<QToolButton*>("LoadBtn")->click();
    ASSERT_EQ(view.Window().PageCount(), 3u);
    EXPECT_EQ(view.CurrentPage(), 1);
    EXPECT_EQ(view.findChild<QLabel*>("Label1")->text(), QString::fromUtf8("页 1/3"));
    TfrEMFPages& loaded = *view.Window().ShownPages();
    // Three page headings plus the two extra objects on page 2 make five texts.
    EXPECT_EQ(test::PreparedTexts(loaded).size(), 5u);
    EXPECT_EQ(test::PreparedLines(loaded), test::PreparedLines(*Form().ShownPages()));
    EXPECT_FALSE(other.CanRebuild);

    // A damaged file changes nothing.
    const std::string broken = (TempDir() / "broken.frp").string();
    {
        // A file that is not a valid prepared report: LoadCommand throws and the three pages on
        // show stay.
        std::FILE* f = std::fopen(broken.c_str(), "wb");
        std::fputs("\x18\x00garbage", f);
        std::fclose(f);
    }
    view.Window().AskOpenName = [&] { return std::optional<std::string>(broken); };
    EXPECT_THROW(view.Window().LoadCommand(), Error);
    EXPECT_EQ(view.Window().PageCount(), 3u);

    // "导出PDF" writes the chosen PDF file.
    const std::string pdf = (TempDir() / "printed.pdf").string();
    std::filesystem::remove(pdf);
    view.Window().AskPdfName = [&] { return std::optional<std::string>(pdf); };
    std::string told;
    view.Window().TellDone = [&](const std::string& text) { told = text; };
    // PdfBtn asks for a name through AskPdfName, writes every page, and tells the operator the
    // name and the page count.
    view.findChild<QToolButton*>("PdfBtn")->click();
    EXPECT_EQ(PdfPages(pdf), 3);
    EXPECT_EQ(told, "已写入 " + pdf + "（3 页）");
    view.Clear();
}

// The progress window preparation uses, with its Cancel pressed while the second page is written.
class CancelOnSecondPage : public TfrProgressForm {
public:
    // Writes down the caption and every progress line into the caller's vector, and presses Cancel
    // as soon as a line for page 2 arrives.
    explicit CancelOnSecondPage(std::vector<std::string>* lines) : lines_(lines) {}
    void Start(const std::string& caption) override {
        lines_->push_back(caption);
        TfrProgressForm::Start(caption);
    }
    void SetLine(const std::string& text) override {
        lines_->push_back(text);
        TfrProgressForm::SetLine(text);
        if (text.find("正在写入页:  2") == 0) findChild<QPushButton*>("Button1")->click();
    }

private:
    std::vector<std::string>* lines_;
};

// A cancelled PDF write stops after page 2's line, removes what it wrote and says nothing; a write
// that runs to the end reports each page and the file.
TEST_F(Preview, PdfWritingShowsProgressAndCancelLeavesNoFile) {
    TfrScopedSession session;
    std::vector<std::string> lines;
    frEngineHooks().MakeProgress = [&] { return std::make_unique<CancelOnSecondPage>(&lines); };
    std::string told;
    Form().TellDone = [&](const std::string& text) { told = text; };
    const std::filesystem::path dir = TempDir() / "pdf-cancel";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string pdf = (dir / "big.pdf").string();

    Form().PrintToPdf(pdf);
    // The caption comes first, then one line per page until the cancel; no line for page 3 follows
    // it.
    EXPECT_EQ(lines, (std::vector<std::string>{"正在写入 PDF - big.pdf", "正在写入页:  1 从 3", "正在写入页:  2 从 3"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir));  // neither the file nor a temporary
    EXPECT_EQ(told, "");

    // Not cancelled, every page is told and the end is said.
    frEngineHooks().MakeProgress = [&] {
        // Only SetLine is overridden, so the caption is not recorded this time and only the three
        // page lines are.
        struct Recording : TfrProgressForm {
            std::vector<std::string>* lines;
            void SetLine(const std::string& text) override { lines->push_back(text); }
        };
        auto p = std::make_unique<Recording>();
        p->lines = &lines;
        return p;
    };
    lines.clear();
    Form().PrintToPdf(pdf);
    EXPECT_EQ(lines, (std::vector<std::string>{"正在写入页:  1 从 3", "正在写入页:  2 从 3", "正在写入页:  3 从 3"}));
    EXPECT_EQ(PdfPages(pdf), 3);
    EXPECT_EQ(told, "已写入 " + pdf + "（3 页）");
    std::filesystem::remove_all(dir);
}

// A non-modal preview opens as a top-level window with its own exit button; Esc closes it and the
// pages go with the window, not back to the report.
TEST(PreviewWindow, ShowsAloneClosesWithEscAndTakesThePagesAlong) {
    const test::ReportHooksGuard hooks;
    InstallPreviewHooks();
    TfrReport report;
    report.ModalPreview = false;
    report.Title = "日报";
    PreparePages(report, 2);
    report.ShowPreparedReport();
    TfrPreviewForm* window = nullptr;
    // The window is found among the visible top-level widgets, since the report does not hand back
    // a pointer to it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TfrPreviewForm*>(w); f && f->isVisible()) window = f;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("预览 - 日报"));
    EXPECT_EQ(window->PageCount(), 2u);
    EXPECT_EQ(report.EMFPages.Count(), 0u);
    EXPECT_TRUE(window->findChild<QToolButton*>("ExitBtn")->isVisible());
    EXPECT_EQ(window->WheelStep(), 1);
    QPointer<TfrPreviewForm> alive(window);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window->PageBox(), &esc);
    // Closing deletes the window later; delivering the deferred deletes here lets the QPointer
    // show that it is gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(report.EMFPages.Count(), 0u);  // gone with the window
}

TEST(PageSetup, NewPaperAndMarginsGoToReportPagesAndTheReportIsPreparedAgain) {
    const test::ReportHooksGuard hooks;
    int prepared = 0;
    // Stands in for the band engine: counts the calls and prepares a single page from the first
    // design page.
    frEngineHooks().Prepare = [&](TfrReport& r) {
        ++prepared;
        r.EMFPages.Add(r.Pages[0]);
        return true;
    };
    TfrReport report;
    report.Pages.Add();
    // A dialog page, whose margins the page setup has to leave as they are.
    TfrPage& dialog = report.Pages.Add();
    dialog.PageType = ptDialog;
    dialog.Margins = Rect{1, 2, 3, 4};
    report.Pages[0].ChangePaper(9, 2100, 2970, poPortrait, 260);
    PreparePages(report, 2);
    // The page setup offers no paper source: the page's own one stays.
    ApplyPageSetup(report, 11, 1480, 2100, poLandscape, std::nullopt, Rect{1000, 2000, 1000, 2500});
    EXPECT_EQ(report.Pages[0].Bin, 260);
    EXPECT_EQ(prepared, 1);
    // The two hand-made pages are cleared before the report is prepared again, so only the one
    // page from the hook is left.
    EXPECT_EQ(report.EMFPages.Count(), 1u);  // the old pages are gone
    const TfrPage& page = report.Pages[0];
    EXPECT_EQ(page.Margins, (Rect{36, 72, 36, 90}));
    EXPECT_EQ(page.Size, 11);
    EXPECT_EQ(page.Orientation, poLandscape);
    // Landscape with 1480 by 2100 puts the longer side, 2100, as the width, in the design page and
    // in the page prepared from it.
    EXPECT_EQ(page.PaperWidth, 2100);
    EXPECT_EQ(report.EMFPages[0].PaperWidth, 2100);
    EXPECT_EQ(dialog.Margins, (Rect{1, 2, 3, 4}));
}

// Start shows the window with its caption as the title, and SetLine fills Label1; ProcessMessages
// reports false until Cancel is pressed and true after it, and Finish hides the window.
TEST(ProgressWindow, ShowsCaptionAndLineAndCancelStopsTheWork) {
    TfrProgressForm progress;
    progress.Start("正在准备报表 - 日报");
    progress.SetLine("正在处理页:  1");
    EXPECT_TRUE(progress.isVisible());
    EXPECT_EQ(progress.windowTitle(), QString::fromUtf8("正在准备报表 - 日报"));
    EXPECT_EQ(progress.findChild<QLabel*>("Label1")->text(), QString::fromUtf8("正在处理页:  1"));
    EXPECT_FALSE(progress.ProcessMessages());
    auto* cancel = progress.findChild<QPushButton*>("Button1");
    EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
    cancel->click();
    EXPECT_TRUE(progress.ProcessMessages());
    progress.Finish();
    EXPECT_FALSE(progress.isVisible());
}
