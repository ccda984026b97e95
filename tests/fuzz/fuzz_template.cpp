// Fuzz target for the report template reader: any input either loads or fails with vantaro::Error,
// whatever loads saves to a stream that reloads to the same bytes, and its design pages paint.
#include "platform/Metafile.h"
#include "report/engine/Report.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    vantaro::TfrReport report;
    try {
        report.LoadFromStream(input);
    } catch (const vantaro::Error&) {
        return 0;
    }
    // Painting a hostile template decodes its pictures and walks its geometry.
    for (const auto& page : report.Pages) {
        vantaro::Metafile canvas;
        page->Draw(canvas);
    }
    std::string first;
    try {
        first = report.SaveToStream();
    } catch (const vantaro::Error&) {
        return 0;  // more pages than a template can hold
    }
    vantaro::TfrReport again;
    again.LoadFromStream(first);
    if (again.SaveToStream() != first) std::abort();
    return 0;
}
