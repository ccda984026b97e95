// Text measuring and writing for grid cells: word wrapping, shortening with "...", and the cell text
// writer that title, data and footer cells share. Works on any Canvas.
#pragma once

#include "grid/GridTypes.h"
#include "platform/Canvas.h"

#include <string>
#include <vector>

namespace vantaro {

// Splits text into lines no wider than width: breaks at blanks, before and after wide (non-ASCII)
// characters, and at line breaks; a single word wider than width stays whole on its line.
std::vector<std::string> WrapText(Canvas& canvas, const std::string& text, int width);

// Height of text drawn word-wrapped into a rectangle width pixels wide in the canvas's current font
// (one line per wrapped line; an empty text is one line).
int WrappedTextHeight(Canvas& canvas, const std::string& text, int width);

// Shortens text by whole characters, ending it in "...", until it is at most width pixels wide.
// Text that already fits comes back unchanged.
std::string EllipsisText(Canvas& canvas, const std::string& text, int width);

struct CellTextOptions {
    int dx = 2;                  // horizontal margin
    int dy = 2;                  // vertical margin
    TAlignment alignment = taLeftJustify;
    TTextLayout layout = TTextLayout::tlTop;
    bool wordWrap = false;
    bool endEllipsis = false;
    bool fill = true;            // fill the rectangle with background first
    Color background = 0xFFFFFF;
};

// Fills the cell and writes text into it with the canvas's current font, clipped to the cell.
void WriteCellText(Canvas& canvas, const Rect& cell, const std::string& text, const CellTextOptions& o);

// Byte offsets at which each UTF-8 character of text starts (plus text.size() at the end).
std::vector<std::size_t> Utf8CharStarts(const std::string& text);

} // namespace vantaro
