// Writes a report's prepared pages to a PDF file, each page at its own paper size; needs no widgets,
// so the headless command and the preview's print button share it.
#pragma once

#include "platform/Canvas.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vantaro {

class AtomicFile;
class PdfCanvas;
class TfrEMFPages;
struct TfrEMFPage;
class TfrReport;

// Where a prepared page's objects go inside the rectangle the page occupies at the given zoom (output
// pixels per page pixel): the whole rectangle when the page uses margins, otherwise its printable area
// less the margins.
Rect PreparedPageTarget(const TfrEMFPage& page, const Rect& pageRect, double zoom);

// Told after each page written: its number and the page count. Whatever it throws stops the writing
// (a cancelled export) and reaches the caller; the file is then not written.
using TPdfProgress = std::function<void(std::size_t page, std::size_t count)>;

// Writes prepared pages into a PDF one at a time, as they are given (from a finished list or as a
// report hands them on while it is prepared); each page's objects are kept only while it is drawn.
class TPdfPageWriter {
public:
    explicit TPdfPageWriter(AtomicFile& out);
    ~TPdfPageWriter();
    TPdfPageWriter(const TPdfPageWriter&) = delete;
    TPdfPageWriter& operator=(const TPdfPageWriter&) = delete;

    void Write(TfrEMFPages& pages, std::size_t index);
    std::size_t Pages() const { return pages_; }
    // Writes the fonts and the end of the file; Error when no page was written.
    void Finish();

private:
    std::unique_ptr<PdfCanvas> canvas_;
    std::size_t pages_ = 0;
};

// One PDF page per prepared page. The file appears complete or not at all; Error when it cannot be written.
void ExportPdf(TfrEMFPages& pages, const std::string& fileName, const TPdfProgress& progress = {});
// The same into a file being written whole, left for the caller to commit (with others, if need be).
void ExportPdf(TfrEMFPages& pages, AtomicFile& out, const TPdfProgress& progress = {});
void ExportReportPdf(TfrReport& report, const std::string& fileName, const TPdfProgress& progress = {});

} // namespace vantaro
