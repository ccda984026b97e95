// Text objects at work: expansion of bracketed expressions, wrapping, measuring, drawing and writing
// into prepared pages. (The object's properties and stream body are in MemoViewProps.cpp.)
#include "base/Rounding.h"
#include "report/engine/Session.h"
#include "base/TextOps.h"
#include "report/engine/ExportFilter.h"
#include "report/engine/MemoFormat.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/StreamIO.h"
#include "report/engine/Views.h"
#include "report/script/Parser.h"
#include "report/script/ValueLookup.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace vantaro {

namespace {

// Rounds in 64 bits, then saturates to the int range.
int Round(double v) { return SaturateToInt(RoundToInt64(v)); }

// Text positions go to the canvas within this range: painted geometry stays within ±2^24 (see
// BeginPaint), so anything beyond it is off the sheet whatever it is clamped to.
constexpr long long kMaxDrawCoord = 1 << 26;
// Clamps to ±2^26 (67,108,864).
int DrawCoord(long long v) { return static_cast<int>(std::clamp(v, -kMaxDrawCoord, kMaxDrawCoord)); }

const std::string kMarker(1, kParagraphEnd);

bool HasMarker(const std::string& s) { return s.find(kParagraphEnd) != std::string::npos; }

// Removes every marker byte, not only a trailing one.
std::string StripMarker(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), kParagraphEnd), s.end());
    return s;
}

// The two-byte sequence 0xC2 0xA0 counts as a space as well; len receives the number of bytes the
// space covers.
bool IsSpaceAt(const std::string& s, std::size_t i, std::size_t& len) {
    if (s[i] == ' ') {
        len = 1;
        return true;
    }
    if (static_cast<unsigned char>(s[i]) == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) {
        len = 2;
        return true;
    }
    return false;
}

std::size_t Utf8Len(const std::string& s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Clamped to the bytes left, so a truncated sequence at the end of the line yields fewer
    // bytes.
    return std::min(n, s.size() - i);
}

// Draws one line along its direction (left to right, or bottom to top for rotated text) with extra
// pixels after every character and `free` pixels spread over the spaces.
void DrawRun(Canvas& c, long long x, long long y, const std::string& text, int charExtra, long long free,
             bool rotated, const Rect& clip) {
    // Without extra spacing or justification, the whole line is drawn in one call.
    if (charExtra == 0 && free <= 0) {
        c.TextOut(DrawCoord(x), DrawCoord(y), text, &clip);
        return;
    }
    // Free space beyond the object's own width only comes from damaged geometry.
    free = std::min(free, kMaxDrawCoord);
    std::vector<std::pair<std::string, bool>> tokens;  // text, is a space
    int spaces = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 0;
        if (IsSpaceAt(text, i, len)) {
            tokens.push_back({text.substr(i, len), true});
            ++spaces;
            i += len;
            continue;
        }
        len = Utf8Len(text, i);
        // With charExtra each character is its own token, so every character is placed at a
        // position that includes the extra pixels; otherwise consecutive non-space characters
        // merge into one word token.
        if (charExtra != 0 || tokens.empty() || tokens.back().second) tokens.push_back({text.substr(i, len), false});
        else tokens.back().first += text.substr(i, len);
        i += len;
    }
    // A line without spaces has nowhere to put free space, so it is not justified.
    if (spaces == 0) free = 0;
    // A right-to-left line lays its pieces from its far end back.
    const bool backwards = c.GetFont().rightToLeft && !rotated;
    long long total = backwards ? free : 0;
    // total is the full run width including free space; each piece is then drawn at x + total −
    // pos − w, mirroring its left-to-right position.
    if (backwards)
        for (const auto& token : tokens) total += SpacedTextWidth(c, token.first, charExtra);
    long long pos = 0;
    int k = 0;
    for (const auto& [t, space] : tokens) {
        const long long w = SpacedTextWidth(c, t, charExtra);
        if (!space) {
            // Turned text advances upwards, so its position is subtracted from y.
            if (rotated) c.TextOut(DrawCoord(x), DrawCoord(y - pos), t, &clip);
            else if (backwards) c.TextOut(DrawCoord(x + total - pos - w), DrawCoord(y), t, &clip);
            else c.TextOut(DrawCoord(x + pos), DrawCoord(y), t, &clip);
        }
        pos += w;
        if (space && free > 0) {
            // Spreads free space so that the shares add up exactly: free 10 over 3 spaces gives 3,
            // 3 and 4.
            pos += free * (k + 1) / spaces - free * k / spaces;
            ++k;
        }
    }
}

