// Fuzz target for the designer's clipboard entries: any bytes pasted either make objects or are
// skipped; nothing crashes, and undoing the paste gives the page back.
#include "report/designer/DesignerModel.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantaro::TfrReport report;
    report.Pages.Add();
    vantaro::TfrDesignerModel model(report);
    const std::string before = report.SaveToStream();
    vantaro::frClipboard() = {std::string(reinterpret_cast<const char*>(data), size)};
    model.Paste();
    if (model.CanUndo()) model.Undo();
    if (report.SaveToStream() != before) std::abort();
    return 0;
}
