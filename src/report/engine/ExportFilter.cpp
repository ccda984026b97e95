#include "report/engine/ExportFilter.h"

#include "base/Error.h"
#include "base/File.h"
#include "base/TextOps.h"
#include "platform/PictureDecode.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Picture.h"
#include "report/engine/Report.h"
#include "report/engine/Views.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace vantaro {

namespace {

// Process-wide: filters register at start-up; registering and finding take the lock.
std::vector<TfrExportFilterClass>& Filters() {
    static std::vector<TfrExportFilterClass> filters;
    return filters;
}
std::mutex gFiltersLock;

void CopyFrame(const TfrView& v, TfrExportObject& o) {
    o.Bounds = Rect{v.Left, v.Top, v.Left + v.Width, v.Top + v.Height};
    o.FrameTyp = v.FrameTyp;
    o.FrameWidth = v.FrameWidth;
    o.FrameColor = v.FrameColor;
    o.FrameStyle = v.FrameStyle;
    o.FillColor = v.FillColor;
    o.PageBand = v.PageBand;
}

} // namespace

void frRegisterExportFilter(TfrExportFilterClass filter) {
    std::lock_guard guard(gFiltersLock);
    for (TfrExportFilterClass& f : Filters())
        if (SameText(f.Extension, filter.Extension)) {
            f = std::move(filter);
            return;
        }
    Filters().push_back(std::move(filter));
}

const std::vector<TfrExportFilterClass>& frExportFilters() { return Filters(); }

const TfrExportFilterClass* frFindExportFilter(const std::string& extension) {
    std::lock_guard guard(gFiltersLock);
    for (const TfrExportFilterClass& f : Filters())
        if (SameText(f.Extension, extension)) return &f;
    return nullptr;
}

void frExportPages(TfrEMFPages& pages, TfrExportFilter& filter, const TfrExportProgress& progress) {
    const int passes = std::max(1, filter.Passes());
    const std::size_t total = pages.Count() * static_cast<std::size_t>(passes);
    std::size_t done = 0;
    for (int pass = 0; pass < passes; ++pass) {
        filter.OnBeginPass(pass, pages.Count());
        for (std::size_t i = 0; i < pages.Count(); ++i) {
            filter.OnBeginPage(i, pages[i]);
            pages.ExportPage(i, filter);
            filter.OnEndPage(i);
            if (progress) progress(++done, total);
        }
    }
    filter.OnEndDoc();
}

std::string frReportName(const TfrReport& report) {
    if (!report.Title.empty()) return report.Title;
    const std::string stem = std::filesystem::path(report.FileName).stem().string();
    return stem.empty() || report.FileName == "Untitled" ? "报表" : stem;
}

std::size_t frExportToFile(TfrEMFPages& pages, const std::string& fileName, const TfrExportProgress& progress,
                           const TfrExportFilterClass* filter, const TfrExportOptions& options) {
    if (!filter) filter = frFindExportFilter(std::filesystem::path(fileName).extension().string());
    if (!filter) throw Error("没有能写“" + std::filesystem::path(fileName).extension().string() + "”文件的导出格式");
    AtomicFile out(fileName);
    std::unique_ptr<TfrExportFilter> f = filter->Create(out, options);
    frExportPages(pages, *f, progress);
    const std::size_t replaced = f->Replaced();
    f.reset();
    out.Commit();
    return replaced;
}

// ---- objects handing themselves to a filter ----

void TfrView::Export(TfrExportFilter&) {
    // Bands, sub-report frames and dialog controls never reach a prepared page with content of their own.
}

void TfrLineView::Export(TfrExportFilter& filter) {
    TfrExportObject o;
    o.Kind = TfrExportObject::TKind::Line;
    CopyFrame(*this, o);
    filter.OnObject(o);
}

void TfrPictureView::Export(TfrExportFilter& filter) {
    TfrExportObject o;
    o.Kind = TfrExportObject::TKind::Picture;
    CopyFrame(*this, o);
    o.ImageBounds = o.Bounds;
    if (!Picture.IsEmpty()) {
        try {
            if (Picture.Graphic().IsEmpty()) throw Error(Picture.DecodeError());
            // Where it is drawn on the page, as printed: the object's frame at page scale, not the
            // scale of the last time it was painted.
            const Rect paintRect = PaintRect;
            const double scaleX = ScaleX, scaleY = ScaleY;
            PaintRect = o.Bounds;
            ScaleX = ScaleY = 1.0;
            o.ImageBounds = TargetRect();
            PaintRect = paintRect;
            ScaleX = scaleX;
            ScaleY = scaleY;
            if (Picture.Kind() == TfrGraphicKind::Jpeg) {
                o.ImageBytes = Picture.Data();
                o.ImageType = "image/jpeg";
            } else if (Picture.Kind() == TfrGraphicKind::Metafile) {
                // Drawn anew at the size it takes on the page (or finer when shown larger than its
                // own size), on a transparent background.
                const Rect& r = o.ImageBounds;
                const double larger = std::max(static_cast<double>(r.Width()) / std::max(1, Picture.Width()),
                                               static_cast<double>(r.Height()) / std::max(1, Picture.Height()));
                const int scale = std::clamp(static_cast<int>(std::ceil(larger - 1e-9)), 1, 8);
                o.ImageBytes = EncodePng(RenderMetafile(Picture.Data(), scale).pixels);
                o.ImageType = "image/png";
            } else {
                // Bitmaps and icons: PNG keeps an icon's mask as transparency.
                o.ImageBytes = EncodePng(Picture.Graphic());
                o.ImageType = "image/png";
            }
        } catch (const Error&) {
            // An undecodable graphic goes out as an empty picture frame.
            o.ImageBytes.clear();
            o.ImageType.clear();
        }
    }
    filter.OnObject(o);
}

} // namespace vantaro
