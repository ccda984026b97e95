// Little-endian reading and writing of template streams: integers, the counted strings and string lists
// in their two forms (before and from stream version 23), GB2312-family bytes on disk, UTF-8 in memory.
// The reader checks every length against the bytes that remain.
#pragma once

#include "base/Error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// Raised for any malformed or truncated template data.
class StreamError : public Error {
public:
    using Error::Error;
};

// The largest coordinate or size, in pixels, that anything on a page can have: far beyond any paper,
// even a roll, and small enough that sums and products of a few such values fit 64 bits and sums of
// a few fit 32. Sizes read from a file are clamped to it, so a damaged or hostile file cannot drive
// layout and drawing into overflow.
inline constexpr std::int32_t kMaxPageExtent = 1 << 20;

// A coordinate or size brought within ±kMaxPageExtent (also for values a script sets).
constexpr std::int32_t ClampExtent(std::int64_t v) {
    return static_cast<std::int32_t>(v < -kMaxPageExtent ? -kMaxPageExtent : v > kMaxPageExtent ? kMaxPageExtent : v);
}

class FrReader {
public:
    // The reader does not own the bytes; they must outlive it, so a temporary string is refused.
    explicit FrReader(std::string_view data, std::size_t pos = 0) : data_(data), pos_(pos) {}
    explicit FrReader(std::string&&, std::size_t = 0) = delete;

    std::size_t Position() const { return pos_; }
    std::size_t Size() const { return data_.size(); }
    std::size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    // Positions beyond the end are refused so a stored end position cannot lead outside the data.
    void Seek(std::size_t pos);
    void Skip(std::size_t n);
    std::string_view Data() const { return data_; }

    // The fixed-size reads are inline: a prepared page is a few thousand of them.
    std::uint8_t U8() {
        Need(1);
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    std::uint16_t U16() {
        Need(2);
        const auto* b = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 2;
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() {
        Need(4);
        const auto* b = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
        pos_ += 4;
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                                         (static_cast<std::uint32_t>(b[2]) << 16) |
                                         (static_cast<std::uint32_t>(b[3]) << 24));
    }
    std::uint32_t U32() { return static_cast<std::uint32_t>(I32()); }
    // A coordinate, size or spacing on a page, clamped to ±kMaxPageExtent.
    std::int32_t Extent();
    bool Bool16() { return U16() != 0; }
    std::string_view Bytes(std::size_t n);

    // Counted string of stream version v (new form when v >= 23).
    std::string String(int v);
    std::string NewString() { return String(24); }
    std::vector<std::string> StringList(int v);

private:
    void Need(std::size_t n) const {
        if (n > Remaining()) Truncated();
    }
    [[noreturn]] static void Truncated();
    std::string_view data_;
    std::size_t pos_;
};

class FrWriter {
public:
    std::size_t Position() const { return data_.size(); }
    const std::string& Data() const { return data_; }
    std::string& Data() { return data_; }

    void U8(std::uint8_t v) { data_.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v) {
        const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
        data_.append(b, 2);
    }
    void I32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        const char b[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF), static_cast<char>(u >> 24)};
        data_.append(b, 4);
    }
    void U32(std::uint32_t v) { I32(static_cast<std::int32_t>(v)); }
    void Bool16(bool v) { U16(v ? 0xFFFF : 0); }
    void Bytes(std::string_view b) { data_.append(b); }
    // Writes a 32-bit value at an earlier position (end-position placeholders).
    void PatchI32(std::size_t at, std::int32_t v);

    // Strings are always written in the current (version 24) form.
    void String(const std::string& utf8);
    void StringList(const std::vector<std::string>& lines);

private:
    // A string's length word and its GB18030 bytes.
    void Counted(const std::string& utf8);
    std::string data_;
};

} // namespace vantaro
