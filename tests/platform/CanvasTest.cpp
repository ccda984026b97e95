#include "support/QtApp.h"
#include "platform/Metafile.h"
#include "platform/qt/QtCanvas.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace vantaro;
using vantaro::test::EnsureGuiApp;

namespace {

QImage WhiteImage(int w, int h, int dpi) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.setDotsPerMeterX(static_cast<int>(dpi / 0.0254 + 0.5));
    img.setDotsPerMeterY(static_cast<int>(dpi / 0.0254 + 0.5));
    img.fill(Qt::white);
    return img;
}

bool IsWhite(const QImage& img, int x, int y) { return img.pixel(x, y) == qRgb(255, 255, 255); }

int InkInRect(const QImage& img, QRect r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (!IsWhite(img, x, y)) ++n;
    return n;
}

void Scene(Canvas& c) {
    c.FillRect({10, 10, 20, 20}, 0x0000FF);  // red in 0x00BBGGRR
    c.SetPen({0x000000, 1, PenStyle::Solid});
    c.Line(30, 5, 30, 25);
    c.Save();
    c.SetFont(Font{"Arial", 12});
    Rect clip{40, 0, 50, 40};
    c.TextOut(40, 10, "WWWWWWWW", &clip);
    c.Restore();
}

} // namespace

TEST(QtCanvas, DrawsInLogicalPixelsAtAnyDeviceResolution) {
    EnsureGuiApp();
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        const int k = dpi / 96;
        QImage img = WhiteImage(100 * k, 40 * k, dpi);
        {
            QtCanvas canvas(&img);
            Scene(canvas);
        }
        // The filled square covers exactly logical pixels 10..19.
        EXPECT_EQ(img.pixel(10 * k, 10 * k), qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(20 * k - 1, 20 * k - 1), qRgb(255, 0, 0));
        EXPECT_TRUE(IsWhite(img, 20 * k, 20 * k));
        EXPECT_TRUE(IsWhite(img, 10 * k - 1, 10 * k - 1));
        // The vertical line lies on column 30.
        EXPECT_FALSE(IsWhite(img, 30 * k, 15 * k));
        EXPECT_TRUE(IsWhite(img, 32 * k, 15 * k));
        // Text is drawn inside its clip and nowhere to the right of it.
        EXPECT_GT(InkInRect(img, QRect(40 * k, 0, 10 * k, 40 * k)), 0);
        EXPECT_EQ(InkInRect(img, QRect(50 * k, 0, 50 * k, 40 * k)), 0);
    }
}

TEST(QtCanvas, MeasuresTextInLogicalPixels) {
    EnsureGuiApp();
    QImage img = WhiteImage(10, 10, 300);
    QtCanvas canvas(&img);
    canvas.SetFont(Font{"Arial", 10});
    int w1 = canvas.TextWidth("abc");
    int w2 = canvas.TextWidth("abcabc");
    EXPECT_GT(w1, 10);
    EXPECT_NEAR(w2, 2 * w1, 1);
    FontMetrics m = canvas.GetFontMetrics();
    // 10 points = 13.3 logical pixels of em height, whatever the device's 300 dpi.
    EXPECT_GE(m.height, 13);
    EXPECT_LE(m.height, 18);
    EXPECT_EQ(m.height, m.ascent + m.descent);
}

// Numbers, dates and times as a long report has them: every one a new string.
std::vector<std::string> NumberTexts(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        char buf[64];
        switch (i % 4) {
        case 0: std::snprintf(buf, sizeof buf, "2025-%02d-%02d %02d:%02d", i % 12 + 1, i % 28 + 1, i % 24, i % 60); break;
        case 1: std::snprintf(buf, sizeof buf, "%d,%03d.%02d", i / 7, i % 1000, i % 100); break;
        case 2: std::snprintf(buf, sizeof buf, "%d", 100000000 + i * 7919); break;
        default: std::snprintf(buf, sizeof buf, "-%d.%d / %d", i, i % 10, i % 77); break;
        }
        out.push_back(buf);
    }
    return out;
}

