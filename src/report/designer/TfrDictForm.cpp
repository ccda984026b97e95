#include "report/designer/TfrDictForm.h"

#include "base/TextOps.h"
#include "report/designer/TfrExprForm.h"
#include "report/engine/Report.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
constexpr int kValueRole = Qt::UserRole + 1;

} // namespace

std::vector<TfrDictCategory> frDictCategories(const TfrReport& report)
{
    std::vector<TfrDictCategory> out;
    const TfrVariables& vars = report.Dictionary.VarList;
    for (int i = 0; i < vars.Count(); ++i) {
        const std::string& n = vars.Name(i);
        if (!n.empty() && n[0] == ' ') out.push_back(TfrDictCategory{n.substr(1), {}});
        else if (!out.empty()) out.back().Variables.push_back(TfrDictVariable{n, vars.Value(i).ToString()});
    }
    return out;
}

void frStoreDictCategories(TfrReport& report, const std::vector<TfrDictCategory>& categories)
{
    TfrVariables& vars = report.Dictionary.VarList;
    vars.Clear();
    for (const auto& c : categories) {
        vars.Add(" " + c.Name, Variant(""));
        for (const auto& v : c.Variables) vars.Add(v.Name, Variant(v.Value));
    }
    report.Dictionary.ClearCache();
}

TfrDictForm::TfrDictForm(TfrReport& report, QWidget* parent) : QDialog(parent), report_(report)
{
    setObjectName("TfrDictForm");
    setWindowTitle(Q("数据字典"));
    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    auto* row = new QHBoxLayout(page);
    tree_ = new QTreeWidget(page);
    tree_->setObjectName("VarTree");
    tree_->setHeaderHidden(true);
    row->addWidget(tree_, 1);
    auto* side = new QVBoxLayout;
    auto button = [&](const char* text, std::function<void()> run) {
        auto* b = new QPushButton(Q(text), page);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        side->addWidget(b);
    };
    auto ask = [this](const char* title, const QString& start) {
        bool ok = false;
        QString t = QInputDialog::getText(this, Q(title), Q("名称"), QLineEdit::Normal, start, &ok);
        return ok ? S(t.trimmed()) : std::string();
    };
    button("新建目录", [this, ask] { NewCategory(ask("新建目录", QString())); });
    button("新建变量", [this, ask] { NewVariable(ask("新建变量", QString())); });
    button("编辑", [this, ask] {
        if (tree_->currentItem()) Rename(ask("编辑", tree_->currentItem()->text(0)));
    });
    button("删除", [this] { Remove(); });
    side->addSpacing(12);
    side->addWidget(new QLabel(Q("表达式"), page));
    value_ = new QLineEdit(page);
    value_->setObjectName("ValueEdit");
    value_->setMinimumWidth(200);
    side->addWidget(value_);
    button("...", [this] {
        std::string e = S(value_->text());
        if (frRunExprForm(this, report_, e)) value_->setText(Q(e));
    });
    button("[无]", [this] { value_->clear(); });
    side->addStretch(1);
    row->addLayout(side);
    tabs->addTab(page, Q("变量"));
    layout->addWidget(tabs, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setText(Q("确定"));
    box->button(QDialogButtonBox::Cancel)->setText(Q("取消"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        StoreValue();
        ShowValue();
    });
    Fill();
    resize(520, 380);
}

void TfrDictForm::Fill()
{
    tree_->clear();
    for (const auto& c : frDictCategories(report_)) {
        auto* cat = new QTreeWidgetItem(tree_, QStringList(Q(c.Name)));
        for (const auto& v : c.Variables) {
            auto* item = new QTreeWidgetItem(cat, QStringList(Q(v.Name)));
            item->setData(0, kValueRole, Q(v.Value));
        }
    }
    tree_->expandAll();
}

QTreeWidgetItem* TfrDictForm::CategoryOf(QTreeWidgetItem* item) const
{
    if (!item) return nullptr;
    return item->parent() ? item->parent() : item;
}

bool TfrDictForm::Taken(const std::string& name) const
{
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* c = tree_->topLevelItem(i);
        if (UpperCase(S(c->text(0))) == UpperCase(name)) return true;
        for (int j = 0; j < c->childCount(); ++j)
            if (UpperCase(S(c->child(j)->text(0))) == UpperCase(name)) return true;
    }
    return false;
}

void TfrDictForm::ShowValue()
{
    shown_ = tree_->currentItem() && tree_->currentItem()->parent() ? tree_->currentItem() : nullptr;
    value_->setEnabled(shown_ != nullptr);
    value_->setText(shown_ ? shown_->data(0, kValueRole).toString() : QString());
}

void TfrDictForm::StoreValue()
{
    if (shown_) shown_->setData(0, kValueRole, value_->text());
}

void TfrDictForm::NewCategory(const std::string& name)
{
    if (name.empty() || Taken(name)) return;
    auto* item = new QTreeWidgetItem(tree_, QStringList(Q(name)));
    tree_->setCurrentItem(item);
}

void TfrDictForm::NewVariable(const std::string& name)
{
    QTreeWidgetItem* cat = CategoryOf(tree_->currentItem());
    if (name.empty() || !cat || Taken(name)) return;
    auto* item = new QTreeWidgetItem(cat, QStringList(Q(name)));
    item->setData(0, kValueRole, QString());
    cat->setExpanded(true);
    tree_->setCurrentItem(item);
}

void TfrDictForm::Rename(const std::string& name)
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item || name.empty() || (Taken(name) && UpperCase(name) != UpperCase(S(item->text(0))))) return;
    item->setText(0, Q(name));
}

void TfrDictForm::Remove()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return;
    if (item == shown_) shown_ = nullptr;
    delete item;
    ShowValue();
}

void TfrDictForm::accept()
{
    StoreValue();
    std::vector<TfrDictCategory> out;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* c = tree_->topLevelItem(i);
        TfrDictCategory cat{S(c->text(0)), {}};
        for (int j = 0; j < c->childCount(); ++j)
            cat.Variables.push_back({S(c->child(j)->text(0)), S(c->child(j)->data(0, kValueRole).toString())});
        out.push_back(std::move(cat));
    }
    frStoreDictCategories(report_, out);
    QDialog::accept();
}

} // namespace vantaro
