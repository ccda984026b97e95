#include "report/engine/PdfExport.h"

#include "base/Error.h"
#include "base/File.h"
#include "platform/qt/QtCanvas.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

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

QPageSize PaperOf(const TfrEMFPage& p) {
    // Width and height are already those of the page as oriented; a page without a size falls back on
    // its pixel metrics.
    double w = p.PaperWidth > 0 ? p.PaperWidth / 10.0 : p.PrintAreaInfo.Pgw * 25.4 / kPrinterPixelsPerInch;
    double h = p.PaperHeight > 0 ? p.PaperHeight / 10.0 : p.PrintAreaInfo.Pgh * 25.4 / kPrinterPixelsPerInch;
    if (w < 1) w = 210;
    if (h < 1) h = 297;
    return QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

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

void ExportPdf(TfrEMFPages& pages, AtomicFile& out, const TPdfProgress& progress) {
    if (pages.Count() == 0) throw Error("没有可输出的页");
    const std::string& fileName = out.Path();
    // The writer goes through the temporary's descriptor; the temporary stays ours until committed.
    QFile device;
    if (!device.open(out.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw Error("无法写入文件 " + fileName);
    {
        QPdfWriter writer(&device);
        writer.setCreator(QStringLiteral("Vantaro"));
        writer.setResolution(kPdfDotsPerInch);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(PaperOf(pages[0]));
        writer.setPageOrientation(QPageLayout::Portrait);
        // A painter of our own keeps the device's units as the canvas's units.
        QPainter painter(&writer);
        if (!painter.isActive()) throw Error("无法写入文件 " + fileName);
        {
            QtCanvas canvas(&painter);
            for (std::size_t i = 0; i < pages.Count(); ++i) {
                TfrEMFPage& p = pages[i];
                if (i > 0) {
                    writer.setPageSize(PaperOf(p));
                    writer.newPage();
                }
                Rect sheet = SheetRect(p);
                double zoom = p.PrintAreaInfo.Pgw > 0 ? static_cast<double>(sheet.Width()) / p.PrintAreaInfo.Pgw
                                                      : kCanvasPerPagePixel;
                // Objects are kept only while their page is drawn, as for printing.
                const std::uint8_t wasLoaded = p.Loaded;
                p.Loaded = 1;
                try {
                    pages.Draw(i, canvas, PreparedPageTarget(p, sheet, zoom), true);
                } catch (...) {
                    p.Loaded = wasLoaded;
                    pages.FreeObjects(i);
                    throw;
                }
                p.Loaded = wasLoaded;
                pages.FreeObjects(i);
                if (progress) progress(i + 1, pages.Count());
            }
        }
        painter.end();
    }
    if (!device.flush() || device.error() != QFileDevice::NoError) throw Error("无法写入文件 " + fileName);
    device.close();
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