TEST(QtCanvas, NumberWidthsAreTheShapedWidthsBeforeAndAfterTheyAreAddedUp) {
    EnsureGuiApp();
    QImage img = WhiteImage(10, 10, 96);
    QtCanvas c(&img);
    // A face with kerning, the Chinese face and a fixed-pitch one; enough texts that widths are added
    // up where the face allows it.
    for (const char* face : {"Arial", "宋体", "Courier New", "Times New Roman"}) {
        const Font font{face, 9};
        c.SetFont(font);
        const QFontMetricsF metrics(QtCanvas::ToQFont(font));
        for (const std::string& t : NumberTexts(3000))
            ASSERT_EQ(c.TextWidth(t), std::lround(metrics.horizontalAdvance(QString::fromStdString(t)))) << face << " " << t;
    }
}

TEST(Metafile, ReplayReproducesTheDrawingAndKeepsTargetState) {
    EnsureGuiApp();
    QImage direct = WhiteImage(100, 40, 96);
    {
        QtCanvas canvas(&direct);
        Scene(canvas);
    }
    Metafile mf;
    Scene(mf);
    mf.Restore();  // unbalanced: must not pop the target's state on replay
    QImage replayed = WhiteImage(100, 40, 96);
    {
        QtCanvas canvas(&replayed);
        Pen before{0x00FF00, 3, PenStyle::Dot};
        canvas.SetPen(before);
        mf.Play(canvas);
        EXPECT_EQ(canvas.GetPen(), before);
    }
    EXPECT_EQ(direct, replayed);
}

TEST(Metafile, MeasuresThroughTheReferenceCanvas) {
    EnsureGuiApp();
    QImage img = WhiteImage(10, 10, 96);
    QtCanvas ref(&img);
    Metafile mf(&ref);
    Font f{"Courier New", 20};
    mf.SetFont(f);
    ref.SetFont(f);
    EXPECT_EQ(mf.TextWidth("hello"), ref.TextWidth("hello"));
    int courier = ref.TextWidth("hello");
    ref.SetFont(Font{"Arial", 8});
    // The recorded font is measured, not whatever the reference canvas holds now.
    EXPECT_EQ(mf.TextWidth("hello"), courier);
    // Measuring leaves the reference canvas's own font alone.
    EXPECT_EQ(ref.GetFont().size, 8);
}

// Every kind of drawing call, packed and unpacked, draws the same pixels; bytes it did not write
// are refused, not drawn.
TEST(Metafile, PackedAndUnpackedDrawsTheSame) {
    EnsureGuiApp();
    Metafile mf;
    Scene(mf);
    mf.SetBrush(Brush{0x00FF00, BrushStyle::Solid});
    mf.Rectangle(Rect{60, 5, 90, -2000000000});
    mf.SetFont(Font{"宋体", 9, -14, true, true, true, false, 134, 0xFF0000, 90});
    mf.TextOut(70, 30, "门诊 12,345.60");
    mf.IntersectClip(Rect{55, 0, 99, 39});
    Image img;
    img.width = 2;
    img.height = 2;
    img.pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    mf.DrawImage(img, Rect{80, 20, 96, 36});
    mf.SetPen(Pen{0x0000FF, 2, PenStyle::Dash});
    mf.Line(2147483647, -5, -2147483647, 39);

    const std::string packed = mf.Pack();
    Metafile back;
    back.Unpack(packed);
    EXPECT_EQ(back.Pack(), packed);
    EXPECT_EQ(back.Commands().size(), mf.Commands().size());
    QImage a = WhiteImage(100, 40, 96), b = WhiteImage(100, 40, 96);
    {
        QtCanvas ca(&a), cb(&b);
        mf.Play(ca);
        back.Play(cb);
    }
    EXPECT_EQ(a, b);

    for (const std::string& bad : {packed.substr(0, packed.size() - 3), std::string("\x0B", 1),
                                   std::string("\x09\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 12)})
        EXPECT_THROW(back.Unpack(bad), std::exception) << bad.size();
}
