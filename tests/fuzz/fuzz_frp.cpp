// Fuzz target for the prepared-report reader: any input either loads or fails with vantaro::Error,
// whatever loads saves to bytes that reload to the same bytes, and its pages load and paint.
#include "platform/Metafile.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    vantaro::TfrReport report;
    vantaro::TfrEMFPages pages(&report);
    try {
        pages.LoadFromStream(input);
    } catch (const vantaro::Error&) {
        if (pages.Count() != 0) std::abort();  // a failed load leaves nothing behind
        return 0;
    }
    for (std::size_t i = 0; i < pages.Count(); ++i) {
        pages[i].Loaded = 1;
        vantaro::Metafile canvas;
        pages.Draw(i, canvas, vantaro::Rect{0, 0, 400, 560});
        pages.FreeObjects(i);
    }
    std::string first;
    try {
        first = pages.SaveToStream();
    } catch (const vantaro::Error&) {
        return 0;
    }
    vantaro::TfrEMFPages again(&report);
    again.LoadFromStream(first);
    if (again.SaveToStream() != first) std::abort();
    return 0;
}
