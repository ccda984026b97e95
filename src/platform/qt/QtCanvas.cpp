#include "platform/qt/QtCanvas.h"

#include "platform/FontSubstitution.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QString>

#include <cmath>
#include <vector>

namespace vantaro {

QColor ToQColor(Color c) {
    Color rgb = ResolveColor(c);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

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
    double sx = device->logicalDpiX() / 96.0;
    double sy = device->logicalDpiY() / 96.0;
    painter_->scale(sx, sy);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    SetPen(state_.pen);
    SetBrush(state_.brush);
    SetFont(state_.font);
}

QtCanvas::QtCanvas(QPainter* painter) : painter_(painter) {
    painter_->save();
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
    if (owned_ && owned_->isActive()) owned_->end();
}

void QtCanvas::ApplyPen() {
    const Pen& p = state_.pen;
    if (p.style == PenStyle::Clear) {
        painter_->setPen(Qt::NoPen);
        return;
    }
    QPen pen(ToQColor(p.color));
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

void QtCanvas::SetPen(const Pen& pen) {
    state_.pen = pen;
    ApplyPen();
}

void QtCanvas::SetBrush(const Brush& brush) {
    state_.brush = brush;
    if (brush.style == BrushStyle::Clear) painter_->setBrush(Qt::NoBrush);
    else painter_->setBrush(ToQColor(brush.color));
}

void QtCanvas::SetFont(const Font& font) {
    state_.font = font;
    qfont_ = ToQFont(font);
    painter_->setFont(qfont_);
}

void QtCanvas::Save() {
    stack_.push_back(state_);
    painter_->save();
}

void QtCanvas::Restore() {
    if (stack_.empty()) return;
    painter_->restore();
    state_ = stack_.back();
    stack_.pop_back();
    qfont_ = ToQFont(state_.font);
}

void QtCanvas::IntersectClip(const Rect& r) {
    painter_->setClipRect(QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height())), Qt::IntersectClip);
}

namespace {
// On/off run lengths of the styled pens, as the desktop platform draws one-pixel styled lines.
std::vector<int> DashPattern(PenStyle style) {
    switch (style) {
    case PenStyle::Dash: return {18, 6};
    case PenStyle::Dot: return {3, 3};
    case PenStyle::DashDot: return {9, 6, 3, 6};
    case PenStyle::DashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}
} // namespace

void QtCanvas::Line(int x1, int y1, int x2, int y2) {
    if (state_.pen.style == PenStyle::Clear) return;
    const int w = std::max(1, state_.pen.width);
    if (x1 != x2 && y1 != y2) {
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->drawLine(QPointF(x1 + 0.5, y1 + 0.5), QPointF(x2 + 0.5, y2 + 0.5));
        return;
    }
    // Horizontal and vertical lines are filled pixel runs: exact coverage on every device, the end
    // point left out as the desktop platform does, thick pens centred on the line.
    const bool horizontal = y1 == y2;
    int a = horizontal ? x1 : y1, b = horizontal ? x2 : y2;
    if (a == b) return;
    int from = a < b ? a : b + 1;
    int to = a < b ? b : a + 1;  // exclusive
    const int across = (horizontal ? y1 : x1) - (w - 1) / 2;
    const QColor color = ToQColor(state_.pen.color);
    auto run = [&](int s, int e) {
        if (e <= s) return;
        if (horizontal) painter_->fillRect(QRect(s, across, e - s, w), color);
        else painter_->fillRect(QRect(across, s, w, e - s), color);
    };
    std::vector<int> pattern = DashPattern(state_.pen.style);
    if (pattern.empty()) {
        run(from, to);
        return;
    }
    std::size_t i = 0;
    for (int pos = from; pos < to; i = (i + 1) % pattern.size()) {
        int len = pattern[i];
        if (i % 2 == 0) run(pos, std::min(pos + len, to));
        pos += len;
    }
}

void QtCanvas::Rectangle(const Rect& r) {
    if (r.IsEmpty()) return;
    if (state_.brush.style != BrushStyle::Clear)
        painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(state_.brush.color));
    if (state_.pen.style == PenStyle::Clear) return;
    Line(r.left, r.top, r.right, r.top);
    Line(r.left, r.bottom - 1, r.right, r.bottom - 1);
    Line(r.left, r.top, r.left, r.bottom);
    Line(r.right - 1, r.top, r.right - 1, r.bottom);
}

void QtCanvas::FillRect(const Rect& r, Color color) {
    if (r.IsEmpty()) return;
    painter_->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), ToQColor(color));
}

void QtCanvas::TextOut(int x, int y, const std::string& text, const Rect* clip) {
    painter_->save();
    if (clip) IntersectClip(*clip);
    painter_->setPen(ToQColor(state_.font.color));
    QFontMetricsF fm(qfont_);
    painter_->translate(x, y);
    if (state_.font.angle != 0) painter_->rotate(-state_.font.angle);
    painter_->drawText(QPointF(0, fm.ascent()), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    painter_->restore();
}

void QtCanvas::DrawImage(const Image& image, const Rect& target) {
    if (image.IsEmpty() || target.IsEmpty()) return;
    painter_->save();
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter_->drawImage(QRect(target.left, target.top, target.Width(), target.Height()), ToQImage(image));
    painter_->restore();
}

int QtCanvas::TextWidth(const std::string& text) {
    QFontMetricsF fm(qfont_);
    return static_cast<int>(std::lround(fm.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<int>(text.size())))));
}

FontMetrics QtCanvas::GetFontMetrics() {
    QFontMetricsF fm(qfont_);
    FontMetrics m;
    m.ascent = static_cast<int>(std::lround(fm.ascent()));
    m.descent = static_cast<int>(std::lround(fm.descent()));
    m.height = m.ascent + m.descent;
    return m;
}

} // namespace vantaro
