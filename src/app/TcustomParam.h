// The input control of one query parameter: a caption and the one editor its input style asks for.
#pragma once

#include "app/QryPack.h"

#include <QFrame>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vantaro {

// Paints an editor aqua while it has the focus and moves the focus on with Enter.
class TEditorBehaviour : public QObject {
public:
    explicit TEditorBehaviour(QObject* parent) : QObject(parent) {}
    void Attach(QWidget* editor);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TcustomParam : public QFrame {
public:
    explicit TcustomParam(QWidget* parent);

    void SetComboboxString(const std::vector<std::string>& items);
    std::string EditString() const;
    void SetEditString(const std::string& value);
    TEditStyle Style() const { return style_; }
    void SetStyle(TEditStyle style);
    std::string Tip() const;
    void SetTip(const std::string& tip);

    QLabel* Caption() const { return label_; }
    QLineEdit* DateEditor() const { return date_; }
    QComboBox* ComboBox() const { return combo_; }
    QCheckBox* CheckBox() const { return check_; }
    QLineEdit* Edit() const { return edit_; }
    // The editor shown for the current style, or none for esError.
    QWidget* CurrentEditor() const;

private:
    TEditStyle style_ = TEditStyle::esDate;
    QLabel* label_;
    QLineEdit* date_;
    QComboBox* combo_;
    QCheckBox* check_;
    QLineEdit* edit_;
};

} // namespace vantaro
