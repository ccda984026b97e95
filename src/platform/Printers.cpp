/*
 * Builds the virtual printer from the paper table, and the printer list, which takes the source's
 * real printers and always ends with that one virtual printer.
 */
#include "platform/Printers.h"

#include "platform/Paper.h"

namespace vantaro {

PrinterDescription VirtualPrinter() {
    PrinterDescription p;
    p.name = kVirtualPrinterName;
    p.isVirtual = true;
    p.dpiX = p.dpiY = 96;
    for (const PaperInfo& info : PaperTable()) p.papers.push_back({info.code, info.name, info.width, info.height});
    p.defaultPaper = kPaperA4;
    return p;
}

std::vector<PrinterDescription> ListPrinters(PrinterSource* source) {
    std::vector<PrinterDescription> list;
    if (source) {
        // A failing printer service leaves the virtual printer alone in the list.
        try {
            for (auto& p : source->Printers())
                if (!p.isVirtual) list.push_back(std::move(p));
        } catch (...) {
            // Printers taken before the failure are dropped too, so no partial list is left.
            list.clear();
        }
    }
    list.push_back(VirtualPrinter());
    return list;
}

} // namespace vantaro
