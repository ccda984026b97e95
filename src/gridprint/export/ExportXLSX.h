// The grid as an Office Open XML workbook: every row the export covers (up
// to the format's 1,048,576), numbers as numbers, dates as dates in the date mask, titles bold and
// frozen, footer totals as numbers. For grids beyond the worksheet format's 65,536 rows, or by choice.
#pragma once

#include "gridprint/export/GridExport.h"

#include <memory>
#include <string>
#include <vector>

namespace vantaro {

class TXlsxWriter;

class TDBGridEhExportAsXLSX : public TDBGridEhExport {
public:
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxCols = 16384;

    TDBGridEhExportAsXLSX();
    ~TDBGridEhExportAsXLSX() override;
    // Number format of date and time cells, as a picture string of the program ("yyyy-mm-dd hh:nn");
    // empty: the column's display format, else by the field's type.
    std::string DateMask;
    // Name of the worksheet.
    std::string SheetName = "Sheet1";

protected:
    void WritePrefix() override;
    void WriteSuffix() override;
    void WriteTitle(const TColumnsEhList& columns) override;
    void WriteDataCell(TColumnEh& column, const TColCellParamsEh& params) override;
    void WriteFooterCell(int dataCol, int footerRow, const std::string& text, TAlignment alignment,
                         vantaro::Color background, const vantaro::Font& font, TColumnEh& column) override;

private:
    void StartRow();
    void WriteString(const std::string& text, int style);
    void WriteNumber(double v, int style);
    void Advance();

    std::unique_ptr<TXlsxWriter> book_;
    int titleStyle_ = 0;
    int footerStyle_ = 0;
    std::vector<int> styles_;  // per exported column: its number or date format (0: none)
    unsigned row_ = 0;
    unsigned col_ = 0;
    long long rowStarted_ = -1;  // the last row begun in the sheet
};

// A date-time picture of the program ("yyyy-mm-dd hh:nn:ss", "nn" for minutes) as a spreadsheet
// number format ("yyyy-mm-dd hh:mm:ss").
std::string SpreadsheetDateFormat(const std::string& mask);

} // namespace vantaro
