/*
 * Records each Canvas call as a Command variant in commands_, while state_ and stack_ track the
 * pen, brush and font so the getters and text measures answer as the target would. Measures go to
 * the reference canvas through Measured with the recorded font, or are estimated from the font
 * height when there is none. Play replays the commands onto another canvas inside its own Save and
 * Restore, and closes any unmatched Saves. Pack writes each command as a tag byte (the variant
 * index) followed by zig-zag varints and length-prefixed bytes. Unpack reads that back, and its
 * case numbers must follow the variant's order.
 */
#include "platform/Metafile.h"

#include "base/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vantaro {

// measure_ is not owned; a null one makes TextWidth and GetFontMetrics use their height-based
// estimates.
Metafile::Metafile(Canvas* measure) : measure_(measure) {}

void Metafile::SetPen(const Pen& pen) {
    // state_ is updated as well as recorded, so GetPen and later measures see the pen in effect at
    // this point of the recording.
    state_.pen = pen;
    commands_.emplace_back(SetPenCmd{pen});
}
void Metafile::SetBrush(const Brush& brush) {
    state_.brush = brush;
    commands_.emplace_back(SetBrushCmd{brush});
}
void Metafile::SetFont(const Font& font) {
    // The font in state_ is the one Measured puts on the reference canvas, so any width asked for
    // after this call is measured with it.
    state_.font = font;
    commands_.emplace_back(SetFontCmd{font});
}
void Metafile::Save() {
    // The whole State is copied, so Restore brings back pen, brush and font together; clipping is
    // not part of State and is left to the target on replay.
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
// Clips are only recorded, not tracked here; the replay target applies them and drops them at its
// Restore.
void Metafile::IntersectClip(const Rect& r) { commands_.emplace_back(ClipCmd{r}); }
void Metafile::Line(int x1, int y1, int x2, int y2) { commands_.emplace_back(LineCmd{x1, y1, x2, y2}); }
void Metafile::Rectangle(const Rect& r) { commands_.emplace_back(RectangleCmd{r}); }
void Metafile::FillRect(const Rect& r, Color color) { commands_.emplace_back(FillRectCmd{r, color}); }
void Metafile::TextOut(int x, int y, const std::string& text, const Rect* clip) {
    // The rectangle is copied into the command because the pointer need not outlive this call;
    // clipped tells Play whether to pass it on.
    commands_.emplace_back(TextCmd{x, y, text, clip != nullptr, clip ? *clip : Rect{}});
}
void Metafile::DrawImage(const Image& image, const Rect& target) {
    // The image is copied once into a shared const Image, so copies of the command share its
    // pixels instead of duplicating them.
    commands_.emplace_back(ImageCmd{std::make_shared<const Image>(image), target});
}

// Runs `measure` on the reference canvas with the recorded font, leaving the canvas's own font as it
// was. Only the font is swapped: saving the whole canvas state around each of the thousands of
// measures of a grid page costs more than the measures.
template <typename F>
auto Metafile::Measured(F measure) {
    // Font compares every field, so the swap is skipped only when the reference canvas already
    // holds an identical font.
    if (measure_->GetFont() == state_.font) return measure();
    const Font own = measure_->GetFont();
    measure_->SetFont(state_.font);
    auto result = measure();
    measure_->SetFont(own);
    return result;
}

// With a 10-point font and height 0, PixelHeight is 13, so without a reference canvas "abc" is
// estimated at 3 * 13 / 2 = 19 pixels.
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
    // Ascent is taken as nine tenths of the pixel height, rounded down, and descent as the rest: a
    // 13-pixel font gives ascent 11 and descent 2.
    int h = state_.font.PixelHeight();
    int ascent = h * 9 / 10;
    return FontMetrics{h, ascent, h - ascent};
}

void Metafile::Clear() {
    // measure_ is kept; the commands, the saved states and the current pen, brush and font go back
    // to their defaults.
    commands_.clear();
    stack_.clear();
    state_ = State{};
}

void Metafile::Play(Canvas& target) const {
    // The outer Save keeps the recording's pen, brush, font and clip changes from leaking into the
    // target's later drawing.
    target.Save();
    // depth counts replayed Saves not yet restored, so a RestoreCmd without a matching SaveCmd
    // (Unpack can produce one) cannot pop the outer Save or the target's own states; the loop
    // after the commands closes any Saves left open.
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
    // Matches the Save made before the commands.
    target.Restore();
}

