#include "report/engine/Printer.h"

#include "base/Error.h"

#include <cstdlib>

namespace vantaro {

TfrPrinter& frPrinter() {
    static TfrPrinter printer;
    return printer;
}

TfrPrinter::TfrPrinter() { Initialize(nullptr); }

void TfrPrinter::Initialize(PrinterSource* source) {
    auto list = ListPrinters(source);
    devices_.assign(list.begin(), list.end() - 1);
    Printers.clear();
    for (const auto& p : list) Printers.push_back(p.name);
    DefaultPrinter = static_cast<int>(Printers.size()) - 1;
    PrinterIndex = DefaultPrinter;
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].isDefault) PrinterIndex = static_cast<int>(i);
    if (devices_.empty()) {
        ApplyVirtual();
    } else {
        PaperSize = devices_[PrinterIndex == DefaultPrinter ? 0 : PrinterIndex].defaultPaper;
        if (!IsVirtual()) ApplyDevice();
        else ApplyVirtual();
    }
    StartPaper = PaperSize;
}

void TfrPrinter::SetPrinterIndex(int index) {
    if (index < 0 || index >= static_cast<int>(Printers.size())) throw Error("所选打印机错误");
    if (index == PrinterIndex) return;
    PrinterIndex = index;
    if (IsVirtual()) ApplyVirtual();
    else ApplyDevice();
}

void TfrPrinter::ApplyVirtual() {
    PaperSizes.clear();
    PaperNames.clear();
    for (const PaperInfo& p : PaperTable()) {
        PaperSizes.push_back(p.code);
        PaperNames.push_back(p.name);
    }
    if (PaperSize != kCustomPaper) {
        const PaperInfo* info = FindPaper(PaperSize);
        if (!info) {
            PaperSize = kPaperA4;
            info = FindPaper(PaperSize);
        }
        PaperWidth = info->width;
        PaperHeight = info->height;
        if (Orientation == 1) std::swap(PaperWidth, PaperHeight);
    }
}

void TfrPrinter::ApplyDevice() {
    const PrinterDescription& d = devices_[PrinterIndex];
    PaperSizes.clear();
    PaperNames.clear();
    const PrinterPaper* found = nullptr;
    for (const PrinterPaper& p : d.papers) {
        PaperSizes.push_back(p.code);
        PaperNames.push_back(p.name);
        if (p.code == PaperSize && PaperSize != kCustomPaper) found = &p;
    }
    if (PaperSize != kCustomPaper) {
        if (!found) {
            // A paper the printer does not offer: keep the standard size if known, as a custom sheet.
            const PaperInfo* info = FindPaper(PaperSize);
            if (!info) throw Error("打印机不支持此纸张");
            PaperWidth = info->width;
            PaperHeight = info->height;
        } else {
            PaperWidth = found->width;
            PaperHeight = found->height;
        }
        if (Orientation == 1) std::swap(PaperWidth, PaperHeight);
    }
}

void TfrPrinter::SetPrinterInfo(int paperSize, int width, int height, int orientation, int bin, bool force) {
    if (Printing) return;
    if (!force && IsEqual(paperSize, width, height, orientation, bin)) return;
    PaperSize = paperSize;
    if (paperSize == kCustomPaper) {
        PaperWidth = width;
        PaperHeight = height;
    }
    Orientation = orientation;
    Bin = bin;
    if (IsVirtual()) ApplyVirtual();
    else ApplyDevice();
}

bool TfrPrinter::IsEqual(int paperSize, int width, int height, int orientation, int bin) const {
    if (paperSize == kCustomPaper)
        return PaperSize == kCustomPaper && std::abs(PaperWidth - width) <= 1 && std::abs(PaperHeight - height) <= 1 &&
               Orientation == orientation;
    return PaperSize == paperSize && Orientation == orientation && (Bin == bin || bin == -1);
}

void TfrPrinter::FillPrnInfo(PrnInfo& info) const {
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
    const PrinterDescription& d = devices_[PrinterIndex];
    int w = static_cast<int>(PaperWidth * d.dpiX / 254.0 + 0.5);
    int h = static_cast<int>(PaperHeight * d.dpiY / 254.0 + 0.5);
    info = DevicePrnInfo(w, h, 0, 0, w, h, d.dpiX, d.dpiY);
}

int TfrPrinter::PaperIndex(int code) const {
    for (size_t i = 0; i < PaperSizes.size(); ++i)
        if (PaperSizes[i] == code) return static_cast<int>(i);
    return static_cast<int>(PaperSizes.size()) - 1;
}

} // namespace vantaro
