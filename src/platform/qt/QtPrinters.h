// The platform printers on Linux: the list, papers and page metrics come from QtPrintSupport (which
// reads them from CUPS and the printer's driver), paper sources and job submission from CUPS itself.
// Jobs are drawn by Qt into a PDF laid out for the printer and handed to the scheduler, so a job the
// scheduler refuses is reported instead of lost.
#pragma once

#include "platform/Printers.h"

namespace vantaro {

class QtPrinterSource : public PrinterSource {
public:
    std::vector<PrinterDescription> Printers() override;
    SheetMetrics Metrics(const std::string& printer, const PrinterSheet& sheet) override;
    std::unique_ptr<PrintJob> StartJob(const PrintJobOptions& options) override;
    // Qt's page setup dialog for the printer: paper and orientation.
    bool PropertiesDialog(const std::string& printer, PrinterSheet& sheet) override;
};

} // namespace vantaro