TfrReport* ReportOf(const TfrView& v) { return v.ParentPage ? v.ParentPage->Report : nullptr; }

} // namespace

// ---- writing into prepared pages ----

namespace {
// Writes the type byte, the class name for add-ins, then the body with WriteMode set to 1;
// WriteMode is restored even when SaveToStream throws.
void WriteRecord(TfrView& v, FrWriter& w) {
    w.U8(v.TypeCode);
    if (v.TypeCode == gtAddIn) w.String(v.ClassName());
    std::uint8_t saved = v.WriteMode;
    v.WriteMode = 1;
    try {
        v.SaveToStream(w);
    } catch (...) {
        v.WriteMode = saved;
        throw;
    }
    v.WriteMode = saved;
}
} // namespace

void TfrView::WriteToPrepared(FrWriter& w) {
    // Views other than text objects write their text unchanged as the expanded text.
    ExpandedMemo = Memo;
    WriteRecord(*this, w);
}

// ---- TfrMemoView ----

int TfrMemoView::PixelFontHeight(double scale, bool truncate) const {
    // Points become pixels at 96 dpi with the size clamped to 1..500: 10 pt at scale 1 is 13.33,
    // which gives 13; the result is never below 1.
    double h = std::clamp(MemoFont.size, 1, 500) * 96.0 / 72.0 * scale;
    int r = truncate ? static_cast<int>(h) : Round(h);
    return std::max(1, r);
}

Font TfrMemoView::MeasuringFont() const {
    Font f = MemoFont;
    f.size = std::clamp(f.size, 1, 500);
    f.height = PixelFontHeight(1.0, false);
    // Measured unrotated, so turned text is measured along its length.
    f.angle = 0;
    return f;
}

// Splits a line into literal runs, bracketed expressions and a tail, recording byte ranges into
// source rather than copies of the literals.
void TfrMemoView::ParseLine(const std::string& line, ParsedLine& out) {
    out.source = line;
    out.pieces.clear();
    const std::string& s = out.source;
    std::size_t pos = 0, literal = 0;
    while ((pos = s.find('[', pos)) != std::string::npos) {
        TfrBracketed b = ReadBracketed(s, pos);
        ParsedLine::Piece& piece = out.pieces.emplace_back();
        piece.literalBegin = literal;
        piece.literalEnd = pos;
        piece.expr = std::move(b.inner);
        const std::size_t hash = piece.expr.find(" #");
        // An inner text "x #N0.00" becomes expression "x" and inline format "N0.00".
        if (hash != std::string::npos) {
            piece.inlineFormat = piece.expr.substr(hash + 2);
            piece.hasInlineFormat = true;
            piece.expr.erase(hash);
        }
        // An unclosed bracket takes the rest of the line.
        pos = literal = std::min(b.close, s.size() - 1) + 1;
    }
    out.tailBegin = literal;
}

