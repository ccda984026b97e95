/*
 * Implements the Canvas over a QPainter while keeping two states apart. state_ holds what the
 * caller set, and painted_ holds what the painter actually has; UsePenAndBrush, UseFont and Fill
 * bring the painter up to date only when a drawing call needs it. Save pushes both states together
 * with the painter's own save, so Restore returns them in step. Each distinct face is resolved
 * once into a shared ResolvedFont holding metrics and a width cache. TextWidth adds up
 * per-character advances for digit-like texts once the font has shown them to add up, and
 * otherwise shapes each string and caches the result.
 */
#include "platform/qt/QtCanvas.h"

#include "platform/FontSubstitution.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>

#include <cmath>
#include <vector>

namespace vantaro {

// The low byte of the resolved colour is taken as red, the next as green and the third as blue;
// for example, 0x0000FF gives red 255.
QColor ToQColor(Color c) {
    Color rgb = ResolveColor(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

// Each pixel value is copied unchanged into an ARGB32 scanline, so Image pixels are read in QRgb
// layout; an empty image gives a null QImage.
QImage ToQImage(const Image& image) {
    if (image.IsEmpty()) return QImage();
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) line[x] = image.pixels[static_cast<size_t>(y) * image.width + x];
    }
    return out;
}

Image FromQImage(const QImage& source) {
    Image out;
    if (source.isNull()) return out;
    // Converted first so each scanline holds one QRgb per pixel whatever the source format; a null
    // source gives an empty Image.
    QImage img = source.convertToFormat(QImage::Format_ARGB32);
    out.width = img.width();
    out.height = img.height();
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] = line[x];
    }
    return out;
}

QFont QtCanvas::ToQFont(const Font& font) {
    QFont f;
    auto families = SubstituteFamilies(font.name);
    // An empty substitution list leaves the name as given; otherwise the list becomes the family
    // fallbacks.
    if (families.empty()) {
        f.setFamily(QString::fromStdString(font.name));
    } else {
        QStringList list;
        for (const auto& fam : families) list << QString::fromStdString(fam);
        f.setFamilies(list);
    }
    // Pixel sizes in logical units: the painter's scale carries them to the device, so point sizes
    // are never converted twice.
    f.setPixelSize(std::max(1, font.PixelHeight()));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QtCanvas::QtCanvas(QPaintDevice* device) : owned_(std::make_unique<QPainter>(device)), painter_(owned_.get()) {
    // One logical unit becomes 1/96 inch; for example, a 300 dpi device gets a scale of 3.125. The
    // Set calls below mark the painter state stale and resolve the default font, so
    // state_.resolved is set before any text call.
    double sx = device->logicalDpiX() / 96.0;
    double sy = device->logicalDpiY() / 96.0;
    painter_->scale(sx, sy);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    if (const QPaintEngine* engine = painter_->paintEngine()) emulatedFills_ = !engine->isExtended();
    SetPen(state_.pen);
    SetBrush(state_.brush);
    SetFont(state_.font);
}

QtCanvas::QtCanvas(QPainter* painter) : painter_(painter) {
    // The caller's painter state is saved here and restored in the destructor, and no scale is
    // added.
    painter_->save();
    if (const QPaintEngine* engine = painter_->paintEngine()) emulatedFills_ = !engine->isExtended();
    SetPen(state_.pen);
    SetBrush(state_.brush);
    SetFont(state_.font);
}

QtCanvas::~QtCanvas() {
    if (owned_) {
        End();
    } else {
        while (!stack_.empty()) Restore();
        painter_->restore();
    }
}

void QtCanvas::End() {
    // Does nothing once the painter has ended, so the destructor's call after an explicit End is
    // harmless.
    if (owned_ && owned_->isActive()) owned_->end();
}

std::shared_ptr<const QtCanvas::ResolvedFont> QtCanvas::Resolve(const Font& font) {
    // Colour, angle and direction are not in the key: TextOut applies them on each call.
    FontKey key{font.name, font.PixelHeight(), font.bold, font.italic, font.underline, font.strikeOut};
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    // A report uses a handful of fonts; the bound only guards against a caller that sweeps sizes.
    if (fonts_.size() >= 64) fonts_.clear();
    auto resolved = std::make_shared<const ResolvedFont>(ToQFont(font));
    fonts_.emplace(std::move(key), resolved);
    return resolved;
}

void QtCanvas::UsePenAndBrush() {
    if (painted_.penAndBrush) return;
    const Pen& p = state_.pen;
    if (p.style == PenStyle::Clear) {
        painter_->setPen(Qt::NoPen);
    } else {
        QPen pen(ToQColor(p.color));
        // Widths below 1 become 1. Qt measures dash patterns in pen widths, so dashes scale with
        // thickness.
        pen.setWidth(std::max(1, p.width));
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        switch (p.style) {
        case PenStyle::Dash: pen.setDashPattern({6, 2}); break;
        case PenStyle::Dot: pen.setDashPattern({1, 1}); break;
        case PenStyle::DashDot: pen.setDashPattern({6, 2, 1, 2}); break;
        case PenStyle::DashDotDot: pen.setDashPattern({6, 2, 1, 2, 1, 2}); break;
        default: break;
        }
        painter_->setPen(pen);
    }
    if (state_.brush.style == BrushStyle::Clear) painter_->setBrush(Qt::NoBrush);
    else painter_->setBrush(ToQColor(state_.brush.color));
    painted_.penAndBrush = true;
    // The painter no longer holds Fill's no-pen brush, so the next Fill must set it again.
    painted_.fillColor.reset();
}

void QtCanvas::UseFont() {
    // Setting a font on a painter copies and re-resolves it for the device every time, so only a
    // different font is set.
    if (painted_.font == state_.resolved) return;
    painter_->setFont(state_.resolved->font);
    painted_.font = state_.resolved;
}

void QtCanvas::Fill(const QRect& r, const QColor& color) {
    if (!emulatedFills_) {
        painter_->fillRect(r, color);
        return;
    }
    // The same no-pen rectangle QPainter's own emulation draws, without restoring pen and brush after it.
    if (painted_.fillColor != color.rgb()) {
        painter_->setPen(Qt::NoPen);
        painter_->setBrush(color);
        painted_.fillColor = color.rgb();
        painted_.penAndBrush = false;
    }
    painter_->drawRect(r);
}

void QtCanvas::SetPen(const Pen& pen) {
    state_.pen = pen;
    painted_.penAndBrush = false;
}

void QtCanvas::SetBrush(const Brush& brush) {
    state_.brush = brush;
    painted_.penAndBrush = false;
}

void QtCanvas::SetFont(const Font& font) {
    const Font& old = state_.font;
    // Colour, angle or direction changes keep the current ResolvedFont; only a different face,
    // size or style resolves again.
    const bool sameFace = state_.resolved && font.name == old.name && font.PixelHeight() == old.PixelHeight() &&
                          font.bold == old.bold && font.italic == old.italic && font.underline == old.underline &&
                          font.strikeOut == old.strikeOut;
    if (!sameFace) state_.resolved = Resolve(font);
    state_.font = font;
}

void QtCanvas::Save() {
    stack_.emplace_back(state_, painted_);
    painter_->save();
}

void QtCanvas::Restore() {
    // An unmatched Restore does nothing and leaves the painter's own stack alone, keeping it in
    // step with stack_.
    if (stack_.empty()) return;
    painter_->restore();
    state_ = std::move(stack_.back().first);
    painted_ = std::move(stack_.back().second);
    stack_.pop_back();
}

void QtCanvas::IntersectClip(const Rect& r) {
    // Negative sizes become 0, so an inverted rectangle clips everything away.
    painter_->setClipRect(QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height())), Qt::IntersectClip);
}


