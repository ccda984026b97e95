/*
 * Writes the exported grid columns to a byte string in the VCLDBIF layout, and ReadVCLDBIF reads
 * such bytes back. The layout is the magic text and a version byte, then a 32-bit column count,
 * then one visibility byte and a zero-terminated field name per column. Cells follow in row order,
 * each a type byte and its payload. The stream is built by WritePrefix, then WriteDataCell for
 * each cell, then WriteSuffix, which closes it with a zero byte. The reader checks the header,
 * then cuts the cells into rows of exactly as many cells as there are columns.
 */
#include "gridprint/ExportVCLDBIF.h"

#include "base/BinaryStream.h"
#include "base/Codec.h"
#include "base/Error.h"
#include "db/Field.h"
#include "db/Query.h"

#include <limits>

namespace vantaro {

namespace {

constexpr std::string_view kMagic = "VCLDBIF";
constexpr std::uint8_t kVersion = 1;

// Bytes go out little-endian, low byte first, and negatives in two's complement, so 258 gives 02
// 01 00 00 and -1 gives FF FF FF FF.
void PutInt32(std::string& out, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void PutCounted(std::string& out, std::uint8_t type, const std::string& bytes)
{
    // The length must fit the signed 32-bit count that the reader checks.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Error("VCLDBIF: 单元格内容过长");
    out += static_cast<char>(type);
    PutInt32(out, static_cast<std::int32_t>(bytes.size()));
    out += bytes;
}

// Every message starts with the same prefix, which ReadVCLDBIF's catch uses to tell its own errors
// apart.
[[noreturn]] void Invalid(const std::string& what) { throw Error("Invalid VCLDBIF format: " + what); }

} // namespace

void TDBGridEhExportAsVCLDBIF::WritePrefix()
{
    std::string& out = Stream();
    out += kMagic;
    out += static_cast<char>(kVersion);
    // The count is the number of exported columns, which matches the number of cells written per
    // row.
    PutInt32(out, static_cast<std::int32_t>(ExpCols().size()));
    for (TColumnEh* col : ExpCols()) {
        out += static_cast<char>(col->Visible() ? 1 : 0);
        // The field name is left empty: a paste matches columns by position.
        out += '\0';
    }
}

void TDBGridEhExportAsVCLDBIF::WriteSuffix() { Stream() += '\0'; }

void TDBGridEhExportAsVCLDBIF::WriteDataCell(TColumnEh& column, const TColCellParamsEh&)
{
    std::string& out = Stream();
    TField* f = column.Field();
    // A lookup field carries the value of its key field.
    if (f && f->FieldKind == fkLookup)
        f = f->DataSet().FindField(f->KeyFields);
    // A missing field, including a lookup whose key field is not found, writes only the no-value
    // type byte.
    if (!f) {
        out += static_cast<char>(vdtNoValue);
        return;
    }
    if (f->IsNull()) {
        out += static_cast<char>(vdtNull);
        return;
    }
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        out += static_cast<char>(vdtInteger);
        PutInt32(out, f->AsInteger());
        break;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftFMTBcd: {
        out += static_cast<char>(vdtFloat);
        BinaryWriter w;
        // Date and time kinds go through the variant's double; the other kinds go through AsFloat.
        w.WriteDouble(IsDateTimeType(f->DataType()) ? f->AsVariant().ToDouble() : f->AsFloat());
        out += w.Data();
        break;
    }
    case ftString:
    case ftBoolean:
    case ftMemo:
    case ftFixedChar:
    case ftLargeint:
    case ftOraClob:
    case ftGuid:
        // Text-like kinds, including booleans, large integers and GUIDs, are written as their
        // string after Utf8ToGb.
        PutCounted(out, vdtString, Utf8ToGb(f->AsString()));
        break;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftWideString:
        // Blob kinds as their stored bytes; wide strings travel here too, as their text.
        PutCounted(out, vdtBytes, f->AsString());
        break;
    default:
        // Any other type writes only the no-value byte, so each column still gets one cell in
        // every row.
        out += static_cast<char>(vdtNoValue);
    }
}

TVCLDBIFData ReadVCLDBIF(std::string_view bytes)
{
    // This header error is thrown outside the try and so keeps its own message.
    if (bytes.size() < kMagic.size() + 1 || bytes.substr(0, kMagic.size()) != kMagic ||
        static_cast<std::uint8_t>(bytes[kMagic.size()]) != kVersion)
        throw Error("TDBGridEhImportAsVCLDBIF.ReadPrefix: Invalid VCLDBIF format");
    TVCLDBIFData data;
    try {
        BinaryReader r(bytes);
        r.Skip(kMagic.size() + 1);
        const std::int32_t count = r.ReadInt32();
        // Every column takes at least two bytes (its flag and the name's terminator).
        if (count < 0 || static_cast<std::size_t>(count) > r.Remaining() / 2)
            Invalid("column count " + std::to_string(count));
        data.Columns.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            TVCLDBIFColumn col;
            col.Visible = r.ReadByte() != 0;
            // The name runs to the next zero byte; it is read without the terminator, which is
            // then skipped.
            const std::string_view rest = r.PeekBytes(r.Remaining());
            const std::size_t zero = rest.find('\0');
            if (zero == std::string_view::npos)
                Invalid("field name without its end");
            col.FieldName = GbToUtf8(r.ReadBytes(zero));
            r.Skip(1);
            data.Columns.push_back(std::move(col));
        }
        std::vector<TVCLDBIFCell> row;
        for (;;) {
            const auto type = static_cast<TVCLDBIFType>(r.ReadByte());
            if (type == vdtEnd)
                break;
            // With no columns a row could never fill, so any cell before the end byte is rejected.
            if (count == 0)
                Invalid("cells without columns");
            TVCLDBIFCell cell;
            cell.Type = type;
            switch (type) {
            case vdtNoValue:
            case vdtNull:
                break;
            case vdtInteger:
                cell.Integer = r.ReadInt32();
                break;
            case vdtFloat:
                cell.Float = r.ReadDouble();
                break;
            case vdtString:
            case vdtBytes: {
                const std::int32_t n = r.ReadInt32();
                if (n < 0 || static_cast<std::size_t>(n) > r.Remaining())
                    Invalid("cell length " + std::to_string(n));
                std::string raw = r.ReadBytes(static_cast<std::size_t>(n));
                cell.Text = type == vdtString ? GbToUtf8(raw) : std::move(raw);
                break;
            }
            default:
                Invalid("cell type " + std::to_string(static_cast<int>(type)));
            }
            row.push_back(std::move(cell));
            // A row is complete after exactly count cells.
            if (row.size() == static_cast<std::size_t>(count)) {
                data.Rows.push_back(std::move(row));
                row.clear();
            }
        }
        // Bytes after the end byte are ignored: clipboards may hand out rounded-up blocks.
        if (!row.empty())
            Invalid("incomplete last row");
    } catch (const Error& e) {
        const std::string what = e.what();
        // Errors that already carry the prefix pass unchanged; any other Error gets the prefix
        // added in front of its message.
        if (what.rfind("Invalid VCLDBIF format", 0) == 0)
            throw;
        Invalid(what);
    }
    return data;
}

} // namespace vantaro
