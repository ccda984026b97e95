#include "base/Codec.h"
#include "base/Utf8Decode.h"

#include "base/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>
#include <iconv.h>

namespace vantaro {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// One conversion descriptor per direction and thread, reset before each use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw Error(std::string("iconv on this system cannot convert from ") + from + " to " + to
                        + " (are the glibc gconv modules installed?)");
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts; on a bad byte appends `bad` and skips that one byte.
    std::string Run(std::string_view in, std::string_view bad)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(in.size() * 3 / 2 + 16);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, dst - buf);
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut off at the end): replace one byte and go on.
            out.append(bad);
            ++src;
            --srcLeft;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
        out.append(buf, dst - buf);
        return out;
    }

private:
    iconv_t cd_;
};

} // namespace

bool IsAscii(std::string_view bytes)
{
    for (unsigned char c : bytes)
        if (c >= 0x80)
            return false;
    return true;
}

TUtf8Char DecodeUtf8At(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return {c, 1};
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
    if (s.size() - i < len)
        return {};
    for (std::size_t k = 1; k < len; ++k) {
        const auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80)
            return {};
        cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong forms and values past U+10FFFF are malformed.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return {};
    return {cp, len};
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view s, size_t i)
{
    const TUtf8Char c = DecodeUtf8At(s, i);
    return c.Code >= 0xD800 && c.Code <= 0xDFFF ? 0 : c.Length;
}

// The code point of the well-formed two- or three-byte UTF-8 sequence of length len at s[i].
unsigned CodePointOfBmpSequence(std::string_view s, size_t i, size_t len)
{
    const auto c = static_cast<unsigned char>(s[i]);
    unsigned cp = len == 2 ? c & 0x1F : c & 0x0F;
    for (size_t k = 1; k < len; ++k)
        cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

} // namespace

