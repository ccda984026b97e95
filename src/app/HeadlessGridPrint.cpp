// The grid print command: the query's result in a grid set up as the main window's, printed with the
// print setup dialog's rules (query title in the header centre, page number in the footer) and a
// saved print project's settings, to PDF.
#include "app/FooterSums.h"
#include "app/HeadlessReport.h"
#include "app/PrintProject.h"
#include "app/QueryWorkflow.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "db/DataSource.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridEhWidget.h"
#include "gridprint/PreviewPdf.h"
#include "gridprint/PrintDBGridEh.h"
#include "gridprint/PreviewPrint.h"
#include "gridprint/PrinterPreview.h"
#include "platform/Metafile.h"
#include "base/Error.h"
#include "platform/Printers.h"
#include "report/engine/Printer.h"
#include "report/engine/ReportPrint.h"

#include <ostream>

namespace vantaro {

THeadlessGridResult RunHeadlessGridPrint(const std::string& programFolder, const THeadlessRequest& request,
                                         std::ostream& log)
{
    THeadlessRequest checked = request;
    checked.Command = THeadlessCommand::GridPrint;
    CheckHeadlessTargets(HeadlessTargets(checked));
    PrinterSource* printers = frPrinter().Source();
    if (!request.Printer.empty()) {
        // A printer that is not there must not cost the run first.
        std::string known;
        bool found = false;
        for (const PrinterDescription& d : ListPrinters(printers)) {
            if (d.isVirtual) continue;
            found = found || d.name == request.Printer;
            known += (known.empty() ? "" : "、") + d.name;
        }
        if (!found)
            throw Error("没有名为“" + request.Printer + "”的打印机（" +
                        (known.empty() ? std::string("本机没有可用的打印机") : "可用的打印机: " + known) + "）");
    }
    // A project name that is wrong must not cost the run first.
    TPrintProject project = DefaultPrintProject();
    if (!request.Project.empty()) {
        const std::string path = PrintProjectPath(programFolder, request.Project);
        project = LoadPrintProject(path, project);
        for (const std::string& notice : CheckPrintProject(project, path))
            log << "警告：" << notice << '\n';
    }

    TQueryWorkflow workflow(programFolder);
    const std::string title = RunRequestedQuery(workflow, request, log);

    THeadlessGrid headless(workflow);
    TDBGridEh& grid = headless.Grid();

    // As the dialog opens: the query title in the header centre; "典型" (checked, never stored) prints
    // the grid at 12 points.
    project.Labels[plTitleCenter].Caption = title;
    if (request.Landscape)
        project.Landscape = true;
    TPrintDBGridEh print;
    print.PrintFontName = "宋体";
    print.Options.Include(pghReadableColWidths);
    print.Title = title;
    print.SetDBGridEh(&grid);
    TransferPrintSettings(project, print);
    if (request.FitWidth)
        print.Options.Include(pghFitGridToPageWidth);
    TPrinterPreview pages;
    pages.SetPaper(pages.PaperWidth(), pages.PaperHeight(), print.Orientation);
    // "典型": the grid's fonts at 12 points; the print fits its columns to the texts in that size.
    SetGridFontSizes(grid, 12);
    TOncePerSecond pace;
    pages.OnPrinterPreviewChanged = [&] {
        if (pages.Printing() && pace.Due())
            log << "正在排页: " << pages.PageNumber() << '\n';
    };
    if (!request.Printer.empty()) {
        print.PrintTo(pages);
        PrintPreviewPages(pages, *printers, request.Printer, ParsePageRange(request.Pages, pages.PageCount()),
                          request.Copies);
        log << "已送往打印机 " << request.Printer << '\n';
        return THeadlessGridResult{pages.PageCount(), workflow.Query1().RecordCount()};
    }
    // Each page goes to the PDF as soon as it is laid out, drawn on the second core while the next is
    // laid out: memory stays flat over any number of pages.
    AtomicFile pdf(request.PdfFile);
    TPreviewPdfWriter writer(pdf, pages, true);
    pages.OnPageDone = [&](std::unique_ptr<Metafile> page) { writer.Add(std::move(page)); };
    print.PrintTo(pages);
    writer.Finish();
    log << "正在写入 PDF: " << writer.Pages() << " / " << writer.Pages() << '\n';
    pdf.Commit();
    return THeadlessGridResult{pages.PageCount(), workflow.Query1().RecordCount()};
}

} // namespace vantaro
