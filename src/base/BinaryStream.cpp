/*
 * Implements the little-endian reader and writer declared in the header. Every BinaryReader read
 * goes through Take, which calls Need to check the count against the remaining bytes, returns a
 * view into the borrowed data and only then advances pos_, so a read that throws leaves the
 * position where it was. LoadLE and StoreLE assemble and emit integers byte by byte, so the result
 * does not depend on host byte order, and floats travel as their bit patterns. Strings are
 * converted with GbToUtf8 on reading and Utf8ToGb on writing, and the version argument picks the
 * counted or the zero-terminated layout at kCountedStringVersion. BinaryWriter only appends to
 * buf_, except PatchInt32, which overwrites an earlier slot in place.
 */
#include "base/BinaryStream.h"

#include "base/Codec.h"
#include "base/Error.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantaro {

namespace {

template <typename T>
T LoadLE(const char* p)
{
    // The accumulator is unsigned, so the shifts never sign-extend; byte i lands in bits 8i..8i+7,
    // so the bytes 34 12 give 0x1234.
    std::make_unsigned_t<T> v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(p[i])) << (8 * i);
    return static_cast<T>(v);
}

template <typename T>
void StoreLE(std::string& out, T value)
{
    // Converting to unsigned first makes the right shifts bring in zeros, so the int16 -2 is
    // written as FE FF.
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

void BinaryReader::Need(std::size_t count, const char* what) const
{
    // Comparing with Remaining instead of computing pos_ + count cannot overflow on a huge count
    // taken from damaged data, and Remaining never underflows because Seek and Take keep pos_ at
    // or below the size; a count of 0 always passes.
    if (count > Remaining())
        throw Error("Stream read error: " + std::string(what) + " needs " + std::to_string(count) + " bytes at offset " +
                    std::to_string(pos_) + ", only " + std::to_string(Remaining()) + " remain");
}

std::string_view BinaryReader::Take(std::size_t count, const char* what)
{
    Need(count, what);
    std::string_view v = data_.substr(pos_, count);
    pos_ += count;
    return v;
}

void BinaryReader::Seek(std::size_t pos)
{
    // Seeking exactly to the size is allowed and leaves the reader at its end.
    if (pos > data_.size())
        throw Error("Stream read error: seek to " + std::to_string(pos) + " past the end (" +
                    std::to_string(data_.size()) + " bytes)");
    pos_ = pos;
}

// Skip goes through Take and drops the view, so it is bounds-checked the same way as a read.
void BinaryReader::Skip(std::size_t count) { Take(count, "skip"); }

std::uint8_t BinaryReader::ReadByte() { return static_cast<std::uint8_t>(Take(1, "byte")[0]); }
std::int8_t BinaryReader::ReadInt8() { return static_cast<std::int8_t>(ReadByte()); }
std::uint16_t BinaryReader::ReadWord() { return LoadLE<std::uint16_t>(Take(2, "16-bit integer").data()); }
std::int16_t BinaryReader::ReadInt16() { return LoadLE<std::int16_t>(Take(2, "16-bit integer").data()); }
std::int32_t BinaryReader::ReadInt32() { return LoadLE<std::int32_t>(Take(4, "32-bit integer").data()); }
std::uint32_t BinaryReader::ReadUInt32() { return LoadLE<std::uint32_t>(Take(4, "32-bit integer").data()); }
std::int64_t BinaryReader::ReadInt64() { return LoadLE<std::int64_t>(Take(8, "64-bit integer").data()); }

float BinaryReader::ReadSingle()
{
    return std::bit_cast<float>(LoadLE<std::uint32_t>(Take(4, "single float").data()));
}

double BinaryReader::ReadDouble()
{
    return std::bit_cast<double>(LoadLE<std::uint64_t>(Take(8, "double float").data()));
}

double BinaryReader::ReadExtended()
{
    // The layout is an 8-byte mantissa that carries its integer bit explicitly, followed by a word
    // with the sign in the top bit and a 15-bit exponent biased by 16383.
    const char* p = Take(10, "extended float").data();
    std::uint64_t mantissa = LoadLE<std::uint64_t>(p);
    std::uint16_t se = LoadLE<std::uint16_t>(p + 8);
    bool negative = (se & 0x8000) != 0;
    int exponent = se & 0x7FFF;
    double v;
    // With an all-ones exponent, shifting left by one drops the integer bit, so a zero fraction is
    // infinity and anything else is NaN. For finite values, exponent 16383 with mantissa 2^63
    // traces to 2^63 * 2^-63 = 1.0, and exponent 0 is scaled as though it were 1. Values outside
    // the range of a double become infinity or zero through ldexp.
    if (exponent == 0x7FFF)
        v = (mantissa << 1) == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    else if (exponent == 0 && mantissa == 0)
        v = 0.0;
    else // the explicit integer bit: value = mantissa * 2^(exponent - 16383 - 63)
        v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63 + (exponent == 0 ? 1 : 0));
    // The sign is applied last, so a stored negative zero comes back as -0.0.
    return negative ? -v : v;
}

