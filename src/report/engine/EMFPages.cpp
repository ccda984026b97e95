/*
 * Holds a report's prepared pages, each made of its paper settings and a byte stream of written
 * objects that starts with a version byte. The engine appends objects to a page stream. Pages
 * older than the newest KeptInMemory are spilled to a scratch file and read back when needed, and
 * a page sink can take finished pages and empty them. For drawing, hit testing and export, a
 * stream is parsed into a TfrPage that stays cached in Page until freed. The whole set is saved
 * to, and loaded from, a prepared-report file: a file header, then a header and a stream for each
 * page.
 */
#include "report/engine/EMFPages.h"

#include "base/File.h"
#include "platform/Metafile.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/StreamIO.h"

#include <algorithm>

namespace vantaro {

namespace {

constexpr const char* kDamaged = "预览文件已损坏";

// Restores the session's drawing mode when a prepared page has been painted.
struct DocModeScope {
    // The mode is set in the constructor and put back in the destructor, so it is restored even
    // when painting throws.
    DocModeScope(TfrSession& session, TfrDocMode mode) : engine(session.Engine), saved(session.Engine.DocMode) {
        engine.DocMode = mode;
    }
    ~DocModeScope() { engine.DocMode = saved; }
    TfrEngineState& engine;
    TfrDocMode saved;
};

// The session a page is drawn in: the one the drawer gave, else the drawing thread's (the preparing
// thread's while it prepares, the program's in the windows, its own on a thread writing pages) and not
// the report's, which may be preparing on another thread.
TfrSession& Drawing(TfrSession* given) { return given ? *given : CurrentSession(); }

// Points a page's objects at the session they are drawn in while they are drawn, and back at their
// report's after, so no object keeps a session that may be gone.
struct DrawSessionScope {
    DrawSessionScope(TfrPage& page, TfrSession& session) : page(page) {
        for (const auto& o : page.Objects) o->DrawSession = &session;
    }
    ~DrawSessionScope() {
        for (const auto& o : page.Objects) o->DrawSession = nullptr;
    }
    TfrPage& page;
};

// A stream holding only the version byte has no objects; SpillOld treats a size of 1 or less as
// nothing to spill.
std::string NewStream() { return std::string(1, static_cast<char>(kPreparedVersion)); }

PrnInfo PaperMetrics(TfrReport* report, const TfrEMFPage& p) {
    // A throwaway page built with the same paper settings supplies the print-area metrics.
    TfrPage probe(report, p.Size, p.PaperWidth, p.PaperHeight, p.Orientation, p.Bin);
    return probe.PrintAreaInfo;
}

// Clamped to 1 so that the scale divisions in Draw and ObjectAt never divide by zero.
int PageWidthPixels(const TfrEMFPage& p) { return p.PrintAreaInfo.Pgw > 0 ? p.PrintAreaInfo.Pgw : 1; }
int PageHeightPixels(const TfrEMFPage& p) { return p.PrintAreaInfo.Pgh > 0 ? p.PrintAreaInfo.Pgh : 1; }

// The paper settings a prepared page keeps, from its design page or from another prepared page.
template <typename From>
void CopyPaper(const From& from, TfrEMFPage& to) {
    to.Size = from.Size;
    to.PaperWidth = from.PaperWidth;
    to.PaperHeight = from.PaperHeight;
    to.Orientation = from.Orientation;
    to.Bin = from.Bin;
    to.UseMargins = from.UseMargins ? 1 : 0;
    to.Margins = from.Margins;
    to.PrintAreaInfo = from.PrintAreaInfo;
}

} // namespace

std::unique_ptr<TfrEMFPage> TfrEMFPages::MakePage(const TfrPage& design) const {
    auto p = std::make_unique<TfrEMFPage>();
    CopyPaper(design, *p);
    p->Stream = NewStream();
    return p;
}

void TfrEMFPages::Add(const TfrPage& design) { Insert(pages_.size(), design); }

void TfrEMFPages::Insert(std::size_t index, const TfrPage& design) {
    // An index past the end appends, and OnBeginPage is given the clamped index.
    index = std::min(index, pages_.size());
    pages_.insert(pages_.begin() + static_cast<long>(index), MakePage(design));
    if (report_ && report_->OnBeginPage) report_->OnBeginPage(static_cast<int>(index));
    SpillOld();
}

void TfrEMFPages::SpillOld() {
    // The newest pages stay: the engine may still write to the last few, and the preview shows them.
    while (pages_.size() > KeptInMemory && spillNext_ < pages_.size() - KeptInMemory) {
        TfrEMFPage& p = *pages_[spillNext_++];
        if (p.Spilled || p.Page || p.Stream.size() <= 1) continue;
        if (!scratch_) scratch_ = std::make_unique<TScratchFile>();
        p.SpillAt = scratch_->Append(p.Stream);
        p.SpillSize = p.Stream.size();
        // Swapping with an empty string gives the stream's memory back, which clearing alone need
        // not do.
        std::string().swap(p.Stream);
        p.Spilled = true;
    }
}

std::string& TfrEMFPages::Resident(std::size_t index) {
    TfrEMFPage& p = (*this)[index];
    if (p.Spilled) {
        // A spilled page read back stays in memory and is not spilled again, since spillNext_ is
        // already past it.
        p.Stream = scratch_->Read(p.SpillAt, p.SpillSize);
        p.Spilled = false;
    }
    return p.Stream;
}

std::string TfrEMFPages::StreamOf(std::size_t index) const {
    const TfrEMFPage& p = (*this)[index];
    // Reads a spilled page without bringing it back into memory, so this works on a const set.
    return p.Spilled ? scratch_->Read(p.SpillAt, p.SpillSize) : p.Stream;
}

void TfrEMFPages::SetPageSink(PageSink sink) {
    sink_ = std::move(sink);
    handed_ = 0;
}

// Hands each page from handed_ up to end to the sink once, in order, then drops its parsed objects
// and stream. The entry itself stays, so page indices do not change.
void TfrEMFPages::PagesFinal(std::size_t end) {
    if (!sink_) return;
    end = std::min(end, pages_.size());
    while (handed_ < end) {
        TfrEMFPage& p = *pages_[handed_++];
        sink_(*this, handed_ - 1);
        p.Page.reset();
        std::string().swap(p.Stream);
        p.Stream = NewStream();
        p.Spilled = false;
    }
}

// The stream is moved into the new page, and the old entry keeps its place with an empty stream.
std::unique_ptr<TfrEMFPage> TfrEMFPages::TakePage(std::size_t index) {
    TfrEMFPage& from = (*this)[index];
    auto p = std::make_unique<TfrEMFPage>();
    p->ScreenRect = from.ScreenRect;
    CopyPaper(from, *p);
    p->Stream = std::move(Resident(index));
    from.Stream = NewStream();
    from.Page.reset();
    return p;
}

void TfrEMFPages::Append(std::unique_ptr<TfrEMFPage> page) { pages_.push_back(std::move(page)); }

void TfrEMFPages::Delete(std::size_t index) {
    if (index < pages_.size()) pages_.erase(pages_.begin() + static_cast<long>(index));
}

void TfrEMFPages::AddObject(std::size_t index, TfrView& view) {
    // Object bodies hold end positions within the page stream (pictures), so the object is written in
    // place at the stream's end; a failed write leaves the stream as it was.
    std::string& stream = Resident(index);
    // The old size is kept so a failed write can be cut back to it.
    const std::size_t size = stream.size();
    FrWriter w;
    // The writer takes over the existing bytes, so positions it records count from the start of
    // the page stream.
    w.Data().swap(stream);
    try {
        view.WriteToPrepared(w);
    } catch (...) {
        w.Data().resize(size);
        w.Data().swap(stream);
        throw;
    }
    w.Data().swap(stream);
}

std::unique_ptr<TfrPage> TfrEMFPages::ParseObjects(const TfrEMFPage& p, std::string_view stream) const {
    auto page = std::make_unique<TfrPage>(report_, p.Size, p.PaperWidth, p.PaperHeight, p.Orientation, p.Bin);
    page->Margins = p.Margins;
    page->UseMargins = p.UseMargins != 0;
    FrReader r(stream);
    int version = r.U8();
    // Only streams of version 21 up to kPreparedVersion are read; anything else is reported as
    // damaged.
    if (version < 21 || version > kPreparedVersion) throw StreamError(kDamaged);
    while (!r.AtEnd()) {
        int type = r.U8();
        // Only add-in objects carry a class name for frCreateObject.
        std::string className = type == gtAddIn ? r.String(version) : std::string();
        std::unique_ptr<TfrView> view;
        try {
            view = frCreateObject(type, className);
        } catch (const Error&) {
            throw StreamError(std::string(kDamaged) + ": " + (className.empty() ? std::to_string(type) : className));
        }
        view->WriteMode = 1;
        view->LoadFromStream(r, version);
        view->WriteMode = 0;
        page->Add(std::move(view));
    }
    return page;
}

TfrPage& TfrEMFPages::LoadObjects(std::size_t index, TfrSession* session) {
    TfrEMFPage& p = (*this)[index];
    // An already parsed page is returned as it is; it stays cached until FreeObjects, a sink
    // hand-over or TakePage drops it.
    if (p.Page) return *p.Page;
    if (p.Spilled) {
        const std::string stream = StreamOf(index);
        p.Page = ParseObjects(p, stream);
    } else {
        p.Page = ParseObjects(p, p.Stream);
    }
    // Auto-sized memos are painted once in printing mode to a metafile over the measuring canvas,
    // with the objects pointed at the drawing session, before the page is returned.
    bool autoWidth = std::any_of(p.Page->Objects.begin(), p.Page->Objects.end(), [](const auto& o) {
        return o->TypeCode == gtMemo && (o->Flags & flAutoSize);
    });
    if (autoWidth) {
        TfrSession& drawing = Drawing(session);
        DocModeScope printing(drawing, TfrDocMode::dmPrinting);
        DrawSessionScope drawn(*p.Page, drawing);
        Metafile offscreen(&drawing.MeasureCanvas());
        for (const auto& o : p.Page->Objects)
            if (o->TypeCode == gtMemo && (o->Flags & flAutoSize)) o->Paint(offscreen);
    }
    return *p.Page;
}

void TfrEMFPages::FreeObjects(std::size_t index) { (*this)[index].Page.reset(); }

TfrLoadedPage::TfrLoadedPage(TfrEMFPages& pages, std::size_t index, TfrSession* session)
    : pages_(pages), index_(index), session_(session), wasLoaded_(pages[index].Loaded) {
    pages[index].Loaded = 1;
}

TfrLoadedPage::~TfrLoadedPage() {
    TfrEMFPage& p = pages_[index_];
    p.Loaded = wasLoaded_;
    p.Page.reset();
}

void TfrEMFPages::ExportPage(std::size_t index, TfrExportFilter& filter, TfrSession* session) {
    TfrSession& drawing = Drawing(session);
    DocModeScope printing(drawing, TfrDocMode::dmPrinting);
    TfrEMFPage& p = (*this)[index];
    std::unique_ptr<TfrPage> own;
    // An already parsed page is used; otherwise a temporary one is parsed and freed when the
    // export returns.
    TfrPage* page = p.Page.get();
    if (!page) {
        if (p.Spilled) {
            const std::string stream = StreamOf(index);
            own = ParseObjects(p, stream);
        } else {
            own = ParseObjects(p, p.Stream);
        }
        page = own.get();
    }
    DrawSessionScope exported(*page, drawing);
    for (const auto& o : page->Objects) o->Export(filter);
}

// Writes the parsed objects back over the stream, which is now in memory and so no longer spilled.
void TfrEMFPages::StoreObjects(std::size_t index) {
    TfrEMFPage& p = (*this)[index];
    if (!p.Page) return;
    FrWriter w;
    w.U8(kPreparedVersion);
    for (const auto& o : p.Page->Objects) o->WriteToPrepared(w);
    p.Stream = w.Data();
    p.Spilled = false;
}

void TfrEMFPages::Draw(std::size_t index, Canvas& canvas, const Rect& rect, bool toPrinter, TfrSession* session) {
    TfrSession& drawing = Drawing(session);
    DocModeScope printing(drawing, TfrDocMode::dmPrinting);
    TfrEMFPage& p = (*this)[index];
    // A page not marked Loaded draws nothing, and any parsed objects it has are dropped.
    if (!p.Loaded) {
        p.Page.reset();
        return;
    }
    TfrPage& page = LoadObjects(index, &drawing);
    DrawSessionScope drawn(page, drawing);
    // Scales page pixels to the target: a 600-wide rectangle for a page 1200 pixels wide gives
    // 0.5.
    double kx = static_cast<double>(rect.Width()) / PageWidthPixels(p);
    double ky = static_cast<double>(rect.Height()) / PageHeightPixels(p);
    for (const auto& o : page.Objects) {
        o->ScaleX = kx;
        o->ScaleY = ky;
        o->OffsetX = rect.left;
        o->OffsetY = rect.top;
        o->Printing = toPrinter;
        o->Paint(canvas);
    }
}

bool TfrEMFPages::ObjectAt(std::size_t index, Point pt, bool click) {
    TfrEMFPage& p = (*this)[index];
    TfrPage& page = LoadObjects(index);
    double kx = 1, ky = 1;
    int ox = 0, oy = 0;
    // Without margins in use, points are mapped through the paper offsets and the print area less
    // the margins. Example: Pw 1000 with left and right margins of 50 and Pgw 900 gives kx 1.0.
    if (!p.UseMargins) {
        const PrnInfo& pi = p.PrintAreaInfo;
        ox = pi.Ofx + p.Margins.left;
        oy = pi.Ofy + p.Margins.top;
        kx = static_cast<double>(pi.Pw - p.Margins.left - p.Margins.right) / PageWidthPixels(p);
        ky = static_cast<double>(pi.Ph - p.Margins.top - p.Margins.bottom) / PageHeightPixels(p);
    }
    // The last object written is checked first, so the topmost object under the point wins.
    for (auto it = page.Objects.rbegin(); it != page.Objects.rend(); ++it) {
        TfrView& v = **it;
        double l = ox + v.Left * kx, t = oy + v.Top * ky;
        double r = ox + (static_cast<double>(v.Left) + v.Width) * kx, b = oy + (static_cast<double>(v.Top) + v.Height) * ky;
        if (pt.x < l || pt.x > r || pt.y < t || pt.y > b) continue;
        // The first object hit decides the result: false when there is no report or no handler for
        // the event.
        if (!report_) return false;
        if (click) {
            if (!report_->OnObjectClick) return false;
            report_->OnObjectClick(&v);
            return true;
        }
        if (!report_->OnMouseOverObject) return false;
        int cursor = 0;
        report_->OnMouseOverObject(&v, cursor);
        return true;
    }
    return false;
}

// ---- the prepared-report file ----

void TfrEMFPages::SaveToStream(const std::function<void(std::string_view)>& out) const {
    FrWriter w;
    w.U8(kPreparedVersion);
    w.U8(0);  // page streams stored as they are
    w.String(report_ ? report_->PrinterName : std::string());
    w.I32(static_cast<std::int32_t>(pages_.size()));
    std::uint64_t position = w.Position();
    out(w.Data());
    for (const auto& p : pages_) {
        // Each entry starts with the file position after it, known beforehand from its size.
        constexpr std::size_t kEntryHead = 4 + 2 + 4 + 4 + 1 + 4 + 1 + 16;
        position += kEntryHead + (p->Spilled ? p->SpillSize : p->Stream.size());
        // The end positions are written as signed 32-bit values, so a file that reaches past that
        // range is refused.
        if (position > 0x7FFFFFFF) throw Error("预览文件太大");
        FrWriter e;
        e.I32(static_cast<std::int32_t>(position));
        e.U16(static_cast<std::uint16_t>(p->Size));
        e.I32(p->PaperWidth);
        e.I32(p->PaperHeight);
        e.U8(p->Orientation);
        e.I32(p->Bin);
        e.U8(p->UseMargins ? 1 : 0);
        e.I32(p->Margins.left);
        e.I32(p->Margins.top);
        e.I32(p->Margins.right);
        e.I32(p->Margins.bottom);
        out(e.Data());
        if (p->Spilled)
            out(scratch_->Read(p->SpillAt, p->SpillSize));
        else
            out(p->Stream);
    }
}

std::string TfrEMFPages::SaveToStream() const {
    std::string data;
    SaveToStream([&](std::string_view b) { data.append(b); });
    return data;
}

void TfrEMFPages::LoadFromStream(std::string_view data) {
    std::vector<std::unique_ptr<TfrEMFPage>> loaded;
    std::string printer;
    try {
        FrReader r(data);
        int version = r.U8();
        // A first byte outside 24 to 31 is not a version; reading starts again at byte 0 as
        // version 0.
        if (version < 24 || version > 31) {
            version = 0;
            r.Seek(0);
        }
        int flag = r.U8();
        // Flags 0, 1 and 255 mark the current layout. Any other value means the oldest layout,
        // whose header starts with a string list whose first line is the printer.
        const bool current = flag == 0 || flag == 1 || flag == 255;
        if (!current) r.Seek(0);
        if (current) {
            printer = r.NewString();
        } else {
            std::vector<std::string> lines = r.StringList(0);
            printer = lines.empty() ? std::string() : lines[0];
        }
        std::int32_t count = r.I32();
        if (count < 0) throw StreamError(kDamaged);
        for (std::int32_t i = 0; i < count; ++i) {
            auto p = std::make_unique<TfrEMFPage>();
            std::uint32_t end = r.U32();
            p->Size = r.U16();
            p->PaperWidth = r.Extent();  // tenths of a millimetre
            p->PaperHeight = r.Extent();
            p->Orientation = r.U8();
            p->Bin = -1;
            // The bin and the margins are only stored from version 24 on; older pages get bin -1
            // and no margins.
            if (current && version > 23) p->Bin = r.I32();
            p->UseMargins = r.U8() ? 1 : 0;
            if (current && version > 23) {
                p->Margins.left = r.Extent();
                p->Margins.top = r.Extent();
                p->Margins.right = r.Extent();
                p->Margins.bottom = r.Extent();
            }
            // A page's end position must lie between the current read position and the end of the
            // data.
            if (end < r.Position() || end > r.Size()) throw StreamError(kDamaged);
            p->PrintAreaInfo = PaperMetrics(report_, *p);
            std::string_view body = r.Bytes(end - r.Position());
            if (!current) {
                // Pages of the oldest files are metafile images: one picture covering the page.
                TfrPictureView picture;
                picture.Picture.SetData(TfrGraphicKind::Metafile, std::string(body));
                picture.SetBounds(0, 0, p->PrintAreaInfo.Pgw, p->PrintAreaInfo.Pgh);
                picture.FrameTyp = frftNone;
                FrWriter w;
                w.U8(kPreparedVersion);
                picture.WriteToPrepared(w);
                p->Stream = w.Data();
            } else if (flag != 0) {
                // Compressed pages cannot be read back here: they stay empty.
                p->Stream = NewStream();
            } else {
                p->Stream = std::string(body);
                // The parsed page is thrown away; only the check is kept.
                ParseObjects(*p, p->Stream);  // a damaged page fails now, not when it is shown
            }
            loaded.push_back(std::move(p));
        }
        // Every prepared report has a page: a file of none (one full of zeros reads so) is damaged.
        if (loaded.empty()) throw StreamError(kDamaged);
    } catch (const Error& e) {
        std::string what = e.what();
        // Every failure is reported with the kDamaged message in front, added only once.
        throw Error(what.rfind(kDamaged, 0) == 0 ? what : std::string(kDamaged) + ": " + what);
    }
    // This part is reached only when the whole file has read, so on failure the current pages and
    // printer are left as they were.
    if (report_) {
        report_->SelectPrinter(printer);
        report_->CanRebuild = false;
    }
    pages_ = std::move(loaded);
    // The loaded pages are all in memory, so the old scratch file goes and spilling starts again
    // from page 0.
    scratch_.reset();
    spillNext_ = 0;
    SpillOld();
}

void TfrEMFPages::LoadFromFile(const std::string& fileName) {
    const std::string bytes = ReadFileBytes(fileName);
    try {
        LoadFromStream(bytes);
    } catch (const Error& e) {
        throw Error(std::string(e.what()) + "（文件“" + fileName + "”）");
    }
}

void TfrEMFPages::SaveToFile(const std::string& fileName) const {
    // The file is committed only after every byte is written; if SaveToStream throws, Commit is
    // never reached.
    AtomicFile out(fileName);
    SaveToStream([&](std::string_view b) { out.Write(b); });
    out.Commit();
}

} // namespace vantaro
