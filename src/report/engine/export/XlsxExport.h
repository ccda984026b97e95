// The report as an Excel workbook (Office Open XML): the shared cell grid on one
// worksheet, merged cells for objects spanning several, printed numbers and dates as numbers in the
// format they were printed with, the objects' fonts, alignment, wrapping, frames and fills, column
// widths and row heights from the objects, pictures anchored over their cells. Page headers and
// footers appear once (top and bottom); optionally each page starts a new printed sheet page. Rows go
// into the file as they are made, so a report of any length takes little memory; beyond a
// worksheet's 1,048,576 rows it goes on in a further worksheet, which begins with the page header.
#pragma once

#include "report/engine/export/ReportGrid.h"

#include "platform/XlsxWriter.h"

#include <unordered_map>
#include <string>
#include <vector>

namespace vantaro {

class TReportXlsxExport : public TReportGridFilter {
public:
    static constexpr unsigned MaxRows = 1048576;

    explicit TReportXlsxExport(AtomicFile& out);
    ~TReportXlsxExport() override;

    // A sheet page break where each report page began.
    bool PageBreaks = false;
    // Rows a worksheet takes before the report goes on in the next one (its page header first).
    unsigned SheetRows = MaxRows;

    void OnBeginPage(std::size_t index, const TfrEMFPage& page) override;

protected:
    void BeginWrite() override;
    void WritePage(const TGridPage& page) override;
    void EndWrite() override;

private:
    void AddSheet();
    int FormatOf(const TfrExportObject& o, const std::string& numberFormat);
    void WriteValue(int col, const TfrExportObject& o);
    void WriteRows(const TGridPage& page);

    TXlsxWriter book_;
    int sheets_ = 0;
    int paper_ = -1;  // the first page's paper code and orientation, for printing the sheet
    bool landscape_ = false;
    unsigned row_ = 0;  // next row of the sheet
    TGridPage header_;  // the page header's rows, which begin every further sheet
    std::unordered_map<std::string, int> formats_;
};

} // namespace vantaro
