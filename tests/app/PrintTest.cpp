// Printing reports of the demo program folder on the test printer of scripts/with-cups.sh, from the
// preview's print dialog and from the report command, reading each job back from the printer's
// output. Skipped without the demo folder (ninja program_folder) or without the test printer.
#include "AppFixture.h"
#include "../platform/TestPrinter.h"

#include "app/HeadlessReport.h"
#include "app/TMain.h"
#include "app/TcustomParam.h"
#include "base/Error.h"
#include "platform/qt/QtPlatform.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Printer.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "report/engine/ui/TfrPrintForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <sstream>

using namespace vantaro;
using vantaro::test::DemoFolder;
using vantaro::test::DemoFolderBuilt;
using vantaro::test::ShellOutput;
using vantaro::test::TestPrinter;

// "--pages=2-3" shows that the value may be joined by "=". Without "--copies" the count is 1, and
// "--print" leaves the PDF file empty.
TEST(HeadlessArgs, ReadsThePrintOptions)
{
    const auto r = ParseHeadlessArgs({"--report", "q", "--print", "VantaroTest", "--copies", "2", "--pages=2-3"});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Printer, "VantaroTest");
    EXPECT_EQ(r->Copies, 2);
    EXPECT_EQ(r->Pages, "2-3");
    EXPECT_TRUE(r->PdfFile.empty());
    EXPECT_EQ(ParseHeadlessArgs({"--report", "q", "--print", "P"})->Copies, 1);
}

namespace {

// The demo folder's reports printed on the scheduler's printers.
class DemoPrint : public ::testing::Test {
protected:
    // Both skips come before any hook is touched and before active is set, so TearDown of a
    // skipped test restores nothing.
    void SetUp() override
    {
        test::App();
        InstallFontSubstitutions();
        folder = DemoFolder();
        if (!DemoFolderBuilt())
            GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
        if (!printer.Available())
            GTEST_SKIP() << "no test printer (run under scripts/with-cups.sh)";
        // Taken before InstallBandEngine, so TearDown can put the Prepare hook back to what it was
        // before this test.
        savedHook = frEngineHooks().Prepare;
        // Each error box is kept as "title: text", so tests can search for strings such as "错误:
        // 页范围…".
        frEngineHooks().ErrorBox = [this](const std::string& title, const std::string& text) {
            boxes.push_back(title + ": " + text);
        };
        InstallBandEngine();
        frPrinter().Initialize(&source);
        active = true;
    }
    void TearDown() override
    {
        if (!active)
            return;
        frEngineHooks().Prepare = savedHook;
    }

    // The workload report defaults to yesterday and today; the print tests take a fixed half year,
    // whose 95 doctors fill two pages.
    static constexpr const char* kFrom = "2026-06-01";
    // Passed as parameters 0 and 1 of the workload report only; other queries run with their own
    // defaults.
    static constexpr const char* kTo = "2026-12-12";

    THeadlessRequest Request(const std::string& query, const std::string& pages = {}, int copies = 1)
    {
        THeadlessRequest r;
        r.Query = query;
        if (query == "医生工作量统计")
            r.Params = {{0, kFrom}, {1, kTo}};
        r.Printer = printer.Name();
        r.Pages = pages;
        r.Copies = copies;
        return r;
    }

    // The page number the footer of each printed page shows ("第N页"), 0 when none.
    std::vector<int> PrintedPageNumbers() const
    {
        std::vector<int> numbers;
        for (const std::string& text : printer.PageTexts()) {
            // rfind takes the last "第", which is the footer's. Page text can hold an earlier one,
            // as in the hospital name "南江市第一人民医院". atoi reads the digits after the bytes of "第"
            // and gives 0 if none follow.
            const std::size_t at = text.rfind("第");
            numbers.push_back(at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::string("第").size()));
        }
        return numbers;
    }

    // The text of an error the report command gives.
    std::string HeadlessError(const THeadlessRequest& request)
    {
        std::ostringstream log;
        try {
            RunHeadlessReport(folder.string(), request, log);
        } catch (const Error& e) {
            return e.what();
        }
        // A run that succeeds returns this marker, so a test's find for the expected message
        // fails.
        return "(no error)";
    }

    std::filesystem::path folder;
    TestPrinter printer;
    QtPrinterSource source;
    std::vector<std::string> boxes;
    std::function<bool(TfrReport&)> savedHook;
    // The error box, printer and state of one test: gone with it, whatever it left set.
    TfrScopedSession session_;
    bool active = false;
};

} // namespace

