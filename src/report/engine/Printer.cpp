/*
 * Keeps the engine's printer state: the list of platform printers with the virtual printer last,
 * the selected printer's papers and paper sources, and the current paper in tenths of a
 * millimetre. Initialize reads the list from a PrinterSource, and SetPrinterIndex and
 * SetPrinterInfo change the selection. Each of them ends in ApplyVirtual or ApplyDevice, which
 * rebuild PaperSizes, PaperNames, Bins and BinNames and resolve the paper's size. A device that
 * refuses a paper makes the wrapper fall back to the virtual printer or to the previous paper.
 * FillPrnInfo turns the current paper into page metrics and caches what the source measured for
 * each printer and sheet.
 */
#include "report/engine/Printer.h"

#include "base/Error.h"

#include <cstdlib>

namespace vantaro {

PrnInfo PrnInfoOf(const SheetMetrics& m) {
    return DevicePrnInfo(m.paperWidth, m.paperHeight, m.offsetX, m.offsetY, m.printableWidth, m.printableHeight, m.dpiX,
                         m.dpiY);
}

TfrPrinter::TfrPrinter() { Initialize(nullptr); }

// The selected name is taken before the source and the list are replaced, because it is the only
// thing carried over from the previous list.
void TfrPrinter::Initialize(PrinterSource* source) {
    // The virtual printer counts as chosen only when there was something else to choose.
    const std::string selected =
        initialized_ && !Printers.empty() && (!IsVirtual() || HasPlatformPrinters()) ? PrinterName() : std::string();
    source_ = source;
    metrics_.clear();
    auto list = ListPrinters(source);
    // The last entry is the virtual printer, which has no device description, so devices_ has one
    // entry fewer than Printers and a device index is a printer index.
    devices_.assign(list.begin(), list.end() - 1);
    Printers.clear();
    for (const auto& p : list) Printers.push_back(p.name);
    DefaultPrinter = static_cast<int>(Printers.size()) - 1;

    int index = -1;
    // The last entry that matches wins; an empty selected name matches nothing and leaves index at
    // -1.
    for (std::size_t i = 0; i < Printers.size() && !selected.empty(); ++i)
        if (Printers[i] == selected) index = static_cast<int>(i);
    const bool same = index >= 0;
    // A printer that is no longer listed gives way to the device marked as the platform default,
    // and to the first device when none is marked; the last marked device wins.
    if (!same && !devices_.empty()) {
        index = 0;
        for (std::size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].isDefault) index = static_cast<int>(i);
    }
    // Only when the platform lists no printers does the virtual printer get selected here.
    if (index < 0) index = DefaultPrinter;
    PrinterIndex = index;
    try {
        if (IsVirtual()) {
            ApplyVirtual();
        } else {
            // A printer that stays selected keeps the paper it was given; a newly read one starts
            // from its own defaults.
            if (!same) ReadDeviceDefaults();
            try {
                ApplyDevice();
            } catch (const Error&) {
                // A newly read printer that refuses its own default paper is not retried; the
                // outer handler then selects the virtual printer.
                if (!same) throw;
                // The paper it had is no longer offered: the printer's own default then.
                ReadDeviceDefaults();
                ApplyDevice();
            }
        }
    } catch (const Error&) {
        SelectVirtual();
    }
    // Only the first initialisation fixes the paper of new pages, so a later Refresh never changes
    // it.
    if (!initialized_) StartPaper = PaperSize;
    initialized_ = true;
}

void TfrPrinter::SelectVirtual() {
    PrinterIndex = DefaultPrinter;
    // A negative code, as ChangePrinter leaves it while the pages reapply their paper, becomes A4.
    if (PaperSize < 0) PaperSize = kPaperA4;
    ApplyVirtual();
}

