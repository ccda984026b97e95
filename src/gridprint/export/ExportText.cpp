#include "gridprint/export/ExportText.h"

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

void TDBGridEhExportAsText::WriteCellText(const std::string& text) { Stream() += text; }

void TDBGridEhExportAsText::WriteTitle(const TColumnsEhList& columns)
{
    WriteRowSeparator();
    for (TColumnEh* col : columns) {
        WriteCellSeparator();
        WriteCellText(col->Title().Caption());
    }
}

void TDBGridEhExportAsText::WriteRecord(const TColumnsEhList& columns)
{
    WriteRowSeparator();
    TDBGridEhExport::WriteRecord(columns);
}

void TDBGridEhExportAsText::WriteDataCell(TColumnEh&, const TColCellParamsEh& params)
{
    WriteCellSeparator();
    WriteCellText(params.Text);
}

void TDBGridEhExportAsText::WriteFooter(const TColumnsEhList& columns, int footerRow)
{
    WriteRowSeparator();
    TDBGridEhExport::WriteFooter(columns, footerRow);
}

void TDBGridEhExportAsText::WriteFooterCell(int, int, const std::string& text, TAlignment, Color, const Font&,
                                            TColumnEh&)
{
    WriteCellSeparator();
    WriteCellText(text);
}

void TDBGridEhExportAsCSV::WriteCellSeparator()
{
    // Same rule as the text exporter, with the separator character instead of TAB.
    const std::size_t before = Stream().size();
    TDBGridEhExportAsText::WriteCellSeparator();
    if (Stream().size() != before)
        Stream().back() = separator_;
}

void TDBGridEhExportAsCSV::WriteCellText(const std::string& text)
{
    std::string& out = Stream();
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace vantaro
