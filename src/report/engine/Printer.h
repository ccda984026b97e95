// The engine's printer wrapper: the printer list ending with the virtual printer, the selected
// printer's papers, paper sources and current paper, and the page metrics every page's geometry
// comes from.
#pragma once

#include "platform/Paper.h"
#include "platform/Printers.h"

#include <map>
#include <string>
#include <tuple>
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
    int PaperWidth = 2100, PaperHeight = 2970;  // tenths of a millimetre, as oriented
    int Orientation = 0;
    int Bin = -1;
    std::vector<int> Bins;              // paper sources, the default (-1) first
    std::vector<std::string> BinNames;  // "缺省" first
    int StartPaper = kPaperA4;          // paper of new pages: the paper found by the first initialisation
    bool Printing = false;              // a print job is running

    // Fills the list from the source (null: virtual printer only) and keeps the source for later
    // reads. The printer selected before stays selected, with its paper, while it is still listed;
    // otherwise the platform's default printer (or the first one) is read. Failures leave the
    // virtual printer.
    void Initialize(PrinterSource* source);
    // The same with the source given last.
    void Initialize() { Initialize(source_); }
    PrinterSource* Source() const { return source_; }
    bool IsVirtual() const { return PrinterIndex == DefaultPrinter; }
    // True when the platform has at least one printer.
    bool HasPlatformPrinters() const { return DefaultPrinter > 0; }
    const std::string& PrinterName() const { return Printers.at(static_cast<std::size_t>(PrinterIndex)); }
    void SetPrinterIndex(int index);
    void SetPrinterInfo(int paperSize, int width, int height, int orientation, int bin, bool force);
    bool IsEqual(int paperSize, int width, int height, int orientation, int bin) const;
    void FillPrnInfo(PrnInfo& info);
    int PaperIndex(int code) const;
    int BinIndex(int code) const;
    // The current paper as the platform layer takes it.
    PrinterSheet Sheet() const;
    // The platform's properties dialog for the current printer; when confirmed the printer takes the
    // chosen paper. False for the virtual printer or when cancelled.
    bool PropertiesDialog();
    // Reads the current printer's settings again.
    void Refresh();

private:
    void ApplyVirtual();
    void ApplyDevice();
    void ReadDeviceDefaults();
    void SelectVirtual();
    PrinterSource* source_ = nullptr;
    std::vector<PrinterDescription> devices_;
    bool initialized_ = false;
    using MetricsKey = std::tuple<std::string, int, int, int, int>;
    std::map<MetricsKey, SheetMetrics> metrics_;
};

// The printer wrapper of the calling thread's session (Session.h), for callers outside the engine; the
// program's session holds the one the print dialogs choose. A report uses its session's
// (ReportSession).
TfrPrinter& frPrinter();

// Page metrics of a sheet measured on a printer.
PrnInfo PrnInfoOf(const SheetMetrics& m);

} // namespace vantaro
