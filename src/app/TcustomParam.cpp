/*
 * Puts a caption and four editors (date, combo, check, plain edit) in one frame, of which SetStyle
 * shows exactly one, except esError, where only the caption shows. Reading, writing and filling
 * the value all go through the current style, so SetStyle must come before SetEditString or
 * SetComboboxString. One TEditorBehaviour event filter serves all four editors, painting the
 * focused one and turning Enter into a move to the next focusable widget.
 */
#include "app/TcustomParam.h"

#include "app/ParamLogic.h"
#include "base/TextOps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace vantaro {

namespace {

// 0x00BBGGRR colours of the focus rule.
const QColor kFocusColour(0x00, 0xFF, 0xFF); // 0xFFFF00: aqua
// White is the colour of an editor without focus.
const QColor kIdleColour(0xFF, 0xFF, 0xFF);

void Paint(QWidget* w, const QColor& colour)
{
    // All three roles are set because line edits paint Base, combo boxes Button and check boxes
    // Window.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Button, colour);
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    // A check box does not fill its background by itself, so without this the Window colour would
    // not show.
    if (qobject_cast<QCheckBox*>(w))
        w->setAutoFillBackground(true);
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

} // namespace

void TEditorBehaviour::Attach(QWidget* editor)
{
    // Focus and keys of an editable combo go to its inner line edit, so the filter must watch that
    // one too.
    editor->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    // Each editor starts in the idle colour before it ever gets focus.
    Paint(editor, kIdleColour);
}

bool TEditorBehaviour::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w)
        return false;
    // The line edit inside an editable combo box stands for the combo box.
    QWidget* editor = w;
    // The inner line edit is mapped to its combo, so the whole combo is painted and the focus walk
    // starts from the combo.
    if (auto* combo = qobject_cast<QComboBox*>(w->parentWidget()); combo && combo->lineEdit() == w)
        editor = combo;
    switch (event->type()) {
    case QEvent::FocusIn:
        Paint(editor, kFocusColour);
        break;
    case QEvent::FocusOut:
        Paint(editor, kIdleColour);
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Hand the focus on the way Tab would, skipping widgets that do not take it.
            QWidget* next = editor->nextInFocusChain();
            // The walk stops if it comes round to the editor itself, skips widgets without Tab
            // focus, hidden or disabled ones, and the editor's own children or proxies such as the
            // combo's line edit.
            while (next && next != editor &&
                   (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(editor->window()) ||
                    !next->isEnabled() || next->focusProxy() == editor || next->parentWidget() == editor))
                next = next->nextInFocusChain();
            if (next)
                next->setFocus(Qt::TabFocusReason);
            // Consuming Enter keeps it from also reaching the editor or triggering a dialog's
            // default button.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

TcustomParam::TcustomParam(QWidget* parent) : QFrame(parent)
{
    resize(293, 30);
    setFont(QFont(QString::fromUtf8("宋体"), 9));
    label_ = new QLabel(QStringLiteral("TiP"), this);
    label_->setObjectName(QStringLiteral("Caption"));
    date_ = new QLineEdit(this);
    date_->setObjectName(QStringLiteral("DateEdit"));
    // Four-digit year, two-digit month and day, an hour of one or two digits, minutes and seconds.
    date_->setInputMask(QStringLiteral("9999-99-99 09:99:99;_"));
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("ComboBox"));
    combo_->setEditable(true);
    // Typed text is not added to the item list; it is only read back as the current text.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    check_ = new QCheckBox(this);
    check_->setObjectName(QStringLiteral("CheckBox"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("Edit"));

    auto* behaviour = new TEditorBehaviour(this);
    for (QWidget* editor : {static_cast<QWidget*>(date_), static_cast<QWidget*>(combo_),
                            static_cast<QWidget*>(check_), static_cast<QWidget*>(edit_)}) {
        // Only the line edits lose their frame here; the combo is unframed separately below.
        if (auto* frameEdit = qobject_cast<QLineEdit*>(editor))
            frameEdit->setFrame(false);
        editor->setFixedHeight(20);
        behaviour->Attach(editor);
    }
    combo_->setFrame(false);
    // Starting in the date style also hides the other three editors.
    SetStyle(TEditStyle::esDate);
}

void TcustomParam::SetComboboxString(const std::vector<std::string>& items)
{
    // For the other styles the list is left as it is.
    if (style_ != TEditStyle::esCombobox && style_ != TEditStyle::esStringList)
        return;
    combo_->clear();
    for (const std::string& item : items)
        combo_->addItem(Q(item));
    // No item is preselected, so the field starts blank until the user picks or types.
    combo_->setCurrentIndex(-1);
    combo_->setEditText(QString());
}

std::string TcustomParam::EditString() const
{
    switch (style_) {
    case TEditStyle::esDate: {
        // A text that is not a date comes back as typed, so the run can refuse it by name.
        std::string value;
        ReadDateEntry(date_->text().toStdString(), value);
        return value;
    }
    case TEditStyle::esString:
    case TEditStyle::esNumber:
        return Trim(edit_->text().toStdString());
    case TEditStyle::esCombobox:
    case TEditStyle::esStringList:
        return Trim(combo_->currentText().toStdString());
    case TEditStyle::esCheckBox:
        // A check box reads as "1" or "0", the same text SetEditString tests for.
        return check_->isChecked() ? "1" : "0";
    case TEditStyle::esError:
        break;
    }
    // esError has no editor and reads as an empty string.
    return {};
}

void TcustomParam::SetEditString(const std::string& value)
{
    switch (style_) {
    case TEditStyle::esDate:
        date_->setText(Q(value));
        break;
    case TEditStyle::esString:
    case TEditStyle::esNumber:
        edit_->setText(Q(value));
        break;
    case TEditStyle::esCombobox:
    case TEditStyle::esStringList: {
        // A value missing from the list gives index -1 and a cleared text; a match shows the
        // item's own spelling, for example value "abc" against item "Abc" shows "Abc".
        const int index = combo_->findText(Q(value), Qt::MatchFixedString); // case-insensitive
        combo_->setCurrentIndex(index);
        combo_->setEditText(index >= 0 ? combo_->itemText(index) : QString());
        break;
    }
    case TEditStyle::esCheckBox:
        // Any value other than "1", empty included, leaves the box unchecked.
        check_->setChecked(value == "1");
        break;
    case TEditStyle::esError:
        break;
    }
}

void TcustomParam::SetStyle(TEditStyle style)
{
    style_ = style;
    for (QWidget* editor : {static_cast<QWidget*>(date_), static_cast<QWidget*>(combo_),
                            static_cast<QWidget*>(check_), static_cast<QWidget*>(edit_)})
        editor->hide();
    label_->move(5, 10);
    QWidget* editor = CurrentEditor();
    // With esError every editor stays hidden and only the caption shows.
    if (!editor)
        return;
    // Editors sit at x 100, 140 wide, except the check box, which is 20 wide.
    editor->setGeometry(100, 5, editor == check_ ? 20 : 140, 20);
    editor->show();
}

QWidget* TcustomParam::CurrentEditor() const
{
    switch (style_) {
    case TEditStyle::esDate:
        return date_;
    case TEditStyle::esString:
    case TEditStyle::esNumber:
        return edit_;
    case TEditStyle::esCombobox:
    case TEditStyle::esStringList:
        return combo_;
    case TEditStyle::esCheckBox:
        return check_;
    case TEditStyle::esError:
        break;
    }
    return nullptr;
}

std::string TcustomParam::Tip() const { return label_->text().toStdString(); }

void TcustomParam::SetTip(const std::string& tip)
{
    // An empty tip keeps the caption it has, "TiP" until a tip is set.
    if (tip.empty())
        return;
    label_->setText(Q(tip));
    // The label is resized to its new text, so a long caption is not clipped.
    label_->adjustSize();
}

} // namespace vantaro
