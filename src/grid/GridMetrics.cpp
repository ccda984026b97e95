/*
 * Pure arithmetic: data row and title row heights from settings and font metrics, and a per-byte
 * colour mix, with no canvas or grid involved.
 */
#include "grid/GridMetrics.h"

#include "base/Rounding.h"

#include <algorithm>

namespace vantaro {

RowHeightResult ComputeDataRowHeight(int rowHeight, int rowLines, bool flat, bool rowLinesOption, bool fitToText,
                                   const GridFontMetrics& font) {
    rowHeight = std::max(rowHeight, 0);
    rowLines = std::max(rowLines, 0);
    const int m = (flat ? 1 : 3) + (rowLinesOption ? 1 : 0);
    const int h = std::max(font.textHeight, 1);
    RowHeightResult r{0, rowHeight, rowLines};
    if (rowHeight > 0 || rowLines > 0)
        r.height = rowHeight + rowLines * (font.tmHeight + font.tmExternalLeading);
    else
        r.height = h + m;
    if (fitToText) {
        // Worked example: a flat grid with row lines gives m = 2, and text height 14 with RowLines
        // 2 gives 28; n is 1 and rest 12 is over 7, so the height rounds up to 2 * 14 + 2 = 30,
        // with RowLines 2 and RowHeight 2.
        int n = (r.height - m) / h;
        int rest = (r.height - m) % h;
        r.height = (rest <= h / 2 && n > 0) ? n * h + m : (n + 1) * h + m;
        r.rowLines = (r.height - m) / h;
        r.rowHeight = m;
    }
    return r;
}

bool RowsAreMultiLine(int rowHeight, bool flat, const GridFontMetrics& font) {
    return font.tmHeight + font.tmExternalLeading + font.tmInternalLeading + TitleTextMargin(flat) < rowHeight;
}

int ComputeTitleHeight(int titleHeight, int titleLines, bool flat, bool rowLinesOption, const GridFontMetrics& font) {
    if (titleHeight != 0 || titleLines != 0)
        return titleLines * font.tmHeight + font.tmExternalLeading + titleHeight + 2 + (rowLinesOption ? 1 : 0);
    return font.textHeight + TitleTextMargin(flat);
}

Color LightenedMix(Color color, Color glass, bool contrast) {
    color = ResolveColor(color);
    glass = ResolveColor(glass);
    Color out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        double c = (color >> shift) & 0xFF;
        double g = (glass >> shift) & 0xFF;
        double m = c + (g - c) * 0.5;
        // Each of the low three bytes is averaged with the glass and then moved 60% toward 225; a
        // black byte over a white one gives 127.5 and then 186.
        double l = m + (225 - m) * 0.6;
        if (contrast) l = l - (122 - l) * 0.25;
        long v = static_cast<long>(RoundHalfEven(l));
        out |= static_cast<Color>(std::clamp<long>(v, 0, 255)) << shift;
    }
    return out;
}

} // namespace vantaro