void TfrPrinter::SetPrinterIndex(int index) {
    // A refused index leaves the selection unchanged.
    if (index < 0 || index >= static_cast<int>(Printers.size())) throw Error("所选打印机错误");
    if (index == PrinterIndex) return;
    PrinterIndex = index;
    if (IsVirtual()) {
        ApplyVirtual();
        return;
    }
    try {
        ReadDeviceDefaults();
        ApplyDevice();
    } catch (const Error&) {
        SelectVirtual();
        // The caller learns of the failure although the virtual printer is selected by then.
        throw;
    }
}

void TfrPrinter::ApplyVirtual() {
    PaperSizes.clear();
    PaperNames.clear();
    for (const PaperInfo& p : PaperTable()) {
        PaperSizes.push_back(p.code);
        PaperNames.push_back(p.name);
    }
    Bins = {-1};
    BinNames = {"缺省"};
    if (PaperSize != kCustomPaper) {
        const PaperInfo* info = FindPaper(PaperSize);
        // An unknown code becomes A4, so the virtual printer always ends with a paper from the
        // table.
        if (!info) {
            PaperSize = kPaperA4;
            info = FindPaper(PaperSize);
        }
        PaperWidth = info->width;
        PaperHeight = info->height;
        if (Orientation == 1) std::swap(PaperWidth, PaperHeight);
    }
}

void TfrPrinter::ReadDeviceDefaults() {
    const PrinterDescription& d = devices_.at(static_cast<std::size_t>(PrinterIndex));
    PaperSize = d.defaultPaper;
    Orientation = d.defaultOrientation;
    Bin = -1;
    // A default paper that the printer does not list keeps the width and height the wrapper had.
    for (const PrinterPaper& p : d.papers)
        if (p.code == PaperSize) {
            PaperWidth = Orientation == 1 ? p.height : p.width;
            PaperHeight = Orientation == 1 ? p.width : p.height;
            break;
        }
}

void TfrPrinter::ApplyDevice() {
    const PrinterDescription& d = devices_.at(static_cast<std::size_t>(PrinterIndex));
    PaperSizes.clear();
    PaperNames.clear();
    const PrinterPaper* found = nullptr;
    for (const PrinterPaper& p : d.papers) {
        PaperSizes.push_back(p.code);
        PaperNames.push_back(p.name);
        // Only the first paper with the code counts; a custom code never matches, because its size
        // comes from the caller.
        if (p.code == PaperSize && PaperSize != kCustomPaper && !found) found = &p;
    }
    // Every driver takes a custom size; the table's last entry names it as on the virtual printer.
    if (PaperSizes.empty() || PaperSizes.back() != kCustomPaper) {
        PaperSizes.push_back(kCustomPaper);
        PaperNames.push_back(FindPaper(kCustomPaper)->name);
    }
    Bins = {-1};
    BinNames = {"缺省"};
    for (const PrinterBin& b : d.bins) {
        Bins.push_back(b.code);
        BinNames.push_back(b.name);
    }
    if (PaperSize != kCustomPaper) {
        // A paper the printer does not offer is refused; a page then falls back to a custom size.
        if (!found) throw Error("打印机“" + d.name + "”不支持此纸张");
        PaperWidth = found->width;
        PaperHeight = found->height;
        if (Orientation == 1) std::swap(PaperWidth, PaperHeight);
    }
}

void TfrPrinter::SetPrinterInfo(int paperSize, int width, int height, int orientation, int bin, bool force) {
    // While a job runs the paper is not changed and no error is raised.
    if (Printing) return;
    if (!force && IsEqual(paperSize, width, height, orientation, bin)) return;
    const int oldSize = PaperSize, oldWidth = PaperWidth, oldHeight = PaperHeight, oldOrientation = Orientation,
              oldBin = Bin;
    PaperSize = paperSize;
    // A named paper takes its size from the printer's or the virtual table; width and height count
    // only for a custom paper.
    if (paperSize == kCustomPaper) {
        PaperWidth = width;
        PaperHeight = height;
    }
    Orientation = orientation;
    Bin = bin;
    try {
        if (IsVirtual()) ApplyVirtual();
        else ApplyDevice();
    } catch (const Error&) {
        // The printer keeps the paper it had.
        PaperSize = oldSize;
        PaperWidth = oldWidth;
        PaperHeight = oldHeight;
        Orientation = oldOrientation;
        Bin = oldBin;
        if (!IsVirtual()) {
            try {
                // The lists are rebuilt for the restored paper; a second refusal is swallowed so
                // that the first error is the one passed on.
                ApplyDevice();
            } catch (const Error&) {
            }
        }
        throw;
    }
}