bool BinaryReader::ReadBool16() { return ReadWord() != 0; }

std::string BinaryReader::ReadBytes(std::size_t count) { return std::string(Take(count, "byte block")); }

// Unlike ReadBytes, this does not advance, and the view stays valid only as long as the underlying
// data does.
std::string_view BinaryReader::PeekBytes(std::size_t count) const
{
    Need(count, "byte block");
    return data_.substr(pos_, count);
}

std::string BinaryReader::ReadString()
{
    // The length word does not count the terminator. The terminator byte is consumed but its value
    // is not checked.
    std::uint16_t n = ReadWord();
    std::string_view bytes = Take(n, "string");
    Take(1, "string terminator");
    return GbToUtf8(bytes);
}

std::string BinaryReader::ReadString(int version)
{
    if (version >= kCountedStringVersion)
        return ReadString();
    // In the old form the text runs up to the next zero byte, and the reader ends up just past
    // that zero.
    std::size_t end = data_.find('\0', pos_);
    if (end == std::string_view::npos)
        throw Error("Stream read error: string at offset " + std::to_string(pos_) + " has no terminating zero byte");
    std::string_view bytes = data_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return GbToUtf8(bytes);
}

std::string BinaryReader::ReadShortString()
{
    std::uint8_t n = ReadByte();
    return GbToUtf8(Take(n, "short string"));
}

std::string BinaryReader::ReadLongString()
{
    std::uint32_t n = ReadUInt32();
    return GbToUtf8(Take(n, "long string"));
}

std::vector<std::string> BinaryReader::ReadStringList(int version)
{
    std::vector<std::string> lines;
    if (version >= kCountedStringVersion) {
        // The count only tells empty from not empty; the separators end the list.
        if (ReadWord() == 0) {
            // An empty list is the zero count followed by a single byte, which is consumed here.
            Take(1, "string list terminator");
            return lines;
        }
        // Each pass consumes at least three bytes, so even damaged data ends the loop, either at a
        // 0 separator or by throwing at the end of the data; any non-zero separator continues the
        // list.
        for (;;) {
            std::uint16_t n = ReadWord();
            lines.push_back(GbToUtf8(Take(n, "string list line")));
            if (ReadByte() == 0)
                break;
        }
        return lines;
    }
    // The old list is one zero-terminated text whose lines are separated by byte 13.
    std::size_t end = data_.find('\0', pos_);
    if (end == std::string_view::npos)
        throw Error("Stream read error: string list at offset " + std::to_string(pos_) +
                    " has no terminating zero byte");
    std::string_view all = data_.substr(pos_, end - pos_);
    pos_ = end + 1;
    std::size_t start = 0;
    // A trailing 13 adds no empty last line, because start then equals the size: "a\rb\r" reads as
    // {"a","b"}, an empty text reads as no lines, and "a\r\rb" yields an empty middle line.
    while (start < all.size()) {
        std::size_t cr = all.find('\r', start);
        if (cr == std::string_view::npos)
            cr = all.size();
        lines.push_back(GbToUtf8(all.substr(start, cr - start)));
        start = cr + 1;
    }
    return lines;
}

void BinaryWriter::WriteByte(std::uint8_t v) { buf_ += static_cast<char>(v); }
void BinaryWriter::WriteInt8(std::int8_t v) { WriteByte(static_cast<std::uint8_t>(v)); }
void BinaryWriter::WriteWord(std::uint16_t v) { StoreLE(buf_, v); }
void BinaryWriter::WriteInt16(std::int16_t v) { StoreLE(buf_, v); }
void BinaryWriter::WriteInt32(std::int32_t v) { StoreLE(buf_, v); }
void BinaryWriter::WriteUInt32(std::uint32_t v) { StoreLE(buf_, v); }
void BinaryWriter::WriteInt64(std::int64_t v) { StoreLE(buf_, v); }
void BinaryWriter::WriteSingle(float v) { StoreLE(buf_, std::bit_cast<std::uint32_t>(v)); }
void BinaryWriter::WriteDouble(double v) { StoreLE(buf_, std::bit_cast<std::uint64_t>(v)); }

