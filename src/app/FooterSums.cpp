#include "app/FooterSums.h"

#include "grid/DBGridEh.h"

namespace vantaro {

namespace {

bool IsNumeric(const TColumnEh& column) {
    const TField* f = column.Field();
    return f && (IsIntegerType(f->DataType()) || IsFloatType(f->DataType()));
}

// The float mask without its decimals ("#,##0.00" gives "#,##0"); "0" when it has no integer part.
std::string IntegerMask(const std::string& floatMask) {
    const std::string mask = floatMask.substr(0, floatMask.find(';'));
    const std::size_t point = mask.find('.');
    std::string whole = mask.substr(0, point);
    return whole.find_first_of("0#") == std::string::npos ? std::string("0") : whole;
}

} // namespace

void ConfigureFooterSums(TDBGridEh& grid, bool on, const std::string& floatMask) {
    // No result, no totals: a failed or closed query shows no empty footer row.
    on = on && grid.DataLinkActive();
    TDBGridColumnsEh& columns = grid.Columns();
    columns.BeginUpdate();
    const TColumnsEhList& visible = grid.VisibleColumns();
    // Nothing to add up (a list of names): no row that holds only its label.
    bool anyNumber = false;
    for (const TColumnEh* column : visible)
        anyNumber = anyNumber || (column != visible.front() && IsNumeric(*column));
    on = on && anyNumber;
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
            // A count adds up to a whole number: "562", not "562.00".
            footer.SetDisplayFormat(IsIntegerType(column.Field()->DataType()) ? IntegerMask(floatMask) : floatMask);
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
