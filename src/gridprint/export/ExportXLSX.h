// The grid as an Office Open XML workbook (through libxlsxwriter): every row the export covers (up
// to the format's 1,048,576), numbers as numbers, dates as dates in the date mask, titles bold and
// frozen, footer totals as numbers. For grids beyond the worksheet format's 65,536 rows, or by choice.
#pragma once

#include "gridprint/export/GridExport.h"

#include "base/File.h"

#include <memory>
#include <string>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace vantaro {

// A number cell of a workbook and the shortest text that reads back as exactly its double.
struct TExactNumber {
    unsigned Row = 0;
    unsigned Col = 0;
    std::string Text;
};

// The workbook's bytes with the values of the given cells of its first sheet written as their texts
// (the cells in the order they were written). The archive is rebuilt around the changed sheet.
std::string PutExactNumbers(const std::string& xlsx, const std::vector<TExactNumber>& cells);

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
    void Check(int error, const char* what);
    void WriteString(const std::string& text, lxw_format* format);
    void WriteNumber(double v, lxw_format* format);
    void Advance();
    void Discard();

    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* titleFormat_ = nullptr;
    lxw_format* footerFormat_ = nullptr;
    std::vector<lxw_format*> formats_;  // per exported column: its number or date format, or null
    std::unique_ptr<TScratchFolder> folder_; // private temporary folder of the workbook file
    std::string file_;
    unsigned row_ = 0;
    unsigned col_ = 0;
    // Cells whose number the library writes with too few digits to read back the same double, with
    // the text that does (put into the sheet once the library has written it).
    std::vector<TExactNumber> exact_;
};

// A cell text as the workbook stores it: a literal "_xHHHH_" escaped as "_x005F_xHHHH_", which
// readers turn back into the text itself.
std::string EscapeSpreadsheetText(const std::string& text);

// A date-time picture of the program ("yyyy-mm-dd hh:nn:ss", "nn" for minutes) as a spreadsheet
// number format ("yyyy-mm-dd hh:mm:ss").
std::string SpreadsheetDateFormat(const std::string& mask);

} // namespace vantaro
