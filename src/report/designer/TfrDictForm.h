// The data dictionary window's variables: a tree of categories and their variables with values
// (expression texts); OK writes the variable list back into the report's dictionary. The field
// aliases and band data sources are kept as they are.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantaro {

class TfrReport;

struct TfrDictVariable {
    std::string Name;
    std::string Value;  // expression text; empty for none
};
struct TfrDictCategory {
    std::string Name;
    std::vector<TfrDictVariable> Variables;
};

// The categories of a variable list (names beginning with one blank) and back; variables before the
// first category are dropped, as the window cannot show them.
std::vector<TfrDictCategory> frDictCategories(const TfrReport& report);
void frStoreDictCategories(TfrReport& report, const std::vector<TfrDictCategory>& categories);

class TfrDictForm : public QDialog {
public:
    TfrDictForm(TfrReport& report, QWidget* parent);
    QTreeWidget* Tree() const { return tree_; }
    QLineEdit* Value() const { return value_; }
    // The buttons' commands ("新建目录", "新建变量", "编辑", "删除"); names come from the hook when set.
    void NewCategory(const std::string& name);
    void NewVariable(const std::string& name);
    void Rename(const std::string& name);
    void Remove();
    void accept() override;

private:
    void Fill();
    void ShowValue();
    void StoreValue();
    QTreeWidgetItem* CategoryOf(QTreeWidgetItem* item) const;
    bool Taken(const std::string& name) const;
    TfrReport& report_;
    QTreeWidget* tree_ = nullptr;
    QLineEdit* value_ = nullptr;
    QTreeWidgetItem* shown_ = nullptr;
};

} // namespace vantaro
