#include "gridprint/export/ExportXLS.h"

#include "base/Codec.h"
#include "db/Field.h"
#include "grid/DBGridEh.h"

#include <cstring>

namespace vantaro {

namespace {

void PutWord(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void PutUInt32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutDouble(std::string& out, double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// An RK value holds a 30-bit integer (shifted left by 2, flag 2 = integer); larger integers would
// lose their top bits, so they go out as NUMBER records.
bool FitsRk(std::int64_t v) { return v >= -(std::int64_t{1} << 29) && v < (std::int64_t{1} << 29); }

} // namespace

std::string ReplacedCharactersNotice(std::size_t replaced)
{
    return std::to_string(replaced) + " 个字符不在 XLS 工作表的代码页（936）中，已写成“?”；导出为 XLSX 工作簿（--xlsx）可以保留它们";
}

void TDBGridEhExportAsXLS::WritePrefix()
{
    // Refuse before writing a record whose row number would wrap round.
    // The title row and the footer rows take rows of the sheet too: the data rows that fit depend on them.
    const long long extra = (DBGridEh()->Options().Contains(dgTitles) ? 1LL : 0LL) + FooterRowCount();
    if (extra + RecordTotal() > MaxRows)
        throw TXlsLimitError("XLS 工作表最多容纳 65536 行，除去标题和合计行可放 " + std::to_string(MaxRows - extra) +
                             " 行数据，要导出的有 " + std::to_string(RecordTotal()) + " 行；请导出为 XLSX 工作簿");
    row_ = 0;
    col_ = 0;
    ReplacedCount() = 0;
    // BOF: version 0, worksheet (0x0010), two zero words.
    PutWord(Stream(), 0x0809);
    PutWord(Stream(), 8);
    PutWord(Stream(), 0x0000);
    PutWord(Stream(), 0x0010);
    PutWord(Stream(), 0);
    PutWord(Stream(), 0);
    // CODEPAGE right after BOF: the labels' bytes are in code page 936. Without it a reader falls
    // back to its own system code page and shows the Chinese of any other desktop as Latin-1.
    PutWord(Stream(), 0x0042);
    PutWord(Stream(), 2);
    PutWord(Stream(), 936);
}

void TDBGridEhExportAsXLS::WriteSuffix()
{
    PutWord(Stream(), 0x000A);
    PutWord(Stream(), 0);
}

void TDBGridEhExportAsXLS::IncColRow()
{
    if (col_ + 1 >= static_cast<int>(ExpCols().size())) {
        ++row_;
        col_ = 0;
    } else {
        ++col_;
    }
}

void TDBGridEhExportAsXLS::CellHeader(std::uint16_t type, std::uint16_t length, std::uint16_t format)
{
    PutWord(Stream(), type);
    PutWord(Stream(), length);
    PutWord(Stream(), row_);
    PutWord(Stream(), col_);
    PutWord(Stream(), format);
}

void TDBGridEhExportAsXLS::WriteLabel(const std::string& utf8)
{
    // Readers of this format know only two-byte codes: what GB18030 writes in four bytes is "?".
    const std::string bytes = Utf8ToCodePage936(utf8, ReplacedCount());
    if (bytes.size() > MaxLabelBytes)
        throw TXlsLimitError("第 " + std::to_string(row_ + 1) + " 行第 " + std::to_string(col_ + 1) + " 列的文字有 " +
                             std::to_string(bytes.size()) + " 字节，XLS 单元格最多 65527 字节；请导出为 XLSX 工作簿");
    const auto n = static_cast<std::uint16_t>(bytes.size());
    CellHeader(0x0204, static_cast<std::uint16_t>(n + 8), 0);
    PutWord(Stream(), n);
    Stream() += bytes;
    IncColRow();
}

void TDBGridEhExportAsXLS::WriteNumber(double v)
{
    CellHeader(0x0203, 14, 0);
    PutDouble(Stream(), v);
    IncColRow();
}

void TDBGridEhExportAsXLS::WriteRk(std::int32_t v)
{
    CellHeader(0x027E, 10, 0);
    PutUInt32(Stream(), (static_cast<std::uint32_t>(v) << 2) | 2u);
    IncColRow();
}

void TDBGridEhExportAsXLS::WriteBlank()
{
    CellHeader(0x0201, 6, 0x0017);
    IncColRow();
}

void TDBGridEhExportAsXLS::WriteTitle(const TColumnsEhList& columns)
{
    for (TColumnEh* col : columns)
        WriteLabel(col->Title().Caption());
}

void TDBGridEhExportAsXLS::WriteDataCell(TColumnEh& column, const TColCellParamsEh& params)
{
    TField* f = column.Field();
    if (!f) {
        WriteBlank();
        return;
    }
    if (column.GetColumnType() == TColumnEhType::ctKeyPickList) {
        WriteLabel(params.Text);
        return;
    }
    if (f->IsNull()) {
        WriteBlank();
        return;
    }
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        const std::int64_t v = f->AsLargeInt();
        if (FitsRk(v))
            WriteRk(static_cast<std::int32_t>(v));
        else
            WriteNumber(static_cast<double>(v));
        break;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        WriteNumber(f->AsFloat());
        break;
    default:
        // Text, dates, booleans, large integers and bytes: the cell's text.
        WriteLabel(params.Text);
    }
}

void TDBGridEhExportAsXLS::WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment, Color,
                                           const Font&, TColumnEh&)
{
    const TExportFooterKind kind = FooterCell(dataCol, footerRow).Kind;
    if (kind == TExportFooterKind::Sum || kind == TExportFooterKind::Count)
        WriteNumber(FooterNumber(dataCol, footerRow));
    else
        WriteLabel(text);
}

} // namespace vantaro
