// The grid's clipboard stream reader on arbitrary bytes.
#include "gridprint/export/ExportVCLDBIF.h"

#include "base/Error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        vantaro::ReadVCLDBIF(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vantaro::Error&) {
    }
    return 0;
}
