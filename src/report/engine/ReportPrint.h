// Printing prepared pages on the selected printer: the page-range text, copies and collation, the
// odd/even choice, a new job whenever the paper changes, progress and cancel.
#pragma once

#include <string>
#include <vector>

namespace vantaro {

// The pages (1-based, in document order) a page-range text selects out of `count`: spaces are
// ignored, an empty text means every page, "a-b" pages a to b (none when b < a), "a-" pages a to the
// last, a number that page. An Error names a part that is not a page number.
std::vector<int> ParsePageRange(const std::string& text, int count);

// The odd/even choice of the print dialog.
enum TfrOddEven { oeAll = 0, oeOdd = 1, oeEven = 2 };

} // namespace vantaro
