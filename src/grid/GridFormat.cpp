/*
 * Passes cell formatting on to the picture-string formatters, using the current Locale() for
 * date-times.
 */
#include "grid/GridFormat.h"

#include "base/PictureFormat.h"

namespace vantaro {

std::string FormatFloatMask(const std::string& mask, double value) { return FormatFloat(mask, value); }

std::string FormatDateTimeMask(const std::string& mask, double days) {
    return FormatDateTime(mask, days, Locale());
}

} // namespace vantaro
