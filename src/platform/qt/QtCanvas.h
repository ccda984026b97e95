// The Canvas on a QPainter: paints a QImage, a QPdfWriter, a QPrinter or a widget in fixed logical
// coordinates of 96 per inch whatever the device resolution.
#pragma once

#include "base/StringCache.h"
#include "platform/Canvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class QPaintDevice;

namespace vantaro {

class QtCanvas : public Canvas {
public:
    // Paints on the device, mapping 96 logical pixels to one inch of the device.
    explicit QtCanvas(QPaintDevice* device);
    // Paints through a painter that is already active (a widget's paint event); the painter's transform
    // is taken as the logical-to-device mapping.
    explicit QtCanvas(QPainter* painter);
    ~QtCanvas() override;

    void SetPen(const Pen& pen) override;
    void SetBrush(const Brush& brush) override;
    void SetFont(const Font& font) override;
    const Pen& GetPen() const override { return state_.pen; }
    const Brush& GetBrush() const override { return state_.brush; }
    const Font& GetFont() const override { return state_.font; }
    void Save() override;
    void Restore() override;
    void IntersectClip(const Rect& r) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Rectangle(const Rect& r) override;
    void FillRect(const Rect& r, Color color) override;
    void TextOut(int x, int y, const std::string& text, const Rect* clip = nullptr) override;
    void DrawImage(const Image& image, const Rect& target) override;
    int TextWidth(const std::string& text) override;
    FontMetrics GetFontMetrics() override;

    // The painter's pen, brush and font are brought up to date only when a drawing call needs them, so
    // code that paints on it directly sets its own.
    QPainter& Painter() { return *painter_; }
    // Ends painting on an owned painter (needed before a QPdfWriter/QPrinter file is complete).
    void End();

    static QFont ToQFont(const Font& font);

private:
    // A QFont built once per distinct face, size and style, with its metrics: building a QFont and its
    // metrics means a font lookup, which dominated drawing pages of many small text cells.
    // Widths are kept per string: laying out a page measures every cell's text, and a report's texts
    // repeat from row to row while a measure means shaping the string anew.
    struct ResolvedFont {
        explicit ResolvedFont(const QFont& f) : font(f), metrics(f) {}
        QFont font;
        QFontMetricsF metrics;
        mutable TStringCache<int> widths{1u << 17};
        // Numbers, dates and times (digits and a few signs) are mostly new strings: once the font is
        // seen to shape every pair and triple of these characters to the sum of their advances, their
        // widths are added up instead of shaped.
        mutable std::array<qreal, 128> advance{};
        mutable int additive = 0;  // texts of those characters measured so far; -1: they do not add up
    };
    static bool AddedWidth(const ResolvedFont& f, const std::string& text, qreal& width);
    using FontKey = std::tuple<std::string, int, bool, bool, bool, bool>;
    struct State {
        Pen pen;
        Brush brush;
        Font font;
        std::shared_ptr<const ResolvedFont> resolved;
    };
    // What the painter holds now, which may lag behind State until a drawing call needs it. Pushed with
    // the painter's own save so that a restore of both agrees.
    struct PainterState {
        std::shared_ptr<const ResolvedFont> font;
        bool penAndBrush = false;        // painter has the canvas pen and brush
        std::optional<QRgb> fillColor;   // painter has no pen and a solid brush of this colour
    };
    std::shared_ptr<const ResolvedFont> Resolve(const Font& font);
    void UsePenAndBrush();
    void UseFont();
    void Fill(const QRect& r, const QColor& color);

    std::unique_ptr<QPainter> owned_;
    QPainter* painter_;
    // Engines that are not QPaintEngineEx (PDF, printers) emulate QPainter::fillRect by swapping pen and
    // brush around each call, and every swap restarts the PDF graphics state; those get fills drawn in a
    // kept no-pen state instead.
    bool emulatedFills_ = false;
    State state_;
    PainterState painted_;
    std::vector<std::pair<State, PainterState>> stack_;
    std::map<FontKey, std::shared_ptr<const ResolvedFont>> fonts_;
};

// A canvas that only measures text, at 96 logical pixels an inch: what a grid measures on, with its
// window or without one, so both lay out the same columns.
std::unique_ptr<Canvas> MakeMeasureCanvas();

QColor ToQColor(Color c);
QImage ToQImage(const Image& image);
Image FromQImage(const QImage& image);

// Renders a drawing function onto a white image of width x height logical pixels and saves it as PNG.
template <typename Fn>
bool RenderToPng(const QString& file, int width, int height, Fn&& draw) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.setDotsPerMeterX(3780);  // 96 dpi
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    {
        QtCanvas canvas(&img);
        draw(static_cast<Canvas&>(canvas));
    }
    return img.save(file, "PNG");
}

} // namespace vantaro
