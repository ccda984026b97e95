// The printer list: the platform's printers followed by the virtual printer, which is always present.
#pragma once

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

struct PrinterDescription {
    std::string name;
    bool isVirtual = false;
    bool isDefault = false;
    int dpiX = 96, dpiY = 96;
    std::vector<PrinterPaper> papers;
    int defaultPaper = 9;
};

// Source of platform printers; the Qt implementation asks QtPrintSupport, tests may use a fake.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    virtual std::vector<PrinterDescription> Printers() = 0;
};

// Platform printers from the source (none without one), then the virtual printer.
std::vector<PrinterDescription> ListPrinters(PrinterSource* source);

// The virtual printer: every standard paper, A4 by default, 96 dpi logical.
PrinterDescription VirtualPrinter();

} // namespace vantaro
