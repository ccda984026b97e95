// The PDF a report is written to, rasterised back with pdftoppm: ruled lines stand once where they
// belong, a shaded row is shaded, a picture shows its picture.
#include "ReportFixtures.h"
#include "report/engine/BandEngine.h"
#include "report/engine/PdfExport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace vantaro;
using namespace vantaro::test;

namespace {

constexpr int kDpi = 300;
constexpr int kRows = 8;

// A red block on the left, a blue one on the right.
Image RedBlue(int w, int h)
{
    Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.pixels.push_back(x < w / 2 ? 0xFFE00000u : 0xFF0000E0u);
    return img;
}

bool Red(QRgb p) { return qRed(p) > 170 && qGreen(p) < 90 && qBlue(p) < 90; }
bool Blue(QRgb p) { return qBlue(p) > 170 && qRed(p) < 90 && qGreen(p) < 90; }
bool Dark(QRgb p) { return qGray(p) < 128; }

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

Box Where(const QImage& img, bool (*is)(QRgb))
{
    Box b;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (is(img.pixel(x, y))) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// The dark runs met along a line of pixels: each one's first pixel and length.
struct DarkRun {
    int at, length;
};
std::vector<DarkRun> DarkRuns(const QImage& img, int x0, int y0, int x1, int y1)
{
    std::vector<DarkRun> runs;
    const bool vertical = x0 == x1;
    const int from = vertical ? y0 : x0, to = vertical ? y1 : x1;
    for (int i = from; i <= to; ++i) {
        const bool dark = Dark(vertical ? img.pixel(x0, i) : img.pixel(i, y0));
        if (dark && (runs.empty() || runs.back().at + runs.back().length != i))
            runs.push_back({i, 1});
        else if (dark)
            ++runs.back().length;
    }
    return runs;
}

} // namespace

TEST(PdfPixels, RuledRowsShadingAndPictureComeOutOfTheFile)
{
    EnsureGuiApp();
    const auto savedHook = frEngineHooks().Prepare;
    InstallBandEngine();
    TempFolder folder("vantaro-pdf-pixels");

    // A picture above a ruled table of eight rows of two cells; the second row is shaded.
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btReportTitle, 20, 80);
    auto* pic = AddView<TfrPictureView>(page, 40, 20, 96, 48);
    pic->Picture.SetJpeg(RedBlue(96, 48), 95);
    auto* data = AddBand(page, btMasterData, 120, 24);
    data->FormatString = std::to_string(kRows);
    data->Memo = {"if [LINE#] = 2 then Cell2.FillColor := clSilver else Cell2.FillColor := clWhite;"};
    auto* cell1 = AddView<TfrMemoView>(page, 40, 120, 150, 24);
    cell1->Memo = {"R[LINE#]"};
    cell1->FrameTyp = 15;
    auto* cell2 = AddView<TfrMemoView>(page, 190, 120, 150, 24);
    cell2->Name = "Cell2";
    cell2->FrameTyp = 15;
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    frEngineHooks().Prepare = savedHook;
    ASSERT_EQ(r.EMFPages.Count(), 1u) << frLastPrepareError();
    const std::string pdf = folder / "table.pdf";
    ExportReportPdf(r, pdf);
    const std::string command = "pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile '" + pdf + "' '" +
                                (folder / "page") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    QImage img(QString::fromStdString(folder / "page.png"));
    ASSERT_FALSE(img.isNull());
    img = img.convertToFormat(QImage::Format_RGB32);

    // The picture: its red half beside its blue half, in the proportions it was given (96 x 48), about
    // as large as the page's pixels come out at this resolution.
    const Box red = Where(img, Red), blue = Where(img, Blue);
    ASSERT_FALSE(red.Empty());
    ASSERT_FALSE(blue.Empty());
    const double scale = (blue.right - red.left + 1) / 96.0;
    EXPECT_NEAR(scale, kDpi / 96.0, 0.15 * kDpi / 96.0);
    EXPECT_NEAR(red.bottom - red.top + 1, 48 * scale, 2);
    EXPECT_NEAR(blue.left - red.left, 48 * scale, 2);
    EXPECT_NEAR(blue.top, red.top, 1);
    EXPECT_NEAR(blue.bottom, red.bottom, 1);

    // Page positions from here on are measured from the picture's corner at the picture's scale.
    const auto X = [&](int design) { return red.left + static_cast<int>(std::lround((design - 40) * scale)); };
    const auto Y = [&](int designFromTableTop) {
        return red.top + static_cast<int>(std::lround((80 + designFromTableTop) * scale));
    };
    // Down through the right half of the empty cells: one rule for each row edge, each one line thin;
    // a row's bottom and the next row's top drawn a pixel apart would show as a doubled or thick run.
    const auto across = DarkRuns(img, X(300), Y(-10), X(300), Y(kRows * 24 + 10));
    ASSERT_EQ(across.size(), static_cast<std::size_t>(kRows + 1));
    for (std::size_t i = 0; i < across.size(); ++i) {
        EXPECT_LE(across[i].length, static_cast<int>(std::ceil(scale)) + 1) << i;
        EXPECT_NEAR(across[i].at, Y(static_cast<int>(i) * 24), 3) << i;
    }
    // Along the middle of the first row, right of its text: the shared edge and the right edge.
    const auto along = DarkRuns(img, X(120), Y(12), X(350), Y(12));
    ASSERT_EQ(along.size(), 2u);
    EXPECT_NEAR(along[0].at, X(190), 3);
    EXPECT_NEAR(along[1].at, X(340), 3);
    for (const DarkRun& run : along)
        EXPECT_LE(run.length, static_cast<int>(std::ceil(scale)) + 1);

    // The second row's empty cell is silver, the rows around it are white.
    const auto inside = [&](int row) { return img.pixel(X(265), Y(row * 24 + 12)); };
    const QRgb shaded = inside(1);
    EXPECT_NEAR(qRed(shaded), 0xC0, 12);
    EXPECT_NEAR(qGreen(shaded), 0xC0, 12);
    EXPECT_NEAR(qBlue(shaded), 0xC0, 12);
    for (int row : {0, 2, kRows - 1})
        EXPECT_EQ(qGray(inside(row)), 255) << row;
}