void QtCanvas::Line(int x1, int y1, int x2, int y2) {
    if (state_.pen.style == PenStyle::Clear) return;
    const int w = std::max(1, state_.pen.width);
    if (x1 != x2 && y1 != y2) {
        UsePenAndBrush();
        // Antialiasing stays off afterwards, and the 0.5 offsets put the line through pixel
        // centres.
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
        return;
    }
    // Horizontal and vertical lines are filled pixel runs: exact coverage on every device, the end
    // point left out as the desktop platform does, thick pens centred on the line.
    const bool horizontal = y1 == y2;
    int a = horizontal ? x1 : y1, b = horizontal ? x2 : y2;
    if (a == b) return;
    // The end point is left out: x1=2, x2=5 fills 2..4, and x1=5, x2=2 fills 3..5.
    int from = a < b ? a : b + 1;
    int to = a < b ? b : a + 1;  // exclusive
    // Centres thick pens on the line: width 3 covers y-1..y+1, while width 2 covers y..y+1.
    const int across = (horizontal ? y1 : x1) - (w - 1) / 2;
    const QColor color = ToQColor(state_.pen.color);
    auto run = [&](int s, int e) {
        if (e <= s) return;
        if (horizontal) Fill(QRect(s, across, e - s, w), color);
        else Fill(QRect(across, s, w, e - s), color);
    };
    const std::vector<int> pattern = PenDashRuns(state_.pen.style);
    if (pattern.empty()) {
        run(from, to);
        return;
    }
    std::size_t i = 0;
    // Even entries of the pattern are painted and odd ones skipped; the last dash is cut at `to`.
    for (int pos = from; pos < to; i = (i + 1) % pattern.size()) {
        int len = pattern[i];
        if (i % 2 == 0) run(pos, std::min(pos + len, to));
        pos += len;
    }
}

void QtCanvas::Rectangle(const Rect& r) {
    if (r.IsEmpty()) return;
    // The fill goes first so the outline lies over it. The edges run along the top row, row
    // bottom-1, the left column and column right-1, with each Line leaving out its end point.
    if (state_.brush.style != BrushStyle::Clear)
        Fill(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(state_.brush.color));
    if (state_.pen.style == PenStyle::Clear) return;
    Line(r.left, r.top, r.right, r.top);
    Line(r.left, r.bottom - 1, r.right, r.bottom - 1);
    Line(r.left, r.top, r.left, r.bottom);
    Line(r.right - 1, r.top, r.right - 1, r.bottom);
}

