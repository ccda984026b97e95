// The grid as an Excel worksheet of the oldest kind: a bare stream of little-endian BIFF records
// (BOF, CODEPAGE, LABEL, NUMBER, RK, BLANK, EOF), nothing else. Text goes out in the ANSI code page
// of a Chinese desktop (936), which the CODEPAGE record names so that any reader decodes it.
#pragma once

#include "base/Error.h"
#include "gridprint/export/GridExport.h"

#include <cstdint>

namespace vantaro {

// Raised before anything is written when the grid does not fit the format: more rows than its
// 16-bit row counter counts, or a text longer than a LABEL record holds. The workbook format
// (TDBGridEhExportAsXLSX) takes such a grid whole.
class TXlsLimitError : public Error {
public:
    using Error::Error;
};

// What the export says when it wrote characters as "?": how many, and that the workbook keeps them.
std::string ReplacedCharactersNotice(std::size_t replaced);

class TDBGridEhExportAsXLS : public TDBGridEhExport {
public:
    // Replaced() counts the characters the code page has no code for, written as "?".

    // Rows a worksheet can hold (row numbers 0 to 65535), titles and footers included.
    static constexpr int MaxRows = 65536;
    // Longest LABEL text in bytes: the record length (16 bits) less the 8 bytes before the text.
    static constexpr std::size_t MaxLabelBytes = 65527;

protected:
    void WritePrefix() override;
    void WriteSuffix() override;
    void WriteTitle(const TColumnsEhList& columns) override;
    void WriteDataCell(TColumnEh& column, const TColCellParamsEh& params) override;
    void WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment alignment,
                         vantaro::Color background, const vantaro::Font& font, TColumnEh& column) override;

private:
    void WriteLabel(const std::string& utf8);
    void WriteNumber(double v);
    void WriteRk(std::int32_t v);
    void WriteBlank();
    void CellHeader(std::uint16_t type, std::uint16_t length, std::uint16_t format);
    // After every cell the column advances; after the last exported column, the row.
    void IncColRow();

    std::uint16_t row_ = 0;
    std::uint16_t col_ = 0;
};

} // namespace vantaro
