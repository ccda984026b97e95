/*
 * Builds an XLSX workbook through TXlsxWriter, whose output is appended to Stream(). WritePrefix
 * checks the sheet limits and sets up the shared bold style and one number style per exported
 * column, then opens the sheet. Cells then arrive in column order, and row_ and col_ walk across
 * ExpCols the way the grid does. StartRow opens a row lazily at its first non-empty cell.
 * WriteSuffix finishes the book, adds the writer's replacement count and frees the writer, so
 * WritePrefix must run before any cell and WriteSuffix must run last.
 */
#include "gridprint/export/ExportXLSX.h"

#include "base/Error.h"
#include "db/Field.h"
#include "grid/DBGridEh.h"
#include "platform/XlsxWriter.h"

#include <algorithm>
#include <cmath>

namespace vantaro {

namespace {

// Integers beyond 2^53 do not survive as a spreadsheet's double: they go out as text.
constexpr double kExactIntegers = 9007199254740992.0;

// Used when neither DateMask nor the column's DisplayFormat gives a mask: date only, time only, or
// both for every other date-time type.
std::string DefaultDateFormat(TFieldType t)
{
    if (t == ftDate)
        return "yyyy-mm-dd";
    if (t == ftTime)
        return "hh:mm:ss";
    return "yyyy-mm-dd hh:mm:ss";
}

} // namespace

std::string SpreadsheetDateFormat(const std::string& mask)
{
    // The program writes minutes as "nn"; spreadsheets read "mm" next to hours as minutes.
    std::string out;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        // Only a pair of n's is rewritten. Example: "yyyy-mm-dd hh:nn" becomes "yyyy-mm-dd hh:mm",
        // while a single 'n' is copied unchanged.
        if ((c == 'n' || c == 'N') && i + 1 < mask.size() && (mask[i + 1] == 'n' || mask[i + 1] == 'N')) {
            out += "mm";
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

TDBGridEhExportAsXLSX::TDBGridEhExportAsXLSX() = default;

TDBGridEhExportAsXLSX::~TDBGridEhExportAsXLSX() = default;

void TDBGridEhExportAsXLSX::WritePrefix()
{
    // The title row, every record and the footer rows are all counted against the sheet limit
    // before anything is written.
    const long long rows = (DBGridEh()->Options().Contains(dgTitles) ? 1LL : 0LL) + RecordTotal() + FooterRowCount();
    if (rows > MaxRows)
        throw Error("XLSX 工作表最多容纳 1048576 行，要导出的有 " + std::to_string(rows) + " 行");
    if (ExpCols().size() > static_cast<std::size_t>(MaxCols))
        throw Error("XLSX 工作表最多容纳 16384 列");

    // The callback appends each chunk of the writer's output to this export's stream.
    book_ = std::make_unique<TXlsxWriter>([this](std::string_view bytes) { Stream().append(bytes); });
    TXlsxStyle bold;
    bold.Bold = true;
    // Titles and footers share one bold style.
    titleStyle_ = footerStyle_ = book_->Style(bold);

    TXlsxSheet sheet;
    sheet.Name = SheetName;
    // The title row stays in view while the rows scroll.
    sheet.FrozenRows = DBGridEh()->Options().Contains(dgTitles) ? 1 : 0;
    // Style 0 is the default, kept for columns without a field or a number format.
    styles_.assign(ExpCols().size(), 0);
    for (std::size_t c = 0; c < ExpCols().size(); ++c) {
        TColumnEh& col = *ExpCols()[c];
        // Widths in characters of the default font, about 7 screen pixels each.
        sheet.ColumnWidths.push_back(std::max(1.0, col.Width() / 7.0));
        TField* f = col.Field();
        if (!f)
            continue;
        TXlsxStyle format;
        if (IsDateTimeType(f->DataType())) {
            // A non-empty DateMask overrides every date column's own DisplayFormat.
            const std::string& mask = !DateMask.empty() ? DateMask : col.DisplayFormat();
            format.NumberFormat = mask.empty() ? DefaultDateFormat(f->DataType()) : SpreadsheetDateFormat(mask);
        } else if (IsFloatType(f->DataType()) || IsIntegerType(f->DataType())) {
            format.NumberFormat = col.DisplayFormat();
        }
        if (!format.NumberFormat.empty())
            styles_[c] = book_->Style(format);
    }
    book_->BeginSheet(sheet);
    row_ = 0;
    col_ = 0;
    // -1 matches no row number, so row 0 still gets its Row call.
    rowStarted_ = -1;
}

void TDBGridEhExportAsXLSX::WriteSuffix()
{
    book_->Finish();
    // This is read after Finish, so the count also covers whatever Finish itself wrote.
    ReplacedCount() += book_->Replaced();
    book_.reset();
}

void TDBGridEhExportAsXLSX::Advance()
{
    // Wraps to column 0 of the next row after the last exported column, the same walk as the XLS
    // exporter.
    if (col_ + 1 >= ExpCols().size()) {
        ++row_;
        col_ = 0;
    } else {
        ++col_;
    }
}

void TDBGridEhExportAsXLSX::StartRow()
{
    // A row whose cells are all empty is left out of the sheet.
    if (rowStarted_ == static_cast<long long>(row_))
        return;
    // Called once per row, just before that row's first written cell.
    book_->Row(row_);
    rowStarted_ = row_;
}

void TDBGridEhExportAsXLSX::WriteString(const std::string& text, int style)
{
    // Empty text writes no cell, but the position still advances.
    if (!text.empty()) {
        // text.size() is the UTF-8 byte count, compared with TXlsxWriter::MaxText.
        if (text.size() > TXlsxWriter::MaxText)
            throw Error("第 " + std::to_string(row_ + 1) + " 行第 " + std::to_string(col_ + 1) +
                        " 列的文字超过 XLSX 单元格的 32767 个字符");
        StartRow();
        book_->String(col_, text, style);
    }
    Advance();
}

void TDBGridEhExportAsXLSX::WriteNumber(double v, int style)
{
    // Written with the shortest digits that read back as the very same double.
    StartRow();
    book_->Number(col_, v, style);
    Advance();
}

void TDBGridEhExportAsXLSX::WriteTitle(const TColumnsEhList& columns)
{
    for (TColumnEh* col : columns)
        WriteString(col->Title().Caption(), titleStyle_);
}

void TDBGridEhExportAsXLSX::WriteDataCell(TColumnEh& column, const TColCellParamsEh& params)
{
    TField* f = column.Field();
    const TColumnEhType kind = column.GetColumnType();
    // A missing field, a null value or an image-list column leaves the cell empty but still takes
    // its position.
    if (!f || f->IsNull() || kind == TColumnEhType::ctKeyImageList) {
        Advance();
        return;
    }
    if (kind == TColumnEhType::ctKeyPickList || kind == TColumnEhType::ctPickList) {
        WriteString(params.Text, 0);
        return;
    }
    // col_ is the exported column's index, because Advance has kept pace with every earlier cell
    // of the row.
    const int style = styles_[col_];
    const TFieldType t = f->DataType();
    if (IsIntegerType(t)) {
        const std::int64_t v = f->AsLargeInt();
        // Example: 2^53 is written as a number, while 2^53 + 1 goes out as its field text, without
        // the column's style.
        if (std::fabs(static_cast<double>(v)) <= kExactIntegers)
            WriteNumber(static_cast<double>(v), style);
        else
            WriteString(f->AsString(), 0);
    } else if (IsFloatType(t)) {
        WriteNumber(f->AsFloat(), style);
    } else if (IsDateTimeType(t) && f->AsVariant().IsString()) {
        // Only a date field whose variant holds text takes this branch. Date fields holding a real
        // value fall through to the next one.
        WriteString(params.Text, 0); // a text that reads as no date, as the grid shows it
    } else if (IsDateTimeType(t)) {
        const double days = f->AsVariant().ToDouble();
        // Spreadsheet dates start at 1900-01-01; earlier ones stay text.
        if (days >= 1.0)
            WriteNumber(days, style);
        else
            WriteString(params.Text, 0);
    } else {
        WriteString(params.Text, 0);
    }
}

void TDBGridEhExportAsXLSX::WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment, Color,
                                            const Font&, TColumnEh&)
{
    // Sum and count footers are written as numbers, and every other footer as text. Both use the
    // bold footer style.
    const TExportFooterKind kind = FooterCell(dataCol, footerRow).Kind;
    if (kind == TExportFooterKind::Sum || kind == TExportFooterKind::Count)
        WriteNumber(FooterNumber(dataCol, footerRow), footerStyle_);
    else
        WriteString(text, footerStyle_);
}

} // namespace vantaro
