// Little-endian binary streams for the program's binary formats (templates, prepared reports,
// dictionaries, column sets, clipboard data). 8-bit strings are GB2312 on disk and UTF-8 in memory.
// The reader checks every length and count against the bytes that remain, throws vantaro::Error on
// short or lying data, and never allocates more than the remaining bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// Report streams from this version on store counted strings and string lists; older ones store
// zero-terminated text.
inline constexpr int kCountedStringVersion = 23;

class BinaryReader {
public:
    // The reader does not own the bytes; they must outlive it.
    explicit BinaryReader(std::string_view data) : data_(data) {}
    explicit BinaryReader(std::string&&) = delete;

    std::size_t Position() const { return pos_; }
    std::size_t Size() const { return data_.size(); }
    std::size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    void Seek(std::size_t pos);   // throws past the end
    void Skip(std::size_t count); // throws past the end

    std::uint8_t ReadByte();
    std::int8_t ReadInt8();
    std::uint16_t ReadWord();
    std::int16_t ReadInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    float ReadSingle();
    double ReadDouble();
    // The 10-byte extended float, converted to the nearest double.
    double ReadExtended();
    // 16-bit boolean: any non-zero value is true.
    bool ReadBool16();
    // count raw bytes.
    std::string ReadBytes(std::size_t count);
    std::string_view PeekBytes(std::size_t count) const;

    // Counted string: word length, the bytes, one terminating byte.
    std::string ReadString();
    // Counted string for version >= 23, zero-terminated text before.
    std::string ReadString(int version);
    // One length byte, then the bytes (no terminator).
    std::string ReadShortString();
    // 32-bit length, then the bytes.
    std::string ReadLongString();
    // String list in the form of the stream version (see the writer for the layout).
    std::vector<std::string> ReadStringList(int version);

private:
    void Need(std::size_t count, const char* what) const;
    std::string_view Take(std::size_t count, const char* what);

    std::string_view data_;
    std::size_t pos_ = 0;
};

class BinaryWriter {
public:
    const std::string& Data() const { return buf_; }
    std::string Take() { return std::move(buf_); }
    std::size_t Size() const { return buf_.size(); }

    void WriteByte(std::uint8_t v);
    void WriteInt8(std::int8_t v);
    void WriteWord(std::uint16_t v);
    void WriteInt16(std::int16_t v);
    void WriteInt32(std::int32_t v);
    void WriteUInt32(std::uint32_t v);
    void WriteInt64(std::int64_t v);
    void WriteSingle(float v);
    void WriteDouble(double v);
    void WriteExtended(double v);
    void WriteBool16(bool v); // 0 or 0xFFFF
    void WriteBytes(std::string_view bytes);
    // Overwrites 4 bytes written earlier (for sizes known only afterwards).
    void PatchInt32(std::size_t pos, std::int32_t v);

    // Counted string: word length, the GB2312 bytes, a 0 byte. Text longer than 65535 bytes cannot
    // be stored and throws vantaro::Error rather than writing a length that does not match.
    void WriteString(std::string_view utf8);
    // Zero-terminated form of old streams (version < 23); text stops at an embedded zero byte.
    void WriteString(std::string_view utf8, int version);
    // Throws vantaro::Error beyond 255 bytes.
    void WriteShortString(std::string_view utf8);
    void WriteLongString(std::string_view utf8);
    // Version >= 23: word count (0: one 0 byte follows); each line as word length + bytes, a byte 13
    // after every line but the last, a 0 byte after the last. Older: lines each ended by 13, then 0.
    void WriteStringList(const std::vector<std::string>& lines, int version = 24);

private:
    std::string buf_;
};

} // namespace vantaro
