/*
 * Builds Qt message and input boxes for scripts from a flags word, and turns the clicked button
 * back into a script result code. MakeMessageBox and MakeInputBox only build the dialog, parented
 * to the active window. MessageBox and InputQuery run it modally and read the answer.
 * InstallScriptDialogs registers one static instance as the script dialogs.
 */
#include "app/ScriptDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <vector>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Low four bits: the button set; next four: the icon.
constexpr int kButtonMask = 0x0F;
constexpr int kIconMask = 0xF0;

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int code;
};

// An unknown button set, such as 0 or 6, falls back to a lone OK. Flags 0x34 (52) give Yes and No
// with the Warning icon.
std::vector<ButtonSpec> ButtonsOf(int flags)
{
    using B = QMessageBox;
    switch (flags & kButtonMask) {
    case 1: return {{B::Ok, idOk}, {B::Cancel, idCancel}};
    case 2: return {{B::Abort, idAbort}, {B::Retry, idRetry}, {B::Ignore, idIgnore}};
    case 3: return {{B::Yes, idYes}, {B::No, idNo}, {B::Cancel, idCancel}};
    case 4: return {{B::Yes, idYes}, {B::No, idNo}};
    case 5: return {{B::Retry, idRetry}, {B::Cancel, idCancel}};
    default: return {{B::Ok, idOk}};
    }
}

QMessageBox::Icon IconOf(int flags)
{
    switch (flags & kIconMask) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

std::unique_ptr<QInputDialog> TScriptDialogs::MakeInputBox(const std::string& caption, const std::string& prompt,
                                                           const std::string& value)
{
    auto box = std::make_unique<QInputDialog>(QApplication::activeWindow());
    box->setObjectName(QStringLiteral("ScriptInputBox"));
    box->setInputMode(QInputDialog::TextInput);
    box->setWindowTitle(Q(caption));
    box->setLabelText(Q(prompt));
    box->setTextValue(Q(value));
    return box;
}

std::unique_ptr<QMessageBox> TScriptDialogs::MakeMessageBox(const std::string& text, const std::string& title,
                                                             int flags)
{
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setObjectName(QStringLiteral("ScriptMessageBox"));
    box->setWindowTitle(Q(title));
    box->setText(Q(text));
    box->setIcon(IconOf(flags));
    QMessageBox::StandardButtons buttons;
    for (const ButtonSpec& b : ButtonsOf(flags))
        buttons |= b.button;
    box->setStandardButtons(buttons);
    // Esc answers Cancel where there is one and OK on a box that only has OK (No on a yes/no box).
    if (buttons & QMessageBox::Cancel)
        box->setEscapeButton(QMessageBox::Cancel);
    else if (buttons == QMessageBox::Ok)
        box->setEscapeButton(QMessageBox::Ok);
    return box;
}

int TScriptDialogs::ButtonCode(const QMessageBox& box)
{
    const QAbstractButton* clicked = box.clickedButton();
    // A box left with no clicked button reads as Cancel.
    if (!clicked)
        return idCancel;
    // standardButton takes a non-const pointer, hence the cast. The loops then search every button
    // set in order and return the code of the first match; Cancel, for one, maps to idCancel in
    // sets 1, 3 and 5 alike.
    const QMessageBox::StandardButton button = box.standardButton(const_cast<QAbstractButton*>(clicked));
    for (int flags : {0, 1, 2, 3, 4, 5})
        for (const ButtonSpec& b : ButtonsOf(flags))
            if (b.button == button)
                return b.code;
    return idCancel;
}

bool TScriptDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    const auto box = MakeInputBox(caption, prompt, value);
    // Any ending other than acceptance leaves value untouched and returns false.
    if (box->exec() != QDialog::Accepted)
        return false;
    value = box->textValue().toStdString();
    return true;
}

int TScriptDialogs::MessageBox(const std::string& text, const std::string& title, int flags)
{
    const auto box = MakeMessageBox(text, title, flags);
    // The exec result is ignored; the answer is read from the clicked button instead.
    box->exec();
    return ButtonCode(*box);
}

void InstallScriptDialogs()
{
    // A function-local static, so the registered pointer stays valid for the rest of the run;
    // repeated calls register the same instance.
    static TScriptDialogs dialogs;
    SetScriptDialogs(&dialogs);
}

} // namespace vantaro
