/*
 * Writes the grid as delimited text, with one line per title, record and footer row;
 * TDBGridEhExportAsCSV reuses this class's flow and swaps only the separator character and the
 * quoting. Each row starts with WriteRowSeparator and each cell with WriteCellSeparator, and two
 * flags carry state between these calls. The flags stop a break or separator from going in front
 * of the first row or the first cell of a row. WritePrefix resets both flags, so one exporter
 * object can run another export.
 */
#include "gridprint/export/ExportText.h"

#include "base/OutputText.h"
#include "db/Field.h"

namespace vantaro {

void TDBGridEhExportAsText::WritePrefix()
{
    firstRow_ = true;
    firstCell_ = true;
    if (ByteOrderMark)
        Stream() += "\xEF\xBB\xBF";
}

void TDBGridEhExportAsText::WriteRowSeparator()
{
    // The flag is checked before it is cleared, so two rows give exactly one break between them
    // and none at the end.
    if (!firstRow_)
        Stream() += LineBreak;
    firstRow_ = false;
    firstCell_ = true;
}

void TDBGridEhExportAsText::WriteCellSeparator()
{
    if (!firstCell_)
        Stream() += '\t';
    firstCell_ = false;
}

void TDBGridEhExportAsText::WriteCellText(const std::string& text, bool)
{
    Stream() += OutputText(text, TTextTarget::Utf8, ReplacedCount());
}

namespace {

// A value the spreadsheet reads as a number: a field of a numeric type holding one.
bool IsNumberCell(TColumnEh& column)
{
    const TField* f = column.Field();
    // A key pick-list column never counts as a number, and neither does a null field.
    return f && column.GetColumnType() != TColumnEhType::ctKeyPickList && !f->IsNull() &&
           (IsIntegerType(f->DataType()) || IsFloatType(f->DataType()));
}

} // namespace

void TDBGridEhExportAsText::WriteTitle(const TColumnsEhList& columns)
{
    WriteRowSeparator();
    for (TColumnEh* col : columns) {
        WriteCellSeparator();
        WriteCellText(col->Title().Caption(), false);
    }
}

void TDBGridEhExportAsText::WriteRecord(const TColumnsEhList& columns)
{
    WriteRowSeparator();
    TDBGridEhExport::WriteRecord(columns);
}

void TDBGridEhExportAsText::WriteDataCell(TColumnEh& column, const TColCellParamsEh& params)
{
    WriteCellSeparator();
    WriteCellText(params.Text, IsNumberCell(column));
}

void TDBGridEhExportAsText::WriteFooter(const TColumnsEhList& columns, int footerRow)
{
    WriteRowSeparator();
    TDBGridEhExport::WriteFooter(columns, footerRow);
}

void TDBGridEhExportAsText::WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment, Color,
                                            const Font&, TColumnEh&)
{
    WriteCellSeparator();
    const TExportFooterKind kind = FooterCell(dataCol, footerRow).Kind;
    // Only sum and count footers count as numbers, so under CSV they skip the text treatment that
    // data text gets.
    WriteCellText(text, kind == TExportFooterKind::Sum || kind == TExportFooterKind::Count);
}

void TDBGridEhExportAsCSV::WriteCellSeparator()
{
    // Same rule as the text exporter, with the separator character instead of TAB.
    const std::size_t before = Stream().size();
    // The base call adds at most one character, a TAB. When the stream has grown, that last byte
    // is swapped for the separator.
    TDBGridEhExportAsText::WriteCellSeparator();
    if (Stream().size() != before)
        Stream().back() = separator_;
}

void TDBGridEhExportAsCSV::WriteCellText(const std::string& text, bool number)
{
    std::string& out = Stream();
    out += '"';
    const std::string valid = OutputText(text, TTextTarget::Utf8, ReplacedCount());
    // Number cells skip CsvTextValue, so they never get the leading apostrophe. Example: He said
    // "hi" goes out as "He said ""hi""".
    for (char c : number ? valid : CsvTextValue(valid)) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace vantaro
