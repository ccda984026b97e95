// The settings dialog: one edit or check box per key of section "system", each named as its key and
// loaded and saved by name.
#pragma once

#include <QDialog>
#include <QPoint>

#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace vantaro {

class TSetDialog : public QDialog {
public:
    TSetDialog(const std::string& iniPath, QWidget* parent);

    // "确定": writes every control in component order, then closes with OK.
    void Save();
    // "设置" beside the shading colour: asks for a colour starting at the one set now.
    void ChooseBackColour();

    // The controls in component order (the order of loading and saving).
    const std::vector<QWidget*>& Controls() const { return controls_; }

protected:
    // Each opening shows what is stored (a cancelled edit is gone) where the dialog last was.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void Load();
    // The shading colour shown as a colour (its stored name in the tool tip).
    void ShowBackColour();

    std::string iniPath_;
    std::vector<QWidget*> controls_;
    QLineEdit* backcolor_ = nullptr;
    QLabel* backcolorSample_ = nullptr;
    std::optional<QPoint> lastPos_;
};

} // namespace vantaro
