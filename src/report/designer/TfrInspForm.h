// The object inspector: the property rows of the page, the selected object or the properties every
// selected object shares, their shown texts by kind word, and the typed values turned back into
// property values for the editing model's property setting.
#pragma once

#include "report/designer/DesignerModel.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace vantaro {

// Kind word bits as the inspector reads them.
inline constexpr std::uint16_t ikText = 1, ikInteger = 2, ikFloat = 4, ikBoolean = 8, ikColor = 16, ikEnum = 32,
                               ikDialog = 64, ikSize = 128, ikSingle = 256;

struct TfrInspRow {
    std::string Name;
    std::uint16_t Kind = 0;
    std::string Text;                // empty when the selected objects differ
    std::vector<std::string> Items;  // drop-down entries: enumeration names, colour names, False/True
};

struct TfrInspContent {
    std::string Title;
    std::vector<TfrInspRow> Rows;  // sorted by name
};

// The 42 colour names, in the order of the drop-down list.
const std::vector<std::string>& frInspColorNames();
// A colour's name when it has one of the 42, otherwise "$" + six hexadecimal digits.
std::string frInspColorText(Color c);

// The rows for the model's current page and selection.
TfrInspContent frInspectorContent(TfrDesignerModel& model);
// The shown text of a property value.
std::string frInspFormat(const TfrDesignerModel& model, const TfrPropRec& rec, const Variant& value);
// A typed text as the property value (sizes stay in the designer's units); throws Error when the
// text does not convert.
Variant frInspParse(const TfrDesignerModel& model, const TfrPropRec& rec, const std::string& text);
// Commits a typed text of a row through the model; throws Error when it does not convert or is refused.
void frInspCommit(TfrDesignerModel& model, const TfrInspRow& row, const std::string& text);
// The text a double-click gives: a boolean toggled, an enumeration stepped to its next item (after the
// last back to the first); empty for other kinds.
std::string frInspNextValue(const TfrInspRow& row);

// The inspector window ("对象查看器").
class TfrInspForm : public QWidget {
public:
    TfrInspForm(TfrDesignerModel& model, QWidget* parent);

    // Refills the rows from the model (after selection, page or document changes).
    void Refill();
    // Dialog editors of properties with kind bit 64, by property name (case as listed).
    std::map<std::string, std::function<void()>> Editors;
    // Shows an error of a refused value.
    std::function<void(const std::string&)> ShowError;

    int SplitterPos() const;
    void SetSplitterPos(int pos);  // at least 20
    const TfrInspContent& Content() const { return content_; }
    QTableWidget* Table() const { return table_; }
    // Commits a text typed into a row (by property name); false when refused.
    bool CommitText(const std::string& name, const std::string& text);
    // The double-click of a row: toggles, steps, opens the colour or editor dialog.
    void RowDoubleClicked(int row);

protected:
    // Enter on a row with an editor opens it (a double click already does).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const TfrInspRow* RowOf(const std::string& name) const;
    TfrDesignerModel& model_;
    TfrInspContent content_;
    QLabel* title_ = nullptr;
    QTableWidget* table_ = nullptr;
    bool filling_ = false;
};

} // namespace vantaro
