// The data dictionary window: variables in categories with their values (a system variable, a
// dataset's field or a free expression), the aliases of datasets and their fields, and the aliases of
// the report data sources; OK writes the three lists back into the report's dictionary.
#pragma once

#include "report/engine/BandEngine.h"
#include "report/script/DataDictionary.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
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

// The variable list as text ("编辑列表"): each category on a line of its own, each of its variables
// after it on a line starting with a blank. Read back, lines starting with blanks are variables of the
// category above (trimmed; lines before the first category are dropped), other non-empty lines are
// categories; a variable keeps the value it had under the same name; a name given twice counts once.
std::vector<std::string> frDictListText(const std::vector<TfrDictCategory>& categories);
std::vector<TfrDictCategory> frDictFromListText(const std::vector<std::string>& lines,
                                                const std::vector<TfrDictCategory>& before);

// One alias tab: every name there is on the left, the names given aliases on the right with their
// aliases (column "别名"); with a field source, the fields of the chosen name below, each with an
// alias or excluded from the field lists. Aliases that would make a name ambiguous are refused.
class TfrDictAliasPage : public QWidget {
public:
    using FieldSource = std::function<std::vector<std::string>(const std::string& name)>;
    TfrDictAliasPage(const std::string& allCaption, const std::string& nameCaption, FieldSource fields,
                     QWidget* parent);

    // Fills the page from a list of the dictionary (name -> alias; "name.field" -> field alias, empty
    // for an excluded field); `all` are the names there are now. Entries the page cannot show are
    // kept as they are.
    void Load(const TfrVariables& list, const std::vector<std::string>& all);
    // Appends the page's entries to the list.
    void Store(TfrVariables& list) const;

    QListWidget* All() const { return all_; }
    QTreeWidget* Aliased() const { return aliased_; }
    QTreeWidget* Fields() const { return fields_; }
    QCheckBox* Exclude() const { return exclude_; }

    // The buttons' and fields' commands; false when refused.
    bool Add(const std::string& name);     // to the right; its alias starts as its name
    bool Remove(const std::string& name);  // back to the left, its field aliases with it
    bool SetAlias(const std::string& name, const std::string& alias);
    void Choose(const std::string& name);  // the entry whose fields are shown
    // On the chosen entry: an empty alias gives the field back its own name.
    bool SetFieldAlias(const std::string& field, const std::string& alias);
    void SetFieldExcluded(const std::string& field, bool excluded);

private:
    struct FieldAlias {
        std::string Field;
        std::string Alias;  // empty: excluded
    };
    struct Entry {
        std::string Name, Alias;
        std::vector<FieldAlias> Fields;
    };
    Entry* Find(const std::string& name);
    Entry* Current();
    bool Refused(const std::string& alias, const Entry* entry, const std::string* field) const;
    void ShowEntries();
    void ShowFields();
    void ShowEntryRow(QTreeWidgetItem* item);
    void ShowField(const std::string& field);
    void ShowFieldRow(QTreeWidgetItem* item);
    void ShowExclude();

    FieldSource source_;
    std::vector<std::string> known_;  // every name seen: the left list is these minus the right
    std::vector<Entry> entries_;
    std::vector<std::pair<std::string, Variant>> kept_;
    std::string current_;
    bool showing_ = false;
    QListWidget* all_ = nullptr;
    QTreeWidget* aliased_ = nullptr;
    QTreeWidget* fields_ = nullptr;
    QCheckBox* exclude_ = nullptr;
};

class TfrDictForm : public QDialog {
public:
    TfrDictForm(TfrReport& report, QWidget* parent);
    QTabWidget* Tabs() const { return tabs_; }
    QTreeWidget* Tree() const { return tree_; }
    // The chosen variable's value as stored; typed into only with "表达式" checked.
    QLineEdit* Value() const { return value_; }
    QCheckBox* ExpressionCheck() const { return expr_; }
    // "系统变量" and the datasets (by their aliases); the system variables or the chosen dataset's fields.
    QListWidget* ValueSources() const { return sources_; }
    QListWidget* ValueItems() const { return items_; }
    TfrDictAliasPage* FieldAliases() const { return aliases_; }
    TfrDictAliasPage* BandSources() const { return bandSources_; }

    // The buttons' commands ("新建目录", "新建变量", "编辑", "删除", "[无]").
    void NewCategory(const std::string& name);
    void NewVariable(const std::string& name);
    void Rename(const std::string& name);
    void Remove();
    void ClearValue();
    // "编辑列表": the variable list as text and back (see frDictListText).
    std::vector<std::string> ListText();
    void SetListText(const std::vector<std::string>& lines);
    void accept() override;

private:
    QWidget* BuildVariables();
    void Fill(const std::vector<TfrDictCategory>& categories);
    std::vector<TfrDictCategory> Collected() const;
    void ShowValue();
    void StoreValue();
    void RefreshSources();
    void FillItems(int source);
    void ShowInLists(const std::string& value, bool setCheck);
    void ItemChosen(int row);
    void SetExpressionMode(bool on);
    QTreeWidgetItem* CategoryOf(QTreeWidgetItem* item) const;
    bool Taken(const std::string& name) const;

    TfrReport& report_;
    TfrDesignContext context_;
    // The aliases as the window shows them, for the value lists and for turning aliases into names.
    TfrDataDictionary shown_;
    QTabWidget* tabs_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLineEdit* value_ = nullptr;
    QCheckBox* expr_ = nullptr;
    QPushButton* build_ = nullptr;
    QPushButton* none_ = nullptr;
    QListWidget* sources_ = nullptr;
    QListWidget* items_ = nullptr;
    TfrDictAliasPage* aliases_ = nullptr;
    TfrDictAliasPage* bandSources_ = nullptr;
    QTreeWidgetItem* shownItem_ = nullptr;
    bool syncing_ = false;
};

} // namespace vantaro
