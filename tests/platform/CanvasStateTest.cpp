// The canvas keeps resolved fonts and, on engines that emulate fills, a no-pen fill state between
// calls; neither may change what is drawn.
#include "support/QtApp.h"
#include "platform/qt/QtCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPicture>

using namespace vantaro;
using vantaro::test::EnsureGuiApp;

namespace {

QImage White(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    return img;
}

Font Variant(int i) {
    Font f{"Arial", 12};
    switch (i) {
    case 1: f.bold = true; break;
    case 2: f.italic = true; break;
    case 3: f.underline = true; break;
    case 4: f.strikeOut = true; break;
    case 5: f.size = 16; break;
    case 6: f.height = 20; break;
    case 7: f.name = "Courier New"; break;
    case 8: f.color = 0x0000FF; break;
    default: break;
    }
    return f;
}
constexpr int kVariants = 9;

// Pen, brush and font changes interleaved with every kind of drawing, nested in Save/Restore.
void Mixed(Canvas& c) {
    c.SetPen({0x0000FF, 1, PenStyle::Solid});
    c.Line(5, 5, 95, 5);
    c.SetPen({0xFF0000, 1, PenStyle::Solid});
    c.Line(5, 10, 95, 30);  // diagonal: must be blue, not the red of the fill before it
    c.Save();
    c.SetPen({0x00FF00, 3, PenStyle::Dash});
    c.Line(5, 40, 95, 40);
    c.SetFont(Font{"Arial", 14});
    c.TextOut(5, 45, "Mid");
    c.Restore();
    c.Line(5, 70, 95, 90);  // the pen from before Save again
    c.SetPen({0x00FF00, 3, PenStyle::Dash});
    c.Line(5, 95, 95, 95);  // the fill colour used inside Save, after Restore took the painter back
    c.SetBrush({0x00FFFF, BrushStyle::Solid});
    c.Rectangle({100, 5, 150, 40});
    c.FillRect({100, 50, 120, 60}, 0x808080);
    c.SetBrush({0, BrushStyle::Clear});
    c.SetPen({0x000000, 2, PenStyle::Solid});
    c.Rectangle({125, 50, 150, 80});
    c.Line(100, 90, 150, 70);
    Font f{"Arial", 10};
    f.color = 0x008000;
    c.SetFont(f);
    Rect clip{100, 82, 140, 100};
    c.TextOut(100, 82, "Clipped text", &clip);
}

} // namespace

TEST(QtCanvas, FontVariantsDrawAsOnAFreshCanvasWhateverWasDrawnBefore) {
    EnsureGuiApp();
    auto draw = [](Canvas& c, int i) {
        c.SetFont(Variant(i));
        c.TextOut(2, 30 * i, "Wg" + std::to_string(c.TextWidth("Wg")));
    };
    QImage shared = White(240, 30 * kVariants);
    {
        QtCanvas c(&shared);
        // Every variant after all the others, first inside Save/Restore and then again after it, so a
        // font cached under too coarse a key, or a painter font that Restore took back, shows up.
        for (int i = 0; i < kVariants; ++i) {
            c.Save();
            c.SetFont(Variant(0));  // one field away from the variant
            draw(c, i);
            c.Restore();
            c.SetFont(Variant(i));
            c.TextOut(122, 30 * i, "Wg" + std::to_string(c.TextWidth("Wg")));
        }
    }
    for (int i = 0; i < kVariants; ++i) {
        SCOPED_TRACE(i);
        QImage alone = White(240, 30 * kVariants);
        {
            QtCanvas c(&alone);
            draw(c, i);
        }
        const QImage expected = alone.copy(0, 30 * i, 120, 30);
        EXPECT_EQ(shared.copy(0, 30 * i, 120, 30), expected);
        EXPECT_EQ(shared.copy(120, 30 * i, 120, 30), expected);
    }
}

TEST(QtCanvas, EnginesWithEmulatedFillsDrawTheSamePixels) {
    EnsureGuiApp();
    QImage direct = White(160, 100);
    {
        QtCanvas c(&direct);
        Mixed(c);
    }
    // QPicture's engine is not a QPaintEngineEx, like the PDF writer's and the printer's.
    QPicture picture;
    {
        QtCanvas c(&picture);
        Mixed(c);
    }
    QImage replayed = White(160, 100);
    {
        QPainter p(&replayed);
        p.drawPicture(0, 0, picture);
    }
    EXPECT_EQ(direct, replayed);
}
