/*
 * Moves a column's look between a grid column and the four samples of the grid settings dialog,
 * sets which columns show by their position, and derives where a query's grid settings file lies.
 * ColumnLookOf and ApplyColumnLook handle the same four properties: data font and colour, title
 * colour and font.
 */
#include "app/GridSettings.h"

#include "grid/ColumnEh.h"

#include <filesystem>

namespace vantaro {

TColumnLook InitialColumnLook()
{
    TColumnLook look;
    look.DataColor = clHighlightText;
    look.TitleColor = clActiveBorder;
    // The samples' own fonts: "宋体" for the backgrounds, "MS Sans Serif" for the fonts.
    look.DataFont.name = "MS Sans Serif";
    look.DataFont.height = 13;
    look.DataFont.color = clBlack;
    // The title sample starts with the same font as the data sample.
    look.TitleFont = look.DataFont;
    return look;
}

TColumnLook ColumnLookOf(const TColumnEh& column)
{
    TColumnLook look;
    look.DataFont = column.Font();
    look.DataColor = column.Color();
    look.TitleColor = column.Title().Color();
    look.TitleFont = column.Title().Font();
    return look;
}

void ApplyColumnLook(TColumnEh& column, const TColumnLook& look)
{
    column.SetFont(look.DataFont);
    column.SetColor(look.DataColor);
    column.Title().SetColor(look.TitleColor);
    column.Title().SetFont(look.TitleFont);
}

void ApplyColumnVisibility(TDBGridColumnsEh& columns, const std::vector<bool>& visible)
{
    columns.BeginUpdate();
    // Only positions that both lists have are touched: with 5 columns and 3 flags, columns 3 and 4
    // keep their visibility; with 3 columns and 5 flags, the last two flags are ignored.
    const int n = std::min(columns.Count(), static_cast<int>(visible.size()));
    for (int i = 0; i < n; ++i)
        columns[i].SetVisible(visible[static_cast<std::size_t>(i)]);
    columns.EndUpdate();
}

std::string GridSettingsPath(const std::string& queryPath)
{
    // Only the last extension is swapped: "q/Sales.qry" becomes "q/Sales.gs", "a.b.qry" becomes
    // "a.b.gs", and a path without an extension gets ".gs" appended.
    return std::filesystem::path(queryPath).replace_extension(".gs").string();
}

} // namespace vantaro
