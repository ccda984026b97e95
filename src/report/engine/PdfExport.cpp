#include "report/engine/PdfExport.h"

#include "base/Error.h"
#include "base/File.h"
#include "platform/PdfCanvas.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"


#include <cmath>
#include <memory>

namespace vantaro {

namespace {

// The PDF is drawn in units of its own resolution. Objects are placed in whole units, and at screen
// pixels the rounding of each cell's top and height apart shows as ruled lines drawn twice, one
// pixel apart; at this resolution the difference cannot be seen.
constexpr int kPdfDotsPerInch = 600;

// Drawing units per inch over the pixels page metrics are given in.
constexpr double kCanvasPerPagePixel = kPdfDotsPerInch / kPrinterPixelsPerInch;

int PixelsFromTenthMm(int tenths) { return static_cast<int>(std::lround(tenths / 254.0 * kPdfDotsPerInch)); }

Rect SheetRect(const TfrEMFPage& p) {
    int w = p.PaperWidth > 0 ? PixelsFromTenthMm(p.PaperWidth) : static_cast<int>(std::lround(p.PrintAreaInfo.Pgw * kCanvasPerPagePixel));
    int h = p.PaperHeight > 0 ? PixelsFromTenthMm(p.PaperHeight) : static_cast<int>(std::lround(p.PrintAreaInfo.Pgh * kCanvasPerPagePixel));
    return Rect{0, 0, w, h};
}

} // namespace

Rect PreparedPageTarget(const TfrEMFPage& p, const Rect& pageRect, double zoom) {
    if (p.UseMargins) return pageRect;
    const PrnInfo& pi = p.PrintAreaInfo;
    const Rect& m = p.Margins;
    int left = pageRect.left + static_cast<int>(std::lround((pi.Ofx + m.left) * zoom));
    int top = pageRect.top + static_cast<int>(std::lround((pi.Ofy + m.top) * zoom));
    int width = static_cast<int>(std::lround((pi.Pw - m.left - m.right) * zoom));
    int height = static_cast<int>(std::lround((pi.Ph - m.top - m.bottom) * zoom));
    return Rect{left, top, left + std::max(0, width), top + std::max(0, height)};
}

TPdfPageWriter::TPdfPageWriter(AtomicFile& out)
    : canvas_(std::make_unique<PdfCanvas>([&out](std::string_view bytes) { out.Write(bytes); }, kPdfDotsPerInch)) {}

TPdfPageWriter::~TPdfPageWriter() = default;

void TPdfPageWriter::Write(TfrEMFPages& pages, std::size_t index) {
    TfrEMFPage& p = pages[index];
    const Rect sheet = SheetRect(p);
    canvas_->BeginPage(sheet.Width(), sheet.Height());
    const double zoom = p.PrintAreaInfo.Pgw > 0 ? static_cast<double>(sheet.Width()) / p.PrintAreaInfo.Pgw
                                                : kCanvasPerPagePixel;
    // Objects are kept only while their page is drawn, as for printing.
    TfrLoadedPage(pages, index).Draw(*canvas_, PreparedPageTarget(p, sheet, zoom), true);
    canvas_->EndPage();
    ++pages_;
}

void TPdfPageWriter::Finish() {
    if (pages_ == 0) throw Error("没有可输出的页");
    canvas_->Finish();
}

void ExportPdf(TfrEMFPages& pages, AtomicFile& out, const TPdfProgress& progress) {
    if (pages.Count() == 0) throw Error("没有可输出的页");
    TPdfPageWriter writer(out);
    for (std::size_t i = 0; i < pages.Count(); ++i) {
        writer.Write(pages, i);
        if (progress) progress(i + 1, pages.Count());
    }
    writer.Finish();
}

void ExportPdf(TfrEMFPages& pages, const std::string& fileName, const TPdfProgress& progress) {
    AtomicFile out(fileName);
    ExportPdf(pages, out, progress);
    out.Commit();
}

void ExportReportPdf(TfrReport& report, const std::string& fileName, const TPdfProgress& progress) {
    ExportPdf(report.EMFPages, fileName, progress);
}

} // namespace vantaro
