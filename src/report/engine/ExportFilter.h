// The export interface of the engine: prepared pages are walked page by page and every object hands
// itself to the active export filter, a text object with its lines as they would be drawn. Filters
// (spreadsheet, CSV, web page, text) register once at start-up; the preview's save dialog lists them
// and the headless report command writes through them.
#pragma once

#include "base/Colors.h"
#include "platform/Canvas.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class AtomicFile;
class TfrEMFPages;
struct TfrEMFPage;
class TfrReport;

// One drawn line of a text object, in page pixels: where it sits, its text, and the frame edges that
// belong to it (the top edge to the first line only, the bottom edge to the last).
struct TfrExportLine {
    Rect Bounds;
    std::string Text;
    int FrameEdges = 0;
};

// What an object hands to the filter. Rectangles are in page pixels (96 per inch).
struct TfrExportObject {
    enum class TKind { Text, Picture, Line } Kind = TKind::Text;
    Rect Bounds;
    // Text objects: the text as written (paragraphs separated by "\n", wrapped pieces joined again)
    // and the lines as drawn at the object's width.
    std::string Text;
    std::vector<TfrExportLine> Lines;
    Font TextFont;
    int Alignment = 0;  // frta* bits
    bool WordWrap = false;
    int FrameTyp = 0;
    float FrameWidth = 1.0f;
    Color FrameColor = clBlack;
    int FrameStyle = 0;
    Color FillColor = clNone;
    // What the band that printed the object is to the page (frpb* of Views.h: unknown, body, page
    // header, page footer).
    std::uint8_t PageBand = 0;
    // Text objects whose whole text is one expression with a numeric value: that value in full (the
    // text shows it in its display format, often rounded).
    bool HasValue = false;
    double Value = 0;
    // Pictures: the graphic as a file a browser reads: "image/jpeg" for a JPEG, "image/png" for
    // everything else (transparency kept, a metafile drawn at its size on the page); empty when it
    // cannot be decoded. ImageBounds: where the picture is drawn within Bounds, as printed.
    std::string ImageBytes;
    std::string ImageType;
    Rect ImageBounds;
};

class TfrExportFilter {
public:
    virtual ~TfrExportFilter() = default;
    // How many times the pages are walked: a filter that lays every page onto one grid first looks at
    // all of them, then writes.
    virtual int Passes() const { return 1; }
    virtual void OnBeginPass(int /*pass*/, std::size_t /*pageCount*/) {}
    // Whether a text object (given with all but its lines) measures its drawn lines for this filter;
    // a filter that works on whole objects spares the measuring where it can.
    virtual bool WantsLines(const TfrExportObject& /*object*/) const { return true; }
    virtual void OnBeginPage(std::size_t /*index*/, const TfrEMFPage& /*page*/) {}
    virtual void OnObject(const TfrExportObject& object) = 0;
    virtual void OnEndPage(std::size_t /*index*/) {}
    // After the last pass: the file is complete in the writer given at creation.
    virtual void OnEndDoc() = 0;
    // Characters of the report's texts written as U+FFFD: bytes that are not UTF-8 and characters
    // the format cannot hold (see OutputText).
    std::size_t Replaced() const { return replaced_; }

protected:
    std::size_t replaced_ = 0;
};

// What an export is told beyond the file: the report's name, and what the person exporting chose.
struct TfrExportOptions {
    std::string Title;  // the report's name (frReportName), for formats that name the document
    bool SheetPageBreaks = false;  // each report page begins a printed page of the sheet
    bool KeepPageHeaders = false;  // page headers and footers kept on every page, as printed
};

// One choice a format offers: the check box's text and the option it sets.
struct TfrExportChoice {
    std::string Caption;
    bool TfrExportOptions::*Option;
};

// A registered filter: the save dialog's entry (Description " (*" Extension ")"), the choices it
// offers and how to make one writing into a file being written whole.
struct TfrExportFilterClass {
    std::string Description;  // "Excel 工作簿"
    std::string Extension;    // ".xlsx"
    std::function<std::unique_ptr<TfrExportFilter>(AtomicFile& out, const TfrExportOptions& options)> Create;
    std::vector<TfrExportChoice> Choices;
};

// The filters are process-wide and registered at start-up, before any thread exports. Registering an
// extension twice replaces the earlier entry.
void frRegisterExportFilter(TfrExportFilterClass filter);
const std::vector<TfrExportFilterClass>& frExportFilters();
// The filter for a file extension (".xlsx", case-insensitive); null when none is registered.
const TfrExportFilterClass* frFindExportFilter(const std::string& extension);

// Told after each page of each pass: pages done and pages to do over all passes. Whatever it throws
// stops the export and reaches the caller.
using TfrExportProgress = std::function<void(std::size_t done, std::size_t total)>;

// The name a report goes by in its files and windows: its Title, else its template's file name
// (without folder and extension), else "报表".
std::string frReportName(const TfrReport& report);

// Walks the prepared pages through the filter (every pass), then lets it finish the file. A report
// without pages still gives a valid, empty file.
void frExportPages(TfrEMFPages& pages, TfrExportFilter& filter, const TfrExportProgress& progress = {});
// The same into `fileName` with the filter registered for its extension (or the one given): the file
// appears complete or not at all. Error when no filter fits or the file cannot be written. Returns the
// filter's Replaced count.
std::size_t frExportToFile(TfrEMFPages& pages, const std::string& fileName, const TfrExportProgress& progress = {},
                    const TfrExportFilterClass* filter = nullptr, const TfrExportOptions& options = {});

} // namespace vantaro
