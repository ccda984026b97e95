// The grid as an RTF table: one table row per title level, record and footer row, each cell with
// its borders, shading, alignment and a text run in its font and colours. The body is written first
// while the colour and font tables are collected; the tables then lead the output.
#pragma once

#include "gridprint/export/GridExport.h"

#include <map>
#include <string>
#include <vector>

namespace vantaro {

class TDBGridEhExportAsRTF : public TDBGridEhExport {
protected:
    void WritePrefix() override;
    void WriteSuffix() override;
    void WriteTitle(const TColumnsEhList& columns) override;
    void WriteRecord(const TColumnsEhList& columns) override;
    void WriteDataCell(TColumnEh& column, const TColCellParamsEh& params) override;
    void WriteFooter(const TColumnsEhList& columns, int footerRow) override;
    void WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment alignment,
                         vantaro::Color background, const vantaro::Font& font, TColumnEh& column) override;

private:
    struct Cell {
        std::string Text;
        TAlignment Alignment = taLeftJustify;
        vantaro::Color Background = clWindow;
        vantaro::Font CellFont;
        int Width = 0;              // screen pixels
        bool LeftBorder = true, RightBorder = true;
        std::string Spacing;        // twips before and after the paragraph
    };
    void WriteRow(const std::vector<Cell>& cells);
    std::string TextRun(const Cell& cell);
    int ColorIndex(vantaro::Color c);
    int FontIndex(const std::string& name);
    std::string CellSpacing() const;

    std::string body_;
    std::vector<std::string> colors_;          // "%3d%3d%3d" keys in first-use order
    std::map<std::string, int> colorIndex_;
    std::vector<std::string> fonts_;
    std::map<std::string, int> fontIndex_;
    std::vector<Cell> row_;
};

// Text escaped for an RTF run: backslash and braces escaped, characters beyond ASCII as \uN? (so
// any reader gets Chinese text right, whatever its code page), line breaks as \line. Bytes that are
// not UTF-8 go out as U+FFFD, counted in `replaced`.
std::string RtfEscape(const std::string& text, std::size_t& replaced);
std::string RtfEscape(const std::string& text);

} // namespace vantaro
