// Fuzz target for the column-set reader: bytes in, loaded into a grid's columns.
#include "grid/ColumnSetFile.h"
#include "grid/DBGridEh.h"

#include "base/Error.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantaro::TDBGridEh grid;
    try {
        vantaro::ReadColumnSet(std::string_view(reinterpret_cast<const char*>(data), size), grid.Columns());
    } catch (const vantaro::Error&) {
    }
    return 0;
}