bool TfrPrinter::IsEqual(int paperSize, int width, int height, int orientation, int bin) const {
    // A custom paper allows one tenth of a millimetre either way: 2100 x 2970 equals a request of
    // 2101 x 2969. A bin of -1 matches any source.
    if (paperSize == kCustomPaper)
        return PaperSize == kCustomPaper && std::abs(PaperWidth - width) <= 1 && std::abs(PaperHeight - height) <= 1 &&
               Orientation == orientation;
    return PaperSize == paperSize && Orientation == orientation && (Bin == bin || bin == -1);
}

PrinterSheet TfrPrinter::Sheet() const { return PrinterSheet{PaperSize, PaperWidth, PaperHeight, Orientation, Bin}; }

void TfrPrinter::FillPrnInfo(PrnInfo& info) {
    if (IsVirtual()) {
        PrnInfo v = VirtualPrnInfo(PaperWidth, PaperHeight);
        // The dot values stay as the record had them.
        info.Pgw = v.Pgw;
        info.Pgh = v.Pgh;
        info.Ofx = v.Ofx;
        info.Ofy = v.Ofy;
        info.Pw = v.Pw;
        info.Ph = v.Ph;
        return;
    }
    const PrinterDescription& d = devices_.at(static_cast<std::size_t>(PrinterIndex));
    const MetricsKey key{d.name, PaperSize, PaperWidth, PaperHeight, Orientation};
    auto it = metrics_.find(key);
    // A failed measurement is not cached, so the next call asks the source again.
    if (it == metrics_.end() && source_) {
        try {
            it = metrics_.emplace(key, source_->Metrics(d.name, Sheet())).first;
        } catch (const Error&) {
        }
    }
    if (it != metrics_.end()) {
        info = PrnInfoOf(it->second);
        return;
    }
    // The printer cannot be asked (it went away): the whole sheet at its listed resolution.
    int w = static_cast<int>(PaperWidth * d.dpiX / 254.0 + 0.5);
    int h = static_cast<int>(PaperHeight * d.dpiY / 254.0 + 0.5);
    info = DevicePrnInfo(w, h, 0, 0, w, h, d.dpiX, d.dpiY);
}

int TfrPrinter::PaperIndex(int code) const {
    for (size_t i = 0; i < PaperSizes.size(); ++i)
        if (PaperSizes[i] == code) return static_cast<int>(i);
    // An unknown code maps to the last entry, which after ApplyDevice is always the custom paper.
    return static_cast<int>(PaperSizes.size()) - 1;
}

int TfrPrinter::BinIndex(int code) const {
    for (size_t i = 0; i < Bins.size(); ++i)
        if (Bins[i] == code) return static_cast<int>(i);
    // An unknown source maps to entry 0, the default -1.
    return 0;
}

bool TfrPrinter::PropertiesDialog() {
    if (IsVirtual() || !source_) return false;
    PrinterSheet sheet = Sheet();
    if (!source_->PropertiesDialog(PrinterName(), sheet)) return false;
    // Force applies the dialog's sheet even when it equals the current one.
    SetPrinterInfo(sheet.paper, sheet.width, sheet.height, sheet.orientation, sheet.bin, true);
    return true;
}

void TfrPrinter::Refresh() { Initialize(source_); }

} // namespace vantaro
