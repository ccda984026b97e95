// A recording canvas: keeps every drawing call so a page can be replayed later onto any other canvas
// (preview, printer, PDF). Measuring is delegated to a reference canvas so layout matches the output.
#pragma once

#include "platform/Canvas.h"

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantaro {

class Metafile : public Canvas {
public:
    struct SetPenCmd { Pen pen; };
    struct SetBrushCmd { Brush brush; };
    struct SetFontCmd { Font font; };
    struct SaveCmd {};
    struct RestoreCmd {};
    struct ClipCmd { Rect rect; };
    struct LineCmd { int x1, y1, x2, y2; };
    struct RectangleCmd { Rect rect; };
    struct FillRectCmd { Rect rect; Color color; };
    struct TextCmd { int x, y; std::string text; bool clipped; Rect clip; };
    struct ImageCmd { std::shared_ptr<const Image> image; Rect target; };
    using Command = std::variant<SetPenCmd, SetBrushCmd, SetFontCmd, SaveCmd, RestoreCmd, ClipCmd, LineCmd,
                                 RectangleCmd, FillRectCmd, TextCmd, ImageCmd>;

    // measure may be null: then widths are estimated from the font height.
    explicit Metafile(Canvas* measure = nullptr);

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

    // Replays the recording; the target's state is saved before and restored after.
    void Play(Canvas& target) const;
    // The recording in a compact form (a small fraction of its size in memory), and back: a recorder
    // keeps older pages so. Unpack replaces the commands; vantaro::Error on bytes Pack did not write.
    std::string Pack() const;
    void Unpack(std::string_view packed);
    const std::vector<Command>& Commands() const { return commands_; }
    void Clear();

private:
    struct State { Pen pen; Brush brush; Font font; };
    template <typename F>
    auto Measured(F measure);
    Canvas* measure_;
    State state_;
    std::vector<State> stack_;
    std::vector<Command> commands_;
};

} // namespace vantaro
