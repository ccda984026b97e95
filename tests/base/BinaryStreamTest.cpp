/*
 * Tests the reader and writer of a byte stream, whose text goes to disk in GB encoding. Each test
 * fills a BinaryWriter, hands its Data() to a BinaryReader and checks values, exact bytes or
 * thrown errors. The number passed to the string and list calls picks a layout, so the reader must
 * be given the same number the writer used. Every read failure is an Error whose text holds
 * "Stream read error".
 */
#include "base/BinaryStream.h"
#include "base/Codec.h"
#include "base/Error.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace vantaro;

namespace {

using Lines = std::vector<std::string>;

TEST(BinaryStream, RoundTripsEveryType)
{
    BinaryWriter w;
    w.WriteByte(0xFE);
    w.WriteInt8(-3);
    w.WriteWord(0xBEEF);
    w.WriteInt16(-2);
    w.WriteInt32(-123456789);
    w.WriteUInt32(0x80000001u);
    w.WriteInt64(-5000000000LL);
    w.WriteSingle(1.5f);
    w.WriteDouble(-0.1);
    w.WriteBool16(true);
    w.WriteString("报表 A");
    w.WriteShortString("clWindow");
    w.WriteLongString("long 文本");
    w.WriteStringList({"第一行", "", "third"});
    w.WriteStringList({});
    w.WriteString("old", 22);
    w.WriteStringList({"x", "y"}, 22);

    // Reads must follow the write order exactly; AtEnd at the close shows no byte was left unread.
    BinaryReader r(w.Data());
    EXPECT_EQ(r.ReadByte(), 0xFE);
    EXPECT_EQ(r.ReadInt8(), -3);
    EXPECT_EQ(r.ReadWord(), 0xBEEF);
    EXPECT_EQ(r.ReadInt16(), -2);
    EXPECT_EQ(r.ReadInt32(), -123456789);
    EXPECT_EQ(r.ReadUInt32(), 0x80000001u);
    EXPECT_EQ(r.ReadInt64(), -5000000000LL);
    EXPECT_EQ(r.ReadSingle(), 1.5f);
    EXPECT_EQ(r.ReadDouble(), -0.1);
    EXPECT_TRUE(r.ReadBool16());
    // The writer's default layout reads back with 24.
    EXPECT_EQ(r.ReadString(24), "报表 A");
    EXPECT_EQ(r.ReadShortString(), "clWindow");
    EXPECT_EQ(r.ReadLongString(), "long 文本");
    EXPECT_EQ(r.ReadStringList(24), (Lines{"第一行", "", "third"}));
    EXPECT_EQ(r.ReadStringList(24), Lines{});
    EXPECT_EQ(r.ReadString(22), "old");
    EXPECT_EQ(r.ReadStringList(22), (Lines{"x", "y"}));
    EXPECT_TRUE(r.AtEnd());
}

TEST(BinaryStream, CountedStringLayoutIsGbOnDisk)
{
    BinaryWriter w;
    w.WriteString("中a");
    // "中a" is three GB bytes D6 D0 61, so: length word 03 00, the bytes, then a zero terminator,
    // six bytes in all.
    EXPECT_EQ(w.Data(), std::string("\x03\x00\xD6\xD0" "a\x00", 6));
    BinaryWriter l;
    l.WriteStringList({"a", "bc"});
    // A count word (2), then each line as a length word and its bytes; 0x0D follows every line but
    // the last, which is followed by 0x00: 2 + 2+1+1 + 2+2+1 = 11 bytes.
    EXPECT_EQ(l.Data(), std::string("\x02\x00\x01\x00" "a\x0D\x02\x00" "bc\x00", 11));
    BinaryWriter e;
    e.WriteStringList({});
    // Even an empty list keeps its count word and the closing zero.
    EXPECT_EQ(e.Data(), std::string("\x00\x00\x00", 3));
}

// With 21, each CR ends a line and a zero ends the list; text before the zero counts as a line
// only if there is any, so "\r\0" gives one empty line and "\0" none.
TEST(BinaryStream, OldFormStringLists)
{
    const struct {
        std::string bytes;
        Lines lines;
    } cases[] = {
        {std::string("a\rb\r\0", 5), {"a", "b"}},
        {std::string("a\rb\0", 4), {"a", "b"}},
        {std::string("\r\0", 2), {""}},
        {std::string("\0", 1), {}},
    };
    for (const auto& c : cases) {
        BinaryReader r(c.bytes);
        EXPECT_EQ(r.ReadStringList(21), c.lines);
        EXPECT_TRUE(r.AtEnd());
    }
}

TEST(BinaryStream, NewFormListCountOnlySaysEmptyOrNot)
{
    // Count 1, but three lines follow: the separators decide.
    std::string bytes("\x01\x00\x01\x00" "a\x0D\x01\x00" "b\x0D\x00\x00\x00", 13);
    BinaryReader r(bytes);
    // The final line has length 0 and ends with the zero, which gives the trailing empty string.
    EXPECT_EQ(r.ReadStringList(24), (Lines{"a", "b", ""}));
}

TEST(BinaryStream, ShortOrLyingInputThrows)
{
    const struct {
        const char* name;
        std::string bytes;
        std::function<void(BinaryReader&)> read;
    } cases[] = {
        {"empty int", "", [](BinaryReader& r) { r.ReadInt32(); }},
        {"short word", "\x01", [](BinaryReader& r) { r.ReadWord(); }},
        {"short double", "1234567", [](BinaryReader& r) { r.ReadDouble(); }},
        {"string length beyond data", std::string("\xFF\xFF" "abc", 5), [](BinaryReader& r) { r.ReadString(); }},
        {"string without terminator", std::string("\x03\x00" "abc", 5), [](BinaryReader& r) { r.ReadString(); }},
        {"old string without zero", "abc", [](BinaryReader& r) { r.ReadString(21); }},
        {"short string too long", "\x09" "abc", [](BinaryReader& r) { r.ReadShortString(); }},
        {"huge long string", "\xFF\xFF\xFF\x7F" "ab", [](BinaryReader& r) { r.ReadLongString(); }},
        {"list line length lies", std::string("\x01\x00\x10\x00" "ab", 6), [](BinaryReader& r) { r.ReadStringList(24); }},
        {"list without end", std::string("\x01\x00\x01\x00" "a\x0D", 6), [](BinaryReader& r) { r.ReadStringList(24); }},
        {"empty list without zero", std::string("\x00\x00", 2), [](BinaryReader& r) { r.ReadStringList(24); }},
        {"old list without zero", "a\rb", [](BinaryReader& r) { r.ReadStringList(21); }},
        {"bytes", "abc", [](BinaryReader& r) { r.ReadBytes(4); }},
        {"skip", "abc", [](BinaryReader& r) { r.Skip(static_cast<size_t>(-1)); }},
        {"seek", "abc", [](BinaryReader& r) { r.Seek(4); }},
        {"extended", "123456789", [](BinaryReader& r) { r.ReadExtended(); }},
    };
    for (const auto& c : cases) {
        BinaryReader r(c.bytes);
        try {
            c.read(r);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Stream read error"), std::string::npos) << c.name;
        }
    }
}

TEST(BinaryStream, WriterRefusesLengthsItCannotStore)
{
    BinaryWriter w;
    EXPECT_THROW(w.WriteShortString(std::string(256, 'a')), Error);
    EXPECT_THROW(w.WriteString(std::string(65536, 'a')), Error);
    EXPECT_THROW(w.WriteStringList({"a", std::string(65536, 'b')}), Error);
    BinaryWriter ok;
    // Lengths are counted after conversion to GB: 127 ASCII bytes plus the two-byte 中 make 129,
    // plus the length byte gives 130, where the UTF-8 text would need 131.
    ok.WriteShortString(std::string(127, 'a') + "中");
    EXPECT_EQ(ok.Size(), 130u);
}

TEST(BinaryStream, ExtendedFloats)
{
    // Each value is stored in ten bytes and must come back exactly, including the extremes 1e300
    // and -1e-300.
    for (double v : {0.0, 1.0, -2.5, 1e300, -1e-300, 3.141592653589793, 1234.5678}) {
        BinaryWriter w;
        w.WriteExtended(v);
        ASSERT_EQ(w.Size(), 10u);
        BinaryReader r(w.Data());
        EXPECT_EQ(r.ReadExtended(), v);
    }
    // 1.0 as the platform writes it.
    const std::string bytes("\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F", 10);
    BinaryReader one(bytes);
    EXPECT_EQ(one.ReadExtended(), 1.0);
}

TEST(BinaryStream, PatchInt32)
{
    BinaryWriter w;
    w.WriteInt32(0);
    w.WriteByte(7);
    // The patch overwrites the four bytes at offset 0 in little-endian order and leaves the
    // following byte as written.
    w.PatchInt32(0, 0x01020304);
    EXPECT_EQ(w.Data(), std::string("\x04\x03\x02\x01\x07", 5));
    // Offset 2 needs bytes 2 to 5, one more than the five written.
    EXPECT_THROW(w.PatchInt32(2, 1), Error);
}

} // namespace
