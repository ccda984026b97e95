// Sends recorded grid pages to a printer of the platform: each page drawn on its own sheet of the
// preview's paper, placed on the sheet as the preview shows it.
#pragma once

#include <string>
#include <vector>

namespace vantaro {

class PrinterSource;
class TPrinterPreview;

// Prints the given pages (1-based, in order) as one job of `copies` collated copies. vantaro::Error
// when there is nothing to print or the printer does not take the job (then nothing is printed).
void PrintPreviewPages(const TPrinterPreview& preview, PrinterSource& source, const std::string& printer,
                       const std::vector<int>& pages, int copies = 1);

} // namespace vantaro
