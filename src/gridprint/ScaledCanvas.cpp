/*
 * Wraps a target canvas and forwards each drawing call with coordinates multiplied by the scale
 * and shifted by the offset. Pen widths and font heights are scaled on the way in, and text
 * measurements are divided on the way out. The pen and font the caller set are kept unscaled for
 * GetPen and GetFont, on a stack that follows the target's Save and Restore.
 */
#include "gridprint/ScaledCanvas.h"

#include <algorithm>
#include <cmath>

namespace vantaro {

TScaledCanvas::TScaledCanvas(Canvas& target, double scale, int dx, int dy)
    : target_(target), scale_(scale > 0 ? scale : 1.0), dx_(dx), dy_(dy), pen_(target.GetPen()), font_(target.GetFont()) {}

int TScaledCanvas::S(int v) const { return static_cast<int>(std::lround(v * scale_)); }
int TScaledCanvas::U(int v) const { return static_cast<int>(std::lround(v / scale_)); }
// With a scale of 0.5 and dx of 10, X(100) is 60.
Rect TScaledCanvas::S(const Rect& r) const { return Rect{X(r.left), Y(r.top), X(r.right), Y(r.bottom)}; }

void TScaledCanvas::SetPen(const Pen& pen) {
    pen_ = pen;
    Pen p = pen;
    // A scaled pen is at least one pixel wide.
    p.width = std::max(1, S(pen.width));
    target_.SetPen(p);
}

void TScaledCanvas::SetBrush(const Brush& brush) { target_.SetBrush(brush); }

void TScaledCanvas::SetFont(const Font& font) {
    font_ = font;
    Font f = font;
    // The height in pixels carries the scale; the point size would not.
    f.height = -std::max(1, static_cast<int>(std::lround(font.PixelHeight() * scale_)));
    target_.SetFont(f);
}

void TScaledCanvas::Save() {
    stack_.emplace_back(pen_, font_);
    target_.Save();
}

void TScaledCanvas::Restore() {
    // An unbalanced Restore still reaches the target but leaves the kept pen and font as they are.
    if (!stack_.empty()) {
        pen_ = stack_.back().first;
        font_ = stack_.back().second;
        stack_.pop_back();
    }
    target_.Restore();
}

void TScaledCanvas::IntersectClip(const Rect& r) { target_.IntersectClip(S(r)); }
void TScaledCanvas::Line(int x1, int y1, int x2, int y2) { target_.Line(X(x1), Y(y1), X(x2), Y(y2)); }
void TScaledCanvas::Rectangle(const Rect& r) { target_.Rectangle(S(r)); }
void TScaledCanvas::FillRect(const Rect& r, Color color) { target_.FillRect(S(r), color); }

void TScaledCanvas::TextOut(int x, int y, const std::string& text, const Rect* clip) {
    if (clip) {
        Rect c = S(*clip);
        target_.TextOut(X(x), Y(y), text, &c);
    } else {
        target_.TextOut(X(x), Y(y), text, nullptr);
    }
}

void TScaledCanvas::DrawImage(const Image& image, const Rect& r) { target_.DrawImage(image, S(r)); }
// Text is measured with the scaled font and then brought back: 50 target pixels at scale 0.5 are
// 100 caller units.
int TScaledCanvas::TextWidth(const std::string& text) { return U(target_.TextWidth(text)); }

FontMetrics TScaledCanvas::GetFontMetrics() {
    FontMetrics m = target_.GetFontMetrics();
    return FontMetrics{U(m.height), U(m.ascent), U(m.descent)};
}

} // namespace vantaro
