#include "report/engine/PdfExport.h"

#include "base/Error.h"
#include "base/File.h"
#include "base/Pipeline.h"
#include "platform/PdfCanvas.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"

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

namespace {

// The session pages are drawn in on the writer's thread: one of its own, with the settings of the
// session preparing the report (the thread handing the pages over), so drawing a page never touches
// what the preparation works with.
std::unique_ptr<TfrSession> WriterSession() { return TfrSession::SettingsOf(CurrentSession()); }

} // namespace

// The second thread's own: its session, the one page it draws at a time, and the queue of pages
// handed over (last, so its thread stops before the rest goes).
struct TPdfPageWriter::Background {
    Background(TPdfPageWriter& writer)
        : session(WriterSession()), stage([this, &writer](std::unique_ptr<TfrEMFPage>& page) {
              TfrSessionScope bind(*session);
              drawn.Append(std::move(page));
              struct Emptied {
                  TfrEMFPages& list;
                  ~Emptied() { list.Clear(); }
              } emptied{drawn};
              writer.Draw(drawn, 0, session.get());
          }) {}

    std::unique_ptr<TfrSession> session;
    TfrEMFPages drawn{nullptr};
    TPipelineStage<std::unique_ptr<TfrEMFPage>> stage;
};

TPdfPageWriter::TPdfPageWriter(AtomicFile& out, bool background)
    : canvas_(std::make_unique<PdfCanvas>([&out](std::string_view bytes) { out.Write(bytes); }, kPdfDotsPerInch)),
      background_(background && SecondThreadAllowed()) {}

// The second thread goes first: it may be drawing on the canvas.
TPdfPageWriter::~TPdfPageWriter() { stage_.reset(); }

void TPdfPageWriter::Draw(TfrEMFPages& pages, std::size_t index, TfrSession* session) {
    TfrEMFPage& p = pages[index];
    const Rect sheet = SheetRect(p);
    canvas_->BeginPage(sheet.Width(), sheet.Height());
    const double zoom = p.PrintAreaInfo.Pgw > 0 ? static_cast<double>(sheet.Width()) / p.PrintAreaInfo.Pgw
                                                : kCanvasPerPagePixel;
    // Objects are kept only while their page is drawn, as for printing.
    TfrLoadedPage(pages, index, session).Draw(*canvas_, PreparedPageTarget(p, sheet, zoom), true);
    canvas_->EndPage();
}

void TPdfPageWriter::Write(TfrEMFPages& pages, std::size_t index) {
    if (background_) {
        if (!stage_) stage_ = std::make_unique<Background>(*this);
        stage_->stage.Push(pages.TakePage(index));
    } else {
        Draw(pages, index);
    }
    ++pages_;
}

void TPdfPageWriter::Finish() {
    if (stage_) stage_->stage.Finish();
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
