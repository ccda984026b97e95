/*
 * Registers four report export filters with the engine. Each is given a display name, a file
 * extension and a factory that builds the exporter on the output file and applies the chosen
 * options. Two of them also list a labelled option bound to a TfrExportOptions member.
 */
#include "report/engine/export/ReportExports.h"

#include "report/engine/ExportFilter.h"
#include "report/engine/export/CsvExport.h"
#include "report/engine/export/HtmlExport.h"
#include "report/engine/export/TextExport.h"
#include "report/engine/export/XlsxExport.h"

namespace vantaro {

void InstallReportExportFilters() {
    frRegisterExportFilter({"Excel 工作簿", ".xlsx",
                            [](AtomicFile& out, const TfrExportOptions& options) {
                                auto f = std::make_unique<TReportXlsxExport>(out);
                                // The workbook exporter takes its page-break setting directly from
                                // the option.
                                f->PageBreaks = options.SheetPageBreaks;
                                return f;
                            },
                            {{"每个报表页在工作表中另起一个打印页", &TfrExportOptions::SheetPageBreaks}}});
    frRegisterExportFilter({"CSV 文件", ".csv",
                            [](AtomicFile& out, const TfrExportOptions& options) {
                                auto f = std::make_unique<TReportCsvExport>(out);
                                // Only when the option is set are repeated rows kept on every
                                // page; otherwise the exporter's own default is used.
                                if (options.KeepPageHeaders) f->Repeated = TRepeatedRows::EveryPage;
                                return f;
                            },
                            {{"保留每页的页头和页脚", &TfrExportOptions::KeepPageHeaders}}});
    frRegisterExportFilter({"网页", ".html", [](AtomicFile& out, const TfrExportOptions& options) {
                                auto f = std::make_unique<TReportHtmlExport>(out);
                                // An empty title keeps the exporter's default.
                                if (!options.Title.empty()) f->Title = options.Title;
                                return f;
                            }});
    // Text export takes no options.
    frRegisterExportFilter({"文本文件", ".txt", [](AtomicFile& out, const TfrExportOptions&) { return std::make_unique<TReportTextExport>(out); }});
}

} // namespace vantaro
