// The report as an Excel workbook (Office Open XML, through libxlsxwriter): the shared cell grid on one
// worksheet, merged cells for objects spanning several, printed numbers and dates as numbers in the
// format they were printed with, the objects' fonts, alignment, wrapping, frames and fills, column
// widths and row heights from the objects. Page headers and footers appear once (top and bottom);
// optionally each page starts a new printed sheet page. Rows are written in order and kept on disk,
// so a report of any length takes little memory; beyond a worksheet's 1,048,576 rows it goes on in
// a further worksheet.
#pragma once

#include "report/engine/export/ReportGrid.h"

#include <unordered_map>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace vantaro {

class TReportXlsxExport : public TReportGridFilter {
public:
    static constexpr unsigned MaxRows = 1048576;

    explicit TReportXlsxExport(AtomicFile& out);
    ~TReportXlsxExport() override;

    // A sheet page break where each report page began.
    bool PageBreaks = false;

    void OnBeginPage(std::size_t index, const TfrEMFPage& page) override;

protected:
    void BeginWrite() override;
    void WritePage(const TGridPage& page) override;
    void EndWrite() override;

private:
    void AddSheet();
    lxw_format* FormatOf(const TfrExportObject& o, const std::string& numberFormat);
    void WriteValue(unsigned row, int col, const TfrExportObject& o);
    void Check(int error, const char* what) const;
    void Discard() noexcept;

    AtomicFile& out_;
    std::string folder_, file_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    int sheets_ = 0;
    int paper_ = -1;  // the first page's paper code and orientation, for printing the sheet
    bool landscape_ = false;
    unsigned row_ = 0;  // next row of the sheet
    std::vector<unsigned> breaks_;
    std::unordered_map<std::string, lxw_format*> formats_;
};

} // namespace vantaro
