// A canvas drawn at a uniform scale onto another: the grid printed smaller to fit the page width.
// Callers work in their own (larger) units; positions, pen widths and fonts reach the target scaled,
// and measurements come back in the caller's units.
#pragma once

#include "platform/Canvas.h"

#include <vector>

namespace vantaro {

class TScaledCanvas : public Canvas {
public:
    // Target units per caller unit (0 < scale); the caller's origin lands at (dx, dy) of the target.
    TScaledCanvas(Canvas& target, double scale, int dx = 0, int dy = 0);

    void SetPen(const Pen& pen) override;
    void SetBrush(const Brush& brush) override;
    void SetFont(const Font& font) override;
    const Pen& GetPen() const override { return pen_; }
    const Brush& GetBrush() const override { return target_.GetBrush(); }
    const Font& GetFont() const override { return font_; }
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

    double Scale() const { return scale_; }

private:
    int S(int v) const;
    int X(int v) const { return S(v) + dx_; }
    int Y(int v) const { return S(v) + dy_; }
    int U(int v) const;
    Rect S(const Rect& r) const;

    Canvas& target_;
    double scale_;
    int dx_, dy_;
    Pen pen_;
    Font font_;
    std::vector<std::pair<Pen, Font>> stack_;
};

} // namespace vantaro
