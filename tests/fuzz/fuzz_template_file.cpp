// Fuzz target for the template-with-description reader and the form-resource property.
#include "MemoryFile.h"
#include "report/engine/Report.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // LoadTemplate reads from a path, so the bytes are exposed as a file through MemoryFile.
    const std::string& path = MemoryFile(data, size);
    vantaro::TfrReport report;
    std::vector<std::string> description;
    vantaro::TfrPicture picture;
    try {
        report.LoadTemplate(path, &description, &picture);
    } catch (const vantaro::Error&) {
    }
    try {
        // The same bytes also go straight to the form-resource reader, whether or not the template
        // load threw.
        report.ReadReportForm(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vantaro::Error&) {
    }
    return 0;
}
