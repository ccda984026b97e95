// The report as CSV: one line per band row, the texts of its objects from left to right, UTF-8 with a
// byte-order mark. Quoting as the grid's CSV: every value in double quotes, embedded quotes doubled,
// ";" between values, CR LF between lines. Page headers once at the top and page footers once at the
// bottom, as the workbook has them, unless they are asked for on every page.
#pragma once

#include "report/engine/export/ReportGrid.h"

namespace vantaro {

class TReportCsvExport : public TReportGridFilter {
public:
    explicit TReportCsvExport(AtomicFile& out);
    char Separator = ';';

protected:
    void WritePage(const TGridPage& page) override;
    void EndWrite() override;

private:
    AtomicFile& out_;
    std::string buffer_;
    bool firstLine_ = true;
};

} // namespace vantaro
