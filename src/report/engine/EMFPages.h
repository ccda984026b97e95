// Prepared pages: each page a compact stream of finished report objects with the paper settings of
// the design page it came from; objects are read back on demand for painting, printing and editing.
// The list saves to and loads from the prepared-report file (".frp").
#pragma once

#include "base/File.h"
#include "platform/Canvas.h"
#include "platform/Paper.h"
#include "report/engine/Page.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

class TfrReport;
class TfrExportFilter;
class TfrSession;

// Version byte of page streams and prepared-report files.
inline constexpr int kPreparedVersion = 24;

struct TfrEMFPage {
    Rect ScreenRect;
    int Size = 0;
    int PaperWidth = 0, PaperHeight = 0;
    std::uint8_t Orientation = 0;
    int Bin = 0;
    std::uint8_t UseMargins = 0;
    Rect Margins;
    PrnInfo PrintAreaInfo;
    std::uint8_t Loaded = 0;
    // The object stream. An older page of a long report moves to the list's scratch file and leaves
    // this empty (Spilled); read a page's bytes through TfrEMFPages::StreamOf.
    std::string Stream;
    bool Spilled = false;
    std::uint64_t SpillAt = 0;
    std::size_t SpillSize = 0;
    std::unique_ptr<TfrPage> Page;
};

class TfrEMFPages {
public:
    explicit TfrEMFPages(TfrReport* report) : report_(report) {}

    std::size_t Count() const { return pages_.size(); }
    TfrEMFPage& operator[](std::size_t i) const { return *pages_.at(i); }

    void Clear() {
        pages_.clear();
        handed_ = 0;
        scratch_.reset();
        spillNext_ = 0;
    }
    // Exchanges the pages of two lists (a composite report lends its pages to the report it builds).
    void Swap(TfrEMFPages& other) {
        pages_.swap(other.pages_);
        scratch_.swap(other.scratch_);
        std::swap(spillNext_, other.spillNext_);
    }

    // How many of the newest page streams stay in memory. As pages are added, the streams of older ones
    // that are not loaded for painting go to a scratch file, so a long report in the preview holds a
    // few pages in memory, not all of them; a page comes back when it is written to.
    std::size_t KeptInMemory = 256;
    // A page's object stream, wherever it is kept.
    std::string StreamOf(std::size_t index) const;
    // Appends a page with the paper of the design page and an empty object stream; fires OnBeginPage.
    void Add(const TfrPage& design);
    // The same at a position (appended when the index is past the end).
    void Insert(std::size_t index, const TfrPage& design);
    void Delete(std::size_t index);
    // Takes a page out to be drawn elsewhere (on another thread): its paper settings and its object
    // stream, moved, not copied; the page here keeps its settings and an empty stream.
    std::unique_ptr<TfrEMFPage> TakePage(std::size_t index);
    // Appends a page taken out of another list.
    void Append(std::unique_ptr<TfrEMFPage> page);

    // Appends one finished object to a page's stream.
    void AddObject(std::size_t index, TfrView& view);
    // Builds the page's objects from its stream (kept until FreeObjects or a painted unloaded page).
    // Objects sized to their text are measured in `session` (null: the calling thread's).
    TfrPage& LoadObjects(std::size_t index, TfrSession* session = nullptr);
    void FreeObjects(std::size_t index);
    // Rewrites the stream from the loaded objects (after a finished page was edited).
    void StoreObjects(std::size_t index);

    // Paints the page scaled into the rectangle, in the drawer's `session` (null: the calling thread's,
    // never the report's, which may be preparing on another thread). A page whose Loaded flag is clear
    // only frees its objects.
    void Draw(std::size_t index, Canvas& canvas, const Rect& rect, bool toPrinter = false,
              TfrSession* session = nullptr);
    // Reads the page's objects one by one and hands each to the export filter; none is kept.
    void ExportPage(std::size_t index, TfrExportFilter& filter, TfrSession* session = nullptr);
    // Topmost object under a point in page pixels; fires OnObjectClick (click) or OnMouseOverObject.
    // True when a handler was called.
    bool ObjectAt(std::size_t index, Point p, bool click);

    // Pages handed on as soon as they are final, so a long report is written while it runs instead of
    // being kept whole: each page goes to the sink once, in order, and keeps only its paper settings
    // after (an empty page). Setting a sink starts the count again.
    using PageSink = std::function<void(TfrEMFPages& pages, std::size_t index)>;
    void SetPageSink(PageSink sink);
    // Tells that the pages before `end` will not change any more; with a sink set they are handed on.
    // What the sink throws reaches the caller, the page counting as handed on.
    void PagesFinal(std::size_t end);
    std::size_t PagesHandedOn() const { return handed_; }

    // The prepared-report file. Loading is all or nothing: a damaged file raises Error and leaves the
    // pages as they were.
    void LoadFromStream(std::string_view data);
    std::string SaveToStream() const;
    // The same bytes handed out in order, a page entry at a time, so no copy of the whole file is made.
    void SaveToStream(const std::function<void(std::string_view)>& out) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    std::unique_ptr<TfrEMFPage> MakePage(const TfrPage& design) const;
    std::unique_ptr<TfrPage> ParseObjects(const TfrEMFPage& page, std::string_view stream) const;
    // The page's stream in memory, brought back from the scratch file if it was there.
    std::string& Resident(std::size_t index);
    void SpillOld();
    TfrReport* report_;
    std::unique_ptr<TScratchFile> scratch_;
    std::size_t spillNext_ = 0; // pages before this one were looked at for spilling
    std::vector<std::unique_ptr<TfrEMFPage>> pages_;
    PageSink sink_;
    std::size_t handed_ = 0;
};

// One prepared page drawn with its objects loaded just for the draw (a PDF page, a printed sheet, a
// page searched for text): while the scope lives the page counts as loaded, so Draw paints it and
// keeps its objects for a look after; leaving the scope, however it is left, puts the flag back and
// frees the objects, so pages drawn one after another never pile up in memory.
class TfrLoadedPage {
public:
    // Draws and loads in `session` (null: the calling thread's).
    TfrLoadedPage(TfrEMFPages& pages, std::size_t index, TfrSession* session = nullptr);
    ~TfrLoadedPage();
    TfrLoadedPage(const TfrLoadedPage&) = delete;
    TfrLoadedPage& operator=(const TfrLoadedPage&) = delete;

    TfrEMFPage& Page() const { return pages_[index_]; }
    void Draw(Canvas& canvas, const Rect& rect, bool toPrinter = false) {
        pages_.Draw(index_, canvas, rect, toPrinter, session_);
    }
    // The page's objects (as drawn, when Draw ran).
    TfrPage& Objects() { return pages_.LoadObjects(index_, session_); }

private:
    TfrEMFPages& pages_;
    std::size_t index_;
    TfrSession* session_;
    std::uint8_t wasLoaded_;
};

} // namespace vantaro
