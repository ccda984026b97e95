/*
 * Measures and wraps the lines of text objects. It counts UTF-8 code points, measures widths with
 * extra pixels per character, finds hyphenation points from a vowel and consonant pattern, and
 * splits one source line into lines that fit a pixel width. WrapLine is the centre of the file: it
 * measures through the caller's TextMeasure callback and breaks at embedded CR/LF, at the last
 * space, at a hyphenation point or inside a word. Every line that closes a source line ends with
 * kParagraphEnd. The byte-length helpers keep counting, decoding and scanning in step over the
 * same sequences.
 */
#include "report/engine/MemoLayout.h"

#include <algorithm>

namespace vantaro {

namespace {

// Length of the UTF-8 sequence starting with byte c (a stray continuation byte counts alone).
std::size_t SeqLen(unsigned char c) {
    // Bytes below 0xC0 (ASCII and continuation bytes) are one unit; lead bytes up to 0xDF start
    // two bytes, up to 0xEF three, anything higher four.
    if (c < 0xC0) return 1;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    return 4;
}

// Clamped to the bytes left, so a sequence cut off at the end never reads past the string: a
// three-byte lead with one byte remaining gives 1.
std::size_t CharLen(std::string_view s, std::size_t i) { return std::min(SeqLen(static_cast<unsigned char>(s[i])), s.size() - i); }

std::vector<char32_t> Decode(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = CharLen(s, i);
        char32_t c = static_cast<unsigned char>(s[i]);
        if (n > 1) {
            // Keeps only the lead byte's payload bits: 0x3F >> 1 = 0x1F for two bytes, 0x0F for
            // three, 0x07 for four; e.g. 0xD0 0xB0 gives (0x10 << 6) | 0x30 = 0x430.
            c &= 0x3F >> (n - 1);
            for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += n;
    }
    return out;
}

char32_t CyrUpper(char32_t c) {
    // Maps the range 0x0430–0x044F down by 0x20, and 0x0451 to 0x0401, so HyphenBreaks compares
    // against upper-case forms only.
    if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
    if (c == 0x0451) return 0x0401;
    return c;
}

bool Vowel(char32_t c) {
    static const char32_t v[] = {0x0401, 0x0410, 0x0415, 0x0418, 0x041E, 0x0423, 0x042B, 0x042D, 0x042E, 0x042F};
    return std::find(std::begin(v), std::end(v), c) != std::end(v);
}

bool Sign(char32_t c) { return c == 0x042A || c == 0x042C; }

// Only ASCII bytes end a word, so every byte of a multi-byte character is word content.
bool WordEnd(char c) { return c == ' ' || c == ',' || c == '-' || c == '.' || c == '\r' || c == '\n'; }

} // namespace

int CharCount(std::string_view text) {
    int n = 0;
    // Steps by CharLen, so a stray continuation byte or a truncated tail counts as one character.
    for (std::size_t i = 0; i < text.size(); i += CharLen(text, i)) ++n;
    return n;
}

int SpacedTextWidth(Canvas& canvas, std::string_view text, int charExtra) {
    if (text.empty()) return 0;
    const long long width = canvas.TextWidth(std::string(text));
    // The string is measured once and charExtra is added per code point in 64 bits: width 100, 5
    // characters, extra 2 gives 110.
    return SaturateToInt(charExtra == 0 ? width : width + static_cast<long long>(charExtra) * CharCount(text));
}

std::vector<int> HyphenBreaks(std::string_view word) {
    std::vector<char32_t> w = Decode(word);
    for (char32_t& c : w) c = CyrUpper(c);
    std::vector<int> breaks;
    int len = static_cast<int>(w.size());
    // Words of three or fewer characters are never split; p runs so that at least two characters
    // stay on each side.
    if (len <= 3) return breaks;
    for (int p = 2; p <= len - 2; ++p) {
        char32_t c = w[p - 1], next = w[p], after = w[p + 1];
        // With vowel V and consonant C, "VCVCV" yields only p = 3: there c = V and after = V,
        // while p = 2 has a consonant before it followed by a vowel.
        if ((Vowel(c) && (Vowel(next) || Vowel(after))) || (!Vowel(c) && !Vowel(next) && !Sign(next) && Vowel(after)))
            breaks.push_back(p);
    }
    return breaks;
}

void WrapLine(std::string_view s, int maxWidth, bool wordBreak, const TextMeasure& width,
              std::vector<std::string>& out) {
    const std::string marker(1, kParagraphEnd);
    // Fast path: a line with no CR/LF that fits, or that has at most one character, becomes one
    // line with its marker; an empty line becomes the marker alone.
    if (s.find_first_of("\r\n") == std::string_view::npos && (CharCount(s) <= 1 || width(s) <= maxWidth)) {
        std::string& line = out.emplace_back();
        line.reserve(s.size() + 1);
        line.append(s);
        line += kParagraphEnd;
        return;
    }
    const std::size_t n = s.size();
    std::size_t start = 0, i = 0;
    std::size_t lastSpace = std::string_view::npos;
    std::size_t lastPlainBreak = std::string_view::npos;
    while (i < n) {
        char c = s[i];
        // A run of CR and LF bytes ends just one line, so blank lines inside a source line do not
        // produce empty lines.
        if (c == '\r' || c == '\n') {
            out.push_back(std::string(s.substr(start, i - start)) + marker);
            while (i < n && (s[i] == '\r' || s[i] == '\n')) ++i;
            start = i;
            lastSpace = std::string_view::npos;
            continue;
        }
        std::size_t clen = CharLen(s, i);
        // Spaces are never measured, so trailing spaces cannot force a break, and a break at
        // lastSpace drops that space.
        if (c == ' ') {
            lastSpace = i;
            i += clen;
            continue;
        }
        // Measures from the line start through the current character.
        if (width(s.substr(start, i + clen - start)) <= maxWidth) {
            i += clen;
            continue;
        }
        // Finds the word around the overflowing character and tries its hyphenation points from
        // the last one; the first piece that still fits with "-" appended ends the line.
        if (wordBreak) {
            std::size_t ws = i;
            while (ws > start && !WordEnd(s[ws - 1])) --ws;
            std::size_t we = i;
            while (we < n && !WordEnd(s[we])) ++we;
            std::string_view word = s.substr(ws, we - ws);
            std::vector<int> breaks = HyphenBreaks(word);
            for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) {
                std::size_t bytes = 0;
                // Turns the character count of the break into a byte offset within the word.
                for (int k = 0; k < *it; ++k) bytes += CharLen(word, bytes);
                std::string piece = std::string(s.substr(start, ws + bytes - start)) + "-";
                // The break must lie after start, so each accepted piece moves the scan forward.
                if (ws + bytes > start && width(piece) <= maxWidth) {
                    out.push_back(piece);
                    start = i = ws + bytes;
                    lastSpace = std::string_view::npos;
                    goto next;
                }
            }
        }
        {
            std::size_t breakAt;
            if (lastSpace != std::string_view::npos) {
                out.push_back(std::string(s.substr(start, lastSpace - start)));
                breakAt = lastSpace + 1;
            } else if (i > start) {
                out.push_back(std::string(s.substr(start, i - start)));
                breakAt = i;
            } else {
                // A single character wider than the object takes a line of its own, so the scan moves on.
                out.push_back(std::string(s.substr(start, clen)));
                breakAt = i + clen;
            }
            if (wordBreak) {
                if (breakAt == lastPlainBreak) {
                    std::string_view rest = s.substr(breakAt);
                    std::size_t cut = rest.find_first_of("\r\n");
                    out.push_back(std::string(rest.substr(0, cut)) + marker);
                    if (cut == std::string_view::npos) return;
                    start = i = breakAt + cut;
                    continue;
                }
                lastPlainBreak = breakAt;
            }
            start = i = breakAt;
            lastSpace = std::string_view::npos;
        }
    next:;
    }
    // The remainder closes the source line; when nothing remains, the marker goes onto the last
    // line unless that line already ends with it.
    if (start < n) out.push_back(std::string(s.substr(start)) + marker);
    else if (!out.empty() && (out.back().empty() || out.back().back() != kParagraphEnd))
        out.back() += marker;
}

} // namespace vantaro
