// The engine's printer wrapper: the printer list ending with the virtual printer, the selected
// printer's papers and current paper, and the page metrics every page's geometry comes from.
#pragma once

#include "platform/Paper.h"
#include "platform/Printers.h"

#include <string>
#include <vector>

namespace vantaro {

class TfrPrinter {
public:
    TfrPrinter();

    std::vector<std::string> Printers;  // platform printers, then "虚拟打印机"
    int PrinterIndex = 0;
    int DefaultPrinter = 0;             // the virtual printer: always the last entry
    std::vector<int> PaperSizes;
    std::vector<std::string> PaperNames;
    int PaperSize = kPaperA4;
    int PaperWidth = 2100, PaperHeight = 2970;
    int Orientation = 0;
    int Bin = -1;
    int StartPaper = kPaperA4;          // paper of new pages: the paper found by the first initialisation
    bool Printing = false;              // a print job is running

    // Fills the list from the source (null: virtual printer only). Failures leave the virtual printer.
    void Initialize(PrinterSource* source);
    bool IsVirtual() const { return PrinterIndex == DefaultPrinter; }
    void SetPrinterIndex(int index);
    void SetPrinterInfo(int paperSize, int width, int height, int orientation, int bin, bool force);
    bool IsEqual(int paperSize, int width, int height, int orientation, int bin) const;
    void FillPrnInfo(PrnInfo& info) const;
    int PaperIndex(int code) const;

private:
    void ApplyVirtual();
    void ApplyDevice();
    std::vector<PrinterDescription> devices_;
};

// The process-wide printer wrapper.
TfrPrinter& frPrinter();

} // namespace vantaro
