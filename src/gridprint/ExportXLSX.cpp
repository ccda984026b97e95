/*
 * Writes the grid's exported rows into an XLSX workbook through libxlsxwriter. WritePrefix checks
 * the sheet limits, creates the workbook in a scratch folder and builds one number format per
 * column where one applies. The title, data and footer writers then fill cells left to right and
 * row by row, using row_ and col_ as the shared cursor that Advance moves. WriteSuffix closes the
 * workbook and appends the finished file's bytes to the export stream. Discard closes and drops
 * whatever is left, so an export stopped midway still releases its workbook.
 */
#include "gridprint/ExportXLSX.h"

#include "base/Error.h"
#include "base/File.h"
#include "base/TextOps.h"
#include "db/Field.h"
#include "grid/DBGridEh.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace vantaro {

namespace {

// Integers beyond 2^53 do not survive as a spreadsheet's double: they go out as text.
constexpr double kExactIntegers = 9007199254740992.0;

// Format for a date or time column that has no mask of its own: date only for ftDate, time only
// for ftTime, and both for any other date/time type.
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
        if ((c == 'n' || c == 'N') && i + 1 < mask.size() && (mask[i + 1] == 'n' || mask[i + 1] == 'N')) {
            out += "mm";
            // Skips the second n of the pair just written.
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

TDBGridEhExportAsXLSX::TDBGridEhExportAsXLSX() = default;

// Destroying the exporter in the middle of an export still closes the workbook and drops the
// scratch folder.
TDBGridEhExportAsXLSX::~TDBGridEhExportAsXLSX() { Discard(); }

void TDBGridEhExportAsXLSX::Discard()
{
    if (workbook_) {
        // Closing is the only way the library frees a workbook; what it writes is thrown away.
        workbook_close(workbook_);
        // Cleared so that a second Discard, such as the destructor's after WriteSuffix, leaves the
        // closed workbook alone.
        workbook_ = nullptr;
    }
    // Drops the scratch folder object that holds the workbook file and the library's temporary
    // files.
    folder_.reset();
}

// Turns a library status into an exception. The text-too-long case names the cell by the 1-based
// row and column of the write cursor, which still points at the failing cell because Advance runs
// only after Check returns.
void TDBGridEhExportAsXLSX::Check(int error, const char* what)
{
    if (error == LXW_NO_ERROR)
        return;
    if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
        throw Error("第 " + std::to_string(row_ + 1) + " 行第 " + std::to_string(col_ + 1) +
                    " 列的文字超过 XLSX 单元格的 32767 个字符");
    throw Error(std::string("XLSX ") + what + ": " + lxw_strerror(static_cast<lxw_error>(error)));
}

void TDBGridEhExportAsXLSX::WritePrefix()
{
    // Rows the sheet will hold: one title row when the grid shows titles, then each record and
    // each footer row. For example, titles on, 500 records and 2 footer rows make 503.
    const long long rows = (DBGridEh()->Options().Contains(dgTitles) ? 1LL : 0LL) + RecordTotal() + FooterRowCount();
    if (rows > MaxRows)
        throw Error("XLSX 工作表最多容纳 1048576 行，要导出的有 " + std::to_string(rows) + " 行");
    if (ExpCols().size() > static_cast<std::size_t>(MaxCols))
        throw Error("XLSX 工作表最多容纳 16384 列");

    // The library writes the workbook into a folder of its own; a run killed meanwhile leaves it to
    // the next one to remove.
    folder_ = std::make_unique<TScratchFolder>("vantaro-xlsx");
    file_ = folder_->Path() + "/book.xlsx";
    lxw_workbook_options options{};
    // Rows go out in order, so the library keeps one row in memory, not the whole sheet.
    options.constant_memory = LXW_TRUE;
    // The library's temporary files go into the same scratch folder.
    options.tmpdir = const_cast<char*>(folder_->Path().c_str());
    workbook_ = workbook_new_opt(file_.c_str(), &options);
    if (!workbook_)
        throw Error("无法建立 XLSX 工作簿");
    sheet_ = workbook_add_worksheet(workbook_, SheetName.c_str());
    if (!sheet_)
        throw Error("无法建立 XLSX 工作表");

    // Title cells and footer cells each share one bold format.
    titleFormat_ = workbook_add_format(workbook_);
    format_set_bold(titleFormat_);
    footerFormat_ = workbook_add_format(workbook_);
    format_set_bold(footerFormat_);

    // One format slot per exported column, null where the column keeps the library's default;
    // WriteDataCell looks the slot up by col_.
    formats_.assign(ExpCols().size(), nullptr);
    for (std::size_t c = 0; c < ExpCols().size(); ++c) {
        // The column width comes from the grid's width in pixels: 70 pixels give 10 characters,
        // and any width under 7 still gives 1.
        TColumnEh& col = *ExpCols()[c];
        // Widths in characters of the default font, about 7 screen pixels each.
        worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::max(1.0, col.Width() / 7.0), nullptr);
        TField* f = col.Field();
        if (!f)
            continue;
        std::string numFormat;
        if (IsDateTimeType(f->DataType())) {
            // An export-wide DateMask overrides each column's display format.
            const std::string& mask = !DateMask.empty() ? DateMask : col.DisplayFormat();
            numFormat = mask.empty() ? DefaultDateFormat(f->DataType()) : SpreadsheetDateFormat(mask);
        } else if (IsFloatType(f->DataType()) || IsIntegerType(f->DataType())) {
            // Numeric columns use their display format as it stands; a column without one gets no
            // format.
            numFormat = col.DisplayFormat();
        }
        if (numFormat.empty())
            continue;
        lxw_format* fmt = workbook_add_format(workbook_);
        format_set_num_format(fmt, numFormat.c_str());
        formats_[c] = fmt;
    }
    // The cursor starts at the top-left cell.
    row_ = 0;
    col_ = 0;
}

void TDBGridEhExportAsXLSX::WriteSuffix()
{
    // workbook_ is cleared before closing, so if the close fails and Check throws, Discard does
    // not close the same workbook a second time.
    lxw_workbook* book = workbook_;
    workbook_ = nullptr;
    Check(workbook_close(book), "写入");
    // The file's bytes are read only after the library has finished writing it; Discard then
    // releases the folder.
    const std::string bytes = ReadFileBytes(file_);
    Stream() += bytes;
    Discard();
}

void TDBGridEhExportAsXLSX::Advance()
{
    // After the last exported column the cursor wraps to column 0 of the next row, so each row
    // must receive exactly one write or Advance per column.
    if (col_ + 1 >= ExpCols().size()) {
        ++row_;
        col_ = 0;
    } else {
        ++col_;
    }
}

void TDBGridEhExportAsXLSX::WriteString(const std::string& text, lxw_format* format)
{
    // An empty text leaves the cell blank but still takes its place.
    if (!text.empty())
        Check(worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(col_), text.c_str(), format), "写入单元格");
    Advance();
}

