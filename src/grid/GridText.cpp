/*
 * Splits cell text into tokens, lays them into lines that fit a pixel width, shortens lines with
 * "...", and draws the result in a cell. WriteCellText is the drawing entry. It calls WrapText for
 * wrapped text and EllipsisText, which cuts only at character starts found by Utf8CharStarts. All
 * measuring uses the canvas's TextWidth in its current font.
 */
#include "grid/GridText.h"

#include <algorithm>

namespace vantaro {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// One unit of wrapping: a word, a run of blanks, one wide character, or a line break.
struct Token {
    enum Kind { Word, Blank, Wide, Break } kind;
    std::string text;
};

std::vector<Token> Tokenize(const std::string& text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' || c == '\n') {
            // CR LF, CR or LF end a line.
            std::size_t n = (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            tokens.push_back({Token::Break, {}});
            i += n;
        } else if (c == ' ' || c == '\t') {
            std::size_t j = i;
            while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
            // A run of blanks becomes that many spaces, so a tab counts as one space.
            tokens.push_back({Token::Blank, std::string(j - i, ' ')});
            i = j;
        } else if (c >= 0x80) {
            // Each non-ASCII character, its lead byte plus following continuation bytes, is a
            // token of its own, so a line may break between any two of them.
            std::size_t j = i + 1;
            while (j < text.size() && IsContinuation(static_cast<unsigned char>(text[j]))) ++j;
            tokens.push_back({Token::Wide, text.substr(i, j - i)});
            i = j;
        } else {
            std::size_t j = i;
            while (j < text.size()) {
                unsigned char d = static_cast<unsigned char>(text[j]);
                if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d >= 0x80) break;
                ++j;
            }
            tokens.push_back({Token::Word, text.substr(i, j - i)});
            i = j;
        }
    }
    return tokens;
}

void TrimRight(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

} // namespace

std::vector<std::size_t> Utf8CharStarts(const std::string& text) {
    std::vector<std::size_t> starts;
    starts.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!IsContinuation(static_cast<unsigned char>(text[i]))) starts.push_back(i);
    // The closing entry makes starts[k] the byte length of the first k characters, and size()-1
    // the character count.
    starts.push_back(text.size());
    return starts;
}

std::vector<std::string> WrapText(Canvas& canvas, const std::string& text, int width) {
    std::vector<std::string> lines;
    std::string line;
    for (const Token& t : Tokenize(text)) {
        if (t.kind == Token::Break) {
            // A break emits the current line even when it is empty, so blank lines survive; the
            // next line starts empty, so its leading blanks are dropped too.
            TrimRight(line);
            lines.push_back(std::move(line));
            line.clear();
            continue;
        }
        if (t.kind == Token::Blank) {
            if (!line.empty()) line += t.text;  // blanks at the start of a wrapped line are dropped
            continue;
        }
        std::string candidate = line + t.text;
        // An empty line takes the token whatever its width, which keeps an over-wide word whole.
        // Example: in "ab cd" where only "ab" fits, "ab" takes the blank, "ab cd" is too wide, and
        // the lines are "ab" and "cd".
        if (line.empty() || canvas.TextWidth(candidate) <= width) {
            line = std::move(candidate);
        } else {
            TrimRight(line);
            lines.push_back(std::move(line));
            line = t.text;
        }
    }
    TrimRight(line);
    // The last line is always pushed, so an empty text yields one empty line.
    lines.push_back(std::move(line));
    return lines;
}

int WrappedTextHeight(Canvas& canvas, const std::string& text, int width) {
    int lines = static_cast<int>(WrapText(canvas, text, width).size());
    return lines * canvas.GetFontMetrics().height;
}

std::string EllipsisText(Canvas& canvas, const std::string& text, int width) {
    if (canvas.TextWidth(text) <= width) return text;
    std::vector<std::size_t> starts = Utf8CharStarts(text);
    int chars = static_cast<int>(starts.size()) - 1;
    // Keep the longest prefix (at most all but two characters) that fits together with "...";
    // widths grow with the prefix, so bisect.
    int lo = 0, hi = std::max(0, chars - 2);
    while (lo < hi) {
        // Rounding mid up makes lo = mid always advance, so the loop ends. If even "..." alone is
        // too wide, lo stays 0 and just "..." comes back.
        int mid = (lo + hi + 1) / 2;
        if (canvas.TextWidth(text.substr(0, starts[mid]) + "...") <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return text.substr(0, starts[lo]) + "...";
}

void WriteCellText(Canvas& canvas, const Rect& cell, const std::string& text, const CellTextOptions& o) {
    // Filling comes first, so an empty text or empty cell still gets its background.
    if (o.fill) canvas.FillRect(cell, o.background);
    if (text.empty() || cell.IsEmpty()) return;
    // Each line is clipped to the cell by the canvas, and only where it would cross it: a clip of its
    // own around every cell costs a PDF page thousands of clip paths.
    if (!o.wordWrap && o.layout == TTextLayout::tlTop && text.find_first_of("\r\n") == std::string::npos) {
        // The one-line path shortens to the cell width less one margin; right alignment uses a
        // fixed 3-pixel inset, and centering ignores dx.
        std::string s = o.endEllipsis ? EllipsisText(canvas, text, cell.Width() - o.dx) : text;
        int x = cell.left + o.dx;
        if (o.alignment == taRightJustify)
            x = cell.right - canvas.TextWidth(s) - 3;
        else if (o.alignment == taCenter)
            x = cell.left + (cell.Width() - canvas.TextWidth(s)) / 2;
        canvas.TextOut(x, cell.top + o.dy, s, &cell);
    } else {
        // This path lays text out in the cell shrunk by dx and dy on each side; without wrapping,
        // only the text before the first CR or LF is kept.
        Rect r{cell.left + o.dx, cell.top + o.dy, cell.right - o.dx, cell.bottom - o.dy};
        std::vector<std::string> lines;
        if (o.wordWrap) {
            lines = WrapText(canvas, text, r.Width());
        } else {
            std::string first = text.substr(0, text.find_first_of("\r\n"));
            lines.push_back(first);
        }
        int lineHeight = canvas.GetFontMetrics().height;
        int total = lineHeight * static_cast<int>(lines.size());
        int y = r.top;
        // When the lines are taller than r, centered or bottom layout puts y above r.top, and the
        // canvas clips at the cell.
        if (o.layout == TTextLayout::tlCenter)
            y = r.top + (r.Height() - total) / 2;
        else if (o.layout == TTextLayout::tlBottom)
            y = r.bottom - total;
        for (std::string& line : lines) {
            // Lines starting at or below the cell's bottom are skipped; a line that crosses it is
            // still drawn and clipped.
            if (y >= cell.bottom) break;
            if (o.endEllipsis) line = EllipsisText(canvas, line, r.Width());
            int w = canvas.TextWidth(line);
            int x = r.left;
            if (o.alignment == taRightJustify)
                x = r.right - w;
            else if (o.alignment == taCenter)
                x = r.left + (r.Width() - w) / 2;
            canvas.TextOut(x, y, line, &cell);
            y += lineHeight;
        }
    }
}

} // namespace vantaro
