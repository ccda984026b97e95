/*
 * Sends chosen preview pages to a platform printer as one collated job. Every page number is
 * checked before the job starts, so a bad number prints nothing. The job's sheet follows the
 * preview's paper. Each page is redrawn through a scaled canvas that maps logical pixels to
 * printer dots, and any exception aborts the job and is rethrown.
 */
#include "gridprint/PreviewPrint.h"

#include "base/Error.h"
#include "gridprint/PrinterPreview.h"
#include "gridprint/ScaledCanvas.h"
#include "platform/Paper.h"
#include "platform/Printers.h"

#include <cmath>

namespace vantaro {

void PrintPreviewPages(const TPrinterPreview& preview, PrinterSource& source, const std::string& printer,
                       const std::vector<int>& pages, int copies) {
    if (pages.empty()) throw Error("没有要打印的页");
    for (int p : pages)
        if (p < 1 || p > preview.PageCount()) throw Error("没有第 " + std::to_string(p) + " 页");
    PrintJobOptions options;
    options.printer = printer;
    options.title = preview.Title();
    options.copies = copies < 1 ? 1 : copies;
    options.collate = true;
    const bool landscape = preview.Orientation() == 1;
    options.sheet.orientation = preview.Orientation();
    // Landscape swaps the paper's tenth-millimetre sides, giving the sheet its printed width and
    // height.
    options.sheet.width = landscape ? preview.PaperHeight() : preview.PaperWidth();
    options.sheet.height = landscape ? preview.PaperWidth() : preview.PaperHeight();
    // Only an exact 2100 × 2970 portrait paper is named A4; every other size goes as custom.
    options.sheet.paper = preview.PaperWidth() == 2100 && preview.PaperHeight() == 2970 ? kPaperA4 : kCustomPaper;
    std::unique_ptr<PrintJob> job = source.StartJob(options);
    try {
        for (int p : pages) {
            Canvas& sheet = job->NewPage();
            const SheetMetrics& m = job->Metrics();
            // Recorded in logical pixels from the preview's printable corner; the printer draws in dots
            // from its own printable corner.
            const double scale = m.dpiX > 0 ? m.dpiX / 96.0 : 1.0;
            // At 600 dpi the scale is 6.25, so a 20-pixel preview offset becomes 125 dots. The
            // printer's own offset is then subtracted; with a 100-dot offset, the shift is 25.
            const int dx = static_cast<int>(std::lround(preview.OffsetX() * scale)) - m.offsetX;
            // The vertical dpi is used for the offset when the printer reports one; otherwise the
            // horizontal scale is used.
            const int dy = static_cast<int>(std::lround(preview.OffsetY() * (m.dpiY > 0 ? m.dpiY / 96.0 : scale))) - m.offsetY;
            TScaledCanvas canvas(sheet, scale, dx, dy);
            preview.DrawPage(p - 1, canvas);
        }
        job->End();
    } catch (...) {
        // The job is aborted before the rethrow so that no partly spooled job is left behind.
        job->Abort();
        throw;
    }
}

} // namespace vantaro
