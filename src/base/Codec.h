// The one boundary between the program's UTF-8 text and the GB2312-family bytes of its files and
// binary formats. Reading decodes GB18030 (a superset of GB2312 and GBK, so nothing readable is lost);
// writing encodes GB18030, which can hold every character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantaro {

// Each byte that is not part of a valid GB18030 sequence becomes U+FFFD (the replacement character),
// so damaged files show where they are damaged and decoding never fails.
std::string GbToUtf8(std::string_view gb);
// Each byte of malformed UTF-8 becomes "?".
std::string Utf8ToGb(std::string_view utf8);

// The text in the ANSI code page of a Chinese desktop (936): ASCII, the euro sign as 0x80 and the
// two-byte codes. A
// character the code page has no code for (GB18030 writes it in four bytes) becomes "?", as does
// each malformed byte; `replaced` counts them.
std::string Utf8ToCodePage936(std::string_view utf8, std::size_t& replaced);

// Length of the text as the 8-bit code page counts it: ASCII 1, every other character 2 (a Chinese
// character counts 2). Used for layout and padding.
std::size_t GbLength(std::string_view utf8);
// Where the character at a UTF-8 byte offset starts, counted as GbLength counts (1-based).
std::size_t GbPosition(std::string_view utf8, std::size_t byteOffset);
// The characters lying wholly within bytes from .. from + count - 1 (1-based) as GbLength counts
// them. A character is never split: one the range cuts is left out, so the result is never longer
// than count. A start before 1 counts from 1.
std::string GbCopy(std::string_view utf8, long long from, long long count);

bool IsValidUtf8(std::string_view bytes);
bool IsAscii(std::string_view bytes);
// Each byte of malformed UTF-8 becomes U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// How a text file of the program folder is stored, so a writer can keep it that way.
enum class TextEncoding {
    Gb,      // GB2312 family (also pure ASCII)
    Utf8,    // valid UTF-8 with at least one non-ASCII character, no byte-order mark
    Utf8Bom, // starts with the UTF-8 byte-order mark
};

struct DecodedText {
    std::string text; // UTF-8, byte-order mark removed
    TextEncoding encoding = TextEncoding::Gb;
};

// Detects the encoding as above and decodes.
DecodedText DecodeText(std::string_view bytes);
// Encodes for a file (adds the byte-order mark for Utf8Bom).
std::string EncodeText(std::string_view utf8, TextEncoding encoding);

} // namespace vantaro
