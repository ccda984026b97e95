#include "gridprint/export/ExportXLSX.h"

#include "base/Error.h"
#include "base/File.h"
#include "base/TextOps.h"
#include "db/Field.h"
#include "grid/DBGridEh.h"

#include <libdeflate.h>
#include <xlsxwriter.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace vantaro {

namespace {

// Integers beyond 2^53 do not survive as a spreadsheet's double: they go out as text.
constexpr double kExactIntegers = 9007199254740992.0;

std::string DefaultDateFormat(TFieldType t)
{
    if (t == ftDate)
        return "yyyy-mm-dd";
    if (t == ftTime)
        return "hh:mm:ss";
    return "yyyy-mm-dd hh:mm:ss";
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

std::string EscapeSpreadsheetText(const std::string& text)
{
    // A shared string reads "_xHHHH_" as the character HHHH; a text that holds such a run literally
    // keeps it by escaping its underscore as "_x005F_".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
            IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_')
            out += "_x005F";
        out += text[i];
    }
    return out;
}

namespace {

// ---- the zip archive around the sheet ----
// Local header: signature 0x04034b50, version, flags, method, time, date, CRC-32, compressed and
// uncompressed sizes, name length, extra length, name, extra, data. Central entry: signature
// 0x02014b50, version made by, then as the local header, comment length, disk, internal and
// external attributes, local header offset, name, extra, comment. End record: 0x06054b50.

std::uint32_t Le(const std::string& b, std::size_t at, int bytes)
{
    if (at + static_cast<std::size_t>(bytes) > b.size())
        throw Error("XLSX 工作簿的结构不完整");
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

void PutLe(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string CellRef(unsigned row, unsigned col)
{
    std::string letters;
    for (unsigned c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

// The cells come in the sheet's order; the sheet is copied once, each value put in as it passes (a
// replace in place would move the rest of the sheet for every cell).
std::string PatchSheet(std::string xml, const std::vector<TExactNumber>& cells)
{
    std::string out;
    out.reserve(xml.size() + cells.size() * 4);
    std::size_t pos = 0;
    for (const TExactNumber& cell : cells) {
        const std::size_t at = xml.find("<c r=\"" + CellRef(cell.Row, cell.Col) + "\"", pos);
        const std::size_t v = at == std::string::npos ? at : xml.find("<v>", at);
        const std::size_t end = v == std::string::npos ? v : xml.find("</v>", v);
        if (end == std::string::npos)
            throw Error("XLSX 工作表中找不到单元格 " + CellRef(cell.Row, cell.Col));
        out.append(xml, pos, v + 3 - pos);
        out += cell.Text;
        pos = end;
    }
    out.append(xml, pos, std::string::npos);
    return out;
}

} // namespace

std::string PutExactNumbers(const std::string& zip, const std::vector<TExactNumber>& cells)
{
    if (zip.size() < 22)
        throw Error("XLSX 工作簿的结构不完整");
    std::size_t eocd = zip.size() - 22;
    while (eocd > 0 && Le(zip, eocd, 4) != 0x06054b50)
        --eocd;
    const std::uint32_t entries = Le(zip, eocd + 10, 2);
    std::size_t central = Le(zip, eocd + 16, 4);
    std::string out, directory;
    for (std::uint32_t e = 0; e < entries; ++e) {
        if (Le(zip, central, 4) != 0x02014b50)
            throw Error("XLSX 工作簿的目录不完整");
        const std::uint32_t method = Le(zip, central + 10, 2);
        std::uint32_t crc = Le(zip, central + 16, 4);
        std::uint32_t packed = Le(zip, central + 20, 4);
        std::uint32_t size = Le(zip, central + 24, 4);
        const std::uint32_t nameLen = Le(zip, central + 28, 2);
        const std::uint32_t extraLen = Le(zip, central + 30, 2);
        const std::uint32_t commentLen = Le(zip, central + 32, 2);
        const std::size_t local = Le(zip, central + 42, 4);
        const std::string name = zip.substr(central + 46, nameLen);
        const std::size_t dataAt = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
        if (dataAt + packed > zip.size())
            throw Error("XLSX 工作簿的结构不完整");
        std::string data = zip.substr(dataAt, packed);
        if (name == "xl/worksheets/sheet1.xml" && method == 8) {
            std::string xml(size, '\0');
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            const libdeflate_result r = libdeflate_deflate_decompress(d, data.data(), data.size(), xml.data(), xml.size(), nullptr);
            libdeflate_free_decompressor(d);
            if (r != LIBDEFLATE_SUCCESS)
                throw Error("XLSX 工作表无法解压");
            xml = PatchSheet(std::move(xml), cells);
            libdeflate_compressor* c = libdeflate_alloc_compressor(6);
            data.resize(libdeflate_deflate_compress_bound(c, xml.size()));
            data.resize(libdeflate_deflate_compress(c, xml.data(), xml.size(), data.data(), data.size()));
            libdeflate_free_compressor(c);
            crc = libdeflate_crc32(0, xml.data(), xml.size());
            packed = static_cast<std::uint32_t>(data.size());
            size = static_cast<std::uint32_t>(xml.size());
        }
        // Every entry anew, its sizes in its header (no data descriptor), no extra fields.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t flags = Le(zip, central + 8, 2) & ~0x0008u;
        PutLe(out, 0x04034b50, 4);
        PutLe(out, Le(zip, central + 6, 2), 2);
        PutLe(out, flags, 2);
        PutLe(out, method, 2);
        PutLe(out, Le(zip, central + 12, 4), 4); // time and date
        PutLe(out, crc, 4);
        PutLe(out, packed, 4);
        PutLe(out, size, 4);
        PutLe(out, nameLen, 2);
        PutLe(out, 0, 2);
        out += name;
        out += data;
        PutLe(directory, 0x02014b50, 4);
        directory += zip.substr(central + 4, 4); // versions
        PutLe(directory, flags, 2);
        PutLe(directory, method, 2);
        PutLe(directory, Le(zip, central + 12, 4), 4);
        PutLe(directory, crc, 4);
        PutLe(directory, packed, 4);
        PutLe(directory, size, 4);
        PutLe(directory, nameLen, 2);
        PutLe(directory, 0, 2);
        PutLe(directory, 0, 2);
        directory += zip.substr(central + 34, 8); // disk, internal and external attributes
        PutLe(directory, offset, 4);
        directory += name;
        central += 46 + nameLen + extraLen + commentLen;
    }
    const auto directoryAt = static_cast<std::uint32_t>(out.size());
    out += directory;
    PutLe(out, 0x06054b50, 4);
    PutLe(out, 0, 4);
    PutLe(out, entries, 2);
    PutLe(out, entries, 2);
    PutLe(out, static_cast<std::uint32_t>(directory.size()), 4);
    PutLe(out, directoryAt, 4);
    PutLe(out, 0, 2);
    return out;
}

std::string SpreadsheetDateFormat(const std::string& mask)
{
    // The program writes minutes as "nn"; spreadsheets read "mm" next to hours as minutes.
    std::string out;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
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

TDBGridEhExportAsXLSX::~TDBGridEhExportAsXLSX() { Discard(); }

void TDBGridEhExportAsXLSX::Discard()
{
    if (workbook_) {
        // Closing is the only way the library frees a workbook; what it writes is thrown away.
        workbook_close(workbook_);
        workbook_ = nullptr;
    }
    folder_.reset();
}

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
    options.tmpdir = const_cast<char*>(folder_->Path().c_str());
    workbook_ = workbook_new_opt(file_.c_str(), &options);
    if (!workbook_)
        throw Error("无法建立 XLSX 工作簿");
    sheet_ = workbook_add_worksheet(workbook_, SheetName.c_str());
    if (!sheet_)
        throw Error("无法建立 XLSX 工作表");

    titleFormat_ = workbook_add_format(workbook_);
    format_set_bold(titleFormat_);
    footerFormat_ = workbook_add_format(workbook_);
    format_set_bold(footerFormat_);

    formats_.assign(ExpCols().size(), nullptr);
    for (std::size_t c = 0; c < ExpCols().size(); ++c) {
        TColumnEh& col = *ExpCols()[c];
        // Widths in characters of the default font, about 7 screen pixels each.
        worksheet_set_column(sheet_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             std::max(1.0, col.Width() / 7.0), nullptr);
        TField* f = col.Field();
        if (!f)
            continue;
        std::string numFormat;
        if (IsDateTimeType(f->DataType())) {
            const std::string& mask = !DateMask.empty() ? DateMask : col.DisplayFormat();
            numFormat = mask.empty() ? DefaultDateFormat(f->DataType()) : SpreadsheetDateFormat(mask);
        } else if (IsFloatType(f->DataType()) || IsIntegerType(f->DataType())) {
            numFormat = col.DisplayFormat();
        }
        if (numFormat.empty())
            continue;
        lxw_format* fmt = workbook_add_format(workbook_);
        format_set_num_format(fmt, numFormat.c_str());
        formats_[c] = fmt;
    }
    row_ = 0;
    col_ = 0;
}

void TDBGridEhExportAsXLSX::WriteSuffix()
{
    lxw_workbook* book = workbook_;
    workbook_ = nullptr;
    Check(workbook_close(book), "写入");
    const std::string bytes = ReadFileBytes(file_);
    Stream() += exact_.empty() ? bytes : PutExactNumbers(bytes, exact_);
    exact_.clear();
    Discard();
}

void TDBGridEhExportAsXLSX::Advance()
{
    if (col_ + 1 >= ExpCols().size()) {
        ++row_;
        col_ = 0;
    } else {
        ++col_;
    }
}

void TDBGridEhExportAsXLSX::WriteString(const std::string& text, lxw_format* format)
{
    if (!text.empty())
        Check(worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(col_), EscapeSpreadsheetText(text).c_str(),
                                     format),
              "写入单元格");
    Advance();
}

void TDBGridEhExportAsXLSX::WriteNumber(double v, lxw_format* format)
{
    // The library prints numbers with 16 significant digits ("%.16G"); a double needs up to 17 to
    // come back as itself (142060.69999999992 would read as 142060.6999999999).
    char sixteen[40];
    std::snprintf(sixteen, sizeof sixteen, "%.16G", v);
    if (std::isfinite(v) && std::strtod(sixteen, nullptr) != v) {
        char exact[40];
        const auto r = std::to_chars(exact, exact + sizeof exact, v);
        exact_.push_back({row_, col_, std::string(exact, r.ptr)});
    }
    Check(worksheet_write_number(sheet_, row_, static_cast<lxw_col_t>(col_), v, format), "写入单元格");
    Advance();
}

void TDBGridEhExportAsXLSX::WriteTitle(const TColumnsEhList& columns)
{
    for (TColumnEh* col : columns)
        WriteString(col->Title().Caption(), titleFormat_);
    // The title row stays in view while the rows scroll.
    worksheet_freeze_panes(sheet_, 1, 0);
}

void TDBGridEhExportAsXLSX::WriteDataCell(TColumnEh& column, const TColCellParamsEh& params)
{
    TField* f = column.Field();
    const TColumnEhType kind = column.GetColumnType();
    if (!f || f->IsNull() || kind == TColumnEhType::ctKeyImageList) {
        Advance();
        return;
    }
    if (kind == TColumnEhType::ctKeyPickList || kind == TColumnEhType::ctPickList) {
        WriteString(params.Text, nullptr);
        return;
    }
    lxw_format* format = formats_[col_];
    const TFieldType t = f->DataType();
    if (IsIntegerType(t)) {
        const std::int64_t v = f->AsLargeInt();
        if (std::fabs(static_cast<double>(v)) <= kExactIntegers)
            WriteNumber(static_cast<double>(v), format);
        else
            WriteString(f->AsString(), nullptr);
    } else if (IsFloatType(t)) {
        WriteNumber(f->AsFloat(), format);
    } else if (IsDateTimeType(t)) {
        const double days = f->AsVariant().ToDouble();
        // Spreadsheet dates start at 1900-01-01; earlier ones stay text.
        if (days >= 1.0)
            WriteNumber(days, format);
        else
            WriteString(params.Text, nullptr);
    } else {
        WriteString(params.Text, nullptr);
    }
}

void TDBGridEhExportAsXLSX::WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment, Color,
                                            const Font&, TColumnEh&)
{
    const TExportFooterKind kind = FooterCell(dataCol, footerRow).Kind;
    if (kind == TExportFooterKind::Sum || kind == TExportFooterKind::Count)
        WriteNumber(FooterNumber(dataCol, footerRow), footerFormat_);
    else
        WriteString(text, footerFormat_);
}

} // namespace vantaro
