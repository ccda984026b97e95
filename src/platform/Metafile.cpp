#include "platform/Metafile.h"

#include <algorithm>

namespace vantaro {

Metafile::Metafile(Canvas* measure) : measure_(measure) {}

void Metafile::SetPen(const Pen& pen) {
    state_.pen = pen;
    commands_.emplace_back(SetPenCmd{pen});
}
void Metafile::SetBrush(const Brush& brush) {
    state_.brush = brush;
    commands_.emplace_back(SetBrushCmd{brush});
}
void Metafile::SetFont(const Font& font) {
    state_.font = font;
    commands_.emplace_back(SetFontCmd{font});
}
void Metafile::Save() {
    stack_.push_back(state_);
    commands_.emplace_back(SaveCmd{});
}
void Metafile::Restore() {
    // An unbalanced Restore is ignored here and on replay, so a faulty painter cannot pop the
    // target's own saved state.
    if (stack_.empty()) return;
    state_ = stack_.back();
    stack_.pop_back();
    commands_.emplace_back(RestoreCmd{});
}
void Metafile::IntersectClip(const Rect& r) { commands_.emplace_back(ClipCmd{r}); }
void Metafile::Line(int x1, int y1, int x2, int y2) { commands_.emplace_back(LineCmd{x1, y1, x2, y2}); }
void Metafile::Rectangle(const Rect& r) { commands_.emplace_back(RectangleCmd{r}); }
void Metafile::FillRect(const Rect& r, Color color) { commands_.emplace_back(FillRectCmd{r, color}); }
void Metafile::TextOut(int x, int y, const std::string& text, const Rect* clip) {
    commands_.emplace_back(TextCmd{x, y, text, clip != nullptr, clip ? *clip : Rect{}});
}
void Metafile::DrawImage(const Image& image, const Rect& target) {
    commands_.emplace_back(ImageCmd{std::make_shared<const Image>(image), target});
}

// Runs `measure` on the reference canvas with the recorded font, leaving the canvas's own font as it
// was. Only the font is swapped: saving the whole canvas state around each of the thousands of
// measures of a grid page costs more than the measures.
template <typename F>
auto Metafile::Measured(F measure) {
    if (measure_->GetFont() == state_.font) return measure();
    const Font own = measure_->GetFont();
    measure_->SetFont(state_.font);
    auto result = measure();
    measure_->SetFont(own);
    return result;
}

int Metafile::TextWidth(const std::string& text) {
    if (measure_) {
        return Measured([&] { return measure_->TextWidth(text); });
    }
    // Without a reference canvas: half the height per byte, the width of a CJK character being two bytes.
    return static_cast<int>(text.size()) * state_.font.PixelHeight() / 2;
}

FontMetrics Metafile::GetFontMetrics() {
    if (measure_) {
        return Measured([&] { return measure_->GetFontMetrics(); });
    }
    int h = state_.font.PixelHeight();
    int ascent = h * 9 / 10;
    return FontMetrics{h, ascent, h - ascent};
}

void Metafile::Clear() {
    commands_.clear();
    stack_.clear();
    state_ = State{};
}

void Metafile::Play(Canvas& target) const {
    target.Save();
    int depth = 0;
    for (const Command& command : commands_) {
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, SetPenCmd>) target.SetPen(c.pen);
                else if constexpr (std::is_same_v<T, SetBrushCmd>) target.SetBrush(c.brush);
                else if constexpr (std::is_same_v<T, SetFontCmd>) target.SetFont(c.font);
                else if constexpr (std::is_same_v<T, SaveCmd>) { target.Save(); ++depth; }
                else if constexpr (std::is_same_v<T, RestoreCmd>) {
                    if (depth > 0) { target.Restore(); --depth; }
                }
                else if constexpr (std::is_same_v<T, ClipCmd>) target.IntersectClip(c.rect);
                else if constexpr (std::is_same_v<T, LineCmd>) target.Line(c.x1, c.y1, c.x2, c.y2);
                else if constexpr (std::is_same_v<T, RectangleCmd>) target.Rectangle(c.rect);
                else if constexpr (std::is_same_v<T, FillRectCmd>) target.FillRect(c.rect, c.color);
                else if constexpr (std::is_same_v<T, TextCmd>) target.TextOut(c.x, c.y, c.text, c.clipped ? &c.clip : nullptr);
                else if constexpr (std::is_same_v<T, ImageCmd>) target.DrawImage(*c.image, c.target);
            },
            command);
    }
    while (depth-- > 0) target.Restore();
    target.Restore();
}

} // namespace vantaro
