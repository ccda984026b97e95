// Text of float and date-time field values, as the base formatting gives it, with quick paths for
// the common cases: walking a large result reads every value as text.
#pragma once

#include "db/FieldType.h"

#include <string>

namespace vantaro {

// Same text as FloatToStr.
std::string FloatText(double v);
// Same text as DateToStr (ftDate), TimeToStr (ftTime) or DateTimeToStr (other types).
std::string DateTimeText(TFieldType type, double days);

} // namespace vantaro