namespace {

// Numbers as zig-zag variable-length integers: coordinates on a page take one or two bytes.
void PutInt(std::string& out, std::int64_t v) {
    // Zig-zag folds the sign into the lowest bit, so 0, -1, 1, -2 become 0, 1, 2, 3 and small
    // negative offsets stay short too.
    auto u = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    // Seven bits per byte, lowest first, with the high bit marking that more follow: 300 zig-zags
    // to 600 and is written as 0xD8 0x04.
    while (u >= 0x80) {
        out += static_cast<char>(static_cast<std::uint8_t>(u) | 0x80);
        u >>= 7;
    }
    out += static_cast<char>(u);
}

void PutText(std::string& out, std::string_view text) {
    // The length comes first and the bytes follow unchanged, so text may hold any byte, zero
    // included.
    PutInt(out, static_cast<std::int64_t>(text.size()));
    out.append(text);
}

void PutRect(std::string& out, const Rect& r) {
    PutInt(out, r.left);
    PutInt(out, r.top);
    // Width and height are stored instead of right and bottom, computed in 64 bits so the
    // subtraction cannot overflow int.
    PutInt(out, static_cast<std::int64_t>(r.right) - r.left);
    PutInt(out, static_cast<std::int64_t>(r.bottom) - r.top);
}

class Unpacker {
public:
    explicit Unpacker(std::string_view data) : data_(data) {}
    bool AtEnd() const { return pos_ >= data_.size(); }
    std::uint8_t Byte() {
        // Every read goes through Byte or Bytes, so running out of data throws instead of reading
        // past the end.
        if (AtEnd()) Fail();
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    std::int64_t Int() {
        std::uint64_t u = 0;
        for (int shift = 0;; shift += 7) {
            // A 64-bit value needs at most ten bytes (shifts 0 to 63); a further continuation byte
            // means the data is damaged.
            if (shift > 63) Fail();
            const std::uint8_t b = Byte();
            u |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) break;
        }
        // Undoes the zig-zag with the low bit as the sign: 3 gives 1 ^ -1 = -2.
        return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
    }
    int Int32() { return static_cast<int>(Int()); }
    std::string_view Bytes(std::size_t n) {
        // n is compared against the bytes left, so a huge length cannot make pos_ + n wrap around.
        if (n > data_.size() - pos_) Fail();
        // The view points into the packed data and is valid only as long as that data; Text copies
        // it into a string.
        const std::string_view v = data_.substr(pos_, n);
        pos_ += n;
        return v;
    }
    std::string Text() { return std::string(Bytes(static_cast<std::size_t>(Int()))); }
    Rect R() {
        Rect r;
        r.left = Int32();
        r.top = Int32();
        // right and bottom are rebuilt from the stored width and height, the inverse of PutRect.
        r.right = static_cast<int>(r.left + Int());
        r.bottom = static_cast<int>(r.top + Int());
        return r;
    }
    [[noreturn]] static void Fail() { throw Error("页面记录已损坏"); }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

} // namespace

std::string Metafile::Pack() const {
    std::string out;
    // Twelve bytes per command is only a starting reserve; the string grows as needed.
    out.reserve(commands_.size() * 12);
    for (const Command& command : commands_) {
        // The tag is the variant's alternative index, 0 for SetPenCmd through 10 for ImageCmd;
        // reordering Command changes the format and Unpack's cases must follow.
        out += static_cast<char>(command.index());
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, SetPenCmd>) {
                    // Colours are unsigned and stay positive here, so a system colour with its
                    // high bit set takes five bytes.
                    PutInt(out, c.pen.color);
                    PutInt(out, c.pen.width);
                    PutInt(out, static_cast<int>(c.pen.style));
                } else if constexpr (std::is_same_v<T, SetBrushCmd>) {
                    PutInt(out, c.brush.color);
                    PutInt(out, static_cast<int>(c.brush.style));
                } else if constexpr (std::is_same_v<T, SetFontCmd>) {
                    const Font& f = c.font;
                    PutText(out, f.name);
                    PutInt(out, f.size);
                    PutInt(out, f.height);
                    // The four style flags share one number: bold 1, italic 2, underline 4,
                    // strike-out 8.
                    PutInt(out, f.bold | f.italic << 1 | f.underline << 2 | f.strikeOut << 3);
                    PutInt(out, f.charset);
                    PutInt(out, f.color);
                    PutInt(out, f.angle);
                } else if constexpr (std::is_same_v<T, ClipCmd> || std::is_same_v<T, RectangleCmd>) {
                    PutRect(out, c.rect);
                } else if constexpr (std::is_same_v<T, LineCmd>) {
                    PutInt(out, c.x1);
                    PutInt(out, c.y1);
                    // The end point is stored as an offset from the start, so short lines cost one
                    // or two bytes per coordinate.
                    PutInt(out, static_cast<std::int64_t>(c.x2) - c.x1);
                    PutInt(out, static_cast<std::int64_t>(c.y2) - c.y1);
                } else if constexpr (std::is_same_v<T, FillRectCmd>) {
                    PutRect(out, c.rect);
                    PutInt(out, c.color);
                } else if constexpr (std::is_same_v<T, TextCmd>) {
                    PutInt(out, c.x);
                    PutInt(out, c.y);
                    PutText(out, c.text);
                    // The clipped flag is a raw byte, not a varint, and the clip rectangle follows
                    // only when it is set.
                    out += static_cast<char>(c.clipped);
                    if (c.clipped) PutRect(out, c.clip);
                } else if constexpr (std::is_same_v<T, ImageCmd>) {
                    PutRect(out, c.target);
                    PutInt(out, c.image->width);
                    PutInt(out, c.image->height);
                    // Pixels are written as their in-memory bytes, four per pixel in the machine's
                    // own byte order, and Unpack copies them back the same way.
                    PutText(out, std::string_view(reinterpret_cast<const char*>(c.image->pixels.data()),
                                                  c.image->pixels.size() * sizeof(std::uint32_t)));
                }
            },
            command);
    }
    return out;
}

