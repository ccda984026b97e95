// Display formats of grid cells: the one place that turns a numeric or date-time value and a column's
// DisplayFormat into text, so a fuller picture-string formatter can replace it in one spot.
#pragma once

#include <string>

namespace vantaro {

// Numbers through a picture such as "#,##0.00", "0.00" or "0".
std::string FormatFloatMask(const std::string& mask, double value);

// Date-times (days since 1899-12-30) through a picture such as "yyyy-mm-dd hh:nn:ss".
std::string FormatDateTimeMask(const std::string& mask, double days);

} // namespace vantaro
