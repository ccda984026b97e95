/*
 * Writes the shared grid's pages into a workbook. The grid filter hands each finished page to
 * WritePage, which keeps a copy of the first page header's rows, starts a further worksheet when
 * the page would run past SheetRows, and passes the page on to WriteRows. WriteRows registers
 * merged areas and pictures, then writes each row's cells in column order: origin cells get their
 * values, and covered cells become formatted blanks. Each distinct look is made into a style only
 * once, cached in formats_. Every sheet takes the paper and orientation that OnBeginPage records
 * from the first page.
 */
#include "report/engine/export/XlsxExport.h"

#include "base/Error.h"
#include "base/File.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Views.h"
#include "report/engine/export/CellValue.h"

#include <algorithm>

namespace vantaro {

namespace {

// A cell holds at most 32,767 bytes of text; a longer text is cut at a character boundary.
std::string_view CellText(const std::string& text) {
    if (text.size() <= TXlsxWriter::MaxText) return text;
    // Starting at the byte just past the limit, step back over UTF-8 continuation bytes (10xxxxxx)
    // so that the cut lands before a character's lead byte and no character is split.
    std::size_t n = TXlsxWriter::MaxText;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return std::string_view(text).substr(0, n);
}

TXlsxStyle::TLine BorderStyle(const TfrExportObject& o) {
    using L = TXlsxStyle::TLine;
    switch (o.FrameStyle) {
    case psDash: return L::Dashed;
    case psDot: return L::Dotted;
    case psDashDot: return L::DashDot;
    case psDashDotDot: return L::DashDotDot;
    case psDouble: return L::Double;
    default: break;
    }
    // Pen styles that have a spreadsheet line of their own map to it directly; any other frame is
    // chosen by width: 2.5 and above is thick, 1.5 up to 2.5 is medium, and anything thinner is
    // thin.
    if (o.FrameWidth >= 2.5f) return L::Thick;
    if (o.FrameWidth >= 1.5f) return L::Medium;
    return L::Thin;
}

// The kind of picture file a workbook holds, from its type ("image/jpeg"); empty for none.
std::string PictureKind(const TfrExportObject& o) {
    // The kind is the text after the six-character "image/" prefix, and only png, jpeg, bmp and
    // gif pass; "image/tiff", for example, gives empty, so that picture is not placed.
    if (o.ImageBytes.empty() || o.ImageType.rfind("image/", 0) != 0) return {};
    const std::string kind = o.ImageType.substr(6);
    return kind == "png" || kind == "jpeg" || kind == "bmp" || kind == "gif" ? kind : std::string();
}

} // namespace

// The workbook writer streams its bytes into the output file as it produces them, so no finished
// workbook is held in memory.
TReportXlsxExport::TReportXlsxExport(AtomicFile& out)
    : book_([&out](std::string_view bytes) { out.Write(bytes); }) {}

TReportXlsxExport::~TReportXlsxExport() = default;

void TReportXlsxExport::AddSheet() {
    // Each call closes the previous sheet before opening the next; the first call has none to
    // close.
    if (sheets_ > 0) book_.EndSheet();
    ++sheets_;
    TXlsxSheet sheet;
    // The second and later sheets carry their number, so the third is "报表 (3)".
    sheet.Name = sheets_ == 1 ? "报表" : "报表 (" + std::to_string(sheets_) + ")";
    // Printed from the spreadsheet, the sheet takes the report's paper and fits its width.
    if (paper_ > 0 && paper_ < 256) sheet.Paper = paper_;
    sheet.Landscape = landscape_;
    sheet.FitToWidth = true;
    // There is one width for each pair of adjacent column edges, each at least one pixel, so the
    // sheet's columns line up with the grid's.
    const std::vector<int>& edges = ColumnEdges();
    for (std::size_t c = 0; c + 1 < edges.size(); ++c)
        sheet.ColumnWidths.push_back(TXlsxWriter::ColumnWidthOfPixels(std::max(1, edges[c + 1] - edges[c])));
    book_.BeginSheet(sheet);
    // Row numbering restarts at the top of the new sheet.
    row_ = 0;
}

void TReportXlsxExport::OnBeginPage(std::size_t index, const TfrEMFPage& page) {
    // paper_ starts at -1, so only the first page's paper size and orientation are kept.
    if (paper_ < 0) {
        paper_ = page.Size;
        landscape_ = page.Orientation == 1;
    }
    TReportGridFilter::OnBeginPage(index, page);
}

void TReportXlsxExport::BeginWrite() { AddSheet(); }

// Returns the writer's style index for the object's look together with a number format, creating
// the style the first time that combination is seen.
int TReportXlsxExport::FormatOf(const TfrExportObject& o, const std::string& numberFormat) {
    const Font& f = o.TextFont;
    const bool wrap = o.WordWrap || o.Text.find('\n') != std::string::npos;
    // The format's key: the style's fields as raw bytes (looked up for every cell, so no printing).
    std::string key = f.name;
    key += '\0';
    // The key is the font name, a NUL separator, the raw bytes of these twelve ints, and then the
    // number format; objects that look alike share one style.
    const int fields[] = {f.size, f.bold, f.italic, f.underline, f.strikeOut, static_cast<int>(f.color), o.Alignment, wrap,
                          o.FrameTyp, static_cast<int>(BorderStyle(o)), static_cast<int>(o.FrameColor), static_cast<int>(o.FillColor)};
    key.append(reinterpret_cast<const char*>(fields), sizeof fields);
    key += numberFormat;
    auto it = formats_.find(key);
    if (it != formats_.end()) return it->second;
    TXlsxStyle s;
    s.FontName = f.name;
    // Font sizes are clamped to 1..409, so a zero or huge size still gives a valid style.
    s.FontSize = std::clamp(f.size, 1, 409);
    s.Bold = f.bold;
    s.Italic = f.italic;
    s.Underline = f.underline;
    s.StrikeOut = f.strikeOut;
    // A font colour whose RGB value is 0 sets no colour on the style.
    if (RgbValue(f.color) != 0) s.FontColor = static_cast<int>(RgbValue(f.color));
    const int h = o.Alignment & 3;
    using H = TXlsxStyle::THAlign;
    // The low two bits of Alignment choose the horizontal alignment; the value 3 means justify.
    s.HAlign = h == frtaRight ? H::Right : h == frtaCenter ? H::Center : h == 3 ? H::Justify : H::Left;
    // When both the middle and down bits are set, middle wins.
    s.VAlign = (o.Alignment & frtaMiddle) ? TXlsxStyle::TVAlign::Center
               : (o.Alignment & frtaDown) ? TXlsxStyle::TVAlign::Bottom
                                          : TXlsxStyle::TVAlign::Top;
    if (o.Alignment & frtaVertical) s.Rotation = 90;
    s.Wrap = wrap;
    const TXlsxStyle::TLine border = BorderStyle(o);
    const int frame = static_cast<int>(RgbValue(o.FrameColor));
    // Border and BorderColor are indexed left, right, top, bottom in this order; a side is set
    // only when its frame bit is on.
    const int sides[] = {frftLeft, frftRight, frftTop, frftBottom};
    for (int i = 0; i < 4; ++i)
        if (o.FrameTyp & sides[i]) {
            s.Border[i] = border;
            s.BorderColor[i] = frame;
        }
    // A fill of clNone leaves the cell without a fill.
    if (o.FillColor != clNone) s.Fill = static_cast<int>(RgbValue(o.FillColor));
    s.NumberFormat = numberFormat;
    const int style = book_.Style(s);
    formats_.emplace(std::move(key), style);
    return style;
}

void TReportXlsxExport::WriteValue(int col, const TfrExportObject& o) {
    const unsigned c = static_cast<unsigned>(col);
    // Non-text objects and empty texts become formatted blanks, so their frames and fills still
    // show.
    if (o.Kind != TfrExportObject::TKind::Text || o.Text.empty()) {
        book_.Blank(c, FormatOf(o, {}));
        return;
    }
    // A text showing one number holds that number in full, in the format that shows the printed text.
    const TCellValue v = o.HasValue ? ReadCellValue(o.Text, o.Value) : ReadCellValue(o.Text);
    if (v.IsNumber) book_.Number(c, v.Number, FormatOf(o, v.NumberFormat));
    else book_.String(c, CellText(o.Text), FormatOf(o, {}));
}

void TReportXlsxExport::WritePage(const TGridPage& page) {
    const unsigned rows = static_cast<unsigned>(page.RowHeights.size());
    // A page without rows writes nothing and does not move row_.
    if (rows == 0) return;
    // The page header (the column titles) is written once; a further sheet would have rows without
    // titles, so it begins with a copy of them.
    if (page.HeaderRows > 0 && header_.RowHeights.empty()) {
        header_.Objects = page.Objects;
        header_.RowHeights.assign(page.RowHeights.begin(), page.RowHeights.begin() + page.HeaderRows);
        for (TGridCell cell : page.Cells)
            if (cell.Row < page.HeaderRows) {
                cell.RowSpan = std::min(cell.RowSpan, page.HeaderRows - cell.Row);
                header_.Cells.push_back(cell);
            }
    }
    // Example: with SheetRows 1,048,576 and row_ at 1,048,500, a page of 100 rows would reach
    // 1,048,600, so a new sheet starts. An empty sheet always takes the page.
    const bool newSheet = row_ > 0 && row_ + rows > SheetRows;
    if (newSheet) AddSheet();
    // On a new sheet row_ is 0, so the break falls before the copied header.
    if (PageBreaks) book_.PageBreakBefore(row_);
    // The header copy goes first and advances row_, so the page follows it.
    if (newSheet && !header_.RowHeights.empty()) WriteRows(header_);
    WriteRows(page);
}

void TReportXlsxExport::WriteRows(const TGridPage& page) {
    const unsigned rows = static_cast<unsigned>(page.RowHeights.size());
    const unsigned base = row_;

    // Rows go out strictly in order: every cell of a row, the covered ones of merged areas as
    // formatted blanks (they carry the area's frame), before the next row is begun.
    struct TEntry {
        int Col;
        const TGridCell* Cell;
        bool Origin;
    };
    std::vector<std::vector<TEntry>> byRow(rows);
    for (const TGridCell& cell : page.Cells) {
        // Rows of a span reaching past the page's last row are left out; lastRow below is clipped
        // the same way.
        for (int r = cell.Row; r < cell.Row + cell.RowSpan && r < static_cast<int>(rows); ++r)
            for (int c = cell.Col; c < cell.Col + cell.ColSpan; ++c)
                byRow[static_cast<std::size_t>(r)].push_back({c, &cell, r == cell.Row && c == cell.Col});
        const unsigned lastRow = base + static_cast<unsigned>(std::min<int>(cell.Row + cell.RowSpan, static_cast<int>(rows)) - 1);
        const unsigned lastCol = static_cast<unsigned>(cell.Col + cell.ColSpan - 1);
        // Only cells spanning more than one row or column are merged.
        if (cell.RowSpan > 1 || cell.ColSpan > 1)
            book_.Merge(base + static_cast<unsigned>(cell.Row), static_cast<unsigned>(cell.Col), lastRow, lastCol);
        const TfrExportObject& o = page.Objects[cell.Object];
        // A picture is anchored from its cell's first row and column to its last, with its pixel
        // size.
        if (o.Kind == TfrExportObject::TKind::Picture) {
            const std::string kind = PictureKind(o);
            if (!kind.empty())
                book_.Picture(base + static_cast<unsigned>(cell.Row), static_cast<unsigned>(cell.Col), lastRow, lastCol,
                              o.ImageBytes, kind, o.Bounds.Width(), o.Bounds.Height());
        }
    }
    for (unsigned r = 0; r < rows; ++r) {
        // 0.75 converts pixels to points at 96 pixels per inch; a zero height counts as one pixel.
        book_.Row(base + r, 0.75 * std::max(1, page.RowHeights[r]));
        auto& entries = byRow[r];
        // Covered cells of merges from earlier rows are added out of order, so each row is sorted
        // by column. Cells never overlap, so no column repeats within a row.
        std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Col < b.Col; });
        for (const TEntry& e : entries) {
            const TfrExportObject& o = page.Objects[e.Cell->Object];
            if (e.Origin) WriteValue(e.Col, o);
            else book_.Blank(static_cast<unsigned>(e.Col), FormatOf(o, {}));
        }
    }
    // The next page starts right after this one's last row.
    row_ = base + rows;
}

void TReportXlsxExport::EndWrite() {
    // Completes the file; the writer's count of replaced characters is added to the filter's own.
    book_.Finish();
    replaced_ += book_.Replaced();
}

} // namespace vantaro
