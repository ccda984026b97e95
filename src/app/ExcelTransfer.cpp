/*
 * Writes the grid's selection with its footer rows, first as XLS unless the workbook format is
 * preferred. When the XLS writer raises TXlsLimitError, its text is kept as the reason and the
 * same rows and footers go to the XLSX writer instead.
 */
#include "app/ExcelTransfer.h"

#include "grid/DBGridEh.h"
#include "gridprint/export/ExportXLS.h"
#include "gridprint/export/ExportXLSX.h"

#include <filesystem>

namespace vantaro {

TExcelTransfer TransferToExcel(TDBGridEh& grid, const std::string& programFolder, bool preferXlsx,
                               const std::string& dateMask)
{
    TExcelTransfer result;
    const std::unique_ptr<TExportRows> rows = ExportRowsOf(grid, false);
    // With nothing selected, the result returns with an empty Path and no file is written.
    if (!rows)
        return result;
    const TGridExportFooters footers(grid);
    const std::filesystem::path folder(programFolder);
    if (!preferXlsx) {
        try {
            result.Path = (folder / "temp.xls").string();
            TDBGridEhExportAsXLS exporter;
            exporter.SetDBGridEh(&grid);
            exporter.SetFooters(&footers);
            exporter.ExportToFile(result.Path, rows.get());
            result.Replaced = exporter.Replaced();
            return result;
        } catch (const TXlsLimitError& e) {
            // Nothing was written: the workbook takes the whole selection instead.
            result.Reason = e.what();
        }
    }
    // Reached by preference (Reason empty) or by the fallback (Reason set); Path is overwritten
    // with the workbook's name.
    result.Xlsx = true;
    result.Path = (folder / "temp.xlsx").string();
    TDBGridEhExportAsXLSX exporter;
    exporter.SetDBGridEh(&grid);
    exporter.SetFooters(&footers);
    exporter.DateMask = dateMask;
    exporter.ExportToFile(result.Path, rows.get());
    result.Replaced = exporter.Replaced();
    return result;
}

} // namespace vantaro
