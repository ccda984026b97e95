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
template <typename T>
class TPipelineStage;
class PdfCanvas;
class TPrinterPreview;

// Writes pages to the file as they are added, so memory does not grow with the page count. Pages are
// in the preview's logical pixels, the printable area's origin at the sheet's unprintable offsets.
// In the background, pages are drawn and compressed on a second thread while the caller lays out the
// next ones (unless VANTARO_THREADS=1); the file's bytes are the same either way.
class TPreviewPdfWriter {
public:
    // The sheet and offsets of `preview`'s paper.
    TPreviewPdfWriter(AtomicFile& out, const TPrinterPreview& preview, bool background = false);
    ~TPreviewPdfWriter();
    TPreviewPdfWriter(const TPreviewPdfWriter&) = delete;
    TPreviewPdfWriter& operator=(const TPreviewPdfWriter&) = delete;

    // Draws the page now (not in the background).
    void Add(const Metafile& page);
    // Hands the page over; a failure to write an earlier one is thrown here.
    void Add(std::unique_ptr<Metafile> page);
    int Pages() const { return pages_; }
    // Writes the fonts and the trailer; vantaro::Error when no page was added.
    void Finish();

private:
    void Draw(const Metafile& page);

    std::unique_ptr<PdfCanvas> canvas_;
    int width_, height_, offsetX_, offsetY_;
    int pages_ = 0;
    std::unique_ptr<TPipelineStage<std::unique_ptr<Metafile>>> background_;
};

void ExportPreviewPdf(const TPrinterPreview& preview, const std::string& fileName, int from = 0, int to = 0,
                      const std::function<void(int page, int count)>& progress = {});
void ExportPreviewPdf(const TPrinterPreview& preview, AtomicFile& out, int from = 0, int to = 0,
                      const std::function<void(int page, int count)>& progress = {});

} // namespace vantaro