void TfrMemoView::ExpandParsed(const ParsedLine& line, std::string& out) {
    const std::string& s = line.source;
    for (const ParsedLine::Piece& piece : line.pieces) {
        out.append(s, piece.literalBegin, piece.literalEnd - piece.literalBegin);
        // The object's own format applies unless the bracket carries an inline format, which is
        // read over it.
        TfrInlineFormat fmt{Format, FormatString};
        if (piece.hasInlineFormat) fmt = ParseInlineFormat(piece.inlineFormat, fmt);
        TfrValueLookup& lookup = Session().Lookup();
        lookup.Install();
        lookup.Guard.clear();
        // The value is kept in the lookup's CurrentValue; ExpandMemo reads it afterwards as the
        // value of the last expression.
        lookup.CurrentValue = lookup.GetVariableValue(piece.expr);
        const Variant& value = lookup.CurrentValue;
        // While aggregates are being prepared the expression is still evaluated, but only the
        // literal text is emitted.
        if (!lookup.PreparingAggregates) {
            bool zero = (Flags & flHideZeros) && value.IsNumeric() && value.ToDouble() == 0;
            if (!zero) out += FormatValue(value, fmt.Code, fmt.Text);
        }
    }
    out.append(s, line.tailBegin, std::string::npos);
}

std::string TfrMemoView::ExpandExpressions(const std::string& line) {
    ParsedLine parsed;
    ParseLine(line, parsed);
    // A line without brackets is returned as it is, without copying.
    if (parsed.pieces.empty()) return line;
    std::string out;
    ExpandParsed(parsed, out);
    return out;
}

void TfrMemoView::ExpandMemo() {
    TfrMemoEnvironment& env = Session().Memo;
    const bool bound = !BoundField.empty() && env.LoadBoundField;
    TfrReport* report = ReportOf(*this);
    // A bound field or the report's OnBeforePrint may replace the text; if it changes, the new
    // text is shown as given, with no bracket expansion and no shown value.
    if (bound || (report && report->OnBeforePrint)) {
        std::vector<std::string> text = Memo;
        if (bound) env.LoadBoundField(*this, text);
        if (report && report->OnBeforePrint) report->OnBeforePrint(text, this);
        if (text != Memo) {
            ExpandedMemo = std::move(text);
            HasShownValue = false;
            return;
        }
    }
    // The lines are built in the storage of the previous expansion and swapped in at the end.
    std::vector<ParsedLine> parsed = std::move(parsedMemo_);
    std::vector<std::string> out = std::move(expandScratch_);
    std::string expanded = std::move(lineScratch_);
    std::size_t count = 0;
    // Reuses the strings left in out from the previous expansion, so their capacity is kept.
    auto put = [&](std::string_view line) {
        if (count < out.size()) out[count].assign(line);
        else out.emplace_back(line);
        ++count;
    };
    std::size_t expressionLines = 0;
    for (std::size_t i = 0; i < Memo.size(); ++i) {
        // The parse cache only grows, one entry per text line; an entry is parsed again only when
        // its source line differs.
        if (parsed.size() < Memo.size()) parsed.resize(Memo.size());
        std::string_view s = Memo[i];
        // Empty lines, and every line of a text-only object, are taken literally.
        if (!s.empty() && !(Flags & flTextOnly)) {
            ParsedLine& p = parsed[i];
            if (p.source != s) ParseLine(Memo[i], p);
            if (!p.pieces.empty()) {
                expanded.clear();
                ExpandParsed(p, expanded);
                s = expanded;
                ++expressionLines;
            }
        }
        // A final line break of a value adds no empty line.
        if (s.empty()) put({});
        else ForEachLine(s, put);
    }
    // A text that is one expression and nothing else shows that value: its number is kept for the
    // exports. A text without expressions (a prepared page's, written again) keeps what it had.
    if (expressionLines > 0) {
        const ParsedLine& p = parsed[0];
        const Variant& value = Session().Lookup().CurrentValue;
        // "[Total]" holding 12.5 gives a shown value of 12.5, while "Sum [Total]" or a second line
        // gives none; dates, non-numbers and infinite or NaN values give none either.
        HasShownValue = Memo.size() == 1 && p.pieces.size() == 1 && p.pieces[0].literalBegin == p.pieces[0].literalEnd &&
                        p.tailBegin >= p.source.size() && value.IsNumeric() && !value.IsDateTime() &&
                        std::isfinite(value.ToDouble());
        ShownValue = HasShownValue ? value.ToDouble() : 0;
    }
    // Drops lines left over from a longer earlier expansion; after the swap, the previous
    // ExpandedMemo's storage becomes the next scratch.
    out.resize(count);
    ExpandedMemo.swap(out);
    parsedMemo_ = std::move(parsed);
    expandScratch_ = std::move(out);
    lineScratch_ = std::move(expanded);
}

