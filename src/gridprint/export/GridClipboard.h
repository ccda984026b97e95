// What a copy of the grid puts on the clipboard: one entry in four formats, the rows as UTF-8 text
// with TAB between cells and CR LF between rows (a paste into a spreadsheet gives cells), as CSV, as
// an RTF table, and as the grid's own VCLDBIF stream. The texts end with their last character: a
// text target on this desktop carries no closing zero byte, which a paste would show as a control
// character.
#pragma once

#include "gridprint/export/GridExport.h"
#include "platform/Desktop.h"

#include <vector>

namespace vantaro {

// Copies of more rows than this leave the RTF format out.
inline constexpr int kMaxRtfClipboardRows = 20000;

// The formats for the rows and footers given; empty when there are no rows to copy.
std::vector<ClipboardItem> GridClipboardItems(TDBGridEh& grid, const TExportRows* rows,
                                              const TExportFooters* footers = nullptr);

} // namespace vantaro
