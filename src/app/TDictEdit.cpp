/*
 * Shows the lines of the dictionary file in a table and edits one line at a time through the key,
 * style and list boxes. OpenFile reads the file and remembers its encoding, collects which query
 * parameters use each key, and copies the lines into both lines_ and savedLines_. Edits change
 * only lines_, so Modified is simply the two differing. SaveFile writes lines_ back in the
 * remembered encoding and makes savedLines_ equal again. Each button handler and each row change
 * runs inside Guarded, and reject closes the window only when MayClose allows it.
 */
#include "app/TDictEdit.h"

#include "app/Dictionary.h"
#include "app/ErrorReport.h"
#include "app/QueryReader.h"
#include "app/TcustomParam.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/TextOps.h"
#include "platform/qt/WrittenNotice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace vantaro {

namespace {
QString Q(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Thrown by delete and store when no valid row is current; for example, no selection gives "List
// index out of bounds (-1)".
std::string ListIndexError(int index)
{
    return "List index out of bounds (" + std::to_string(index) + ")";
}
} // namespace

const std::vector<TDictStyleName>& DictStyleNames()
{
    // The order here is the drop-down's order, so index 0 (esDate) is the style AddLine resets the
    // box to.
    static const std::vector<TDictStyleName> names = {
        {"esDate", "日期"},     {"esString", "文本"}, {"esCombobox", "下拉列表"},
        {"esCheckBox", "复选框"}, {"esNumber", "数字"}, {"esStringList", "多选列表"},
    };
    return names;
}

std::string DictStyleCaption(const std::string& style)
{
    // Compared in upper case, so "ESDATE" still shows as "日期"; an empty style shows "（空）" and any
    // other text is shown marked as not valid.
    for (const TDictStyleName& n : DictStyleNames())
        if (UpperCase(style) == UpperCase(n.Style))
            return n.Name;
    return style.empty() ? std::string("（空）") : style + "（不是有效的类型）";
}

TDictEdit::TDictEdit(const std::string& programFolder, QWidget* parent)
    : QDialog(parent), programFolder_(programFolder)
{
    setObjectName(QStringLiteral("DictEdit"));
    setWindowTitle(Q("编辑字典"));
    setSizeGripEnabled(true);
    resize(790, 466);

    auto* root = new QVBoxLayout(this);
    auto* outer = new QHBoxLayout;
    root->addLayout(outer, 1);
    auto* left = new QVBoxLayout;
    list_ = new QTableWidget(0, ColumnCount, this);
    list_->setObjectName(QStringLiteral("ListBox1"));
    list_->setHorizontalHeaderLabels({Q("代码"), Q("名称"), Q("类型"), QStringLiteral("SQL")});
    list_->horizontalHeaderItem(ColNames)->setToolTip(Q("查询库中使用这个代码的参数"));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->setVisible(false);
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setColumnWidth(ColKey, 90);
    list_->setColumnWidth(ColNames, 150);
    list_->setColumnWidth(ColStyle, 90);
    list_->setWordWrap(false);
    left->addWidget(list_, 1);

    auto* inputs = new QGridLayout;
    auto* idLabel = new QLabel(Q("标志："), this);
    eId_ = new QLineEdit(this);
    eId_->setObjectName(QStringLiteral("E_id"));
    auto* styleLabel = new QLabel(Q("显示类型："), this);
    eCombobox_ = new QComboBox(this);
    eCombobox_->setObjectName(QStringLiteral("E_combobox"));
    // Shown by name; the file keeps the style's own text.
    for (const TDictStyleName& n : DictStyleNames())
        eCombobox_->addItem(Q(n.Name), QString::fromLatin1(n.Style));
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
    // Each button runs its handler through Guarded, and auto-default is off so focusing a button
    // does not make it the dialog's default.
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

    connect(list_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous, int) {
                // The signal also fires when only the column changes within the same row; this
                // check keeps the edit boxes from being reloaded over unstored typing.
                if (row != previous)
                    Guarded([&] { SelectLine(row); });
            });
}

std::string TDictEdit::DictionaryPath() const { return FindFileNoCase(programFolder_, "dict.dat"); }

void TDictEdit::ReadKeyUsers()
{
    // The map is rebuilt from scratch. A directory error ends the loop through `ec` without
    // throwing, so a missing query library leaves every names column blank.
    keyUsers_.clear();
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(programFolder_) / "查询库", ec), end; !ec && it != end; it.increment(ec)) {
        // The extension is compared in upper case, so ".qry" files count too.
        if (UpperCase(it->path().extension().string()) != ".QRY")
            continue;
        // A query that cannot be read names no keys here; selecting it says what is wrong with it.
        try {
            TSlots read;
            ReadPlaceholders(NormalizeQueryText(ReadTextFile(it->path().string()).text), read, it->path().string(),
                             [&](TQryPack& slot) {
                                 // Keys are trimmed and upper-cased here, matching the UpperCase
                                 // lookup in ShowRow.
                                 std::string& names = keyUsers_[UpperCase(Trim(slot.Key))];
                                 const std::string name = Trim(slot.Tip);
                                 // Wrapping both sides in "、" tests for whole captions: with names
                                 // "开始日期", the name "日期" is not found inside "、开始日期、" and is
                                 // appended.
                                 if (!name.empty() && ("、" + names + "、").find("、" + name + "、") == std::string::npos)
                                     names += (names.empty() ? "" : "、") + name;
                             });
        } catch (const std::exception&) {
        }
    }
}

