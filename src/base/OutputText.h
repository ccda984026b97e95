// Text on its way into a file another program reads: whatever bytes a database handed over, each writer
// puts out text its reader accepts. One set of rules for every export format:
// - bytes that are not UTF-8 become U+FFFD, one per byte, and are counted; a surrogate written in
//   three bytes (as CESU-8 or Java do) is one character, and one U+FFFD where the format cannot keep it;
// - XML and HTML cannot hold the C0 controls but TAB, LF and CR, nor U+FFFE, U+FFFF or surrogates: they
//   become U+FFFD there; a spreadsheet cell (OOXML) keeps them as "_xHHHH_", which its readers turn back
//   into the character, and a literal "_xHHHH_" keeps its underscore as "_x005F_";
// - a CSV text value that a spreadsheet would run as a formula gets a leading apostrophe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantaro {

enum class TTextTarget : std::uint8_t {
    Utf8,   // a UTF-8 text file (TXT, CSV) or a format with its own escapes for every code point (RTF)
    Xml,    // XML or HTML character data and attribute values (escaping &, <, > is the writer's)
    Ooxml,  // the text of a spreadsheet cell in an Office Open XML workbook
};

// The text as the target can hold it; every character written as U+FFFD is added to `replaced`.
std::string OutputText(std::string_view bytes, TTextTarget target, std::size_t& replaced);

// Whether a spreadsheet opening a CSV file would take the text for a formula: it begins with "=",
// "+", "-", "@", TAB or CR.
bool StartsLikeFormula(std::string_view text);
// A CSV text value (before quoting): with a leading apostrophe when it starts like a formula, so it
// stays text. Numbers are never passed here.
std::string CsvTextValue(std::string_view text);

// What an export tells when it wrote characters as U+FFFD.
std::string ReplacedTextNotice(std::size_t replaced);

} // namespace vantaro
