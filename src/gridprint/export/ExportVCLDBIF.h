// The grid's own binary format for copying rows between grids ("VCLDBIF"): a header with the
// column count, one visibility byte and zero-terminated field name per column, then every cell as a
// type byte and its value, row by row; a zero byte ends it. No titles, no footers. The reader takes
// untrusted bytes (the clipboard) and checks every count and length against what remains.
#pragma once

#include "gridprint/export/GridExport.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

inline constexpr std::string_view kVCLDBIFMagic = "VCLDBIF";
inline constexpr std::uint8_t kVCLDBIFVersion = 1;

// Cell type bytes of the format.
enum TVCLDBIFType : std::uint8_t {
    vdtEnd = 0,
    vdtNoValue = 1,  // no field, or a field type the format does not carry
    vdtNull = 2,
    vdtInteger = 3,  // 32-bit integer
    vdtFloat = 4,    // 8-byte double; dates as day numbers
    vdtString = 5,   // 32-bit length + GB2312 bytes
    vdtBytes = 6,    // 32-bit length + raw bytes
};

class TDBGridEhExportAsVCLDBIF : public TDBGridEhExport {
protected:
    void WritePrefix() override;
    void WriteSuffix() override;
    void WriteTitle(const TColumnsEhList&) override {}
    void WriteDataCell(TColumnEh& column, const TColCellParamsEh& params) override;
    void WriteFooter(const TColumnsEhList&, int) override {}
    void WriteFooterCell(int, int, const std::string&, TAlignment, vantaro::Color, const vantaro::Font&,
                         TColumnEh&) override {}
};

// One cell as read back. Text of vdtString is UTF-8; vdtBytes keeps the raw bytes.
struct TVCLDBIFCell {
    TVCLDBIFType Type = vdtNoValue;
    std::int32_t Integer = 0;
    double Float = 0;
    std::string Text;
    bool operator==(const TVCLDBIFCell&) const = default;
};

struct TVCLDBIFColumn {
    bool Visible = true;
    std::string FieldName;
};

struct TVCLDBIFData {
    std::vector<TVCLDBIFColumn> Columns;
    std::vector<std::vector<TVCLDBIFCell>> Rows;
};

// Reads a whole stream. Throws vantaro::Error: "TDBGridEhImportAsVCLDBIF.ReadPrefix: Invalid VCLDBIF
// format" when the stream does not start with the format's header, "Invalid VCLDBIF format" with the
// fault when a count or length runs past the end, a type byte is unknown, the last row is incomplete
// or the end byte is missing. Bytes after the end byte are ignored.
TVCLDBIFData ReadVCLDBIF(std::string_view bytes);

} // namespace vantaro
