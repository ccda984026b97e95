// The grid settings of the result grid without their dialog: which columns show, the look the dialog's
// samples hold and its application to columns, and where a query's grid settings file lies.
#pragma once

#include "base/Colors.h"
#include "platform/Canvas.h"

#include <string>
#include <vector>

namespace vantaro {

class TColumnEh;
class TDBGridColumnsEh;

// What the dialog's four samples hold: data font and background, title font and background.
struct TColumnLook {
    Font DataFont;
    Color DataColor = clWindow;
    Color TitleColor = clBtnFace;
    Font TitleFont;
};

// The samples' look when the dialog first opens.
TColumnLook InitialColumnLook();
// The look a column shows now.
TColumnLook ColumnLookOf(const TColumnEh& column);
// Gives the column the look (its font and colour, its title's colour and font).
void ApplyColumnLook(TColumnEh& column, const TColumnLook& look);

// Column i gets visible[i] (columns beyond the list are left alone).
void ApplyColumnVisibility(TDBGridColumnsEh& columns, const std::vector<bool>& visible);

// The grid settings file of a query: its path with the extension replaced by ".gs".
std::string GridSettingsPath(const std::string& queryPath);

} // namespace vantaro