void BinaryWriter::WriteExtended(double v)
{
    // signbit also carries the sign of -0.0 and of a NaN, which a comparison with zero would lose.
    std::uint16_t se = std::signbit(v) ? 0x8000 : 0;
    std::uint64_t mantissa = 0;
    double a = std::fabs(v);
    if (std::isnan(v)) {
        se |= 0x7FFF;
        // NaN is stored with the integer bit and the top fraction bit set, and infinity with the
        // integer bit alone; ReadExtended tells them apart by the bits below the integer bit.
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(v)) {
        se |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (a != 0) {
        int e = 0;
        // Since m lies in [0.5, 1), m * 2^64 lies in [2^63, 2^64), so the integer bit is always
        // set and the 53-bit double mantissa converts exactly. Because the value is (2m) *
        // 2^(e-1), the exponent is e-1; for 1.0, frexp gives 0.5 and e = 1, which yields mantissa
        // 2^63 and stored exponent 16383.
        double m = std::frexp(a, &e); // a = m * 2^e, 0.5 <= m < 1
        mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
        se |= static_cast<std::uint16_t>(e - 1 + 16383);
    }
    StoreLE(buf_, mantissa);
    StoreLE(buf_, se);
}

// True is written as 0xFFFF, and ReadBool16 accepts any non-zero word.
void BinaryWriter::WriteBool16(bool v) { WriteWord(v ? 0xFFFF : 0); }
void BinaryWriter::WriteBytes(std::string_view bytes) { buf_.append(bytes); }

void BinaryWriter::PatchInt32(std::size_t pos, std::int32_t v)
{
    // Only bytes already written can be patched.
    if (pos + 4 > buf_.size())
        throw Error("Stream write error: patch at offset " + std::to_string(pos) + " past the end");
    std::string tmp;
    StoreLE(tmp, v);
    // The replacement has the same length, so the buffer size does not change.
    buf_.replace(pos, 4, tmp);
}

namespace {

// The limit applies to the converted bytes, whose count differs from the UTF-8 count; a Chinese
// character takes three UTF-8 bytes but two GB bytes.
std::string GbChecked(std::string_view utf8, std::size_t max, const char* what)
{
    std::string gb = Utf8ToGb(utf8);
    if (gb.size() > max)
        throw Error(std::string("Stream write error: ") + what + " of " + std::to_string(gb.size()) +
                    " bytes is longer than " + std::to_string(max) + " bytes");
    return gb;
}

} // namespace

void BinaryWriter::WriteString(std::string_view utf8)
{
    // The 0xFFFF limit is the largest length the word field can hold.
    std::string gb = GbChecked(utf8, 0xFFFF, "text");
    WriteWord(static_cast<std::uint16_t>(gb.size()));
    buf_ += gb;
    WriteByte(0);
}

void BinaryWriter::WriteString(std::string_view utf8, int version)
{
    if (version >= kCountedStringVersion) {
        WriteString(utf8);
        return;
    }
    // No length check is needed here, because this form has no length field.
    std::string gb = Utf8ToGb(utf8);
    buf_.append(gb.c_str()); // stops at an embedded zero, which this form cannot carry
    WriteByte(0);
}

void BinaryWriter::WriteShortString(std::string_view utf8)
{
    std::string gb = GbChecked(utf8, 0xFF, "short string");
    WriteByte(static_cast<std::uint8_t>(gb.size()));
    buf_ += gb;
}

void BinaryWriter::WriteLongString(std::string_view utf8)
{
    std::string gb = GbChecked(utf8, 0xFFFFFFFFu, "long string");
    WriteUInt32(static_cast<std::uint32_t>(gb.size()));
    buf_ += gb;
}

void BinaryWriter::WriteStringList(const std::vector<std::string>& lines, int version)
{
    // In the old form an empty list is a single 0 byte, which ReadStringList reads back as no
    // lines.
    if (version < kCountedStringVersion) {
        for (const auto& l : lines) {
            std::string gb = Utf8ToGb(l);
            buf_.append(gb.c_str());
            WriteByte(13);
        }
        WriteByte(0);
        return;
    }
    // Readers only test the count for 0, so a list beyond 65535 lines stores 65535 rather than a
    // wrapped count that could read as empty.
    WriteWord(static_cast<std::uint16_t>(lines.size() > 0xFFFF ? 0xFFFF : lines.size()));
    // This writes the single byte that the reader consumes after a zero count.
    if (lines.empty()) {
        WriteByte(0);
        return;
    }
    // Two lines "a" and "b" are written as 02 00, 01 00 'a', 0D, 01 00 'b', 00, so the reader
    // stops at the 0 after the last line.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string gb = GbChecked(lines[i], 0xFFFF, "line");
        WriteWord(static_cast<std::uint16_t>(gb.size()));
        buf_ += gb;
        WriteByte(i + 1 < lines.size() ? 13 : 0);
    }
}

} // namespace vantaro
