// Display formats of text objects: the 32-bit format code, the inline "#" formats of bracketed
// expressions, and turning a value into its display text.
#pragma once

#include "base/Variant.h"

#include <cstdint>
#include <string>

namespace vantaro {

// Format-code categories (bits 24-27).
inline constexpr int fmtText = 0, fmtNumber = 1, fmtDate = 2, fmtTime = 3, fmtBoolean = 4;
// The custom type of every category (bits 16-23).
inline constexpr int fmtCustom = 4;

// Builds a format code from its parts.
std::int32_t MakeFormatCode(int category, int type, int decimals, char separator);
inline int FormatCategory(std::int32_t code) { return (code >> 24) & 0x0F; }
inline int FormatType(std::int32_t code) { return (code >> 16) & 0xFF; }
inline int FormatDecimals(std::int32_t code) { return (code >> 8) & 0xFF; }
inline char FormatSeparator(std::int32_t code) { return static_cast<char>(code & 0xFF); }

// The value's display text by format code and format text. Empty, Null and blank strings give "";
// a value the format cannot show comes back as its plain text.
std::string FormatValue(const Variant& value, std::int32_t code, const std::string& formatText);

struct TfrInlineFormat {
    std::int32_t Code = 0;
    std::string Text;
};
// Reads the text after " #" of a bracketed expression; `defaults` is the object's own format.
TfrInlineFormat ParseInlineFormat(const std::string& inline_, const TfrInlineFormat& defaults);

} // namespace vantaro
