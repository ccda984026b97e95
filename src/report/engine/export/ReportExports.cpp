#include "report/engine/export/ReportExports.h"

#include "report/engine/ExportFilter.h"
#include "report/engine/export/CsvExport.h"
#include "report/engine/export/HtmlExport.h"
#include "report/engine/export/TextExport.h"
#include "report/engine/export/XlsxExport.h"

namespace vantaro {

void InstallReportExportFilters() {
    frRegisterExportFilter({"Excel 工作簿", ".xlsx", [](AtomicFile& out) { return std::make_unique<TReportXlsxExport>(out); }});
    frRegisterExportFilter({"CSV 文件", ".csv", [](AtomicFile& out) { return std::make_unique<TReportCsvExport>(out); }});
    frRegisterExportFilter({"网页", ".html", [](AtomicFile& out) { return std::make_unique<TReportHtmlExport>(out); }});
    frRegisterExportFilter({"文本文件", ".txt", [](AtomicFile& out) { return std::make_unique<TReportTextExport>(out); }});
}

} // namespace vantaro