void TDictEdit::ShowRow(int row)
{
    const TDictEntry entry = ParseDictLine(lines_[static_cast<std::size_t>(row)]);
    const auto users = keyUsers_.find(UpperCase(entry.Key));
    // A line with neither key nor style, such as the one AddLine appends, leaves the style column
    // blank rather than "（空）".
    const std::string texts[ColumnCount] = {entry.Key, users == keyUsers_.end() ? std::string() : users->second,
                                            entry.Key.empty() && entry.Style.empty() ? std::string()
                                                                                     : DictStyleCaption(entry.Style),
                                            entry.Sql};
    for (int c = 0; c < ColumnCount; ++c) {
        QTableWidgetItem* item = list_->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            list_->setItem(row, c, item);
        }
        item->setText(Q(texts[c]));
        // Only the names and SQL columns, which can be long, get their text as a tool tip.
        item->setToolTip(c == ColSql || c == ColNames ? Q(texts[c]) : QString());
    }
}

void TDictEdit::Refill()
{
    // Blocked so that rebuilding the rows does not emit currentCellChanged and reload the edit
    // boxes.
    const QSignalBlocker block(list_);
    list_->setRowCount(static_cast<int>(lines_.size()));
    for (int row = 0; row < static_cast<int>(lines_.size()); ++row)
        ShowRow(row);
}

int TDictEdit::CurrentRow() const
{
    const int row = list_->currentRow();
    // Returns -1 both when there is no current row and when the table's row is outside lines_.
    return row >= 0 && row < LineCount() ? row : -1;
}

void TDictEdit::SetCurrentRow(int row)
{
    if (row < 0) {
        // (-1, -1) clears the current cell.
        list_->setCurrentCell(-1, -1);
        return;
    }
    list_->setCurrentCell(row, ColKey);
}

void TDictEdit::OpenFile()
{
    // The file is read into locals first, so if reading throws, the entries shown and the
    // remembered encoding stay as they were.
    const DecodedText file = ReadTextFile(DictionaryPath());
    std::vector<std::string> lines = SplitLines(file.text);
    encoding_ = file.encoding;
    ReadKeyUsers();
    lines_ = lines;
    savedLines_ = std::move(lines);
    Refill();
}

void TDictEdit::SaveFile()
{
    std::string text;
    // Every line ends in CR LF, the last one included.
    for (const std::string& line : lines_)
        text += line + "\r\n";
    const std::string path = DictionaryPath();
    WriteTextFile(path, text, encoding_);
    // Reached only if the write did not throw, so a failed save leaves Modified true.
    savedLines_ = lines_;
    ShowWrittenNotice(status_, path);
}

void TDictEdit::DeleteLine()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= LineCount())
        throw Error(ListIndexError(row));
    lines_.erase(lines_.begin() + row);
    // Blocked so that the row becoming current after the removal does not run SelectLine and
    // overwrite the edit boxes.
    const QSignalBlocker block(list_);
    list_->removeRow(row);
}

void TDictEdit::AddLine()
{
    // The new empty line is shown and made current with signals blocked, so SelectLine does not
    // run; the boxes are cleared here instead.
    lines_.emplace_back();
    {
        const QSignalBlocker block(list_);
        list_->setRowCount(LineCount());
        ShowRow(LineCount() - 1);
        list_->setCurrentCell(LineCount() - 1, ColKey);
    }
    eId_->clear();
    eList_->clear();
    eCombobox_->setCurrentIndex(0);
    eId_->setFocus();
}

void TDictEdit::StoreLine()
{
    const int row = list_->currentRow();
    if (row < 0 || row >= LineCount())
        throw Error(ListIndexError(row));
    // The combo box's item data is stored, so the file gets the style text such as "esDate", not
    // its Chinese name.
    lines_[static_cast<std::size_t>(row)] = BuildDictLine(
        eId_->text().toStdString(), eCombobox_->currentData().toString().toStdString(), eList_->text().toStdString());
    ShowRow(row);
}

void TDictEdit::SelectLine(int row)
{
    if (row < 0 || row >= LineCount())
        return;
    const TDictEntry entry = ParseDictLine(lines_[static_cast<std::size_t>(row)]);
    eId_->setText(Q(entry.Key));
    // MatchFixedString compares without case; a style not in the list gives -1, which leaves the
    // box with no selection.
    eCombobox_->setCurrentIndex(eCombobox_->findData(Q(entry.Style), Qt::UserRole, Qt::MatchFixedString));
    eList_->setText(Q(entry.Sql));
    eId_->setFocus();
}

bool TDictEdit::MayClose()
{
    if (!Modified())
        return true;
    QMessageBox box(QMessageBox::Question, windowTitle(), Q("字典已修改，还没有保存到文件。"), QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("AskSaveDictionary"));
    box.setInformativeText(Q("保存修改吗？不保存的修改会被放弃。"));
    QPushButton* save = box.addButton(Q("保存(&S)"), QMessageBox::AcceptRole);
    QPushButton* drop = box.addButton(Q("不保存(&N)"), QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(Q("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    // Esc counts as "取消", which keeps the window open.
    box.setEscapeButton(stay);
    box.exec();
    if (box.clickedButton() == save) {
        try {
            // If saving fails, the error is shown and the window stays open with the changes
            // intact.
            SaveFile();
        } catch (const std::exception& e) {
            ShowError(e.what());
            return false;
        }
        return true;
    }
    // "取消", or any other way of closing the box, keeps the window open.
    if (box.clickedButton() != drop)
        return false;
    // What was not saved is gone: the next opening shows the file as it is.
    lines_ = savedLines_;
    Refill();
    // The boxes may still hold text from the dropped entries, so they are emptied.
    eId_->clear();
    eList_->clear();
    return true;
}

void TDictEdit::reject()
{
    // The window closes only when the changes were saved or dropped.
    if (MayClose())
        QDialog::reject();
}

} // namespace vantaro
