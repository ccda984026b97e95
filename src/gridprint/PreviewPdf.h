// The recorded pages of a grid print as a PDF file, one sheet of the preview's paper per page, drawn
// with the PDF canvas reports use (shaped text, one font subset, rules merged).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace vantaro {

class AtomicFile;
class Metafile;
class PdfCanvas;
class TPrinterPreview;

// Writes pages to the file as they are added, so memory does not grow with the page count. Pages are
// in the preview's logical pixels, the printable area's origin at the sheet's unprintable offsets.
class TPreviewPdfWriter {
public:
    // The sheet and offsets of `preview`'s paper.
    TPreviewPdfWriter(AtomicFile& out, const TPrinterPreview& preview);
    ~TPreviewPdfWriter();
    TPreviewPdfWriter(const TPreviewPdfWriter&) = delete;
    TPreviewPdfWriter& operator=(const TPreviewPdfWriter&) = delete;

    void Add(const Metafile& page);
    int Pages() const { return pages_; }
    // Writes the fonts and the trailer; vantaro::Error when no page was added.
    void Finish();

private:
    std::unique_ptr<PdfCanvas> canvas_;
    int width_, height_, offsetX_, offsetY_;
    int pages_ = 0;
};

// Pages from..to (1-based, inclusive; 0 and 0 for all). The file appears complete or not at all;
// vantaro::Error when there are no pages or it cannot be written. progress is told after each page.
void ExportPreviewPdf(const TPrinterPreview& preview, const std::string& fileName, int from = 0, int to = 0,
                      const std::function<void(int page, int count)>& progress = {});
void ExportPreviewPdf(const TPrinterPreview& preview, AtomicFile& out, int from = 0, int to = 0,
                      const std::function<void(int page, int count)>& progress = {});

} // namespace vantaro