std::vector<std::string> TfrMemoView::WrapMemo(Canvas& m) {
    const Font f = MeasuringFont();
    // Whoever measures sets the measuring canvas's font first; left as it is, the next text in the same
    // font needs no font looked up.
    m.SetFont(f);
    const bool rotated = Alignment & frtaVertical;
    // LineHeight and TextHeight are set here and read by drawing, RemainHeight and the callers.
    LineHeight = SaturateToInt(static_cast<long long>(LineSpacing) + f.height);
    // Turned text wraps against the object's height minus the vertical gaps.
    const int avail = SaturateToInt(rotated ? Height - 2LL * GapY : Width - 2LL * GapX);
    const int extra = CharSpacing;
    TextMeasure measure = [&](std::string_view t) { return SpacedTextWidth(m, t, extra); };
    std::vector<std::string> lines;
    // In design mode, a single line that starts with a bracket and is too wide stays one line
    // instead of being wrapped.
    if (Designing() && ExpandedMemo.size() == 1 && !ExpandedMemo[0].empty() && ExpandedMemo[0][0] == '[' &&
        measure(ExpandedMemo[0]) > avail) {
        lines.push_back(ExpandedMemo[0] + kMarker);
    } else {
        for (const std::string& line : ExpandedMemo) {
            // Already-wrapped lines keep their own breaks and markers.
            if (Prewrapped) lines.push_back(line);
            else if (!(Flags & flWordWrap)) lines.push_back(line + kMarker);
            else WrapLine(line, avail, Flags & flWordBreak, measure, lines);
        }
    }
    // Three lines with LineHeight 16 and GapY 2 give 3 * 16 + 4 = 52.
    long long th = static_cast<long long>(lines.size()) * LineHeight + 2LL * (rotated ? GapX : GapY);
    TextHeight = static_cast<int>(std::clamp<long long>(th, INT32_MIN, INT32_MAX));
    return lines;
}

