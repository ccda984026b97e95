// The preview's arithmetic without widgets: zoom of the zoom modes, page placement and scroll ranges,
// and the text search on a prepared page.
#pragma once

#include "platform/Canvas.h"

#include <optional>
#include <string>
#include <vector>

namespace vantaro {

class TfrEMFPages;

enum TfrZoomMode { zmExplicit = 0, zmPageWidth = 1, zmWholePage = 2, zmTwoPages = 3 };

struct TfrPreviewLayout {
    double Zoom = 1.0;
    int PagesPerRow = 1;
    std::vector<Rect> PageRects;  // in view content coordinates
    int VMax = 0, HMax = 0;       // scroll-bar maxima; 0 disables the bar
};

// Lays the pages out in a view of width x height. `current` (0-based) gives the page whose size the
// fitting zoom modes use; zoom is kept as given in the explicit mode.
TfrPreviewLayout LayoutPreview(const TfrEMFPages& pages, std::size_t current, int width, int height,
                               int zoomMode, double zoom);

// First page (0-based) whose rectangle contains the line y of the content, or nothing.
std::optional<std::size_t> PageAtLine(const TfrPreviewLayout& layout, int y);

struct TfrFoundText {
    Rect Bounds;      // in page pixels
    int NextRecord;   // where the next search on the same page starts
};

// Searches the page's drawing for a text output that contains `text` (already upper-cased unless
// case-sensitive), from drawing record `fromRecord` on. The page's objects are left unloaded.
std::optional<TfrFoundText> FindTextOnPage(TfrEMFPages& pages, std::size_t index, const std::string& text,
                                           bool caseSensitive, int fromRecord);

// The form searched and matched: upper case unless case-sensitive.
std::string SearchForm(const std::string& text, bool caseSensitive);

} // namespace vantaro
