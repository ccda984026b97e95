#include "app/FooterSums.h"

#include "grid/DBGridEh.h"

namespace vantaro {

namespace {

bool IsNumeric(const TColumnEh& column) {
    const TField* f = column.Field();
    return f && (IsIntegerType(f->DataType()) || IsFloatType(f->DataType()));
}

} // namespace

void ConfigureFooterSums(TDBGridEh& grid, bool on, const std::string& floatMask) {
    // No result, no totals: a failed or closed query shows no empty footer row.
    on = on && grid.DataLinkActive();
    TDBGridColumnsEh& columns = grid.Columns();
    columns.BeginUpdate();
    const TColumnsEhList& visible = grid.VisibleColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        TColumnEh& column = columns[i];
        TColumnFooterEh& footer = column.Footer();
        const bool first = !visible.empty() && visible.front() == &column;
        if (!on) {
            footer.SetValueType(TFooterValueType::fvtNon);
        } else if (first) {
            // The row's label, whatever the first column holds (often a record number, whose sum
            // would mean nothing).
            footer.SetValueType(TFooterValueType::fvtStaticText);
            footer.SetValue("合计");
        } else if (IsNumeric(column)) {
            footer.SetValueType(TFooterValueType::fvtSum);
            footer.SetFieldName({});
            footer.SetDisplayFormat(floatMask);
            // A total cut off at the left would read as another number: it ends in "..." instead.
            footer.SetEndEllipsis(true);
        } else {
            footer.SetValueType(TFooterValueType::fvtNon);
        }
    }
    grid.SetFooterRowCount(on ? 1 : 0);
    columns.EndUpdate();
    grid.SumList().SetActive(on);
}

} // namespace vantaro