void TfrMemoView::DrawMemo() {
    if (!PaintCanvas) return;
    Canvas& c = *PaintCanvas;
    // When scaled, the font height is truncated rather than rounded.
    const bool scaled = ScaleY != 1.0;
    const int fh = PixelFontHeight(ScaleY, scaled);
    Font f = MemoFont;
    f.size = std::clamp(f.size, 1, 500);
    f.height = fh;
    f.rightToLeft = (Flags & flRTLReading) != 0;
    const int extra = Round(CharSpacing * ScaleX);
    // Clips one pixel inside the paint rectangle on the left, right and bottom.
    const Rect clip{PaintRect.left + 1, PaintRect.top, PaintRect.right - 2, PaintRect.bottom - 1};
    const int th = Round(TextHeight * ScaleY);
    const int align = Alignment & 3;
    c.Save();
    LinesShown = 0;
    // Positions are summed in 64 bits: a text taller or wider than any page (a damaged template, a
    // huge value) only moves its lines off the sheet.
    const long long left = Left, top = Top, width = Width, height = Height, gapX = GapX, gapY = GapY;
    if (!(Alignment & frtaVertical)) {
        c.SetFont(f);
        long long y = top + gapY;
        // With ClipLines, text starts at the top gap whatever its alignment, and lines stop once
        // they would pass the bottom.
        if (!ClipLines) {
            if (Alignment & frtaMiddle) y += (height - th) / 2;
            else if (Alignment & frtaDown) y = top + height - th - 1 + gapY;
        }
        const long long step = static_cast<long long>(Round(LineSpacing * ScaleY)) + fh;
        const bool designWide = Designing() && ExpandedMemo.size() == 1 && !ExpandedMemo[0].empty() &&
                                ExpandedMemo[0][0] == '[';
        for (const std::string& raw : ExpandedMemo) {
            if (ClipLines && y + fh > PaintRect.bottom) break;
            const bool paragraphEnd = HasMarker(raw);
            std::string text = StripMarker(raw);
            // Left-aligned lines are drawn where they start; only the others need their width.
            const long long tw = designWide || align != frtaLeft || exportLines_ ? SpacedTextWidth(c, text, extra) : 0;
            long long x = left + gapX, free = 0;
            if (designWide && tw > width) x = left + width - gapX - tw - 1;
            else if (align == frtaRight) x = left + width - gapX - tw - 1;
            else if (align == frtaCenter) x = left + gapX + (width - 2 * gapX - tw) / 2;
            else if (align == 3 && !paragraphEnd) free = width - 2 * gapX - tw;
            if (exportLines_) {
                // A justified line is exported at its full spread width.
                const long long w = free > 0 ? tw + free : tw;
                exportLines_->push_back({Rect{SaturateToInt(x), SaturateToInt(y), SaturateToInt(x + w), SaturateToInt(y + fh)},
                                         std::move(text), 0});
            } else {
                DrawRun(c, x, y, text, extra, free, false, clip);
            }
            y += step;
            ++LinesShown;
        }
    } else {
        // Turned text: lines advance to the right, and each runs upwards from the bottom gap.
        f.angle = 90;
        c.SetFont(f);
        long long x = left + gapX;
        if (!ClipLines) {
            if (Alignment & frtaMiddle) x += (width - th) / 2;
            else if (Alignment & frtaDown) x = left + width - th + gapX;
        }
        const long long step = static_cast<long long>(Round(LineSpacing * ScaleX)) + fh;
        for (const std::string& raw : ExpandedMemo) {
            if (ClipLines && x + fh > PaintRect.right) break;
            const bool paragraphEnd = HasMarker(raw);
            std::string text = StripMarker(raw);
            const long long tw = align != frtaLeft || exportLines_ ? SpacedTextWidth(c, text, extra) : 0;
            long long y = top + height - gapY, free = 0;
            // Right alignment places the top end of the line at the top gap.
            if (align == frtaRight) y = top + gapY + tw;
            else if (align == frtaCenter) y = top + height - gapY - (height - 2 * gapY - tw) / 2 - 1;
            else if (align == 3 && !paragraphEnd) free = height - 2 * gapY - tw;
            if (exportLines_) {
                // Turned text: the line runs upwards from y.
                exportLines_->push_back({Rect{SaturateToInt(x), SaturateToInt(y - tw), SaturateToInt(x + fh), SaturateToInt(y)},
                                         std::move(text), 0});
            } else {
                DrawRun(c, x, y, text, extra, free, true, clip);
            }
            x += step;
            ++LinesShown;
        }
    }
    c.Restore();
}

