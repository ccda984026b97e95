/*
 * Draws report-like scenes through PdfCanvas and checks the resulting PDF with the pdftotext,
 * pdffonts, pdftoppm and pdfinfo tools, comparing rasterised pages against what QtCanvas paints
 * into a 96 dpi image. The canvas hands its output to a callback that appends to a string, which
 * is then written into a per-process temporary directory that the fixture creates in SetUp and
 * removes in TearDown. The tests cover text extraction and font embedding, pixel agreement with
 * the screen canvas, rules that come out the same whatever order they are drawn in, widths that
 * stay the same once many strings have been drawn, and output written page by page at a small
 * size.
 */
#include "support/Shell.h"
#include "support/QtApp.h"
#include "platform/PdfCanvas.h"
#include "platform/qt/QtCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vantaro;
using vantaro::test::EnsureGuiApp;

using vantaro::test::ShellOutput;

namespace {


// A table row as the report draws it: cells with backgrounds, frames sharing their edges, text that
// fits and text that overflows its cell, Chinese and Latin in one string, bold, italic, rotated and
// underlined text, a dashed diagonal and a picture.
void Scene(Canvas& c) {
    // Four edges make three cells, where cell i spans left[i] to left[i+1], so neighbouring cells
    // share the edges at 140 and 260.
    const int left[] = {20, 140, 260, 380};
    for (int i = 0; i < 3; ++i) {
        const Rect cell{left[i], 20, left[i + 1], 50};
        // Only the middle cell is grey; the pixel check at (200,45) depends on this.
        c.FillRect(cell, i == 1 ? 0xC0C0C0 : 0xFFFFFF);
        c.SetFont(Font{"宋体", 12});
        // The clip is inset from the cell by one pixel on the left and at the bottom and by two on
        // the right, so the third cell, 260..380, clips its text to 261..378.
        const Rect clip{cell.left + 1, cell.top, cell.right - 2, cell.bottom - 1};
        const char* text[] = {"门诊就诊 Abc", "2025-01-01 10:41", "这一格的文字比格子宽得多，必须裁掉"};
        c.TextOut(cell.left + 3, cell.top + 5, text[i], &clip);
        c.SetPen(Pen{0, 1, PenStyle::Solid});
        // Each horizontal rule runs to right+1 and each vertical one to bottom+1, so the rules
        // also reach the pixel on the far edge; shared edges are drawn twice.
        c.Line(cell.left, cell.top, cell.right + 1, cell.top);
        c.Line(cell.left, cell.top, cell.left, cell.bottom + 1);
        c.Line(cell.left, cell.bottom, cell.right + 1, cell.bottom);
        c.Line(cell.right, cell.top, cell.right, cell.bottom + 1);
    }
    Font bold{"黑体", 16};
    bold.bold = true;
    c.SetFont(bold);
    c.TextOut(20, 70, "门诊就诊明细 Total", nullptr);
    Font italic{"Arial", 10};
    italic.italic = true;
    italic.underline = true;
    italic.color = 0x0000FF;
    c.SetFont(italic);
    c.TextOut(20, 110, "开始时间:2025-01-01", nullptr);
    Font up{"Arial", 10};
    up.angle = 90;
    c.SetFont(up);
    c.TextOut(400, 180, "Rotated 竖排", nullptr);
    c.SetPen(Pen{0xFF0000, 2, PenStyle::Dash});
    c.Line(200, 100, 300, 180);
    Image img;
    img.width = img.height = 8;
    // Every pixel of the 8x8 picture has the same value, so a pixel inside the scaled 32x32
    // destination should come out the same however it is sampled.
    img.pixels.assign(64, 0xFF00AA00);
    c.DrawImage(img, Rect{320, 120, 352, 152});
}

// These match 96 dpi rendering, so the PDF page and the rasterised PNG are both exactly kWidth by
// kHeight pixels.
constexpr int kWidth = 480, kHeight = 200;  // logical pixels, 96 to the inch

// What the screen canvas paints, on a white page of that size at 96 dpi.
QImage OnScreen(const std::function<void(Canvas&)>& paint) {
    QImage screen(kWidth, kHeight, QImage::Format_ARGB32);
    // 3780 dots per metre is 96 dpi rounded (96 / 0.0254 = 3779.5), which keeps the screen canvas
    // in step with pdftoppm -r 96.
    screen.setDotsPerMeterX(3780);
    screen.setDotsPerMeterY(3780);
    screen.fill(Qt::white);
    {
        QtCanvas canvas(&screen);
        paint(canvas);
    }
    return screen;
}

std::string WritePdf(const std::filesystem::path& file, int pages = 1) {
    std::string bytes;
    // The second argument, 96, is the resolution, and the lambda appends every chunk the canvas
    // emits.
    PdfCanvas canvas([&](std::string_view b) { bytes.append(b); }, 96);
    for (int i = 0; i < pages; ++i) {
        canvas.BeginPage(kWidth, kHeight);
        Scene(canvas);
        canvas.EndPage();
    }
    // The bytes are only written to the file after Finish, so the file holds the complete
    // document.
    canvas.Finish();
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class PdfCanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApp();
        // The process id gives each concurrently running test binary its own directory.
        dir = std::filesystem::temp_directory_path() / ("vantaro-pdfcanvas-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

} // namespace

TEST_F(PdfCanvasTest, TextExtractsAndFontsAreEmbeddedSubsets) {
    const auto pdf = dir / "scene.pdf";
    WritePdf(pdf);
    // The -layout option keeps the text of each line together, so each cell string can be found
    // whole.
    const std::string text = ShellOutput("pdftotext -layout '" + pdf.string() + "' -");
    for (const char* s : {"门诊就诊 Abc", "2025-01-01 10:41", "门诊就诊明细 Total", "开始时间:2025-01-01"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The overflowing cell shows its text as far as its clip reaches.
    EXPECT_NE(text.find("这一格"), std::string::npos) << text;
    const std::string fonts = ShellOutput("pdffonts '" + pdf.string() + "'");
    int faces = 0;
    std::size_t pos = 0;
    // Each face in the pdffonts table sits on a line with "CID TrueType", followed by its
    // embedded, subset and ToUnicode columns; ++pos moves past the match so the search goes on.
    while ((pos = fonts.find("CID TrueType", pos)) != std::string::npos) {
        const std::string line = fonts.substr(pos, fonts.find('\n', pos) - pos);
        EXPECT_NE(line.find("yes yes yes"), std::string::npos) << line;  // embedded, subset, ToUnicode
        ++faces;
        ++pos;
    }
    // The scene uses three faces, so at least two must show up as embedded CID fonts.
    EXPECT_GE(faces, 2) << fonts;
    EXPECT_NE(fonts.find("+WenQuanYiZenHei"), std::string::npos) << fonts;
}

TEST_F(PdfCanvasTest, ShowsTheSamePageAsTheScreenCanvas) {
    const auto pdf = dir / "scene.pdf";
    WritePdf(pdf);
    // At -r 96 one PDF pixel is one logical pixel; -singlefile names the output pdf.png, with no
    // page suffix.
    ASSERT_EQ(std::system(("pdftoppm -r 96 -png -singlefile '" + pdf.string() + "' '" + (dir / "pdf").string() + "'").c_str()), 0);
    QImage fromPdf(QString::fromStdString((dir / "pdf.png").string()));
    ASSERT_EQ(fromPdf.size(), QSize(kWidth, kHeight));
    const QImage screen = OnScreen(Scene);
    // Rules, fills and the picture land on the same pixels; text differs only in its anti-aliasing.
    for (QPoint p : {QPoint(20, 35), QPoint(140, 35), QPoint(260, 35), QPoint(80, 20), QPoint(80, 50), QPoint(380, 35)})
        EXPECT_LT(qGray(fromPdf.pixel(p)), 96) << p.x() << "," << p.y();
    // (335,135) is inside the picture at 320..352 by 120..152.
    EXPECT_EQ(fromPdf.pixel(335, 135), screen.pixel(335, 135));
    EXPECT_EQ(qGray(fromPdf.pixel(200, 45)), qGray(screen.pixel(200, 45)));  // grey cell background
    // The overflowing text stops at its cell's clip.
    for (int y = 21; y < 49; ++y) EXPECT_GT(qGray(fromPdf.pixel(382, y)), 200) << y;
    // Inked counts pixels that are dark in either image; pixels whose grey levels differ by more
    // than 128 may be fewer than a fifth of them, which leaves room for anti-aliased text.
    int differ = 0, inked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int a = qGray(fromPdf.pixel(x, y)), b = qGray(screen.pixel(x, y));
            if (a < 128 || b < 128) ++inked;
            if (std::abs(a - b) > 128) ++differ;
        }
    EXPECT_LT(differ, inked / 5) << differ << " of " << inked;
}

TEST_F(PdfCanvasTest, RulesDrawnInAnyOrderLandWhereTheScreenDrawsThem) {
    // Many more lines than a page's rule table starts with, runs that overlap, abut or stand apart,
    // two colours and two pen widths. Drawn in order and scrambled, the page looks the same, and the
    // joined rules cover what the screen canvas fills, no less and hardly more.
    struct Segment {
        bool horizontal;
        int across, from, to, width;
        Color color;
    };
    std::vector<Segment> segments;
    // There are 90 lines, alternately horizontal and vertical, with four runs each; for example,
    // k=1 is vertical at across = 6 + 37 % 468 = 43.
    for (int k = 0; k < 90; ++k) {
        const bool horizontal = k % 2 == 0;
        const int across = 6 + (k * 37) % (horizontal ? kHeight - 12 : kWidth - 12);
        for (int run = 0; run < 4; ++run) {
            // Start and length vary with both k and run, so runs on one line overlap, abut or
            // stand apart; the end is held 4 pixels inside the page, and for k=0, run 0 this gives
            // 4..9.
            const int from = 4 + (k * 13 + run * 53) % 300, length = 5 + (k * 7 + run * 29) % 90;
            segments.push_back({horizontal, across, from, std::min(from + length, (horizontal ? kWidth : kHeight) - 4),
                                k % 7 == 0 ? 2 : 1, k % 5 == 0 ? Color(0x0000FF) : Color(0)});
        }
    }
    auto draw = [&](Canvas& c) {
        for (const Segment& s : segments) {
            c.SetPen(Pen{s.color, s.width, PenStyle::Solid});
            if (s.horizontal) c.Line(s.from, s.across, s.to, s.across);
            else c.Line(s.across, s.from, s.across, s.to);
        }
    };
    auto render = [&](const std::string& name) {
        std::string bytes;
        {
            PdfCanvas canvas([&](std::string_view b) { bytes.append(b); }, 96);
            canvas.BeginPage(kWidth, kHeight);
            draw(canvas);
            canvas.Finish();
        }
        const auto pdf = dir / (name + ".pdf");
        std::ofstream(pdf, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_EQ(std::system(("pdftoppm -r 96 -png -singlefile '" + pdf.string() + "' '" + (dir / name).string() + "'").c_str()), 0);
        return QImage(QString::fromStdString((dir / (name + ".png")).string()));
    };
    const QImage ordered = render("ordered");
    // Swapping with stride 7919 over the 360 segments reorders them in a fixed, repeatable way.
    for (std::size_t i = 0; i < segments.size(); ++i) std::swap(segments[i], segments[(i * 7919) % segments.size()]);
    const QImage scrambled = render("scrambled");
    ASSERT_EQ(scrambled.size(), QSize(kWidth, kHeight));
    EXPECT_TRUE(ordered == scrambled);

    const QImage screen = OnScreen(draw);
    int inked = 0, missing = 0, extra = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The screen threshold of 250 counts faint edge pixels as ink, while the PDF threshold
            // is 200; no screen ink may be missing, and extra PDF ink must stay under 2%.
            const bool onScreen = qGray(screen.pixel(x, y)) < 250, inPdf = qGray(scrambled.pixel(x, y)) < 200;
            inked += onScreen;
            missing += onScreen && !inPdf;
            extra += inPdf && !onScreen;
        }
    EXPECT_GT(inked, 5000);
    EXPECT_EQ(missing, 0) << "of " << inked;
    EXPECT_LT(extra, inked / 50) << "of " << inked;
}

TEST_F(PdfCanvasTest, NumbersDrawnAfterThousandsLookAsWhenTheyWereShaped) {
    // Numbers, dates and times, ten to a page in two faces: past the first thousand in a face that
    // shapes these characters one glyph each, they are no longer shaped.
    std::vector<std::string> texts;
    // This makes 2600 strings in three patterns chosen by i % 3.
    for (int i = 0; i < 2600; ++i)
        texts.push_back(i % 3 == 0 ? "2025-" + std::to_string(10 + i % 3) + "-0" + std::to_string(1 + i % 9) + " 08:" + std::to_string(10 + i % 50)
                        : i % 3 == 1 ? std::to_string(100000 + i * 37) + "." + std::to_string(10 + i % 90)
                                     : "1,2" + std::to_string(i) + ".50 - " + std::to_string(i % 17) + "/3");
    auto write = [&](std::size_t from, const std::filesystem::path& file, std::vector<int>& widths) {
        std::string bytes;
        PdfCanvas canvas([&](std::string_view b) { bytes.append(b); }, 96);
        for (std::size_t i = from; i < texts.size(); ++i) {
            // A page holds ten texts; EndPage comes before each new BeginPage except the first.
            if ((i - from) % 10 == 0) {
                if (i > from) canvas.EndPage();
                canvas.BeginPage(kWidth, kHeight);
            }
            // Odd indices use 宋体 in the right column at x 210, and even ones use Arial at x 10.
            canvas.SetFont(Font{i % 2 ? "宋体" : "Arial", 10});
            widths.push_back(canvas.TextWidth(texts[i]));
            canvas.TextOut(10 + static_cast<int>(i % 2) * 200, 10 + static_cast<int>((i - from) % 10) * 18, texts[i], nullptr);
        }
        canvas.Finish();
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    std::vector<int> all, last;
    write(0, dir / "all.pdf", all);
    // The last 50 texts are drawn alone, and their widths must match those measured after all 2550
    // before them.
    write(texts.size() - 50, dir / "last.pdf", last);  // too few texts to skip shaping
    EXPECT_EQ(std::vector<int>(all.end() - 50, all.end()), last);
    for (int p = 1; p <= 5; ++p) {
        // Pages 256..260 of all.pdf hold texts 2550..2599 in the same slots as pages 1..5 of
        // last.pdf, since both page layout and column depend only on i.
        const std::string page = std::to_string(static_cast<int>(texts.size() / 10) - 5 + p);
        ASSERT_EQ(std::system(("pdftoppm -r 150 -png -singlefile -f " + page + " -l " + page + " '" + (dir / "all.pdf").string() +
                               "' '" + (dir / "a").string() + "'").c_str()), 0);
        ASSERT_EQ(std::system(("pdftoppm -r 150 -png -singlefile -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" +
                               (dir / "last.pdf").string() + "' '" + (dir / "b").string() + "'").c_str()), 0);
        const QImage a(QString::fromStdString((dir / "a.png").string())), b(QString::fromStdString((dir / "b.png").string()));
        ASSERT_FALSE(a.isNull());
        EXPECT_TRUE(a == b) << "page " << p;
    }
    // The last page, 260, must still extract the final string.
    const std::string last10 = std::to_string(texts.size() / 10);
    const std::string text = ShellOutput("pdftotext -f " + last10 + " -l " + last10 + " '" + (dir / "all.pdf").string() + "' -");
    EXPECT_NE(text.find(texts.back()), std::string::npos) << text;
}

TEST_F(PdfCanvasTest, PagesLeaveAsTheyEndAndRepeatedTextKeepsPagesSmall) {
    // A non-zero count here means pages reached the callback before Finish.
    std::size_t beforeFinish = 0;
    {
        std::size_t bytes = 0;
        PdfCanvas canvas([&](std::string_view b) { bytes += b.size(); }, 96);
        for (int i = 0; i < 400; ++i) {
            canvas.BeginPage(kWidth, kHeight);
            Scene(canvas);
            canvas.EndPage();
        }
        beforeFinish = bytes;
        canvas.Finish();
        // Over 400 identical pages the average must stay under 2000 bytes.
        EXPECT_LT(bytes / 400, 2000u) << "bytes a page";
    }
    // Written in pieces while drawing, not held until the end.
    EXPECT_GT(beforeFinish, 0u);
    const auto pdf = dir / "many.pdf";
    WritePdf(pdf, 3);
    // pdfinfo aligns its values with spaces, which the searched string includes.
    EXPECT_NE(ShellOutput("pdfinfo '" + pdf.string() + "'").find("Pages:           3"), std::string::npos);
}
