#include "base/OutputText.h"

#include <cstdio>

namespace vantaro {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The character at s[i]: its code point and byte length; length 0 for a byte that starts no
// well-formed sequence. Surrogates come back with their three bytes (they are not UTF-8, but a
// lone one is a character someone meant, not noise).
struct TDecoded {
    char32_t code = 0;
    std::size_t length = 0;
};

TDecoded Decode(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1};
    std::size_t len;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return {};
    }
    if (s.size() - i < len) return {};
    for (std::size_t k = 1; k < len; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms and values past U+10FFFF are malformed.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return {};
    return {cp, len};
}

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Characters XML 1.0 has no place for, even as a character reference.
bool XmlForbids(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || IsSurrogate(c) || c == 0xFFFE || c == 0xFFFF;
}

void PutEscape(std::string& out, unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, "_x%04X_", code);
    out += text;
}

} // namespace

std::string OutputText(std::string_view s, TTextTarget target, std::size_t& replaced) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const TDecoded d = Decode(s, i);
        if (d.length == 0) {
            out += kReplacement;
            ++replaced;
            ++i;
            continue;
        }
        const bool forbidden = target != TTextTarget::Utf8 ? XmlForbids(d.code) : IsSurrogate(d.code);
        if (forbidden && target == TTextTarget::Ooxml) {
            PutEscape(out, static_cast<unsigned>(d.code));
        } else if (forbidden) {
            out += kReplacement;
            ++replaced;
        } else {
            // A literal "_xHHHH_" would be read back as the character it names: its underscore is
            // written as the escape of an underscore.
            if (target == TTextTarget::Ooxml && d.code == '_' && i + 6 < s.size() && s[i + 1] == 'x' && IsHex(s[i + 2]) &&
                IsHex(s[i + 3]) && IsHex(s[i + 4]) && IsHex(s[i + 5]) && s[i + 6] == '_')
                PutEscape(out, '_');
            else
                out.append(s.substr(i, d.length));
        }
        i += d.length;
    }
    return out;
}

bool StartsLikeFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
    }
}

std::string CsvTextValue(std::string_view text) {
    if (StartsLikeFormula(text)) return "'" + std::string(text);
    return std::string(text);
}

std::string ReplacedTextNotice(std::size_t replaced) {
    return std::to_string(replaced) + " 个字符不是有效的文字（无效的 UTF-8 字节，或文件格式容纳不了的字符），已写成“\xEF\xBF\xBD”";
}

} // namespace vantaro
