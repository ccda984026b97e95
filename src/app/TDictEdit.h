// The dictionary editor: the entries of "dict.dat" in a table (key, the parameters of the query
// library that use it, input style, list SQL), one entry edited at a time. Changes reach the file
// only with "保存字典"; closing the window with changes not saved asks whether to save them, and
// what is not saved is dropped.
#pragma once

#include "base/Codec.h"

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;
class QPushButton;
class QStatusBar;

namespace vantaro {

// The input styles as the editor names them, in the order of its drop-down list.
struct TDictStyleName {
    const char* Style; // as stored in the file
    const char* Name;  // as the editor shows it
};
const std::vector<TDictStyleName>& DictStyleNames();
// The style's name for the table: its Chinese name, or the text itself marked as not a style.
std::string DictStyleCaption(const std::string& style);

class TDictEdit : public QDialog {
public:
    TDictEdit(const std::string& programFolder, QWidget* parent);

    void OpenFile();       // "打开"
    void SaveFile();       // "保存字典"
    void DeleteLine();     // "删除(&D)"
    void AddLine();        // "添加(&A)"
    void StoreLine();      // "保存(&S)"
    void SelectLine(int row);

    // The table's columns.
    enum Column { ColKey, ColNames, ColStyle, ColSql, ColumnCount };
    QTableWidget* List() const { return list_; }
    // The entries as the file holds them, one line each.
    int LineCount() const { return static_cast<int>(lines_.size()); }
    const std::string& Line(int row) const { return lines_.at(static_cast<std::size_t>(row)); }
    void SetCurrentRow(int row);
    int CurrentRow() const;
    // Whether the entries differ from the file as last opened or saved.
    bool Modified() const { return lines_ != savedLines_; }

    QLineEdit* KeyEdit() const { return eId_; }
    QComboBox* StyleBox() const { return eCombobox_; }
    QLineEdit* ListEdit() const { return eList_; }

    // Esc and the title bar's close button: asks about changes not saved first.
    void reject() override;

private:
    std::string DictionaryPath() const;
    // Shows the entries in the table.
    void Refill();
    void ShowRow(int row);
    // Asks about unsaved changes as the window closes: false when it is to stay open.
    bool MayClose();
    // The parameter captions of the query library's queries, by key in upper case.
    void ReadKeyUsers();

    std::string programFolder_;
    TextEncoding encoding_ = TextEncoding::Gb;
    std::vector<std::string> lines_;
    std::vector<std::string> savedLines_;
    std::map<std::string, std::string> keyUsers_;
    QTableWidget* list_;
    QLineEdit* eId_;
    QComboBox* eCombobox_;
    QLineEdit* eList_;
    QStatusBar* status_;
};

} // namespace vantaro
