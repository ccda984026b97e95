// The Qt printer source against the private CUPS scheduler of scripts/with-cups.sh: the list, a
// sheet's metrics, and jobs read back from the printer's output.
#include "support/QtApp.h"
#include "TestPrinter.h"

#include "base/Error.h"
#include "platform/qt/QtPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vantaro;
using vantaro::test::EnsureGuiApp;
using vantaro::test::TestPrinter;

namespace {

// One mark per page number, printed on the sheets and searched for in the read-back text. Print
// therefore handles at most three pages.
const std::string kMarks[] = {"第一页", "第二页", "第三页"};

class QtPrinters : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApp();
        InstallFontSubstitutions();
        // The test is skipped rather than failed without the script's scheduler. Substitutions let
        // the Chinese face used for printing map to an installed family.
        if (!printer.Available()) GTEST_SKIP() << "no test printer (run under scripts/with-cups.sh)";
    }

    // A job of `pages` sheets, each with a line naming its page.
    void Print(const PrintJobOptions& options, int pages) {
        // The job is used without a null check. A missing printer throws Error from StartJob
        // instead, as the last test shows.
        auto job = source.StartJob(options);
        for (int i = 1; i <= pages; ++i) {
            Canvas& c = job->NewPage();
            Font f;
            f.name = "宋体";
            // dpiY / 4 gives a line a quarter inch tall, for example 150 dots at 600 dpi.
            f.height = static_cast<int>(job->Metrics().dpiY / 4);  // the canvas counts printer dots
            c.SetFont(f);
            // The text starts a tenth of the printable width and height in from the printable
            // area's origin, clear of the edges.
            c.TextOut(job->Metrics().printableWidth / 10, job->Metrics().printableHeight / 10,
                      kMarks[i - 1] + " 横向或纵向 orientation");
        }
        // A refused job makes Print throw Error somewhere in this sequence, which the last test
        // relies on.
        job->End();
    }

    PrintJobOptions Options(int orientation = 0) {
        PrintJobOptions o;
        o.printer = printer.Name();
        o.title = "测试";
        // Paper code 9 at 2100 x 2970. For landscape the width and height are swapped, so the
        // sheet states its size as turned.
        o.sheet = PrinterSheet{9, 2100, 2970, orientation, -1};
        if (orientation == 1) std::swap(o.sheet.width, o.sheet.height);
        return o;
    }

    // The page number each printed page names (0 when none).
    std::vector<int> PrintedPages() {
        std::vector<int> numbers;
        for (const std::string& text : printer.PageTexts()) {
            int number = 0;
            // A page that names none of the marks counts as 0, so missing text shows up in the
            // comparison.
            for (int i = 0; i < 3; ++i)
                if (text.find(kMarks[i]) != std::string::npos) number = i + 1;
            numbers.push_back(number);
        }
        return numbers;
    }

    TestPrinter printer;
    QtPrinterSource source;
};

} // namespace

TEST_F(QtPrinters, ListsTheSchedulersPrinterBeforeTheVirtualOneWithItsPapersAndMetrics) {
    const auto list = ListPrinters(&source);
    // At least the scheduler's printer and the virtual one must be listed. Other printers may
    // appear between them.
    ASSERT_GE(list.size(), 2u);
    EXPECT_TRUE(list.back().isVirtual);
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.name == printer.Name(); });
    ASSERT_NE(it, list.end());
    EXPECT_FALSE(it->isVirtual);
    EXPECT_TRUE(std::any_of(it->papers.begin(), it->papers.end(),
                            [](const PrinterPaper& p) { return p.code == 9 && p.width == 2100 && p.height == 2970; }));

    const SheetMetrics portrait = source.Metrics(printer.Name(), Options(0).sheet);
    ASSERT_GT(portrait.dpiX, 0);
    // Qt keeps page sizes in whole points.
    EXPECT_NEAR(portrait.paperWidth, 210 / 25.4 * portrait.dpiX, portrait.dpiX / 72);
    EXPECT_NEAR(portrait.paperHeight, 297 / 25.4 * portrait.dpiY, portrait.dpiY / 72);
    EXPECT_GE(portrait.offsetX, 0);
    EXPECT_GE(portrait.offsetY, 0);
    // The printable area lies within the paper and covers more than half of its width.
    EXPECT_LE(portrait.offsetX + portrait.printableWidth, portrait.paperWidth);
    EXPECT_LE(portrait.offsetY + portrait.printableHeight, portrait.paperHeight);
    EXPECT_GT(portrait.printableWidth, portrait.paperWidth / 2);

    const SheetMetrics landscape = source.Metrics(printer.Name(), Options(1).sheet);
    // Landscape reports exactly the portrait dimensions swapped, with no rounding difference.
    EXPECT_EQ(landscape.paperWidth, portrait.paperHeight);
    EXPECT_EQ(landscape.paperHeight, portrait.paperWidth);
}

