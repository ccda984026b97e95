// What a printed text is as a spreadsheet value. Prepared pages keep only the text an object
// printed, not its display format, so the format is read back from the text: "1,234.50" is the
// number 1234.5 shown as "#,##0.00", "2026-10-01" a date shown as "yyyy-mm-dd". Anything else
// (codes with leading zeros, identity numbers longer than a double holds) stays text.
#pragma once

#include <string>

namespace vantaro {

struct TCellValue {
    bool IsNumber = false;  // dates and times are numbers too (days from 1899-12-30)
    double Number = 0;
    std::string NumberFormat;  // the spreadsheet's number format that shows the text again
};

TCellValue ReadCellValue(const std::string& text);
// The same for a text that shows the number `full` in its display format: the cell holds `full`
// itself (a spreadsheet sums the values and rounds again) with the number format that shows the
// printed text, when the printed number is `full` rounded to the digits printed; otherwise (a text
// that is no such number, a percentage of a figure, a date) what the text says.
TCellValue ReadCellValue(const std::string& text, double full);

// 0x00BBGGRR colour as "RRGGBB" (upper-case hex), and as the integer 0xRRGGBB.
std::string HexRgb(unsigned color);
unsigned RgbValue(unsigned color);

} // namespace vantaro
