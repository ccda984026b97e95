// The window of a dialog page, shown modally before the report is prepared: the page's caption,
// bounds, position and colour, its objects drawn as they are designed, and "确定" / "取消".
#pragma once

#include <QDialog>

namespace vantaro {

class TfrPage;

class TfrDialogForm : public QDialog {
public:
    explicit TfrDialogForm(TfrPage& page, QWidget* parent = nullptr);
    // The page's modal result: mrOk when confirmed, mrCancel otherwise.
    int ShowModal();

private:
    TfrPage& page_;
};

// Installs the dialog pages' window as the engine's way to show them (unless one is installed).
void InstallDialogPages();

} // namespace vantaro
