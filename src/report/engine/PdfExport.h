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
class TfrSession;

// Where a prepared page's objects go inside the rectangle the page occupies at the given zoom (output
// pixels per page pixel): the whole rectangle when the page uses margins, otherwise its printable area
// less the margins.
Rect PreparedPageTarget(const TfrEMFPage& page, const Rect& pageRect, double zoom);

// Told after each page written: its number and the page count. Whatever it throws stops the writing
// (a cancelled export) and reaches the caller; the file is then not written.
using TPdfProgress = std::function<void(std::size_t page, std::size_t count)>;

// Writes prepared pages into a PDF one at a time, as they are given (from a finished list or as a
// report hands them on while it is prepared); each page's objects are kept only while it is drawn.
// In the background (unless VANTARO_THREADS=1), Write takes the page's objects out of the list and a
// second thread draws and compresses them while the caller prepares the next pages; the file's bytes
// are the same either way. A page the second thread cannot write (a full disk) is thrown by the next
// Write or by Finish, and nothing more is written.
class TPdfPageWriter {
public:
    explicit TPdfPageWriter(AtomicFile& out, bool background = false);
    ~TPdfPageWriter();
    TPdfPageWriter(const TPdfPageWriter&) = delete;
    TPdfPageWriter& operator=(const TPdfPageWriter&) = delete;

    void Write(TfrEMFPages& pages, std::size_t index);
    // Pages written or handed over.
    std::size_t Pages() const { return pages_; }
    // Waits for the pages handed over, writes the fonts and the end of the file; Error when no page
    // was written.
    void Finish();

private:
    struct Background;
    // Draws one page, in `session` when given (the writer thread's), else in the calling thread's.
    void Draw(TfrEMFPages& pages, std::size_t index, TfrSession* session = nullptr);

    std::unique_ptr<PdfCanvas> canvas_;
    std::size_t pages_ = 0;
    bool background_;
    std::unique_ptr<Background> stage_;  // started by the first page handed over
};

// One PDF page per prepared page. The file appears complete or not at all; Error when it cannot be written.
void ExportPdf(TfrEMFPages& pages, const std::string& fileName, const TPdfProgress& progress = {});
// The same into a file being written whole, left for the caller to commit (with others, if need be).
void ExportPdf(TfrEMFPages& pages, AtomicFile& out, const TPdfProgress& progress = {});
void ExportReportPdf(TfrReport& report, const std::string& fileName, const TPdfProgress& progress = {});

} // namespace vantaro
