/*
 * Serialises the exported columns and records into the VCLDBIF byte stream. WritePrefix writes the
 * header from ExpCols, each data cell adds one typed value, and WriteSuffix closes the stream with
 * the end byte. Titles and footers add nothing. Every branch of WriteDataCell writes exactly one
 * cell, so each row holds one cell per header column.
 */
#include "gridprint/export/ExportVCLDBIF.h"

#include "base/BinaryStream.h"
#include "base/Codec.h"
#include "base/Error.h"
#include "db/Field.h"
#include "db/Query.h"

#include <limits>

namespace vantaro {

namespace {

void PutInt32(std::string& out, std::int32_t v)
{
    // Little-endian, whatever the host. Example: 300 becomes 2C 01 00 00.
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void PutCounted(std::string& out, std::uint8_t type, const std::string& bytes)
{
    // The length has to fit the signed 32-bit count that follows the type byte. A longer value
    // throws instead of writing a wrapped length.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw Error("VCLDBIF: 单元格内容过长");
    out += static_cast<char>(type);
    PutInt32(out, static_cast<std::int32_t>(bytes.size()));
    out += bytes;
}

} // namespace

void TDBGridEhExportAsVCLDBIF::WritePrefix()
{
    std::string& out = Stream();
    out += kVCLDBIFMagic;
    out += static_cast<char>(kVCLDBIFVersion);
    // The count comes from ExpCols, which is the same list whose cells WriteDataCell writes row by
    // row.
    PutInt32(out, static_cast<std::int32_t>(ExpCols().size()));
    for (TColumnEh* col : ExpCols()) {
        out += static_cast<char>(col->Visible() ? 1 : 0);
        // The field name is left empty: a paste matches columns by position.
        out += '\0';
    }
}

// This is vdtEnd, the byte the reader requires after the last row.
void TDBGridEhExportAsVCLDBIF::WriteSuffix() { Stream() += '\0'; }

void TDBGridEhExportAsVCLDBIF::WriteDataCell(TColumnEh& column, const TColCellParamsEh&)
{
    std::string& out = Stream();
    TField* f = column.Field();
    // A lookup field carries the value of its key field.
    if (f && f->FieldKind == fkLookup)
        f = f->DataSet().FindField(f->KeyFields);
    // When FindField finds no key field, the cell also goes out as vdtNoValue.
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
        // Date and time kinds go out as the variant's double, that is as day numbers. The other
        // kinds use AsFloat.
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
        // The text goes from UTF-8 to GB bytes. Large integers and booleans travel as their text
        // too.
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
        // An unlisted type still takes one byte, which keeps the cell count of the row intact.
        out += static_cast<char>(vdtNoValue);
    }
}

} // namespace vantaro
