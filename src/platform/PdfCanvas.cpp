/*
 * Turns the canvas's drawing into PDF content-stream operators appended to content_. pdf_ tracks
 * the PDF graphics state (colours, line width, font, render mode) so each operator is written only
 * when its value changes, and pdfStack_ keeps that record at every q so the matching Q can put it
 * back. A canvas Save only pushes state_; a PDF q is opened when that level first clips, and
 * Restore closes it. Text goes into BT/ET objects that stay open across TextOut calls, and other
 * drawing calls EndText first. Horizontal and vertical lines are gathered in rules_ and written by
 * FlushRules before a clip opens or closes and before an image.
 */
#include "platform/PdfCanvas.h"

#include "platform/PdfCanvasDetail.h"

#include <algorithm>
#include <cmath>

namespace vantaro {

using namespace pdf;

void PdfCanvas::BeginText() {
    // Only one text object is opened; further TextOut calls add to it while it stays open.
    if (inText_) return;
    content_ += "BT\n";
    inText_ = true;
    // A new text object starts its line matrix at the origin, so the tracked line start is reset
    // for the relative Td moves in TextOut.
    textX_ = textY_ = 0;
    // Text space is flipped back upright; the line start is then moved with Td.
    content_ += "1 0 0 -1 0 0 Tm\n";
}

void PdfCanvas::EndText() {
    if (!inText_) return;
    content_ += "ET\n";
    inText_ = false;
}

void PdfCanvas::SetFill(Color c) {
    c = ResolveColor(c);
    // The operator is skipped when the recorded fill already has this colour; the record stays
    // correct only because each Q restores pdf_ from pdfStack_.
    if (pdf_.fill == c) return;
    ColorOperands(content_, c);
    content_ += " rg\n";
    pdf_.fill = c;
}

void PdfCanvas::SetStroke(Color c) {
    c = ResolveColor(c);
    if (pdf_.stroke == c) return;
    ColorOperands(content_, c);
    content_ += " RG\n";
    pdf_.stroke = c;
}

void PdfCanvas::Push() {
    // PDF does not allow q inside a text object, so the text object is closed first; pdf_ is
    // pushed so the matching Q can restore it.
    EndText();
    content_ += "q\n";
    pdfStack_.push_back(pdf_);
}

// Save writes nothing: the new level starts unclipped, and only a clip at this level opens a PDF
// q, which Restore then closes.
void PdfCanvas::Save() { stack_.push_back(state_), state_.clipped = false; }

void PdfCanvas::Restore() {
    if (stack_.empty()) return;
    // Only a level that clipped has a q to close; the Q drops that clip along with the colours,
    // width and font set since, so pdf_ comes back from pdfStack_.
    if (state_.clipped && !pdfStack_.empty()) {
        EndText();
        // Rules collected under the clip are written under it.
        FlushRules();
        content_ += "Q\n";
        pdf_ = pdfStack_.back();
        pdfStack_.pop_back();
        --clipDepth_;
    }
    // Brings back pen, brush, font and the outer level's clipped flag.
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

void PdfCanvas::BeginClip() {
    // Rules collected so far are written before the new clip, so it does not cut them.
    FlushRules();
    // Only a level's first clip opens a q; later ones narrow the clip inside that same q, since W
    // intersects with the current clip.
    if (!state_.clipped) {
        Push();
        state_.clipped = true;
        ++clipDepth_;
    }
    // Clipping operators cannot appear inside a text object.
    EndText();
}

void PdfCanvas::IntersectClip(const Rect& r) {
    if (!inPage_) return;
    BeginClip();
    // Negative sizes become 0, so an inverted rectangle clips everything away.
    Box(content_, r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
    content_ += " re W n\n";
}

void PdfCanvas::Fill(int x, int y, int w, int h, Color color) {
    if (w <= 0 || h <= 0 || !inPage_) return;
    EndText();
    SetFill(color);
    Box(content_, x, y, w, h);
    content_ += " re f\n";
}
void PdfCanvas::Line(int x1, int y1, int x2, int y2) {
    if (state_.pen.style == PenStyle::Clear || !inPage_) return;
    // A pen width below 1 still draws one unit.
    const int w = std::max(1, state_.pen.width);
    // Slanted lines are stroked as paths; the colour and width are set before the dash's q, so
    // they outlive its Q just as pdf_ records.
    if (x1 != x2 && y1 != y2) {
        EndText();
        SetStroke(state_.pen.color);
        if (pdf_.lineWidth != w) {
            Num(content_, static_cast<long long>(w));
            content_ += " w\n";
            pdf_.lineWidth = w;
        }
        const std::vector<int> dash = PenDashRuns(state_.pen.style);
        if (!dash.empty()) {
            // The screen's dash pattern, in pen widths as Qt scales it.
            content_ += "q [";
            static const std::vector<std::vector<int>> pen = {{6, 2}, {1, 1}, {6, 2, 1, 2}, {6, 2, 1, 2, 1, 2}};
            // dash is non-empty only for Dash through DashDotDot (styles 1 to 4), so style - 1
            // indexes this table; entries scale with the pen width, so a width-2 Dash gets a 12
            // dash and a 4 gap.
            const auto& p = pen[static_cast<int>(state_.pen.style) - 1];
            for (int d : p) {
                Num(content_, static_cast<long long>(d * w));
                content_ += ' ';
            }
            content_ += "] 0 d ";
        }
        // Half a unit puts the stroke on pixel centres, so a one-unit line covers one pixel row
        // instead of straddling two.
        Num(content_, x1 + 0.5);
        content_ += ' ';
        Num(content_, y1 + 0.5);
        content_ += " m ";
        Num(content_, x2 + 0.5);
        content_ += ' ';
        Num(content_, y2 + 0.5);
        content_ += " l S\n";
        // This Q ends the dash set after the q above, so later strokes are solid again.
        if (!dash.empty()) content_ += "Q\n";
        return;
    }
    // Horizontal and vertical lines are filled pixel runs, the end point left out, thick pens centred.
    const bool horizontal = y1 == y2;
    int a = horizontal ? x1 : y1, b = horizontal ? x2 : y2;
    // A zero-length line draws nothing, its end point being excluded.
    if (a == b) return;
    // The run is half-open [from, to): forwards it is [a, b); reversed, the start pixel is kept
    // and the end dropped, so 10 to 4 covers 5 through 10.
    const int from = a < b ? a : b + 1;
    const int to = a < b ? b : a + 1;
    // Thick pens are centred: width 3 at y 20 covers rows 19 to 21, and width 4 covers 19 to 22,
    // the extra row falling after.
    const int across = (horizontal ? y1 : x1) - (w - 1) / 2;
    const Color color = ResolveColor(state_.pen.color);
    auto run = [&](int s, int e) {
        // Runs are not written here but collected in rules_, which FlushRules writes later.
        if (e > s) rules_.emplace_back(color, horizontal, across, w, s, e);
    };
    // Dashed horizontal and vertical lines use PenDashRuns lengths in pixels, not scaled by the
    // pen width as the slanted case is.
    const std::vector<int> pattern = PenDashRuns(state_.pen.style);
    if (pattern.empty()) {
        run(from, to);
        return;
    }
    std::size_t i = 0;
    // Even entries are drawn and odd ones skipped, starting afresh at from on each call: Dot from
    // 0 to 10 draws [0, 3) and [6, 9).
    for (int pos = from; pos < to; i = (i + 1) % pattern.size()) {
        const int len = pattern[i];
        if (i % 2 == 0) run(pos, std::min(pos + len, to));
        pos += len;
    }
}

void PdfCanvas::Rectangle(const Rect& r) {
    if (r.IsEmpty()) return;
    // The fill comes first so the outline lies on top; each edge is a one-pixel run inside the
    // exclusive right and bottom, and every corner is covered by two edges.
    if (state_.brush.style != BrushStyle::Clear) Fill(r.left, r.top, r.Width(), r.Height(), state_.brush.color);
    if (state_.pen.style == PenStyle::Clear) return;
    Line(r.left, r.top, r.right, r.top);
    Line(r.left, r.bottom - 1, r.right, r.bottom - 1);
    Line(r.left, r.top, r.left, r.bottom);
    Line(r.right - 1, r.top, r.right - 1, r.bottom);
}

void PdfCanvas::FillRect(const Rect& r, Color color) {
    if (r.IsEmpty()) return;
    Fill(r.left, r.top, r.Width(), r.Height(), color);
}

void PdfCanvas::TextOut(int x, int y, const std::string& text, const Rect* clip) {
    if (text.empty() || !inPage_) return;
    // The face set is built by SetFont; a font never set through it is set now.
    if (!state_.fonts) SetFont(state_.font);
    FontSet& fs = *state_.fonts;
    const Shaped& sh = Shape(fs, text, state_.font.rightToLeft);
    const int px = state_.font.PixelHeight();
    const Face& primary = *fs.faces[0];
    // Shaped widths are in font-size units, scaled by the pixel height: 2.5 at 13 pixels gives
    // 32.5.
    const double width = sh.width * px;
    // The baseline is the primary face's ascent below y, rounded: ascent 0.9 at 13 pixels puts it
    // 12 below.
    const int baseline = y + static_cast<int>(std::lround(primary.ascent * px));
    const bool rotated = state_.font.angle != 0;
    // Only text that would cross its clipping rectangle is clipped.
    bool clipNeeded = false;
    if (clip) {
        const double bottom = y + (primary.ascent + primary.descent) * px;
        // Rotated text is clipped whenever a clip is given, since its extent is not worked out.
        clipNeeded = rotated || x < clip->left || y < clip->top || x + width > clip->right || bottom > clip->bottom;
    }
    if (clipNeeded) {
        // A clip of the text's own, which leaves the page's collected rules where they are.
        Push();
        Box(content_, clip->left, clip->top, std::max(0, clip->Width()), std::max(0, clip->Height()));
        content_ += " re W n\n";
    }
    // Set after any Push, so a text clip's Q also drops this colour and pdf_ is restored to match.
    SetFill(state_.font.color);
    auto renderMode = [&](bool bold) {
        if (bold) {
            SetStroke(state_.font.color);
            // Bold is drawn by filling and stroking the glyphs (render mode 2) with a stroke a
            // sixtieth of the pixel height, at least 1; at 13 pixels it is 1.
            const int lw = std::max(1, px / 60);
            if (pdf_.lineWidth != lw) {
                Num(content_, lw);
                content_ += " w\n";
                pdf_.lineWidth = lw;
            }
            if (pdf_.render != 2) content_ += "2 Tr\n", pdf_.render = 2;
        } else if (pdf_.render != 0) {
            content_ += "0 Tr\n";
            pdf_.render = 0;
        }
    };
    auto selectFont = [&](const Shaped::Segment& seg) {
        // Tf is written only when face or size differs from pdf_, which holds across text objects
        // because the font belongs to the graphics state.
        if (pdf_.font != seg.face || pdf_.fontSize != px) {
            content_ += seg.face->resource;
            content_ += ' ';
            Num(content_, px);
            content_ += " Tf\n";
            pdf_.font = seg.face;
            pdf_.fontSize = px;
        }
    };
    // Rotation or any slanted run needs a full text matrix for each run; otherwise the shared text
    // object is reused with relative moves.
    const bool ownMatrix = rotated || std::any_of(sh.segments.begin(), sh.segments.end(), [](const auto& g) { return g.italic; });
    if (ownMatrix) {
        // Rotation about the text's top-left corner, the baseline an ascent below it; each run placed
        // along the baseline with its own matrix, slanted where its face has no italic.
        EndText();
        content_ += "BT\n";
        // Each matrix (c, -s, -s + skew*c, -c - skew*s) rotates by the angle with y flipped
        // upright and slants italic runs by 0.2; at angle 0 it is 1 0 skew -1 placed at x +
        // advance, y + ascent.
        const double a = state_.font.angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        const double asc = primary.ascent * px;
        double advance = 0;
        for (const Shaped::Segment& seg : sh.segments) {
            renderMode(seg.bold);
            selectFont(seg);
            const double skew = seg.italic ? 0.2 : 0.0;
            Num(content_, c);
            content_ += ' ';
            Num(content_, -s);
            content_ += ' ';
            Num(content_, -s + skew * c);
            content_ += ' ';
            Num(content_, -c - skew * s);
            content_ += ' ';
            Num(content_, x + s * asc + c * advance);
            content_ += ' ';
            Num(content_, y + c * asc - s * advance);
            content_ += " Tm\n";
            content_ += seg.operand;
            content_ += '\n';
            // The next run starts where this one ended along the rotated baseline.
            advance += seg.width * px;
        }
        content_ += "ET\n";
    } else {
        BeginText();
        // Td moves relative to the last line start, with y negated because the text matrix flips
        // it: from (0, 0) to x 50, baseline 112 writes 50 -112.
        Num(content_, x - textX_);
        content_ += ' ';
        Num(content_, textY_ - baseline);
        content_ += " Td\n";
        // The text object stays open, so a following TextOut with no other drawing between adds
        // just another Td.
        textX_ = x;
        textY_ = baseline;
        for (const Shaped::Segment& seg : sh.segments) {
            renderMode(seg.bold);
            selectFont(seg);
            content_ += seg.operand;
            content_ += '\n';
        }
    }
    if ((state_.font.underline || state_.font.strikeOut) && !rotated) {
        // Underline and strike-out are filled bars as wide as the shaped text, set the face's
        // offset above the baseline, at least one unit thick; rotated text gets none.
        const int thick = std::max(1, static_cast<int>(std::lround(primary.underlineSize * px)));
        const int w = static_cast<int>(std::lround(width));
        if (state_.font.underline)
            Fill(x, baseline - static_cast<int>(std::lround(primary.underlinePos * px)), w, thick, state_.font.color);
        if (state_.font.strikeOut)
            Fill(x, baseline - static_cast<int>(std::lround(primary.strikePos * px)), w, thick, state_.font.color);
    }
    if (clipNeeded) {
        // Closes the text's own q and restores the state saved by Push.
        EndText();
        content_ += "Q\n";
        pdf_ = pdfStack_.back();
        pdfStack_.pop_back();
    }
}

void PdfCanvas::DrawImage(const Image& image, const Rect& target) {
    if (image.IsEmpty() || target.IsEmpty() || !inPage_) return;
    EndText();
    // Rules collected so far are written first, so the image paints over them in call order.
    FlushRules();
    std::string rgb, alpha;
    rgb.reserve(image.pixels.size() * 3);
    bool transparent = false;
    // Each 0xAARRGGBB pixel is split into an RGB stream and a gray alpha stream.
    for (std::uint32_t p : image.pixels) {
        rgb += static_cast<char>((p >> 16) & 0xFF);
        rgb += static_cast<char>((p >> 8) & 0xFF);
        rgb += static_cast<char>(p & 0xFF);
        alpha += static_cast<char>(p >> 24);
        if ((p >> 24) != 0xFF) transparent = true;
    }
    std::string dims = " /Type /XObject /Subtype /Image /Width " + std::to_string(image.width) + " /Height " +
                       std::to_string(image.height) + " /BitsPerComponent 8";
    int mask = 0;
    // A soft mask is written only when some pixel is not fully opaque.
    if (transparent) {
        mask = NewObject();
        WriteStream(mask, alpha, dims + " /ColorSpace /DeviceGray");
    }
    const int obj = NewObject();
    WriteStream(obj, rgb, dims + " /ColorSpace /DeviceRGB" + (mask ? " /SMask " + std::to_string(mask) + " 0 R" : std::string()));
    // Names run Im1, Im2 and so on in the order images are drawn.
    const std::string name = "Im" + std::to_string(images_.size() + 1);
    images_.emplace_back(name, obj);
    // The cm matrix scales the image's unit square to the target with a negative height, spanning
    // from target.bottom up to target.top so the image's first row lands at the top.
    content_ += "q ";
    Num(content_, static_cast<long long>(target.Width()));
    content_ += " 0 0 ";
    Num(content_, static_cast<long long>(-target.Height()));
    content_ += ' ';
    Num(content_, static_cast<long long>(target.left));
    content_ += ' ';
    Num(content_, static_cast<long long>(target.bottom));
    content_ += " cm /" + name + " Do Q\n";
}

} // namespace vantaro
