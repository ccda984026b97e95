#include "report/engine/StreamIO.h"

#include "base/Codec.h"

#include <algorithm>
#include <limits>

namespace vantaro {

void FrReader::Truncated() { throw StreamError("报表文件已损坏: 数据意外结束"); }

void FrReader::Seek(std::size_t pos) {
    if (pos > data_.size()) throw StreamError("报表文件已损坏: 位置超出文件");
    pos_ = pos;
}

void FrReader::Skip(std::size_t n) {
    Need(n);
    pos_ += n;
}

std::int32_t FrReader::Extent() { return ClampExtent(I32()); }

std::string_view FrReader::Bytes(std::size_t n) {
    Need(n);
    std::string_view r = data_.substr(pos_, n);
    pos_ += n;
    return r;
}

std::string FrReader::String(int v) {
    if (v >= 23) {
        std::uint16_t n = U16();
        std::string_view bytes = Bytes(n);
        U8();  // terminating zero
        return GbToUtf8(bytes);
    }
    std::size_t end = data_.find('\0', pos_);
    if (end == std::string_view::npos) throw StreamError("报表文件已损坏: 字符串没有结束");
    std::string_view bytes = data_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return GbToUtf8(bytes);
}

std::vector<std::string> FrReader::StringList(int v) {
    std::vector<std::string> lines;
    if (v >= 23) {
        std::uint16_t count = U16();
        if (count == 0) {
            U8();
            return lines;
        }
        // The count is only a hint; the separators decide. Every line costs at least three bytes, so
        // the loop ends with the data.
        lines.reserve(std::min<std::size_t>(count, Remaining() / 3));
        for (;;) {
            std::uint16_t n = U16();
            lines.push_back(GbToUtf8(Bytes(n)));
            if (U8() == 0) break;
        }
        return lines;
    }
    std::size_t end = data_.find('\0', pos_);
    if (end == std::string_view::npos) throw StreamError("报表文件已损坏: 字符串列表没有结束");
    std::string_view all = data_.substr(pos_, end - pos_);
    pos_ = end + 1;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t cr = all.find('\r', start);
        if (cr == std::string_view::npos) {
            lines.push_back(GbToUtf8(all.substr(start)));
            break;
        }
        lines.push_back(GbToUtf8(all.substr(start, cr - start)));
        start = cr + 1;
    }
    return lines;
}

void FrWriter::PatchI32(std::size_t at, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

namespace {
// Bytes of the whole GB18030 characters at the start of `gb` (as the encoder writes them: one byte
// below 0x80, four when a digit follows the lead byte, two otherwise) that fit in `limit` bytes.
std::size_t WholeCharsWithin(std::string_view gb, std::size_t limit) {
    std::size_t i = 0;
    while (i < gb.size()) {
        std::size_t n = 1;
        if (static_cast<unsigned char>(gb[i]) >= 0x80)
            n = i + 1 < gb.size() && gb[i + 1] >= '0' && gb[i + 1] <= '9' ? 4 : 2;
        if (i + n > limit) break;
        i += n;
    }
    return std::min(i, gb.size());
}

std::string Encoded(const std::string& utf8) {
    std::string gb = Utf8ToGb(utf8);
    // A counted string holds at most 65535 bytes; longer text is cut rather than written with a
    // length that would misread everything after it. The cut falls between characters, so the text
    // read back saves to the same bytes.
    constexpr std::size_t kMax = std::numeric_limits<std::uint16_t>::max();
    if (gb.size() > kMax) gb.resize(WholeCharsWithin(gb, kMax));
    return gb;
}
} // namespace

void FrWriter::Counted(const std::string& utf8) {
    // Plain ASCII is the same in GB18030: written as it is, without a converted copy.
    if (utf8.size() <= std::numeric_limits<std::uint16_t>::max() && IsAscii(utf8)) {
        U16(static_cast<std::uint16_t>(utf8.size()));
        data_.append(utf8);
        return;
    }
    const std::string gb = Encoded(utf8);
    U16(static_cast<std::uint16_t>(gb.size()));
    data_.append(gb);
}

void FrWriter::String(const std::string& utf8) {
    Counted(utf8);
    U8(0);
}

void FrWriter::StringList(const std::vector<std::string>& lines) {
    // The count word is a hint only; lists longer than 65535 lines still read back through separators.
    U16(static_cast<std::uint16_t>(std::min<std::size_t>(lines.size(), 0xFFFF)));
    if (lines.empty()) {
        U8(0);
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Counted(lines[i]);
        U8(i + 1 < lines.size() ? 13 : 0);
    }
}

} // namespace vantaro
