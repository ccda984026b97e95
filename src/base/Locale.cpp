#include "base/Locale.h"

namespace vantaro {

FormatSettings& Locale()
{
    static FormatSettings settings;
    return settings;
}

} // namespace vantaro
