/*
 * Walks the input one UTF-8 character at a time, as DecodeUtf8At reads it, and either copies each
 * character, writes it as an "_xHHHH_" escape (Ooxml only), or writes U+FFFD and counts it. The
 * CSV helpers look only at the first byte of the text.
 */
#include "base/OutputText.h"

#include "base/Utf8Decode.h"

#include <cstdio>

namespace vantaro {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }


bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Characters XML 1.0 has no place for, even as a character reference.
bool XmlForbids(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || IsSurrogate(c) || c == 0xFFFE || c == 0xFFFF;
}

// Every code passed here is at most 0xFFFF, so the text is exactly seven characters, such as
// "_x0001_", and fits the buffer with its terminator.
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
        const TUtf8Char d = DecodeUtf8At(s, i);
        // Length 0: the byte at i starts no character, so it gets one U+FFFD and a one-byte step,
        // and the next byte is tried afresh.
        if (d.Length == 0) {
            out += kReplacement;
            ++replaced;
            ++i;
            continue;
        }
        const bool forbidden = target != TTextTarget::Utf8 ? XmlForbids(d.Code) : IsSurrogate(d.Code);
        // An escape keeps the character, so it is not counted in `replaced`.
        if (forbidden && target == TTextTarget::Ooxml) {
            PutEscape(out, static_cast<unsigned>(d.Code));
        } else if (forbidden) {
            out += kReplacement;
            ++replaced;
        } else {
            // A literal "_xHHHH_" would be read back as the character it names: its underscore is
            // written as the escape of an underscore.
            if (target == TTextTarget::Ooxml && d.Code == '_' && i + 6 < s.size() && s[i + 1] == 'x' && IsHex(s[i + 2]) &&
                IsHex(s[i + 3]) && IsHex(s[i + 4]) && IsHex(s[i + 5]) && s[i + 6] == '_')
                PutEscape(out, '_');
            else
                out.append(s.substr(i, d.Length));
        }
        i += d.Length;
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
    // "-5 kg" becomes "'-5 kg"; "5-kg" stays as it is.
    if (StartsLikeFormula(text)) return "'" + std::string(text);
    return std::string(text);
}

std::string ReplacedTextNotice(std::size_t replaced) {
    return std::to_string(replaced) + " 个字符不是有效的文字（无效的 UTF-8 字节，或文件格式容纳不了的字符），已写成“\xEF\xBF\xBD”";
}

} // namespace vantaro
