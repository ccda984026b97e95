// The dictionary editor: the lines of "dict.dat" in a list, one line edited at a time.
#pragma once

#include "base/Codec.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStatusBar;

namespace vantaro {

class TDictEdit : public QDialog {
public:
    TDictEdit(const std::string& programFolder, QWidget* parent);

    void OpenFile();       // "打开"
    void SaveFile();       // "保存字典"
    void DeleteLine();     // "删除(&D)"
    void AddLine();        // "添加(&A)"
    void StoreLine();      // "保存(&S)"
    void SelectLine(int row);

    QListWidget* List() const { return list_; }
    QLineEdit* KeyEdit() const { return eId_; }
    QComboBox* StyleBox() const { return eCombobox_; }
    QLineEdit* ListEdit() const { return eList_; }

private:
    std::string DictionaryPath() const;

    std::string programFolder_;
    TextEncoding encoding_ = TextEncoding::Gb;
    QListWidget* list_;
    QLineEdit* eId_;
    QComboBox* eCombobox_;
    QLineEdit* eList_;
    QStatusBar* status_;
};

} // namespace vantaro
