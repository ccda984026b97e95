#include "ReportFixtures.h"
#include "support/TempFolder.h"
#include "platform/Metafile.h"
#include "platform/qt/QtCanvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

using namespace vantaro;
using namespace vantaro::test;

namespace {

QImage RenderPage(TfrPage& page) {
    QImage img(page.PrintAreaInfo.Pgw, 300, QImage::Format_ARGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    QtCanvas canvas(&img);
    page.Draw(canvas);
    return img;
}

bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 100; }

} // namespace

// Builds a report in code, saves and reloads it, and paints the design page through the Qt canvas.
TEST(Render, SavedAndReloadedDesignPagePaintsTheSame) {
    EnsureGuiApp();
    TfrReport built;
    BuildSampleReport(built);
    const std::filesystem::path dir = test::RunFolder().Path();
    std::string file = (dir / "render.frf").string();
    built.SaveToFile(file);
    TfrReport loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));

    QImage a = RenderPage(built.Pages[0]);
    QImage b = RenderPage(loaded.Pages[0]);
    EXPECT_EQ(a, b);
    ASSERT_TRUE(b.save(QString::fromStdString((dir / "design-page.png").string()), "PNG"));

    // The 2-pixel frame of the first header cell (left 40, top 130) covers columns 40 and 41 only.
    EXPECT_TRUE(Dark(b, 40, 140));
    EXPECT_TRUE(Dark(b, 41, 140));
    EXPECT_FALSE(Dark(b, 43, 140));
    // The 12-pixel line at y 120 is horizontal, height 0, drawn 12 pixels thick around its row.
    EXPECT_TRUE(Dark(b, 200, 115));
    EXPECT_TRUE(Dark(b, 200, 125));
    EXPECT_FALSE(Dark(b, 200, 128));
    // The JPEG picture is painted inside its frame (its gradient is not white).
    EXPECT_NE(b.pixel(480, 70), qRgb(255, 255, 255));
}

TEST(Render, PictureTargetFollowsStretchAspectAndCenter) {
    TfrPictureView p;
    p.SetBounds(0, 0, 200, 100);
    p.Picture.SetBitmap(Gradient(50, 50));
    struct Case { int flags; Rect target; } cases[] = {
        {flStretched, {0, 0, 201, 101}},
        {flStretched | flPictRatio, {0, 0, 100, 101}},
        {flStretched | flPictRatio | flPictCenter, {50, 0, 150, 101}},
        {flStretched | flPictCenter, {0, 0, 201, 101}},
        {0, {0, 0, 50, 50}},
        {flPictCenter, {75, 25, 125, 75}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        p.Flags = static_cast<std::uint16_t>(c.flags);
        p.BeginPaint();
        EXPECT_EQ(p.TargetRect(), c.target);
        p.EndPaint();
    }
}

TEST(Render, FramesOnlyWhereAskedWhenPrinting) {
    EnsureGuiApp();
    TfrMemoView m;
    m.SetBounds(10, 10, 40, 20);
    auto paint = [&] {
        QImage img(80, 50, QImage::Format_ARGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        img.fill(Qt::white);
        QtCanvas c(&img);
        m.Paint(c);
        return img;
    };
    frEngine().DocMode = TfrDocMode::dmPrinting;
    QImage none = paint();
    m.FrameTyp = frftLeft | frftBottom;
    QImage some = paint();
    frEngine().DocMode = TfrDocMode::dmDesigning;
    QImage design = paint();
    m.FrameTyp = 0;
    QImage marks = paint();

    EXPECT_FALSE(Dark(none, 10, 10));  // no frame bits, printing: nothing
    EXPECT_TRUE(Dark(some, 10, 20));   // left edge
    EXPECT_TRUE(Dark(some, 30, 30));   // bottom edge
    EXPECT_FALSE(Dark(some, 30, 10));  // no top edge
    EXPECT_TRUE(Dark(design, 30, 30));
    EXPECT_TRUE(Dark(marks, 10, 10));  // designer corner mark
    EXPECT_FALSE(Dark(marks, 30, 10));

    // Double frame: two one-pixel lines 2 pixels either side of the edge.
    m.FrameTyp = frftLeft;
    m.FrameStyle = psDouble;
    m.FrameWidth = 2;
    m.FillColor = 0x00FF00;
    frEngine().DocMode = TfrDocMode::dmPrinting;
    QImage dbl = paint();
    frEngine().DocMode = TfrDocMode::dmDesigning;
    EXPECT_TRUE(Dark(dbl, 8, 20));
    EXPECT_TRUE(Dark(dbl, 12, 20));
    EXPECT_EQ(dbl.pixel(10, 20), qRgb(0, 255, 0));
}

TEST(Render, JpegAndBitmapRoundTrip) {
    Image src = Gradient(40, 30);
    Image jpg = DecodeJpeg(EncodeJpeg(src, 95));
    ASSERT_EQ(jpg.width, 40);
    ASSERT_EQ(jpg.height, 30);
    int maxDiff = 0;
    for (std::size_t i = 0; i < src.pixels.size(); ++i)
        for (int s = 0; s < 24; s += 8)
            maxDiff = std::max(maxDiff, std::abs(static_cast<int>((src.pixels[i] >> s) & 0xFF) -
                                                 static_cast<int>((jpg.pixels[i] >> s) & 0xFF)));
    EXPECT_LT(maxDiff, 24);
    EXPECT_EQ(DecodeBmp(EncodeBmp(src)), src);
    EXPECT_THROW(DecodeJpeg("\xFF\xD8garbage"), Error);
    EXPECT_THROW(DecodeBmp("BMshort"), Error);
    TfrPicture bad;
    bad.SetData(TfrGraphicKind::Jpeg, "\xFF\xD8\xFF\xE0 not really");
    EXPECT_TRUE(bad.Graphic().IsEmpty());  // paints as empty instead of failing the page
}
