#include "app/TDictEdit.h"

#include "app/Dictionary.h"
#include "app/ErrorReport.h"
#include "app/TcustomParam.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/TextOps.h"
#include "platform/qt/WrittenNotice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace vantaro {

namespace {
QString Q(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string ListIndexError(int index)
{
    return "List index out of bounds (" + std::to_string(index) + ")";
}
} // namespace

TDictEdit::TDictEdit(const std::string& programFolder, QWidget* parent)
    : QDialog(parent), programFolder_(programFolder)
{
    setObjectName(QStringLiteral("DictEdit"));
    setWindowTitle(QStringLiteral("DictEdit"));
    setSizeGripEnabled(true);
    resize(790, 466);

    auto* root = new QVBoxLayout(this);
    auto* outer = new QHBoxLayout;
    root->addLayout(outer, 1);
    auto* left = new QVBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    // The lines are padded by byte count: a font whose Chinese glyphs are two columns wide lines them up.
    QFont mono(QStringLiteral("WenQuanYi Zen Hei Mono"));
    mono.setStyleHint(QFont::TypeWriter);
    list_->setFont(mono);
    left->addWidget(list_, 1);

    auto* inputs = new QGridLayout;
    auto* idLabel = new QLabel(Q("标志："), this);
    eId_ = new QLineEdit(this);
    eId_->setObjectName(QStringLiteral("E_id"));
    auto* styleLabel = new QLabel(Q("显示类型："), this);
    eCombobox_ = new QComboBox(this);
    eCombobox_->setObjectName(QStringLiteral("E_combobox"));
    for (const char* style : {"esDate", "esString", "esCombobox", "esCheckBox", "esNumber", "esStringList"})
        eCombobox_->addItem(QString::fromLatin1(style));
    auto* sqlLabel = new QLabel(Q("列表："), this);
    eList_ = new QLineEdit(this);
    eList_->setObjectName(QStringLiteral("E_List"));
    inputs->addWidget(idLabel, 0, 0);
    inputs->addWidget(eId_, 0, 1);
    inputs->addWidget(styleLabel, 0, 2);
    inputs->addWidget(eCombobox_, 0, 3);
    inputs->addWidget(sqlLabel, 1, 0);
    inputs->addWidget(eList_, 1, 1, 1, 3);
    inputs->setColumnStretch(1, 1);
    inputs->setColumnStretch(3, 1);
    left->addLayout(inputs);
    outer->addLayout(left, 1);

    auto* buttons = new QVBoxLayout;
    auto button = [&](const char* name, const char* caption, void (TDictEdit::*handler)()) {
        auto* b = new QPushButton(Q(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
        buttons->addWidget(b);
    };
    button("Button1", "打开", &TDictEdit::OpenFile);
    button("Button5", "保存字典", &TDictEdit::SaveFile);
    button("Button2", "删除(&D)", &TDictEdit::DeleteLine);
    button("Button4", "添加(&A)", &TDictEdit::AddLine);
    button("Button3", "保存(&S)", &TDictEdit::StoreLine);
    buttons->addStretch();
    outer->addLayout(buttons);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar1"));
    status_->setSizeGripEnabled(false);
    root->addWidget(status_);

    auto* behaviour = new TEditorBehaviour(this);
    for (QWidget* w : {static_cast<QWidget*>(eId_), static_cast<QWidget*>(eCombobox_), static_cast<QWidget*>(eList_)})
        behaviour->Attach(w);

    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { Guarded([&] { SelectLine(row); }); });
}

std::string TDictEdit::DictionaryPath() const { return FindFileNoCase(programFolder_, "dict.dat"); }

void TDictEdit::OpenFile()
{
    const DecodedText file = ReadTextFile(DictionaryPath());
    const std::vector<std::string> lines = SplitLines(file.text);
    encoding_ = file.encoding;
    const QSignalBlocker block(list_);
    list_->clear();
    for (const std::string& line : lines)
        list_->addItem(Q(line));
}

void TDictEdit::SaveFile()
{
    std::string text;
    for (int i = 0; i < list_->count(); ++i)
        text += list_->item(i)->text().toStdString() + "\r\n";
    const std::string path = DictionaryPath();
    WriteTextFile(path, text, encoding_);
    ShowWrittenNotice(status_, path);
}

void TDictEdit::DeleteLine()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= list_->count())
        throw Error(ListIndexError(row));
    delete list_->takeItem(row);
}

void TDictEdit::AddLine()
{
    list_->addItem(QString());
    {
        const QSignalBlocker block(list_);
        list_->setCurrentRow(list_->count() - 1);
    }
    eId_->clear();
    eList_->clear();
    eCombobox_->setCurrentIndex(0);
    eId_->setFocus();
}

void TDictEdit::StoreLine()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= list_->count())
        throw Error(ListIndexError(row));
    list_->item(row)->setText(Q(BuildDictLine(eId_->text().toStdString(), eCombobox_->currentText().toStdString(),
                                              eList_->text().toStdString())));
}

void TDictEdit::SelectLine(int row)
{
    if (row < 0 || row >= list_->count())
        return;
    const TDictEntry entry = ParseDictLine(list_->item(row)->text().toStdString());
    eId_->setText(Q(entry.Key));
    eCombobox_->setCurrentIndex(eCombobox_->findText(Q(entry.Style), Qt::MatchFixedString));
    eList_->setText(Q(entry.Sql));
    eId_->setFocus();
}

} // namespace vantaro
