// The reader of the grid's VCLDBIF stream, apart from the writer so that what reads untrusted bytes
// links on its own (the fuzz target needs nothing of the grid).
#include "gridprint/export/ExportVCLDBIF.h"

#include "base/BinaryStream.h"
#include "base/Codec.h"
#include "base/Error.h"

namespace vantaro {

namespace {

// Every failure message starts with the same prefix, which the catch at the end uses to tell these
// errors from others.
[[noreturn]] void Invalid(const std::string& what) { throw Error("Invalid VCLDBIF format: " + what); }

} // namespace

TVCLDBIFData ReadVCLDBIF(std::string_view bytes)
{
    // A stream shorter than the magic plus its version byte, with other magic bytes, or of another
    // version is rejected before any parsing.
    if (bytes.size() < kVCLDBIFMagic.size() + 1 || bytes.substr(0, kVCLDBIFMagic.size()) != kVCLDBIFMagic ||
        static_cast<std::uint8_t>(bytes[kVCLDBIFMagic.size()]) != kVCLDBIFVersion)
        throw Error("TDBGridEhImportAsVCLDBIF.ReadPrefix: Invalid VCLDBIF format");
    TVCLDBIFData data;
    try {
        BinaryReader r(bytes);
        r.Skip(kVCLDBIFMagic.size() + 1);
        const std::int32_t count = r.ReadInt32();
        // Every column takes at least two bytes (its flag and the name's terminator).
        if (count < 0 || static_cast<std::size_t>(count) > r.Remaining() / 2)
            Invalid("column count " + std::to_string(count));
        data.Columns.reserve(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            TVCLDBIFColumn col;
            col.Visible = r.ReadByte() != 0;
            // The field name runs to the first zero byte and is converted with GbToUtf8; the zero
            // itself is skipped after.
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
            // Cells with no columns could never complete a row, so they are refused at once.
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
                // A negative length, or one longer than the bytes left, is refused before reading.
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
            // Rows are formed by counting cells: every count cells close a row, so 7 cells with 3
            // columns leave one cell over and fail as an incomplete last row.
            if (row.size() == static_cast<std::size_t>(count)) {
                data.Rows.push_back(std::move(row));
                row.clear();
            }
        }
        // Bytes after the end byte are ignored: clipboards may hand out rounded-up blocks.
        if (!row.empty())
            Invalid("incomplete last row");
    } catch (const Error& e) {
        // Errors that already carry the prefix pass through unchanged; any other Error raised
        // inside is thrown again with the prefix added.
        const std::string what = e.what();
        if (what.rfind("Invalid VCLDBIF format", 0) == 0)
            throw;
        Invalid(what);
    }
    return data;
}

} // namespace vantaro
