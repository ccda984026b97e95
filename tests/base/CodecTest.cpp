#include "base/Codec.h"

#include <gtest/gtest.h>

using namespace vantaro;

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Codec, ChineseRoundTripsThroughGb)
{
    const std::string utf8 = "中文报表 Report 合计：100";
    std::string gb = Utf8ToGb(utf8);
    EXPECT_EQ(gb.substr(0, 4), "\xD6\xD0\xCE\xC4"); // 中文 in GB2312
    EXPECT_EQ(GbToUtf8(gb), utf8);
    // Characters beyond GB2312 survive too: GB18030 holds every character.
    const std::string rare = "\xF0\x9F\x98\x80 €";
    EXPECT_EQ(GbToUtf8(Utf8ToGb(rare)), rare);
    EXPECT_EQ(Utf8ToGb("plain"), "plain");
}

TEST(Codec, InvalidBytesBecomeReplacementCharacters)
{
    struct {
        std::string gb, utf8;
    } cases[] = {
        {"\x80", kFffd},
        {"a\xFF" "b", "a" + kFffd + "b"},
        {"\xD6\xD0\xD6", "中" + kFffd},            // lead byte cut off at the end
        {"\xD6\x0A" "x", kFffd + "\nx"},              // a bad trail byte costs only the lead byte
        {std::string("\x00\xD6\xD0", 3), std::string("\x00", 1) + "中"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GbToUtf8(c.gb), c.utf8);
    EXPECT_EQ(Utf8ToGb("a\xC3" "b\xE4\xB8"), "a?b??");
    EXPECT_EQ(SanitizeUtf8("a\xC0\xAF" "b"), "a" + kFffd + kFffd + "b"); // overlong form
}

TEST(Codec, GbLengthCountsChineseAsTwo)
{
    EXPECT_EQ(GbLength(""), 0u);
    EXPECT_EQ(GbLength("abc"), 3u);
    EXPECT_EQ(GbLength("中文a"), 5u);
    EXPECT_EQ(GbLength("123.00"), 6u);
}

TEST(Codec, TextFileEncodingDetection)
{
    struct {
        std::string bytes;
        TextEncoding enc;
        std::string text;
    } cases[] = {
        {"plain ascii", TextEncoding::Gb, "plain ascii"},
        {"\xD6\xD0\xCE\xC4", TextEncoding::Gb, "中文"},
        {"中文", TextEncoding::Utf8, "中文"},
        {"\xEF\xBB\xBF" "abc", TextEncoding::Utf8Bom, "abc"},
        {"\xEF\xBB\xBF" "a\xFF", TextEncoding::Utf8Bom, "a" + kFffd},
        {"", TextEncoding::Gb, ""},
    };
    for (const auto& c : cases) {
        DecodedText d = DecodeText(c.bytes);
        EXPECT_EQ(d.encoding, c.enc) << c.bytes;
        EXPECT_EQ(d.text, c.text);
        if (IsValidUtf8(c.bytes) || c.enc == TextEncoding::Gb) {
            EXPECT_EQ(EncodeText(d.text, d.encoding), c.bytes); // written back the same way
        }
    }
}

} // namespace

TEST(Codec, EveryCharacterConvertsAsTheConverterDoesIt)
{
    // Texts of fifty characters at a time over the whole Basic Multilingual Plane, once as they are and
    // once with a character that needs four bytes, which sends the whole text through the converter
    // (which does not give every private-use character back as it was: only sameness is asked).
    const std::string rare = "\xF0\xA0\x80\x80";  // U+20000
    const std::string rareGb = Utf8ToGb(rare);
    ASSERT_EQ(rareGb.size(), 4u);
    std::string chunk;
    int count = 0;
    for (unsigned cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (cp < 0x800) {
            chunk += static_cast<char>(0xC0 | (cp >> 6));
        } else {
            chunk += static_cast<char>(0xE0 | (cp >> 12));
            chunk += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        chunk += static_cast<char>(0x80 | (cp & 0x3F));
        if (++count % 50 != 0 && cp != 0xFFFF)
            continue;
        const std::string gb = Utf8ToGb(chunk);
        ASSERT_EQ(gb + rareGb, Utf8ToGb(chunk + rare)) << std::hex << cp;
        ASSERT_EQ(GbToUtf8(gb) + rare, GbToUtf8(gb + rareGb)) << std::hex << cp;
        chunk.clear();
    }
}

