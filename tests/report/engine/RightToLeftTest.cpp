// Text objects read right to left: the line's runs are ordered from the right, on screen and in the
// PDF file alike, and the PDF's text reads back in the order it was typed.
#include "ReportFixtures.h"
#include "report/engine/BandEngine.h"
#include "report/engine/PdfExport.h"
#include "support/Shell.h"
#include "support/TempFolder.h"

#include "platform/qt/QtCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

using namespace vantaro;
using namespace vantaro::test;

namespace {

constexpr int kLeft = 40, kTop = 40, kWidth = 400, kHeight = 40;

// Which columns of the page's top quarter hold ink: the shape of the line seen from above.
std::vector<bool> InkedColumns(const QImage& page)
{
    std::vector<bool> inked;
    for (int x = 0; x < page.width(); ++x) {
        bool any = false;
        for (int y = 0; y < page.height() / 4 && !any; ++y) any = qGray(page.pixel(x, y)) < 140;
        inked.push_back(any);
    }
    return inked;
}

// The widths of the words of the line from the left: runs of inked columns apart by more than the
// gaps between letters (the texts below part their words by two spaces).
std::vector<int> Words(const std::vector<bool>& columns)
{
    std::vector<int> words;
    int start = -1, last = -1;
    for (int x = 0; x <= static_cast<int>(columns.size()); ++x) {
        const bool ink = x < static_cast<int>(columns.size()) && columns[static_cast<std::size_t>(x)];
        if (ink && (start < 0 || x - last > 9)) {
            if (start >= 0) words.push_back(last - start + 1);
            start = x;
        }
        if (ink) last = x;
    }
    if (start >= 0) words.push_back(last - start + 1);
    return words;
}

// Whether two lines show words of the same widths in the same order (the faces of the screen and
// of the PDF may differ a little).
bool SameWords(const std::vector<int>& a, const std::vector<int>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > std::max(4, std::max(a[i], b[i]) / 4)) return false;
    return true;
}

int LastInked(const std::vector<bool>& columns)
{
    for (int i = static_cast<int>(columns.size()) - 1; i >= 0; --i)
        if (columns[static_cast<std::size_t>(i)]) return i;
    return -1;
}

struct Drawn {
    std::vector<bool> screen, pdf;
    int right = 0;     // the memo's right edge on the sheet
    std::string text;  // what pdftotext reads
};

Drawn Draw(const std::string& text, bool rtl)
{
    const auto saved = frEngineHooks().Prepare;
    InstallBandEngine();
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btReportTitle, 0, 200);
    auto* memo = AddView<TfrMemoView>(page, kLeft, kTop, kWidth, kHeight);
    memo->Memo = {text};
    memo->MemoFont.name = "Arial";
    memo->MemoFont.size = 20;
    memo->Alignment = frtaRight;
    if (rtl) memo->Flags |= flRTLReading;
    Drawn d;
    const bool prepared = r.PrepareReport();
    frEngineHooks().Prepare = saved;
    EXPECT_TRUE(prepared) << frLastPrepareError();
    if (!prepared) return d;

    const TempFolder folder("vantaro-rtl");
    const std::string pdf = folder / "rtl.pdf";
    ExportReportPdf(r, pdf);
    const std::string png = folder / "page";
    EXPECT_EQ(std::system(("pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
    const QImage paper(QString::fromStdString(png + ".png"));
    EXPECT_FALSE(paper.isNull());
    if (paper.isNull()) return d;
    d.pdf = InkedColumns(paper);
    d.screen = InkedColumns(ScreenSheet(r, 0, paper.size()));
    const TfrEMFPage& p = r.EMFPages[0];
    const double zoom = static_cast<double>(paper.width()) / p.PrintAreaInfo.Pgw;
    d.right = PreparedPageTarget(p, Rect{0, 0, paper.width(), paper.height()}, zoom).left +
              static_cast<int>((kLeft + kWidth) * zoom);
    d.text = ShellOutput("pdftotext -raw '" + pdf + "' -");
    return d;
}

} // namespace

TEST(RightToLeft, ALineReadingRightToLeftOrdersItsRunsFromTheRightOnScreenAndInPdf)
{
    EnsureGuiApp();
    if (std::system("command -v pdftoppm > /dev/null && command -v pdftotext > /dev/null") != 0)
        GTEST_SKIP() << "poppler-utils are not installed";
    struct Case {
        const char* text;
        std::size_t words;
        const char* typed[2];  // read back from the PDF, each as typed
    };
    const Case cases[] = {
        {"12  שלום  עולם", 3, {"שלום", "12"}},
        {"42  مرحبا", 2, {"42", "مرحبا"}},
        {"Ward  שבע  7", 3, {"Ward", "שבע"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Drawn ltr = Draw(c.text, false), rtl = Draw(c.text, true);
        ASSERT_FALSE(rtl.pdf.empty());
        // The PDF lays the words out as the screen does, in both directions, and reading right to
        // left changes their order.
        const std::vector<int> words = Words(rtl.pdf);
        EXPECT_EQ(words.size(), c.words) << ::testing::PrintToString(words);
        EXPECT_TRUE(SameWords(words, Words(rtl.screen))) << ::testing::PrintToString(words) << " screen " << ::testing::PrintToString(Words(rtl.screen));
        EXPECT_TRUE(SameWords(Words(ltr.pdf), Words(ltr.screen))) << ::testing::PrintToString(Words(ltr.pdf)) << " screen " << ::testing::PrintToString(Words(ltr.screen));
        EXPECT_FALSE(SameWords(words, Words(ltr.pdf))) << ::testing::PrintToString(words);
        // Right-aligned either way: the line ends at the box's right edge less its gap.
        for (const Drawn* d : {&ltr, &rtl})
            for (const auto* columns : {&d->pdf, &d->screen}) {
                EXPECT_LE(LastInked(*columns), d->right);
                EXPECT_GE(LastInked(*columns), d->right - 8);
            }
        for (const char* word : c.typed) EXPECT_NE(rtl.text.find(word), std::string::npos) << word << " in " << rtl.text;
    }
}