void TfrMemoView::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    const bool printing = !Designing();
    const bool autoWidth = (Flags & flAutoSize) && printing && !Memo.empty();
    // Only while printing, an auto-size object takes the width of its widest line; a right-aligned
    // one keeps its right edge: Left grows by Width − w.
    if (autoWidth) {
        int w = AutoWidth();
        if (Alignment & frtaVertical) {
            Height = w;
        } else {
            if ((Alignment & 3) == frtaRight) Left = SaturateToInt(static_cast<long long>(Left) + Width - w);
            Width = w;
        }
    }
    ApplyBandAlign();
    ClipLines = 0;
    ExpandedMemo = Memo;
    if (!ExpandedMemo.empty()) {
        // Any marker means the text was wrapped before (a prepared page), and a last line holding
        // only the marker is dropped.
        Prewrapped = std::any_of(ExpandedMemo.begin(), ExpandedMemo.end(), HasMarker);
        if (ExpandedMemo.back() == kMarker) ExpandedMemo.pop_back();
        // The measured width can differ by a pixel from the drawn one; the slack keeps one line one line.
        int saved = Width;
        // 100 pixels of slack while wrapping keep an auto-width line from breaking because of a
        // one-pixel difference in measuring.
        if (autoWidth) Width = SaturateToInt(Width + 100LL);
        ExpandedMemo = WrapMemo(Session().MeasureCanvas());
        Width = saved;
    }
    BeginPaint();
    if (!Measuring) {
        PaintBackground();
        if ((Flags & flUnderlines) && !Session().Engine.FirstPassActive) {
            int fh = PixelFontHeight(ScaleY, ScaleY != 1.0);
            const int step = SaturateToInt(static_cast<long long>(Round(LineSpacing * ScaleY)) + fh);
            if (step > 0) {
                canvas.Save();
                canvas.SetPen(Pen{FrameColor, std::clamp(Round(FrameWidth), 1, 255), PenStyle::Solid});
                // The count is capped at 10000 lines; each underline sits at one step per line,
                // plus 2 scaled pixels and the font height.
                int count = std::min(Height / step, 10000);
                for (int i = 0; i < count; ++i) {
                    int y = DrawCoord(static_cast<long long>(Top) + GapY + static_cast<long long>(i) * step +
                                      Round(2 * ScaleY) + fh);
                    canvas.Line(Left, y, Left + Width - 1, y);
                }
                canvas.Restore();
            }
        }
    }
    // Measuring for an export, the lines go to the export target instead of the canvas.
    if (Visible && !Session().Engine.FirstPassActive && (!Measuring || exportLines_) && !ExpandedMemo.empty()) DrawMemo();
    if (!Measuring) PaintFrame();
    EndPaint();
}

int TfrMemoView::AutoWidth() {
    std::vector<std::string> lines;
    for (const std::string& l : Memo) lines.push_back(StripMarker(l));
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    Canvas& m = Session().MeasureCanvas();
    m.SetFont(MeasuringFont());
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, SpacedTextWidth(m, l, CharSpacing));
    return ClampExtent(Round(widest + FrameWidth + 2.0 * GapX + 1));
}

void TfrMemoView::ApplyHighlight() {
    // An empty, Null or zero result, or an Error thrown while evaluating, leaves the object
    // unchanged; callers save and restore the font and fill it changes.
    if (HighlightCondition.empty()) return;
    try {
        TfrValueLookup& lookup = Session().Lookup();
        lookup.Install();
        TfrParser& parser = lookup.UsedParser();
        Variant r = parser.Evaluate(HighlightCondition);
        if (r.IsEmptyOrNull() || r == Variant(0)) return;
    } catch (const Error&) {
        return;
    }
    ApplyStoredFontStyle(MemoFont, HighlightFontStyle);
    MemoFont.color = HighlightFontColor;
    FillColor = HighlightFillColor;
}

// Runs the script, expands and highlights, then wraps afresh; the height includes the highlighted
// font, which is restored afterwards.
int TfrMemoView::CalcHeight() {
    if (Session().Memo.RunScript) Session().Memo.RunScript(*this);
    if (!Visible) return 0;
    Font savedFont = MemoFont;
    Color savedFill = FillColor;
    ExpandMemo();
    ApplyHighlight();
    // Kept for WriteToPrepared when PaintMode is not 0, and compared with LastText for
    // suppression.
    measuredText_ = JoinText(ExpandedMemo);
    Prewrapped = 0;
    ExpandedMemo = WrapMemo(Session().MeasureCanvas());
    int h = TextHeight;
    // A repeated text that is suppressed takes no height.
    if ((Flags & flSuppressRepeated) && measuredText_ == LastText) h = 0;
    MemoFont = savedFont;
    FillColor = savedFill;
    return h;
}

