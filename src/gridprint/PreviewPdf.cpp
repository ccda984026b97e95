/*
 * Writes a preview's recorded pages as a PDF. The writer opens a PDF canvas at 600 units per inch
 * that sends its bytes to the AtomicFile, and plays each page through a scaled canvas that turns
 * 96-dpi logical pixels into PDF units shifted by the paper's unprintable offsets. A page is
 * either drawn at once or pushed to a pipeline stage on a second thread, and Finish drains that
 * stage before writing the trailer. ExportPreviewPdf clamps the page range, adds each page and
 * reports progress; the file-name overload commits the file only when all of that succeeded.
 */
#include "gridprint/PreviewPdf.h"

#include "base/Error.h"
#include "base/File.h"
#include "base/Pipeline.h"
#include "gridprint/PrinterPreview.h"
#include "gridprint/ScaledCanvas.h"
#include "platform/Metafile.h"
#include "platform/PdfCanvas.h"

#include <cmath>

namespace vantaro {

namespace {
// Drawn finer than the recording's logical pixels, so the sheet keeps the paper's exact size.
constexpr double kPdfUnitsPerInch = 600.0;
// 600 / 96 = 6.25 PDF units per logical pixel.
constexpr double kUnitsPerPixel = kPdfUnitsPerInch / 96.0;
// Paper sizes come in tenths of a millimetre: 2100 / 254 * 600 = 4960.6, rounded to 4961 units.
int Units(double tenthMm) { return static_cast<int>(std::lround(tenthMm / 254.0 * kPdfUnitsPerInch)); }
// A 20-pixel offset becomes 20 * 6.25 = 125 units.
int Units(int pixels) { return static_cast<int>(std::lround(pixels * kUnitsPerPixel)); }
} // namespace

TPreviewPdfWriter::TPreviewPdfWriter(AtomicFile& out, const TPrinterPreview& preview, bool background)
    : canvas_(std::make_unique<PdfCanvas>([&out](std::string_view bytes) { out.Write(bytes); }, kPdfUnitsPerInch)),
      width_(Units(static_cast<double>(preview.Orientation() ? preview.PaperHeight() : preview.PaperWidth()))),
      height_(Units(static_cast<double>(preview.Orientation() ? preview.PaperWidth() : preview.PaperHeight()))),
      offsetX_(Units(preview.OffsetX())),
      offsetY_(Units(preview.OffsetY())) {
    // Without a background request, or when a second thread is not allowed, background_ stays null
    // and every Add draws on the calling thread.
    if (background && SecondThreadAllowed())
        background_ = std::make_unique<TPipelineStage<std::unique_ptr<Metafile>>>(
            [this](std::unique_ptr<Metafile>& page) { Draw(*page); });
}

// The stage goes first: its thread may be drawing on the canvas.
TPreviewPdfWriter::~TPreviewPdfWriter() { background_.reset(); }

void TPreviewPdfWriter::Draw(const Metafile& page) {
    canvas_->BeginPage(width_, height_);
    TScaledCanvas printable(*canvas_, kUnitsPerPixel, offsetX_, offsetY_);
    page.Play(printable);
    canvas_->EndPage();
}

// Drawing here runs on the caller's thread, so the queued pages are finished first to keep the
// page order. The stage is then dropped, and any later pointer Add draws directly as well.
void TPreviewPdfWriter::Add(const Metafile& page) {
    if (background_) background_->Finish();  // pages in order: what was handed over goes first
    background_.reset();
    Draw(page);
    ++pages_;
}

void TPreviewPdfWriter::Add(std::unique_ptr<Metafile> page) {
    if (background_)
        background_->Push(std::move(page));
    else
        Draw(*page);
    // This also counts pages that are only queued, so Pages() can run ahead of what has been
    // drawn.
    ++pages_;
}

void TPreviewPdfWriter::Finish() {
    if (background_) background_->Finish();
    // The check comes after the drain, so a failure on the stage's thread surfaces before the
    // empty-page error.
    if (pages_ == 0) throw Error("没有可输出的页");
    canvas_->Finish();
}

void ExportPreviewPdf(const TPrinterPreview& preview, AtomicFile& out, int from, int to,
                      const std::function<void(int, int)>& progress) {
    const int count = preview.PageCount();
    if (count == 0) throw Error("没有可输出的页");
    // A value of zero or below means the first page for from and the last page for to. With 5
    // pages, a range of 0..9 becomes 1..5.
    if (from <= 0) from = 1;
    if (to <= 0 || to > count) to = count;
    if (from > to) throw Error("页码范围不对：" + std::to_string(from) + " - " + std::to_string(to));
    TPreviewPdfWriter writer(out, preview);
    for (int page = from; page <= to; ++page) {
        writer.Add(preview.Page(page - 1));
        // Reports pages done out of the range: for 3..5 that is (1,3), (2,3), (3,3).
        if (progress) progress(page - from + 1, to - from + 1);
    }
    writer.Finish();
}

void ExportPreviewPdf(const TPrinterPreview& preview, const std::string& fileName, int from, int to,
                      const std::function<void(int, int)>& progress) {
    AtomicFile out(fileName);
    // If the export throws, Commit is never reached, so the target file is not replaced.
    ExportPreviewPdf(preview, out, from, to, progress);
    out.Commit();
}

} // namespace vantaro