void QtCanvas::FillRect(const Rect& r, Color color) {
    if (r.IsEmpty()) return;
    Fill(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(color));
}

void QtCanvas::TextOut(int x, int y, const std::string& text, const Rect* clip) {
    UseFont();
    // Clip, pen, direction and transform are set only for this text, and the restore also puts
    // back the pen replaced by the text colour.
    painter_->save();
    if (clip) IntersectClip(*clip);
    painter_->setPen(ToQColor(state_.font.color));
    painter_->setLayoutDirection(state_.font.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    // y is the top of the text, and the ascent moves it down to the baseline; rotated text turns
    // about (x, y).
    const double ascent = state_.resolved->metrics.ascent();
    if (state_.font.angle != 0) {
        painter_->translate(x, y);
        painter_->rotate(-state_.font.angle);
        painter_->drawText(QPointF(0, ascent), s);
    } else {
        // Unrotated text needs no transform of its own; a changed transform restarts the PDF graphics state.
        painter_->drawText(QPointF(x, y + ascent), s);
    }
    painter_->restore();
}

void QtCanvas::DrawImage(const Image& image, const Rect& target) {
    if (image.IsEmpty() || target.IsEmpty()) return;
    painter_->save();
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_->drawImage(QRect(target.left, target.top, target.Width(), target.Height()), ToQImage(image));
    painter_->restore();
}

namespace {
constexpr std::string_view kAdditive = "0123456789.,:-/ ";
// Measured the usual way before the font is checked: a font used for a few texts is never checked.
constexpr int kCheckAfter = 1000;
} // namespace

// additive counts texts of these 16 characters from 0 up to 1000 and returns false meanwhile. At
// 1000 it measures each character, then checks every pair (256) and triple (4096) against the
// summed advances. A match sets it to 1001 for good; any mismatch sets -1, and summing is never
// tried again.
bool QtCanvas::AddedWidth(const ResolvedFont& f, const std::string& text, qreal& width) {
    if (f.additive < 0 || text.empty()) return false;
    for (char c : text)
        if (kAdditive.find(c) == std::string_view::npos) return false;
    if (f.additive < kCheckAfter) {
        ++f.additive;
        return false;
    }
    if (f.additive == kCheckAfter) {
        auto measure = [&](const QString& s) { return f.metrics.horizontalAdvance(s); };
        for (char c : kAdditive) f.advance[static_cast<unsigned char>(c)] = measure(QString(QChar(c)));
        auto adv = [&](char c) { return f.advance[static_cast<unsigned char>(c)]; };
        f.additive = kCheckAfter + 1;
        for (char a : kAdditive)
            for (char b : kAdditive) {
                const QString ab = QString(QChar(a)) + QChar(b);
                if (measure(ab) != adv(a) + adv(b)) f.additive = -1;
                for (char c : kAdditive)
                    if (f.additive > 0 && measure(ab + QChar(c)) != adv(a) + adv(b) + adv(c)) f.additive = -1;
                if (f.additive < 0) return false;
            }
    }
    width = 0;
    for (char c : text) width += f.advance[static_cast<unsigned char>(c)];
    return true;
}

int QtCanvas::TextWidth(const std::string& text) {
    const ResolvedFont& f = *state_.resolved;
    // Tries summed advances first, then the per-string cache, and only then shapes the string and
    // caches its rounded width.
    if (qreal added = 0; AddedWidth(f, text, added)) return static_cast<int>(std::lround(added));
    if (const int* w = f.widths.Find(text)) return *w;
    return f.widths.Insert(text, static_cast<int>(std::lround(
        f.metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size()))))));
}

FontMetrics QtCanvas::GetFontMetrics() {
    const QFontMetricsF& fm = state_.resolved->metrics;
    FontMetrics m;
    m.ascent = static_cast<int>(std::lround(fm.ascent()));
    m.descent = static_cast<int>(std::lround(fm.descent()));
    // Adds the already-rounded parts: an ascent of 10.4 and a descent of 3.4 give 13, not 14.
    m.height = m.ascent + m.descent;
    return m;
}

namespace {

// The image first, so it is there when the canvas opens its painter on it.
struct MeasureImage {
    QImage image{1, 1, QImage::Format_ARGB32};
    MeasureImage()
    {
        image.setDotsPerMeterX(3780); // 96 dpi
        image.setDotsPerMeterY(3780);
    }
};

class MeasureCanvas : private MeasureImage, public QtCanvas {
public:
    // Both resolutions are 96 dpi, so the scale is 1 and widths come out in logical pixels.
    MeasureCanvas() : QtCanvas(&image) {}
};

} // namespace

std::unique_ptr<Canvas> MakeMeasureCanvas() { return std::make_unique<MeasureCanvas>(); }

} // namespace vantaro
