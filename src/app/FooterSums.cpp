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
    TDBGridColumnsEh& columns = grid.Columns();
    columns.BeginUpdate();
    const TColumnsEhList& visible = grid.VisibleColumns();
    for (int i = 0; i < columns.Count(); ++i) {
        TColumnEh& column = columns[i];
        TColumnFooterEh& footer = column.Footer();
        if (!on) {
            footer.SetValueType(TFooterValueType::fvtNon);
        } else if (IsNumeric(column)) {
            // A numeric first column keeps its total: a number says more than the label.
            footer.SetValueType(TFooterValueType::fvtSum);
            footer.SetFieldName({});
            footer.SetDisplayFormat(floatMask);
        } else if (!visible.empty() && visible.front() == &column) {
            footer.SetValueType(TFooterValueType::fvtStaticText);
            footer.SetValue("合计");
        } else {
            footer.SetValueType(TFooterValueType::fvtNon);
        }
    }
    grid.SetFooterRowCount(on ? 1 : 0);
    columns.EndUpdate();
    grid.SumList().SetActive(on);
}

} // namespace vantaro