bool IsValidUtf8(std::string_view s)
{
    for (size_t i = 0; i < s.size();) {
        size_t len = Utf8SequenceLength(s, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

std::string SanitizeUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t len = Utf8SequenceLength(s, i);
        if (len == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

namespace {

std::string IconvGbToUtf8(std::string_view gb)
{
    thread_local Converter conv("UTF-8", "GB18030");
    return conv.Run(gb, kReplacement);
}

std::string IconvUtf8ToGb(std::string_view utf8)
{
    thread_local Converter conv("GB18030", "UTF-8");
    return conv.Run(utf8, "?");
}

void AppendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The two-byte codes of the Basic Multilingual Plane both ways, each learnt from the converter the
// first time it is met: the text of reports is converted a cell at a time, mostly the same few
// thousand Chinese characters. The encoding has no state, so a text converts as its characters do.
// Characters without a two-byte code, and anything malformed, send the whole text to the converter.
class GbTables {
public:
    static constexpr std::uint16_t kNone = 0xFFFF;  // learnt: not a two-byte code / not one such character

    // lead << 8 | trail, or kNone.
    std::uint16_t ToGb(unsigned cp)
    {
        std::uint16_t& code = toGb_[cp];
        if (code == 0) {
            std::string one;
            AppendUtf8(one, cp);
            const std::string gb = IconvUtf8ToGb(one);
            code = gb.size() == 2 ? static_cast<std::uint16_t>(static_cast<unsigned char>(gb[0]) << 8 | static_cast<unsigned char>(gb[1]))
                                  : kNone;
        }
        return code;
    }

    // The code point of a two-byte code, or kNone.
    std::uint16_t ToUnicode(unsigned char lead, unsigned char trail)
    {
        std::uint16_t& cp = toUnicode_[lead << 8 | trail];
        if (cp == 0) {
            cp = kNone;
            const char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = IconvGbToUtf8(std::string_view(two, 2));
            const auto c = static_cast<unsigned char>(utf8.empty() ? 0 : utf8[0]);
            if (utf8.size() == 2 && c >= 0xC2 && c < 0xE0)
                cp = static_cast<std::uint16_t>((c & 0x1F) << 6 | (utf8[1] & 0x3F));
            else if (utf8.size() == 3 && c >= 0xE0 && utf8 != kReplacement)
                cp = static_cast<std::uint16_t>((c & 0x0F) << 12 | (utf8[1] & 0x3F) << 6 | (utf8[2] & 0x3F));
            if (cp == 0)
                cp = kNone;
        }
        return cp;
    }

private:
    std::vector<std::uint16_t> toGb_ = std::vector<std::uint16_t>(0x10000, 0);
    std::vector<std::uint16_t> toUnicode_ = std::vector<std::uint16_t>(0x10000, 0);
};

GbTables& Tables()
{
    thread_local GbTables tables;
    return tables;
}

} // namespace

std::string GbToUtf8(std::string_view gb)
{
    if (IsAscii(gb))
        return std::string(gb);
    GbTables& t = Tables();
    std::string out;
    out.reserve(gb.size() * 3 / 2);
    for (std::size_t i = 0; i < gb.size();) {
        const auto c = static_cast<unsigned char>(gb[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::uint16_t cp = i + 1 < gb.size() ? t.ToUnicode(c, static_cast<unsigned char>(gb[i + 1])) : GbTables::kNone;
        if (cp == GbTables::kNone)
            return IconvGbToUtf8(gb);
        AppendUtf8(out, cp);
        i += 2;
    }
    return out;
}

std::string Utf8ToCodePage936(std::string_view utf8, std::size_t& replaced)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    GbTables& t = Tables();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(utf8, i);
        std::uint16_t code = GbTables::kNone;
        const std::uint32_t cp = len == 2 || len == 3 ? CodePointOfBmpSequence(utf8, i, len) : 0;
        if (cp == 0x20AC) {
            // The euro sign is the one single byte above ASCII in code page 936 (GB18030's A2 E3 is
            // no character there).
            out += '\x80';
            i += len;
            continue;
        }
        if (len == 2 || len == 3)
            code = t.ToGb(cp);
        if (code == GbTables::kNone) {
            out += '?';
            ++replaced;
        } else {
            out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
        }
        i += len == 0 ? 1 : len;
    }
    return out;
}

std::string Utf8ToGb(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    GbTables& t = Tables();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(utf8, i);
        if (len == 0 || len == 4)
            return IconvUtf8ToGb(utf8);
        const std::uint16_t code = t.ToGb(CodePointOfBmpSequence(utf8, i, len));
        if (code == GbTables::kNone)
            return IconvUtf8ToGb(utf8);
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
        i += len;
    }
    return out;
}

std::size_t GbLength(std::string_view utf8)
{
    std::size_t n = 0;
    for (unsigned char c : utf8) {
        if (c < 0x80)
            n += 1;
        else if ((c & 0xC0) != 0x80)
            n += 2; // lead byte of a multi-byte character
    }
    return n;
}

std::size_t GbPosition(std::string_view utf8, std::size_t byteOffset)
{
    return GbLength(utf8.substr(0, std::min(byteOffset, utf8.size()))) + 1;
}

std::string GbCopy(std::string_view utf8, long long from, long long count)
{
    if (from < 1)
        from = 1;
    if (count <= 0)
        return {};
    const long long end = from + count; // one past the last byte wanted, 1-based
    long long pos = 1;                   // where the current character starts
    std::size_t begin = utf8.size(), i = 0;
    while (i < utf8.size()) {
        std::size_t next = i + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        const long long width = static_cast<unsigned char>(utf8[i]) < 0x80 ? 1 : 2;
        if (pos + width > end)
            break;
        if (pos >= from && begin == utf8.size())
            begin = i;
        pos += width;
        i = next;
    }
    return begin < i ? std::string(utf8.substr(begin, i - begin)) : std::string();
}

DecodedText DecodeText(std::string_view bytes)
{
    DecodedText r;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        r.encoding = TextEncoding::Utf8Bom;
        bytes.remove_prefix(3);
        // A damaged byte in a file marked UTF-8 must not carry invalid UTF-8 inward.
        r.text = SanitizeUtf8(bytes);
        return r;
    }
    if (!IsAscii(bytes) && IsValidUtf8(bytes)) {
        r.encoding = TextEncoding::Utf8;
        r.text = std::string(bytes);
        return r;
    }
    r.encoding = TextEncoding::Gb;
    r.text = GbToUtf8(bytes);
    return r;
}

std::string EncodeText(std::string_view utf8, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return std::string(utf8);
    case TextEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case TextEncoding::Gb:
        break;
    }
    return Utf8ToGb(utf8);
}

} // namespace vantaro
