// The print dialog ("打印"): printer choice and its properties, copies and collation, the pages to
// print (all, the current page or typed ranges) and the odd/even choice. Choosing a printer selects
// it at once; leaving the dialog without OK selects the printer it opened with again.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vantaro {

// What the dialog asks the report to print.
struct TfrPrintChoice {
    std::string Pages;  // page-range text; empty for every page
    int Copies = 1;
    bool Collate = true;
    int OddEven = 0;    // 0 all, 1 odd, 2 even
};

class TfrPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrPrintForm(QWidget* parent = nullptr);

    // Fills the controls from the printer wrapper and the initial copies and collation.
    void SetUp(int copies, bool collate);
    // The choice made; the current page stands for "当前页(&g)".
    TfrPrintChoice Choice(int currentPage) const;

    void done(int result) override;

private:
    void PrinterChosen(int index);
    void UpdateCollatePicture();

    QComboBox* cb1_;
    QPushButton* propButton_;
    QSpinBox* e1_;
    QCheckBox* collateCB_;
    QLabel* collatePicture_;
    QRadioButton* rb1_;
    QRadioButton* rb2_;
    QRadioButton* rb3_;
    QLineEdit* e2_;
    QComboBox* cb2_;
    int openedWith_ = -1;
    bool filling_ = false;
};

} // namespace vantaro