TEST_F(QtPrinters, JobReachesThePrinterWithItsPagesTextAndOrientation) {
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        Print(Options(orientation), 2);
        // Each orientation prints a fresh two-page job, which ReadJob waits for and converts.
        ASSERT_TRUE(printer.ReadJob());
        EXPECT_EQ(PrintedPages(), (std::vector<int>{1, 2})) << printer.PageTexts()[0];
        const auto texts = printer.PageTexts();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_NE(texts[1].find("横向或纵向"), std::string::npos) << texts[1];
        // Both pages must run along the long side exactly when landscape was asked for.
        EXPECT_EQ(printer.LandscapePages(), std::vector<bool>(2, orientation == 1));
    }
}

TEST_F(QtPrinters, PrinterMakesCollatedOrUncollatedCopies) {
    // Collated copies come as whole sequences; uncollated ones the printer makes of each sheet.
    struct Case { bool collate; std::vector<int> pages; int deviceCopies; };
    // Collated copies are sent by the program as {1,2,1,2} with one device copy. Uncollated copies
    // are sent once as {1,2}, with NumCopies 2 for the device.
    for (const Case& c : {Case{true, {1, 2, 1, 2}, 1}, Case{false, {1, 2}, 2}}) {
        SCOPED_TRACE(c.collate);
        PrintJobOptions o = Options();
        o.copies = 2;
        o.collate = c.collate;
        Print(o, 2);
        ASSERT_TRUE(printer.ReadJob());
        EXPECT_EQ(PrintedPages(), c.pages);
        EXPECT_EQ(printer.DeviceCopies(), c.deviceCopies);
    }
}

TEST_F(QtPrinters, GonePrinterAndRefusedJobAreErrors) {
    PrintJobOptions gone = Options();
    gone.printer = "NoSuchPrinter";
    // A missing printer must fail at StartJob with the printer's name in the message. Metrics
    // fails the same way.
    try {
        source.StartJob(gone);
        ADD_FAILURE() << "a job on a missing printer started";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("NoSuchPrinter"), std::string::npos) << e.what();
    }
    EXPECT_THROW(source.Metrics("NoSuchPrinter", gone.sheet), Error);

    // The count of finished jobs is taken first, to show later that the refused job never
    // completes.
    const int before = printer.CompletedJobs();
    // cupsreject makes the scheduler refuse jobs, and cupsaccept below undoes it. TestPrinter's
    // constructor also runs cupsaccept, in case this test stops in between.
    vantaro::test::ShellOutput("cupsreject '" + printer.Name() + "' 2>&1");
    try {
        Print(Options(), 1);
        ADD_FAILURE() << "the refused job was reported as printed";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(printer.Name()), std::string::npos) << e.what();
    }
    vantaro::test::ShellOutput("cupsaccept '" + printer.Name() + "' 2>&1");
    // Nothing was written and no new job completed.
    EXPECT_FALSE(printer.ReadJob());
    EXPECT_EQ(printer.CompletedJobs(), before);
}
