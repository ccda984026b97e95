// Height rules of the grid's data rows and title row, and the colour mixing of highlighted cells:
// plain arithmetic on font metrics and colours so tests and the print engine can call it directly.
#pragma once

#include "platform/Canvas.h"

namespace vantaro {

// What the grid knows of a font for its height rules (the platform reports no leading: both are 0
// unless a caller knows better).
struct GridFontMetrics {
    int textHeight = 0;        // height of "Wg"
    int tmHeight = 0;
    int tmExternalLeading = 0;
    int tmInternalLeading = 0;
};

struct RowHeightResult {
    int height = 0;     // pixels of one data row
    int rowHeight = 0;  // the grid's RowHeight setting afterwards
    int rowLines = 0;   // the grid's RowLines setting afterwards
};

// Data row height from the RowHeight and RowLines settings; with fitToText the height is made a
// whole number of text lines and the settings are rewritten to match.
RowHeightResult ComputeDataRowHeight(int rowHeight, int rowLines, bool flat, bool rowLinesOption, bool fitToText,
                                   const GridFontMetrics& font);

// Text margin of title cells: 4, or 2 in a flat grid.
inline int TitleTextMargin(bool flat) { return flat ? 2 : 4; }

// Rows show more than one line of text (and may wrap words).
bool RowsAreMultiLine(int rowHeight, bool flat, const GridFontMetrics& font);

// Title row height of single-level titles: font is the title font with the largest "Wg" height.
int ComputeTitleHeight(int titleHeight, int titleLines, bool flat, bool rowLinesOption, const GridFontMetrics& font);

// Lightened mix of a colour with a glass colour (highlighted cells that are not the focused one);
// contrast darkens the result a little more.
Color LightenedMix(Color color, Color glass, bool contrast);

} // namespace vantaro