// F5, F8, then "打印报表": the dialog lists the scheduler's printer and the virtual one; pages 2 to 3
// twice, collated, arrive in that order.
TEST_F(DemoPrint, PreviewPrintsTheChosenPagesTwiceCollated)
{
    TMain main(folder.string());
    main.resize(1100, 700);
    main.show();
    auto* tree = main.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    const auto items = tree->findItems(QStringLiteral("医生工作量统计"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    // Choosing the query through the tree's click signal fills Param0 and Param1, which are then
    // overwritten with the fixed half year.
    emit tree->itemClicked(items.first(), 0);
    main.findChild<TcustomParam*>(QStringLiteral("Param0"))->SetEditString(kFrom);
    main.findChild<TcustomParam*>(QStringLiteral("Param1"))->SetEditString(kTo);
    // The keys go to the tree, in this order. processEvents afterwards lets queued work finish
    // before the preview is inspected.
    for (int key : {Qt::Key_F5, Qt::Key_F8}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tree, &press);
    }
    QApplication::processEvents();
    auto* preview = main.findChild<TfrPreview*>(QStringLiteral("frPreview1"));
    ASSERT_NE(preview, nullptr);
    // The half year of workload fills exactly two pages, as the constants' comment states.
    ASSERT_EQ(preview->Window().PageCount(), 2u);
    auto* printBtn = main.findChild<QToolButton*>(QStringLiteral("PrintBtn"));
    ASSERT_TRUE(printBtn && printBtn->isVisible() && printBtn->isEnabled());

    QStringList listed;
    // Stands in for the modal dialog. It fills the form and clicks OK, and the return value tells
    // the caller whether the dialog was accepted.
    preview->Window().RunPrintDialog = [&](TfrPrintForm& form) {
        auto* cb1 = form.findChild<QComboBox*>(QStringLiteral("CB1"));
        for (int i = 0; i < cb1->count(); ++i)
            listed << cb1->itemText(i);
        cb1->setCurrentIndex(cb1->findText(QString::fromStdString(printer.Name())));
        // RB3 selects a typed page range, E2 holds the range and E1 the number of copies.
        form.findChild<QRadioButton*>(QStringLiteral("RB3"))->click();
        form.findChild<QLineEdit*>(QStringLiteral("E2"))->setText(QStringLiteral("1-2"));
        form.findChild<QSpinBox*>(QStringLiteral("E1"))->setValue(2);
        form.findChild<QCheckBox*>(QStringLiteral("CollateCB"))->setChecked(true);
        // Images of the dialog and window are saved only when VANTARO_SNAPSHOTS names a folder.
        const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
        if (!snapshots.isEmpty()) {
            form.adjustSize();
            form.grab().save(QDir(snapshots).filePath(QStringLiteral("print-dialog.png")));
            main.grab().save(QDir(snapshots).filePath(QStringLiteral("print-preview.png")));
        }
        form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        return form.result() == QDialog::Accepted;
    };
    printBtn->click();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(listed.contains(QString::fromStdString(printer.Name())));
    EXPECT_EQ(listed.last(), QStringLiteral("虚拟打印机"));
    ASSERT_TRUE(printer.ReadJob());
    // Two collated copies of pages 1–2 arrive as 1, 2, 1, 2.
    EXPECT_EQ(PrintedPageNumbers(), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_NE(printer.PageTexts().front().find("医生工作量统计"), std::string::npos);
    // The preview has its pages back.
    EXPECT_EQ(preview->Window().PageCount(), 2u);

    // A range that selects nothing: the "错误" box, and nothing printed.
    const int jobs = printer.CompletedJobs();
    preview->Window().RunPrintDialog = [&](TfrPrintForm& form) {
        form.findChild<QRadioButton*>(QStringLiteral("RB3"))->click();
        // "7-" means page 7 to the end, but the report has two pages, so the range selects
        // nothing.
        form.findChild<QLineEdit*>(QStringLiteral("E2"))->setText(QStringLiteral("7-"));
        form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        return form.result() == QDialog::Accepted;
    };
    printBtn->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("错误: 页范围“7-”中没有可打印的页"), std::string::npos) << boxes[0];
    EXPECT_EQ(printer.CompletedJobs(), jobs);
    EXPECT_EQ(preview->Window().PageCount(), 2u);
}

// A printer chosen in the dialog that is removed before OK: the "错误" box names it.
TEST_F(DemoPrint, PrinterRemovedAfterTheListWasReadIsAnError)
{
    // A throwaway queue writing to /dev/null, added so the dialog lists it and the test can remove
    // it while the dialog is open.
    ShellOutput("lpadmin -p VantaroGone -E -v file:///dev/null -m drv:///sample.drv/generic.ppd 2>&1");
    TMain main(folder.string());
    main.show();
    auto* tree = main.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    emit tree->itemClicked(tree->findItems(QStringLiteral("医生名册"), Qt::MatchExactly | Qt::MatchRecursive).first(), 0);
    for (int key : {Qt::Key_F5, Qt::Key_F8}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tree, &press);
    }
    QApplication::processEvents();
    auto* preview = main.findChild<TfrPreview*>(QStringLiteral("frPreview1"));
    ASSERT_GT(preview->Window().PageCount(), 0u);
    preview->Window().RunPrintDialog = [&](TfrPrintForm& form) {
        auto* cb1 = form.findChild<QComboBox*>(QStringLiteral("CB1"));
        cb1->setCurrentIndex(cb1->findText(QStringLiteral("VantaroGone")));
        // Removed after the combo box was filled and the name chosen, but before OK, so the print
        // step meets a name the scheduler no longer knows.
        ShellOutput("lpadmin -x VantaroGone 2>&1");
        form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        return form.result() == QDialog::Accepted;
    };
    main.findChild<QToolButton*>(QStringLiteral("PrintBtn"))->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("“VantaroGone”已不存在"), std::string::npos) << boxes[0];
}

