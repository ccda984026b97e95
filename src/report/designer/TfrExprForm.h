// The expression builder and its dialogs: fields, variables, functions (from the registry of
// function descriptions) and a function's arguments; plus the rules they build their texts by.
#pragma once

#include "report/engine/BandEngine.h"

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QLineEdit;
class QListWidget;
class QTreeWidget;
class QLabel;

namespace vantaro {

class TfrReport;

// A chosen name as inserted into an expression: bare when it is only upper-case letters A-Z, digits,
// "." and "_", otherwise in "[" "]".
std::string frExprName(const std::string& name);
// The system variables as the variable dialog shows them and the names they stand for.
const std::vector<std::pair<std::string, std::string>>& frSystemVariables();
// A field reference: dataset + "." + quoted field.
std::string frFieldRef(const std::string& dataset, const std::string& field);
// The call form (before "/") and the explanation (after it) of a description.
std::pair<std::string, std::string> frSplitDescription(const std::string& description);
// How many argument fields a call form enables: the first always, one more per comma (at most 3).
int frArgumentFields(const std::string& callForm);
// name + "(" + a1 [+ ", " + a2] [+ ", " + a3] + ")".
std::string frFunctionCall(const std::string& name, const std::string& a1, const std::string& a2,
                           const std::string& a3);

// The expression builder ("表达式编辑器").
class TfrExprForm : public QDialog {
public:
    TfrExprForm(TfrReport& report, QWidget* parent);
    std::string Text() const;
    void SetText(const std::string& text);
    // Inserts at the cursor.
    void Insert(const std::string& text);
    QLineEdit* Edit() const { return edit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrReport& report_;
    QLineEdit* edit_ = nullptr;
};

// Field dialog ("插入数据字段"): datasets and dictionary categories; result a field reference or a
// variable name. The chosen dataset is remembered while the program runs.
class TfrFieldsForm : public QDialog {
public:
    TfrFieldsForm(TfrReport& report, QWidget* parent);
    ~TfrFieldsForm() override;
    std::string Result() const;
    QListWidget* Sources() const { return sources_; }
    QListWidget* Items() const { return items_; }

private:
    void Fill(int source);
    TfrReport& report_;
    TfrDesignContext context_;
    QListWidget* sources_ = nullptr;
    QListWidget* items_ = nullptr;
    int categoriesFrom_ = 0;
};

// Variable dialog ("变量").
class TfrVarForm : public QDialog {
public:
    TfrVarForm(TfrReport& report, QWidget* parent);
    std::string Result() const;
    QListWidget* Categories() const { return cats_; }
    QListWidget* Items() const { return items_; }

private:
    void Fill(int category);
    TfrReport& report_;
    QListWidget* cats_ = nullptr;
    QListWidget* items_ = nullptr;
};

// Function dialog ("可用函数").
class TfrFuncForm : public QDialog {
public:
    explicit TfrFuncForm(QWidget* parent);
    std::string Result() const;  // the function name
    QTreeWidget* Tree() const { return tree_; }
    QListWidget* Items() const { return items_; }
    QLabel* CallForm() const { return call_; }

private:
    void Fill(const std::string& category);
    QTreeWidget* tree_ = nullptr;
    QListWidget* items_ = nullptr;
    QLabel* call_ = nullptr;
    QLabel* explanation_ = nullptr;
};

// Argument dialog ("函数参数").
class TfrFuncArgForm : public QDialog {
public:
    TfrFuncArgForm(TfrReport& report, const std::string& name, QWidget* parent);
    std::string Result() const;
    QLineEdit* Argument(int i) const { return args_[i]; }

private:
    std::string name_;
    QLineEdit* args_[3] = {nullptr, nullptr, nullptr};
};

// Run the dialogs modally; false when cancelled.
bool frRunExprForm(QWidget* parent, TfrReport& report, std::string& expression);
bool frRunFieldsForm(QWidget* parent, TfrReport& report, std::string& result);

} // namespace vantaro