void TDBGridEhExportAsXLSX::WriteNumber(double v, lxw_format* format)
{
    Check(worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(col_), v, format), "写入单元格");
    Advance();
}

void TDBGridEhExportAsXLSX::WriteTitle(const TColumnsEhList& columns)
{
    // One bold caption per column, in order, making row 0, which is the row that the freeze below
    // keeps in view.
    for (TColumnEh* col : columns)
        WriteString(col->Title().Caption(), titleFormat_);
    // The title row stays in view while the rows scroll.
    worksheet_freeze_panes(sheet_, 1, 0);
}

void TDBGridEhExportAsXLSX::WriteDataCell(TColumnEh& column, const TColCellParamsEh& params)
{
    TField* f = column.Field();
    const TColumnEhType kind = column.GetColumnType();
    // A missing field, a null value or an image-list column leaves the cell blank.
    if (!f || f->IsNull() || kind == TColumnEhType::ctKeyImageList) {
        Advance();
        return;
    }
    // Pick-list columns export the text the grid shows, not the stored key.
    if (kind == TColumnEhType::ctKeyPickList || kind == TColumnEhType::ctPickList) {
        WriteString(params.Text, nullptr);
        return;
    }
    // The column's number or date format from WritePrefix, looked up by the cursor's column.
    lxw_format* format = formats_[col_];
    const TFieldType t = f->DataType();
    if (IsIntegerType(t)) {
        const std::int64_t v = f->AsLargeInt();
        // Integers whose magnitude fits within 2^53 go out as numbers; larger ones, such as 10^16,
        // go out as the field's text.
        if (std::fabs(static_cast<double>(v)) <= kExactIntegers)
            WriteNumber(static_cast<double>(v), format);
        else
            WriteString(f->AsString(), nullptr);
    } else if (IsFloatType(t)) {
        WriteNumber(f->AsFloat(), format);
    } else if (IsDateTimeType(t)) {
        // The date/time value as a count of days, written as a number under the column's date
        // format.
        const double days = f->AsVariant().ToDouble();
        // Spreadsheet dates start at 1900-01-01; earlier ones stay text.
        if (days >= 1.0)
            WriteNumber(days, format);
        else
            WriteString(params.Text, nullptr);
    } else {
        // Any other type goes out as the grid's display text.
        WriteString(params.Text, nullptr);
    }
}

void TDBGridEhExportAsXLSX::WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment, Color,
                                            const Font&, TColumnEh&)
{
    // Sum and count footers go out as numbers so the sheet can calculate with them; other footers
    // keep their text. Both kinds are bold.
    const TExportFooterKind kind = FooterCell(dataCol, footerRow).Kind;
    if (kind == TExportFooterKind::Sum || kind == TExportFooterKind::Count)
        WriteNumber(FooterNumber(dataCol, footerRow), footerFormat_);
    else
        WriteString(text, footerFormat_);
}

} // namespace vantaro
