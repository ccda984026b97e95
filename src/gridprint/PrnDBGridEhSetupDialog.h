// TfPrnDBGridEhSetupDialog ("打印设置"): the grid print component's own dialog for margins, fitting
// options and the print font; TPrintDBGridEh::PrinterSetupDialog fills it and reads it back.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace vantaro {

class TPrintDBGridEh;

class TfPrnDBGridEhSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfPrnDBGridEhSetupDialog(QWidget* parent = nullptr);

    // Fills the controls from the component.
    void Load(const TPrintDBGridEh& grid);
    // Stores the controls in the component; the conversion error when a margin is not a number
    // (nothing changed then).
    void Store(TPrintDBGridEh& grid) const;

    QLineEdit* seUpMargin = nullptr;
    QLineEdit* seLowMargin = nullptr;
    QLineEdit* seLeftMargin = nullptr;
    QLineEdit* seRightMargin = nullptr;
    QCheckBox* cbFitWidthToPage = nullptr;
    QGroupBox* rgFitingType = nullptr;
    QRadioButton* rbFitAuto = nullptr;
    QRadioButton* rbFitColWidths = nullptr;
    QCheckBox* cbOptimalColWidths = nullptr;
    QCheckBox* cbAutoStretch = nullptr;
    QCheckBox* cbColored = nullptr;
    QLineEdit* ePrintFont = nullptr;
    QPushButton* bPrinterSetupDialog = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;
};

} // namespace vantaro