int TfrMemoView::MinHeight() {
    // One line plus frame and gaps: FrameWidth 1, LineSpacing 2, GapY 2 and 10 pt give 2 + 2 + 4 +
    // 13 = 21.
    return SaturateToInt(Round(2.0 * FrameWidth) + static_cast<long long>(LineSpacing) + 2LL * GapY +
                         PixelFontHeight(1.0, false));
}

int TfrMemoView::RemainHeight() {
    const long long frame = Round(2.0 * FrameWidth);
    const long long lh = LineHeight > 0 ? LineHeight : static_cast<long long>(LineSpacing) + PixelFontHeight(1.0, false);
    if (lh <= 0) return SaturateToInt(2LL * GapY + frame);
    // The height left over after whole lines: Height 60, frame 2, GapY 2 and a 15 px line give 4 +
    // 2 + (54 % 15) = 15.
    return SaturateToInt(2LL * GapY + frame + ((Height - frame - 2LL * GapY) % lh));
}

void TfrMemoView::WriteToPrepared(FrWriter& w) {
    const int sl = Left, st = Top, sw = Width, sh = Height;
    const Font savedFont = MemoFont;
    const Color savedFill = FillColor;
    const std::string savedTag = Tag;
    // Restores geometry, font, fill and tag, and resets PaintMode and ClipLines, on success and on
    // exceptions; ExpandedMemo is not restored.
    auto restore = [&] {
        Left = sl;
        Top = st;
        Width = sw;
        Height = sh;
        MemoFont = savedFont;
        FillColor = savedFill;
        Tag = savedTag;
        PaintMode = 0;
        ClipLines = 0;
    };
    try {
        ApplyBandAlign();
        ClipLines = 1;
        // The text repeated values are compared by, joined only when the object suppresses them.
        std::string text;
        // PaintMode 0 expands the text here; otherwise the text CalcHeight measured is used.
        if (PaintMode == 0) {
            if (Session().Memo.RunScript) Session().Memo.RunScript(*this);
            ExpandMemo();
            if (Flags & flSuppressRepeated) text = JoinText(ExpandedMemo);
        } else {
            text = measuredText_;
        }
        const bool suppress = Flags & flSuppressRepeated;
        if (Visible) {
            ApplyHighlight();
            std::vector<std::string> all;
            std::size_t kept = 0;
            // PaintMode 2 splits the object: the lines that fit Height are written and the rest
            // stay in ExpandedMemo.
            if (PaintMode == 2) {
                Prewrapped = std::any_of(ExpandedMemo.begin(), ExpandedMemo.end(), HasMarker);
                all = WrapMemo(Session().MeasureCanvas());
                Prewrapped = 0;
                // The lines that fit the cut height, as drawing would show them.
                const int fh = PixelFontHeight(1.0, false);
                const int step = LineSpacing + fh;
                while (kept < all.size() && GapY + static_cast<long long>(kept) * step + fh <= Height) ++kept;
                LinesShown = static_cast<int>(kept);
                ExpandedMemo.assign(all.begin(), all.begin() + static_cast<long>(kept));
                // A marker-only line makes the written part read back as already wrapped, and
                // Paint drops it again.
                if (std::none_of(ExpandedMemo.begin(), ExpandedMemo.end(), HasMarker)) ExpandedMemo.push_back(kMarker);
            }
            if (!Tag.empty()) {
                const std::int32_t f = Format;
                const std::string fs = FormatString;
                // Expressions in the tag are formatted without the object's display format.
                Format = 0;
                FormatString.clear();
                try {
                    Tag = ExpandExpressions(Tag);
                } catch (...) {
                    Format = f;
                    FormatString = fs;
                    throw;
                }
                Format = f;
                FormatString = fs;
            }
            // A suppressed text is written only when it differs from the last one written.
            if (!(suppress && text == LastText)) {
                WriteRecord(*this, w);
                if (suppress) LastText = text;
            }
            // The unwritten lines remain for the next part of the split object.
            if (PaintMode == 2) ExpandedMemo.assign(all.begin() + static_cast<long>(kept), all.end());
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

// ---- export ----

namespace {
bool IsWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
} // namespace

void TfrMemoView::Export(TfrExportFilter& filter) {
    TfrExportObject o;
    o.Kind = TfrExportObject::TKind::Text;
    o.TextFont = MemoFont;
    o.Alignment = Alignment;
    o.WordWrap = (Flags & flWordWrap) != 0;
    o.FrameTyp = FrameTyp;
    o.FrameWidth = FrameWidth;
    o.FrameColor = FrameColor;
    o.FrameStyle = FrameStyle;
    o.FillColor = FillColor;
    o.PageBand = PageBand;
    o.HasValue = HasShownValue;
    o.Value = ShownValue;
    // The text as written: lines a measurement wrapped (no paragraph mark at their end) join the next
    // line again, with the space the wrap dropped between two words.
    bool continued = false;
    for (const std::string& raw : Memo) {
        // A line holding only the marker adds nothing.
        if (raw == std::string(1, kParagraphEnd)) continue;
        const bool end = HasMarker(raw);
        const std::string line = StripMarker(raw);
        if (continued) {
            if (!o.Text.empty() && !line.empty() && IsWordByte(o.Text.back()) && IsWordByte(line.front())) o.Text += ' ';
        } else if (&raw != &Memo.front()) {
            o.Text += '\n';
        }
        o.Text += line;
        // Lines join only in a text that holds markers: {"Hello", "world" + marker} gives "Hello
        // world", while {"A", "B"} without markers gives "A\nB".
        continued = !end && std::any_of(Memo.begin(), Memo.end(), HasMarker);
    }
    // An auto-width object takes its width by painting, so it is measured in any case.
    o.Bounds = Rect{Left, Top, Left + Width, Top + Height};
    // Lines are collected only for auto-size objects or filters that ask for them.
    if (!(Flags & flAutoSize) && !filter.WantsLines(o)) {
        filter.OnObject(o);
        return;
    }
    // Drawn at page scale on the measuring canvas; nothing is painted, each line is collected.
    const double sx = ScaleX, sy = ScaleY;
    const int ox = OffsetX, oy = OffsetY;
    // Painting at scale 1 with no offset, with exportLines_ set, makes DrawMemo record each line's
    // rectangle and text instead of drawing it; the settings are restored even on exceptions.
    ScaleX = ScaleY = 1.0;
    OffsetX = OffsetY = 0;
    Measuring = 1;
    exportLines_ = &o.Lines;
    auto restore = [&] {
        exportLines_ = nullptr;
        Measuring = 0;
        ScaleX = sx;
        ScaleY = sy;
        OffsetX = ox;
        OffsetY = oy;
    };
    try {
        Paint(Session().MeasureCanvas());
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // After painting: an auto-width object has taken its width.
    o.Bounds = Rect{Left, Top, Left + Width, Top + Height};
    if (!o.Lines.empty()) {
        // The first line takes the top frame edge, the last the bottom, and every line the left
        // and right edges.
        o.Lines.front().FrameEdges |= FrameTyp & (frftLeft | frftRight | frftTop);
        o.Lines.back().FrameEdges |= FrameTyp & (frftLeft | frftRight | frftBottom);
        for (TfrExportLine& l : o.Lines) l.FrameEdges |= FrameTyp & (frftLeft | frftRight);
    }
    filter.OnObject(o);
}

} // namespace vantaro
