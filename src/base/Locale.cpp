/*
 * Function-local thread_local: each thread gets default settings on first call.
 */
#include "base/Locale.h"

namespace vantaro {

FormatSettings& Locale()
{
    thread_local FormatSettings settings;
    return settings;
}

} // namespace vantaro