void Metafile::Unpack(std::string_view packed) {
    // Clear runs first, so the previous commands are gone even if decoding then throws, and a
    // throw keeps the commands decoded before it. state_ and stack_ stay at their defaults
    // whatever the unpacked commands set.
    Clear();
    Unpacker in(packed);
    while (!in.AtEnd()) {
        // Each case reads the fields in the order Pack wrote them for the same variant index.
        switch (in.Byte()) {
        case 0: {
            Pen p;
            p.color = static_cast<Color>(in.Int());
            p.width = in.Int32();
            p.style = static_cast<PenStyle>(in.Int32());
            commands_.emplace_back(SetPenCmd{p});
            break;
        }
        case 1: {
            Brush b;
            b.color = static_cast<Color>(in.Int());
            b.style = static_cast<BrushStyle>(in.Int32());
            commands_.emplace_back(SetBrushCmd{b});
            break;
        }
        case 2: {
            Font f;
            f.name = in.Text();
            f.size = in.Int32();
            f.height = in.Int32();
            const int flags = in.Int32();
            f.bold = flags & 1;
            f.italic = flags & 2;
            f.underline = flags & 4;
            f.strikeOut = flags & 8;
            f.charset = in.Int32();
            f.color = static_cast<Color>(in.Int());
            f.angle = in.Int32();
            commands_.emplace_back(SetFontCmd{std::move(f)});
            break;
        }
        case 3: commands_.emplace_back(SaveCmd{}); break;
        case 4: commands_.emplace_back(RestoreCmd{}); break;
        case 5: commands_.emplace_back(ClipCmd{in.R()}); break;
        case 6: {
            LineCmd l{};
            l.x1 = in.Int32();
            l.y1 = in.Int32();
            l.x2 = static_cast<int>(l.x1 + in.Int());
            l.y2 = static_cast<int>(l.y1 + in.Int());
            commands_.emplace_back(l);
            break;
        }
        case 7: commands_.emplace_back(RectangleCmd{in.R()}); break;
        case 8: {
            const Rect r = in.R();
            commands_.emplace_back(FillRectCmd{r, static_cast<Color>(in.Int())});
            break;
        }
        case 9: {
            TextCmd t;
            t.x = in.Int32();
            t.y = in.Int32();
            t.text = in.Text();
            // Any non-zero byte counts as clipped, and the rectangle is read only then, as Pack
            // wrote it.
            t.clipped = in.Byte() != 0;
            t.clip = t.clipped ? in.R() : Rect{};
            commands_.emplace_back(std::move(t));
            break;
        }
        case 10: {
            const Rect target = in.R();
            auto image = std::make_shared<Image>();
            image->width = in.Int32();
            image->height = in.Int32();
            const std::string_view pixels = in.Bytes(static_cast<std::size_t>(in.Int()));
            // The byte count must be exactly width * height * 4 (a 2 x 3 image needs 24); negative
            // sizes and mismatches throw before any pixel is copied.
            if (image->width < 0 || image->height < 0 ||
                pixels.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4)
                Unpacker::Fail();
            image->pixels.resize(pixels.size() / 4);
            std::memcpy(image->pixels.data(), pixels.data(), pixels.size());
            commands_.emplace_back(ImageCmd{std::move(image), target});
            break;
        }
        // An unknown tag has no known length to skip, so the whole record is rejected.
        default: Unpacker::Fail();
        }
    }
}

} // namespace vantaro