TEST_F(DemoPrint, ReportCommandPrintsTheChosenPagesTwiceCollated)
{
    std::ostringstream log;
    const THeadlessResult result = RunHeadlessReport(folder.string(), Request("医生工作量统计", "1-2", 2), log);
    EXPECT_EQ(result.Pages, 2);
    ASSERT_TRUE(printer.ReadJob()) << log.str();
    EXPECT_EQ(PrintedPageNumbers(), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_NE(printer.PageTexts().back().find("南江市第一人民医院"), std::string::npos);
    // The printer got four pages but a device copy count of 1.
    EXPECT_EQ(printer.DeviceCopies(), 1);
    EXPECT_NE(log.str().find("正在打印页:  2"), std::string::npos) << log.str();
}

TEST_F(DemoPrint, LandscapeReportPrintsLandscape)
{
    std::ostringstream log;
    // "1,3-" asks for page 1 and pages 3 onwards; the test expects exactly one printed page, in
    // landscape.
    RunHeadlessReport(folder.string(), Request("科室月收入交叉表", "1,3-"), log);
    ASSERT_TRUE(printer.ReadJob()) << log.str();
    EXPECT_EQ(printer.LandscapePages(), std::vector<bool>{true});
    EXPECT_NE(printer.PageTexts().front().find("科室"), std::string::npos);
}

TEST_F(DemoPrint, ReportCommandFailsClearlyAndPrintsNothing)
{
    // The completed job count before the failures; the end check requires that none of them added
    // a job.
    const int jobs = printer.CompletedJobs();
    THeadlessRequest gone = Request("医生名册");
    gone.Printer = "NoSuchPrinter";
    EXPECT_NE(HeadlessError(gone).find("没有名为“NoSuchPrinter”的打印机"), std::string::npos);
    EXPECT_NE(HeadlessError(Request("医生名册", "5-9")).find("没有可打印的页"), std::string::npos);
    // The queue refuses jobs while rejected, which the command must report rather than print into.
    ShellOutput("cupsreject '" + printer.Name() + "' 2>&1");
    EXPECT_NE(HeadlessError(Request("医生名册")).find("没有接受打印任务"), std::string::npos);
    // The same failure through HeadlessMain ends in exit code 1.
    EXPECT_EQ(HeadlessMain(folder.string(), Request("医生名册")), 1);
    // Accepting again before ReadJob leaves the shared test printer usable for later tests.
    ShellOutput("cupsaccept '" + printer.Name() + "' 2>&1");
    EXPECT_FALSE(printer.ReadJob());
    EXPECT_EQ(printer.CompletedJobs(), jobs);
}

// A page of pictures through the printer: the job the scheduler wrote shows the logo in every kind.
TEST_F(DemoPrint, PicturesOfEveryKindReachThePrinter)
{
    std::ostringstream log;
    THeadlessRequest request = Request("门诊日报", "1");
    RunHeadlessReport(folder.string(), request, log);
    EXPECT_EQ(log.str().find("错误"), std::string::npos) << log.str();
    ASSERT_TRUE(printer.ReadJob()) << log.str();
    const test::TempFolder png("vantaro-print-logos");
    // Page 1 of the job's PDF is rendered to PNG at 96 dpi in a temporary folder, so the logos can
    // be counted in the image.
    ShellOutput("pdftoppm -r 96 -f 1 -l 1 -png -singlefile '" + printer.PdfFile() + "' '" + (png / "page") + "' 2>/dev/null");
    const QImage page(QString::fromStdString(png / "page.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(test::LogosInColour(page), (std::vector<int>{6, 6, 6}));
    EXPECT_NE(printer.PageTexts().front().find("门诊日报"), std::string::npos);
}
