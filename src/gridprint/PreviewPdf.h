// The recorded pages of a grid print as a PDF file, one sheet of the preview's paper per page.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vantaro {

class AtomicFile;
class TPrinterPreview;

// Pages from..to (1-based, inclusive; 0 and 0 for all). The file appears complete or not at all;
// vantaro::Error when there are no pages or it cannot be written. progress is told after each page.
void ExportPreviewPdf(const TPrinterPreview& preview, const std::string& fileName, int from = 0, int to = 0,
                      const std::function<void(int page, int count)>& progress = {});
void ExportPreviewPdf(const TPrinterPreview& preview, AtomicFile& out, int from = 0, int to = 0,
                      const std::function<void(int page, int count)>& progress = {});

} // namespace vantaro
