// What the PDF canvas's pieces share: the font faces and shaped runs it draws with, and the way
// numbers, colours and strings are written into page content.
#pragma once

#include "base/StringCache.h"
#include "platform/PdfCanvas.h"

#include <harfbuzz/hb.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantaro {


// One installed font file (a face of a collection), its shaping font at design units, and what the
// document used of it.
struct PdfCanvas::Face {
    std::string file;
    int index = 0;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    int upem = 1000;
    double ascent = 0.8, descent = 0.2;  // fractions of the em
    double underlinePos = -0.1, underlineSize = 0.05, strikePos = 0.3;
    bool cff = false;
    bool bold = false, italic = false;
    int object = 0;                // the Type0 font object
    std::string resource;          // "/F1"
    std::vector<bool> used;        // glyphs drawn
    std::map<unsigned, std::u32string> unicode;  // glyph -> the characters it shows
    std::unordered_map<std::uint32_t, hb_codepoint_t> glyphs;  // character -> nominal glyph (0: none)

    ~Face() {
        if (font) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
    }
    hb_codepoint_t Glyph(std::uint32_t cp) {
        auto it = glyphs.find(cp);
        if (it != glyphs.end()) return it->second;
        hb_codepoint_t g = 0;
        if (!hb_font_get_nominal_glyph(font, cp, &g)) g = 0;
        glyphs.emplace(cp, g);
        return g;
    }
};

// A glyph run of one face, with the string operand as written into page content.
struct PdfCanvas::Shaped {
    struct Segment {
        Face* face;
        std::string operand;  // "(...)Tj" or "[...]TJ"
        double width = 0;     // in ems
        bool bold = false, italic = false;  // drawn emboldened or slanted: the face lacks the style
    };
    std::vector<Segment> segments;
    double width = 0;  // in ems
};

// The faces a Font draws with, best first: characters the first lacks come from the next that has them.
struct PdfCanvas::FontSet {
    std::vector<Face*> faces;
    std::vector<bool> syntheticBold, syntheticItalic;  // by face
    // Texts of digits and signs shaped so far; -1 once the first face is seen not to shape them to
    // their nominal glyphs and advances (see Nominal).
    int nominal = 0;
    // What such a text's characters draw: the glyph's bytes in a string operand (empty until the
    // character first comes) and its advance in ems, taken from the first face.
    struct NominalGlyph {
        std::string bytes;
        double advance = 0;
    };
    std::array<NominalGlyph, 128> nominalGlyphs;
    // A report repeats few strings often and many once; the bound only keeps a huge run from growing it.
    TStringCache<Shaped> shaped{20000};
    TStringCache<Shaped> shapedRtl{20000};  // the same for right-to-left reading
};
namespace pdf {

// Makes fontconfig ready once for the process.
void InitFontconfig();

// Numbers as page content wants them: integers plain, others with at most three decimals.
inline void Num(std::string& s, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

inline void Num(std::string& s, int v) { Num(s, static_cast<long long>(v)); }

// A rectangle's operands as `re` takes them: "x y width height".
inline void Box(std::string& s, long long x, long long y, long long w, long long h) {
    Num(s, x);
    s += ' ';
    Num(s, y);
    s += ' ';
    Num(s, w);
    s += ' ';
    Num(s, h);
}

inline void Num(std::string& s, double v) {
    const long long k = std::llround(v * 1000);
    if (k % 1000 == 0) {
        Num(s, k / 1000);
        return;
    }
    if (k < 0) s += '-';
    const long long a = std::llabs(k);
    Num(s, a / 1000);
    s += '.';
    int frac = static_cast<int>(a % 1000);
    char d[3] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10)};
    int n = 3;
    while (n > 0 && d[n - 1] == '0') --n;
    s.append(d, static_cast<std::size_t>(n));
}

inline void ColorOperands(std::string& s, Color c) {
    const Color rgb = ResolveColor(c);
    Num(s, (rgb & 0xFF) / 255.0);
    s += ' ';
    Num(s, ((rgb >> 8) & 0xFF) / 255.0);
    s += ' ';
    Num(s, ((rgb >> 16) & 0xFF) / 255.0);
}

// Two bytes of a glyph id into a literal string; parentheses, backslash and CR escaped (a bare CR in a
// string reads as LF).
inline void GlyphBytes(std::string& s, unsigned gid) {
    for (unsigned char b : {static_cast<unsigned char>(gid >> 8), static_cast<unsigned char>(gid & 0xFF)}) {
        if (b == '(' || b == ')' || b == '\\') {
            s += '\\';
            s += static_cast<char>(b);
        } else if (b == '\r') {
            s += "\\r";
        } else {
            s += static_cast<char>(b);
        }
    }
}

inline std::u32string Utf8ToU32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > s.size()) n = s.size() - i;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out += cp;
        i += n;
    }
    return out;
}

inline std::string Utf16Hex(const std::u32string& s) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    auto unit = [&](unsigned u) {
        for (int sh = 12; sh >= 0; sh -= 4) out += hex[(u >> sh) & 0xF];
    };
    for (char32_t c : s) {
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(static_cast<unsigned>(c));
        }
    }
    return out;
}

} // namespace pdf
} // namespace vantaro
