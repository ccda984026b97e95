// Text layout of text objects: wrapping source lines to a width (paragraph-end markers, double-byte
// characters kept whole, hyphenation for the word-break option), the surface text is measured on, and
// what the text objects ask of the preparing report (value lookup, scripts, bound fields).
#pragma once

#include "platform/Canvas.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

class TfrValueLookup;
class TfrView;

// Ends every wrapped line that ends a source line; its presence marks a text as already wrapped.
inline constexpr char kParagraphEnd = '\x01';

using TextMeasure = std::function<int(std::string_view)>;

// Character counts (1-based positions) after which a word may be hyphenated.
std::vector<int> HyphenBreaks(std::string_view word);

// Wraps one source line to maxWidth pixels, appending the pieces to out.
void WrapLine(std::string_view line, int maxWidth, bool wordBreak, const TextMeasure& width,
              std::vector<std::string>& out);

// Width of text drawn with extra pixels after every character (summed in 64 bits, saturated).
int SpacedTextWidth(Canvas& canvas, std::string_view text, int charExtra);
// A 64-bit result brought into the int range: lengths that grow with the text (widths, heights,
// line positions) are computed in 64 bits and saturated where they are stored.
constexpr int SaturateToInt(long long v) {
    return static_cast<int>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
// Number of characters (UTF-8 code points).
int CharCount(std::string_view text);

// What text objects need from the report being prepared; unset members mean "not connected".
struct TfrMemoEnvironment {
    // Answers bracketed expressions; a private lookup without report is used when null.
    TfrValueLookup* Lookup = nullptr;
    // Runs an object's script before it is measured or printed.
    std::function<void(TfrView&)> RunScript;
    // Loads the field an object is bound to into its text; false when the object has no such field.
    std::function<bool(TfrView&, std::vector<std::string>&)> LoadBoundField;
};
// The calling thread's session's (Session.h), for callers outside the engine: its text objects'
// environment and lookup, and its measuring surface (TfrSession::MeasureCanvas).
TfrMemoEnvironment& frMemoEnv();
TfrValueLookup& frMemoLookup();
Canvas& frMeasureCanvas();

} // namespace vantaro
