// The printer services in place of the desktop platform's: the printer list (the platform's printers
// followed by the virtual printer, which is always present), each printer's papers and paper sources,
// the metrics of a sheet on a printer, and print jobs whose pages are drawn on a Canvas.
#pragma once

#include "platform/Canvas.h"

#include <memory>
#include <string>
#include <vector>

namespace vantaro {

inline constexpr const char* kVirtualPrinterName = "虚拟打印机";

struct PrinterPaper {
    int code;           // platform paper code, 256 for sizes without a standard code
    std::string name;
    int width, height;  // tenths of a millimetre
};

// A paper source: -1 is the printer's default source.
struct PrinterBin {
    int code;
    std::string name;
};

struct PrinterDescription {
    std::string name;
    bool isVirtual = false;
    bool isDefault = false;
    int dpiX = 96, dpiY = 96;
    std::vector<PrinterPaper> papers;
    int defaultPaper = 9;
    int defaultOrientation = 0;      // 0 portrait, 1 landscape
    std::vector<PrinterBin> bins;    // without the default source
};

// The paper of a sheet: a paper code (256 custom), its size as oriented in tenths of a millimetre,
// the orientation (0 portrait, 1 landscape) and the paper source (-1 default).
struct PrinterSheet {
    int paper = 9;
    int width = 2100, height = 2970;
    int orientation = 0;
    int bin = -1;
    bool operator==(const PrinterSheet&) const = default;
};

// A sheet on a printer, in the printer's dots: the whole sheet and its printable area, whose top-left
// corner lies (offsetX, offsetY) from the sheet's.
struct SheetMetrics {
    double dpiX = 0, dpiY = 0;
    int paperWidth = 0, paperHeight = 0;
    int offsetX = 0, offsetY = 0;
    int printableWidth = 0, printableHeight = 0;
};

struct PrintJobOptions {
    std::string printer;
    std::string title;
    int copies = 1;         // copies the printer makes of the whole job
    bool collate = false;   // whether those copies come out collated
    PrinterSheet sheet;     // the paper of every sheet of the job
};

// A print job on one printer with one paper. Pages are drawn in printer dots with the origin at the
// printable area's top-left corner (the sheet starts at -offsetX, -offsetY).
class PrintJob {
public:
    virtual ~PrintJob() = default;
    virtual const SheetMetrics& Metrics() const = 0;
    // Starts the next sheet (the first call the first one) and gives the canvas to draw it on.
    virtual Canvas& NewPage() = 0;
    // Hands the job to the printer. An Error says why the printer did not take it.
    virtual void End() = 0;
    // Throws the job away; nothing is printed.
    virtual void Abort() = 0;
};

// Source of platform printers; the Qt implementation asks QtPrintSupport and CUPS, tests may use a fake.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    virtual std::vector<PrinterDescription> Printers() = 0;
    // The metrics of a sheet on a printer. Error when the printer is gone.
    virtual SheetMetrics Metrics(const std::string& printer, const PrinterSheet& sheet) = 0;
    // Opens a job; Error when the printer is gone or cannot take the paper.
    virtual std::unique_ptr<PrintJob> StartJob(const PrintJobOptions& options) = 0;
    // The printer's properties dialog on a sheet; true (and the sheet changed) when confirmed.
    virtual bool PropertiesDialog(const std::string& printer, PrinterSheet& sheet) = 0;
};

// Platform printers from the source (none without one), then the virtual printer.
std::vector<PrinterDescription> ListPrinters(PrinterSource* source);

// The virtual printer: every standard paper, A4 by default, 96 dpi logical.
PrinterDescription VirtualPrinter();

} // namespace vantaro
