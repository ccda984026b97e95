#include "report/engine/export/XlsxExport.h"

#include "base/Error.h"
#include "base/File.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Views.h"
#include "report/engine/export/CellValue.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vantaro {

namespace {

// A cell holds at most 32,767 characters; a longer text is cut at a character boundary.
std::string CellText(const std::string& text) {
    if (text.size() <= 32767) return text;
    std::size_t n = 32767;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::uint8_t BorderStyle(const TfrExportObject& o) {
    switch (o.FrameStyle) {
    case psDash: return LXW_BORDER_DASHED;
    case psDot: return LXW_BORDER_DOTTED;
    case psDashDot: return LXW_BORDER_DASH_DOT;
    case psDashDotDot: return LXW_BORDER_DASH_DOT_DOT;
    case psDouble: return LXW_BORDER_DOUBLE;
    default: break;
    }
    if (o.FrameWidth >= 2.5f) return LXW_BORDER_THICK;
    if (o.FrameWidth >= 1.5f) return LXW_BORDER_MEDIUM;
    return LXW_BORDER_THIN;
}

} // namespace

TReportXlsxExport::TReportXlsxExport(AtomicFile& out) : out_(out) {
    // The library writes its own file; it is made in a private folder and then copied into the
    // file being written whole.
    std::string templ = (std::filesystem::temp_directory_path() / "vantaro-xlsx-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw Error("无法建立临时目录 " + templ);
    folder_ = templ;
    file_ = folder_ + "/book.xlsx";
    lxw_workbook_options options{};
    // Rows go out in order, so the library keeps one row in memory, not the sheet.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = folder_.data();
    options.use_zip64 = LXW_TRUE;
    workbook_ = workbook_new_opt(file_.c_str(), &options);
    if (!workbook_) {
        Discard();
        throw Error("无法建立 XLSX 工作簿");
    }
}

TReportXlsxExport::~TReportXlsxExport() { Discard(); }

void TReportXlsxExport::Discard() noexcept {
    if (workbook_) {
        // Closing is the only way the library frees a workbook; what it writes is thrown away.
        workbook_close(workbook_);
        workbook_ = nullptr;
    }
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        folder_.clear();
    }
}

void TReportXlsxExport::Check(int error, const char* what) const {
    if (error != LXW_NO_ERROR) throw Error(std::string("XLSX ") + what + ": " + lxw_strerror(static_cast<lxw_error>(error)));
}

void TReportXlsxExport::AddSheet() {
    ++sheets_;
    const std::string name = sheets_ == 1 ? "报表" : "报表 (" + std::to_string(sheets_) + ")";
    sheet_ = workbook_add_worksheet(workbook_, name.c_str());
    if (!sheet_) throw Error("无法建立 XLSX 工作表");
    row_ = 0;
    // Printed from the spreadsheet, the sheet takes the report's paper and fits its width.
    if (paper_ > 0 && paper_ < 256) worksheet_set_paper(sheet_, static_cast<std::uint8_t>(paper_));
    if (landscape_) worksheet_set_landscape(sheet_);
    worksheet_fit_to_pages(sheet_, 1, 0);
    const std::vector<int>& edges = ColumnEdges();
    for (std::size_t c = 0; c + 1 < edges.size(); ++c)
        worksheet_set_column_pixels(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                    static_cast<std::uint32_t>(std::max(1, edges[c + 1] - edges[c])), nullptr);
}

void TReportXlsxExport::OnBeginPage(std::size_t index, const TfrEMFPage& page) {
    if (paper_ < 0) {
        paper_ = page.Size;
        landscape_ = page.Orientation == 1;
    }
    TReportGridFilter::OnBeginPage(index, page);
}

void TReportXlsxExport::BeginWrite() { AddSheet(); }

lxw_format* TReportXlsxExport::FormatOf(const TfrExportObject& o, const std::string& numberFormat) {
    const Font& f = o.TextFont;
    const int h = o.Alignment & 3;
    const std::uint8_t border = BorderStyle(o);
    const bool wrap = o.WordWrap || o.Text.find('\n') != std::string::npos;
    // The format's key: the style's fields as raw bytes (looked up for every cell, so no printing).
    std::string key = f.name;
    key += '\0';
    const int fields[] = {f.size, f.bold, f.italic, f.underline, f.strikeOut, static_cast<int>(f.color), o.Alignment, wrap,
                          o.FrameTyp, border, static_cast<int>(o.FrameColor), static_cast<int>(o.FillColor)};
    key.append(reinterpret_cast<const char*>(fields), sizeof fields);
    key += numberFormat;
    auto it = formats_.find(key);
    if (it != formats_.end()) return it->second;
    lxw_format* fmt = workbook_add_format(workbook_);
    format_set_font_name(fmt, f.name.c_str());
    format_set_font_size(fmt, std::clamp(f.size, 1, 409));
    if (f.bold) format_set_bold(fmt);
    if (f.italic) format_set_italic(fmt);
    if (f.underline) format_set_underline(fmt, LXW_UNDERLINE_SINGLE);
    if (f.strikeOut) format_set_font_strikeout(fmt);
    if (RgbValue(f.color) != 0) format_set_font_color(fmt, static_cast<lxw_color_t>(RgbValue(f.color)));
    format_set_align(fmt, h == frtaRight ? LXW_ALIGN_RIGHT : h == frtaCenter ? LXW_ALIGN_CENTER : h == 3 ? LXW_ALIGN_JUSTIFY : LXW_ALIGN_LEFT);
    format_set_align(fmt, (o.Alignment & frtaMiddle) ? LXW_ALIGN_VERTICAL_CENTER
                          : (o.Alignment & frtaDown) ? LXW_ALIGN_VERTICAL_BOTTOM
                                                     : LXW_ALIGN_VERTICAL_TOP);
    if (o.Alignment & frtaVertical) format_set_rotation(fmt, 90);
    if (wrap) format_set_text_wrap(fmt);
    const lxw_color_t frame = static_cast<lxw_color_t>(RgbValue(o.FrameColor));
    if (o.FrameTyp & frftLeft) format_set_left(fmt, border), format_set_left_color(fmt, frame);
    if (o.FrameTyp & frftRight) format_set_right(fmt, border), format_set_right_color(fmt, frame);
    if (o.FrameTyp & frftTop) format_set_top(fmt, border), format_set_top_color(fmt, frame);
    if (o.FrameTyp & frftBottom) format_set_bottom(fmt, border), format_set_bottom_color(fmt, frame);
    if (o.FillColor != clNone) {
        format_set_pattern(fmt, LXW_PATTERN_SOLID);
        format_set_bg_color(fmt, static_cast<lxw_color_t>(RgbValue(o.FillColor)));
    }
    if (!numberFormat.empty()) format_set_num_format(fmt, numberFormat.c_str());
    formats_.emplace(key, fmt);
    return fmt;
}

void TReportXlsxExport::WriteValue(unsigned row, int col, const TfrExportObject& o) {
    const lxw_col_t c = static_cast<lxw_col_t>(col);
    if (o.Kind != TfrExportObject::TKind::Text || o.Text.empty()) {
        Check(worksheet_write_blank(sheet_, row, c, FormatOf(o, {})), "写入");
        return;
    }
    const TCellValue v = ReadCellValue(o.Text);
    if (v.IsNumber) Check(worksheet_write_number(sheet_, row, c, v.Number, FormatOf(o, v.NumberFormat)), "写入");
    else Check(worksheet_write_string(sheet_, row, c, CellText(o.Text).c_str(), FormatOf(o, {})), "写入");
}

void TReportXlsxExport::WritePage(const TGridPage& page) {
    const unsigned rows = static_cast<unsigned>(page.RowHeights.size());
    if (rows == 0) return;
    if (row_ + rows > MaxRows) AddSheet();
    const unsigned base = row_;
    if (PageBreaks && base > 0 && breaks_.size() < 1023) breaks_.push_back(base);

    // Rows go out strictly in order: every cell of a row, the covered ones of merged areas as
    // formatted blanks, before the next row is begun.
    struct TEntry {
        int Col;
        const TGridCell* Cell;
        bool Origin;
    };
    std::vector<std::vector<TEntry>> byRow(rows);
    for (const TGridCell& cell : page.Cells)
        for (int r = cell.Row; r < cell.Row + cell.RowSpan && r < static_cast<int>(rows); ++r)
            for (int c = cell.Col; c < cell.Col + cell.ColSpan; ++c)
                byRow[static_cast<std::size_t>(r)].push_back({c, &cell, r == cell.Row && c == cell.Col});
    for (unsigned r = 0; r < rows; ++r) {
        const unsigned row = base + r;
        Check(worksheet_set_row_pixels(sheet_, row, static_cast<std::uint32_t>(std::max(1, page.RowHeights[r])), nullptr), "行高");
        auto& entries = byRow[r];
        std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Col < b.Col; });
        for (const TEntry& e : entries) {
            const TfrExportObject& o = page.Objects[e.Cell->Object];
            if (e.Origin) WriteValue(row, e.Col, o);
            else Check(worksheet_write_blank(sheet_, row, static_cast<lxw_col_t>(e.Col), FormatOf(o, {})), "写入");
        }
        // A merged area is declared on its last row. The library then writes the area's cells again;
        // rows already gone to disk are left as they are, and a one-row area gets its value back.
        for (const TEntry& e : entries) {
            const TGridCell& cell = *e.Cell;
            if (cell.RowSpan == 1 && cell.ColSpan == 1) continue;
            if (e.Col != cell.Col || cell.Row + cell.RowSpan - 1 != static_cast<int>(r)) continue;
            const TfrExportObject& o = page.Objects[cell.Object];
            worksheet_merge_range(sheet_, base + static_cast<unsigned>(cell.Row), static_cast<lxw_col_t>(cell.Col), row,
                                  static_cast<lxw_col_t>(cell.Col + cell.ColSpan - 1), "", FormatOf(o, {}));
            if (cell.RowSpan == 1) WriteValue(row, cell.Col, o);
        }
    }
    row_ = base + rows;
}

void TReportXlsxExport::EndWrite() {
    if (!breaks_.empty()) {
        breaks_.push_back(0);
        worksheet_set_h_pagebreaks(sheet_, reinterpret_cast<lxw_row_t*>(breaks_.data()));
    }
    lxw_workbook* book = workbook_;
    workbook_ = nullptr;
    Check(workbook_close(book), "写入");
    std::ifstream in(file_, std::ios::binary);
    if (!in) throw Error("无法读取临时 XLSX 文件");
    std::string buf(1 << 16, '\0');
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        if (in.gcount() > 0) out_.Write(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
    }
    Discard();
}

} // namespace vantaro
