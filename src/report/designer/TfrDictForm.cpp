/*
 * Edits a report's data dictionary in a dialog with three tabs: variables grouped into categories,
 * dataset and field aliases, and band data sources. VarList stores variables as one flat list in
 * which a name starting with a space opens a category and the names that follow it are its
 * variables; the free functions convert that list, and an editable text form in which the
 * indentation is reversed, to and from TfrDictCategory. Each TfrDictAliasPage keeps its entries in
 * memory after Load and gives them out only through Store. The form writes variables, aliases and
 * band sources into the report only in accept. Until then, the value lists of the variables tab
 * are built from shown_, a dictionary rebuilt from the alias page's current entries.
 */
#include "report/designer/TfrDictForm.h"
#include "report/engine/Session.h"

#include "base/TextOps.h"
#include "report/designer/DesignerDialogs.h"
#include "report/designer/TfrExprForm.h"
#include "report/engine/Report.h"
#include "platform/qt/QtDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
// Each variable item keeps its value text under this role, apart from its shown name; category
// items carry none.
constexpr int kValueRole = Qt::UserRole + 1;
// Rows of the value sources before the datasets.
constexpr int kSystemRow = 0;

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    // Case-insensitive membership through SameText; every uniqueness check on this page relies on
    // it.
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); });
}

void SortNames(std::vector<std::string>& names)
{
    // A stable sort, so names that CompareText ranks equal keep their order.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

QPushButton* Button(const QString& text, QWidget* parent, const char* name = nullptr)
{
    auto* b = new QPushButton(text, parent);
    // With auto-default off, the focused button does not take over as the dialog's default, so
    // Enter reaches the dialog's default button.
    b->setAutoDefault(false);
    if (name) b->setObjectName(name);
    return b;
}

} // namespace

std::vector<TfrDictCategory> frDictCategories(const TfrReport& report)
{
    std::vector<TfrDictCategory> out;
    const TfrVariables& vars = report.Dictionary.VarList;
    for (int i = 0; i < vars.Count(); ++i) {
        const std::string& n = vars.Name(i);
        // The leading space is dropped from category names, values become strings, and variables
        // listed before any category are lost. For example, [" Main", "Title", "Date"] gives Main
        // {Title, Date}.
        if (!n.empty() && n[0] == ' ') out.push_back(TfrDictCategory{n.substr(1), {}});
        else if (!out.empty()) out.back().Variables.push_back(TfrDictVariable{n, vars.Value(i).ToString()});
    }
    return out;
}

void frStoreDictCategories(TfrReport& report, const std::vector<TfrDictCategory>& categories)
{
    TfrVariables& vars = report.Dictionary.VarList;
    // The list is rebuilt from scratch: each category is written as a space plus its name with an
    // empty value, followed by its variables. The cache is then cleared.
    vars.Clear();
    for (const auto& c : categories) {
        vars.Add(" " + c.Name, Variant(""));
        for (const auto& v : c.Variables) vars.Add(v.Name, Variant(v.Value));
    }
    report.Dictionary.ClearCache();
}

std::vector<std::string> frDictListText(const std::vector<TfrDictCategory>& categories)
{
    std::vector<std::string> lines;
    for (const auto& c : categories) {
        lines.push_back(c.Name);
        // The text form reverses the marks of VarList: categories are plain and variables are
        // indented by one space.
        for (const auto& v : c.Variables) lines.push_back(" " + v.Name);
    }
    return lines;
}

std::vector<TfrDictCategory> frDictFromListText(const std::vector<std::string>& lines,
                                                const std::vector<TfrDictCategory>& before)
{
    std::vector<TfrDictCategory> out;
    std::vector<std::string> names;
    for (const std::string& line : lines) {
        // Names are trimmed and must be unique across categories and variables together,
        // case-insensitively. Blank lines and repeated names are skipped.
        std::string name = Trim(line);
        if (name.empty() || Contains(names, name)) continue;
        // A line whose first character is a space or a control character is a variable. Reading
        // line[0] is within range because a non-empty trimmed name needs a non-empty line.
        const bool variable = static_cast<unsigned char>(line[0]) <= ' ';
        if (variable && out.empty()) continue;
        names.push_back(name);
        if (!variable) {
            out.push_back(TfrDictCategory{name, {}});
            continue;
        }
        std::string value;
        // A variable keeps its old value by name from any category, and the last match wins; a new
        // name gets an empty value. For example, "Main" then " Title", with Title = "Report"
        // before, gives Main {Title = "Report"}.
        for (const auto& c : before)
            for (const auto& v : c.Variables)
                if (SameText(v.Name, name)) value = v.Value;
        out.back().Variables.push_back(TfrDictVariable{name, value});
    }
    return out;
}

// ---- alias page ----

TfrDictAliasPage::TfrDictAliasPage(const std::string& allCaption, const std::string& nameCaption,
                                   FieldSource fields, QWidget* parent)
    : QWidget(parent), source_(std::move(fields))
{
    // Names not yet aliased appear on the left and aliased ones on the right. The field tree and
    // the exclude box exist only when a field source is given, and band sources pass none.
    auto* row = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Q(allCaption), this));
    all_ = new QListWidget(this);
    all_->setObjectName("AllLB");
    all_->setSortingEnabled(false);
    left->addWidget(all_, 1);
    row->addLayout(left, 2);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    QPushButton* add = Button(QStringLiteral(">"), this, "AddB");
    QPushButton* remove = Button(QStringLiteral("<"), this, "RemoveB");
    add->setFixedWidth(32);
    remove->setFixedWidth(32);
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addStretch(1);
    row->addLayout(middle);

    auto* right = new QVBoxLayout;
    aliased_ = new QTreeWidget(this);
    aliased_->setObjectName("AliasedLV");
    aliased_->setColumnCount(2);
    aliased_->setHeaderLabels({Q(nameCaption), Q("别名")});
    aliased_->setRootIsDecorated(false);
    aliased_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    right->addWidget(aliased_, 1);
    if (source_) {
        fields_ = new QTreeWidget(this);
        fields_->setObjectName("FieldsLV");
        fields_->setColumnCount(2);
        fields_->setHeaderLabels({Q("字段"), Q("别名")});
        fields_->setRootIsDecorated(false);
        fields_->setEditTriggers(aliased_->editTriggers());
        right->addWidget(fields_, 1);
        exclude_ = new QCheckBox(Q("从列表中排除字段(&x)"), this);
        exclude_->setObjectName("ExcludeCB");
        right->addWidget(exclude_);
    }
    row->addLayout(right, 3);

    connect(add, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = all_->currentItem()) Add(S(item->text()));
    });
    // Moved once the click is over: the list is refilled.
    connect(all_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The name is copied now, because Add clears the list and deletes the item that was
        // clicked.
        QTimer::singleShot(0, this, [this, name = S(item->text())] { Add(name); });
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        if (QTreeWidgetItem* item = aliased_->currentItem()) Remove(S(item->text(0)));
    });
    connect(aliased_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // showing_ is set while the page refills its own trees, so the signals raised by that
        // refill do not count as user choices.
        if (!showing_) Choose(item ? S(item->text(0)) : std::string());
    });
    connect(aliased_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (showing_ || column != 1) return;
        // A refused alias is undone by rewriting the row from the entry.
        if (!SetAlias(S(item->text(0)), S(item->text(1).trimmed()))) ShowEntryRow(item);
    });
    if (fields_) {
        connect(fields_, &QTreeWidget::currentItemChanged, this, [this] { ShowExclude(); });
        connect(fields_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
            if (showing_ || column != 1) return;
            if (!SetFieldAlias(S(item->text(0)), S(item->text(1).trimmed()))) ShowFieldRow(item);
        });
        connect(exclude_, &QCheckBox::clicked, this, [this](bool on) {
            if (QTreeWidgetItem* item = fields_->currentItem()) SetFieldExcluded(S(item->text(0)), on);
        });
    }
}

TfrDictAliasPage::Entry* TfrDictAliasPage::Find(const std::string& name)
{
    // Case-insensitive, and the first match wins.
    for (Entry& e : entries_)
        if (SameText(e.Name, name)) return &e;
    return nullptr;
}

TfrDictAliasPage::Entry* TfrDictAliasPage::Current() { return current_.empty() ? nullptr : Find(current_); }

void TfrDictAliasPage::Load(const TfrVariables& list, const std::vector<std::string>& all)
{
    // known_ holds the offered names plus the name of every loaded entry, so entries whose dataset
    // has vanished still stay known.
    known_ = all;
    entries_.clear();
    kept_.clear();
    current_.clear();
    // Names first, so that "name.field" entries find their name whatever the order.
    std::vector<int> rest;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string& n = list.Name(i);
        // With a field source, a dotted name that is not itself an offered name is a field alias
        // and is handled in the second pass. Without one, every name is an entry.
        if (!source_ || n.find('.') == std::string::npos || Contains(all, n)) {
            entries_.push_back(Entry{n, list.Value(i).ToString(), {}});
            if (!Contains(known_, n)) known_.push_back(n);
        } else {
            rest.push_back(i);
        }
    }
    for (int i : rest) {
        const std::string& n = list.Name(i);
        // The longest name that the entry starts with, followed by ".".
        Entry* owner = nullptr;
        // For example, with entries "Orders" and "Orders.Items", the name "Orders.Items.Qty" goes
        // to "Orders.Items" as field "Qty". Names without an owner are kept in kept_ untouched.
        for (Entry& e : entries_)
            if (n.size() > e.Name.size() + 1 && n[e.Name.size()] == '.' && StartsWithText(n, e.Name) &&
                (!owner || e.Name.size() > owner->Name.size()))
                owner = &e;
        if (owner) owner->Fields.push_back(FieldAlias{n.substr(owner->Name.size() + 1), list.Value(i).ToString()});
        else kept_.emplace_back(n, list.Value(i));
    }
    SortNames(known_);
    // The first entry becomes current, or none when the list is empty.
    if (!entries_.empty()) current_ = entries_.front().Name;
    ShowEntries();
}

void TfrDictAliasPage::Store(TfrVariables& list) const
{
    // Store only appends, so callers clear the list first. Each entry is followed by its fields as
    // "name.field", excluded fields are written with an empty alias, and the names kept in kept_
    // come last.
    for (const Entry& e : entries_) {
        list.Add(e.Name, Variant(e.Alias));
        for (const FieldAlias& f : e.Fields) list.Add(e.Name + "." + f.Field, Variant(f.Alias));
    }
    for (const auto& [name, value] : kept_) list.Add(name, value);
}

bool TfrDictAliasPage::Add(const std::string& name)
{
    if (name.empty() || Find(name)) return false;
    if (!Contains(known_, name)) known_.push_back(name);
    // A new entry's alias starts as its own name.
    entries_.push_back(Entry{name, name, {}});
    current_ = name;
    ShowEntries();
    return true;
}

bool TfrDictAliasPage::Remove(const std::string& name)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return SameText(e.Name, name); });
    if (it == entries_.end()) return false;
    const std::size_t at = static_cast<std::size_t>(it - entries_.begin());
    entries_.erase(it);
    // The entry now at the removed position becomes current, or the last one if the removed entry
    // was last. For example, removing the third of three entries makes the second current.
    current_ = entries_.empty() ? std::string() : entries_[std::min(at, entries_.size() - 1)].Name;
    ShowEntries();
    return true;
}

bool TfrDictAliasPage::Refused(const std::string& alias, const Entry* entry, const std::string* field) const
{
    // Quotes and square brackets are always refused. An empty alias is always allowed.
    if (alias.find_first_of("\"[]") != std::string::npos) return true;
    if (alias.empty()) return false;
    for (const Entry& e : entries_) {
        // A name's alias that another name or alias also answers to, or that a field alias answers to,
        // would send the lookup of that alias to the wrong dataset.
        if (!field && &e != entry && (SameText(e.Alias, alias) || SameText(e.Name, alias))) return true;
        // A field alias may not equal the alias of any entry, including its own dataset's.
        if (field && SameText(e.Alias, alias)) return true;
        for (const FieldAlias& f : e.Fields)
            if (!field && SameText(f.Alias, alias)) return true;
    }
    if (!field) {
        // A name's alias may not equal any known name other than the entry's own, so entry must
        // not be null on this path; SetAlias guarantees that.
        for (const std::string& n : known_)
            if (SameText(n, alias) && !SameText(n, entry->Name)) return true;
        return false;
    }
    // Within a dataset, a field alias may stand for one field only.
    for (const FieldAlias& f : entry->Fields)
        if (!SameText(f.Field, *field) && (SameText(f.Alias, alias) || SameText(f.Field, alias))) return true;
    if (source_)
        for (const std::string& f : source_(entry->Name))
            if (!SameText(f, *field) && SameText(f, alias)) return true;
    return false;
}

bool TfrDictAliasPage::SetAlias(const std::string& name, const std::string& alias)
{
    Entry* e = Find(name);
    // On a refusal nothing changes and false is returned, and the caller then restores the row.
    if (!e || Refused(alias, e, nullptr)) return false;
    e->Alias = alias;
    for (int i = 0; i < aliased_->topLevelItemCount(); ++i)
        if (SameText(S(aliased_->topLevelItem(i)->text(0)), e->Name)) ShowEntryRow(aliased_->topLevelItem(i));
    return true;
}

void TfrDictAliasPage::Choose(const std::string& name)
{
    // An unknown name leaves no entry current. A known one is stored in the entry's own spelling.
    current_ = Find(name) ? Find(name)->Name : std::string();
    ShowFields();
}

bool TfrDictAliasPage::SetFieldAlias(const std::string& field, const std::string& alias)
{
    Entry* e = Current();
    if (!e || field.empty()) return false;
    auto it = std::find_if(e->Fields.begin(), e->Fields.end(), [&](const FieldAlias& f) { return SameText(f.Field, field); });
    if (alias.empty() || SameText(alias, field)) {
        // Its own name again: no entry, unless the field is excluded (kept so).
        if (it != e->Fields.end() && !it->Alias.empty()) e->Fields.erase(it);
    } else {
        if (Refused(alias, e, &field)) return false;
        // Giving an alias to an excluded field lets the field back in with that alias.
        if (it == e->Fields.end()) e->Fields.push_back(FieldAlias{field, alias});
        else it->Alias = alias;
    }
    ShowField(field);
    return true;
}

void TfrDictAliasPage::SetFieldExcluded(const std::string& field, bool excluded)
{
    Entry* e = Current();
    if (!e || field.empty()) return;
    auto it = std::find_if(e->Fields.begin(), e->Fields.end(), [&](const FieldAlias& f) { return SameText(f.Field, field); });
    // Exclusion is stored as a field alias with an empty text. Excluding replaces any existing
    // alias, and letting the field back in removes only an excluded entry.
    if (excluded) {
        if (it == e->Fields.end()) e->Fields.push_back(FieldAlias{field, std::string()});
        else it->Alias.clear();
    } else if (it != e->Fields.end() && it->Alias.empty()) {
        e->Fields.erase(it);
    }
    ShowField(field);
}

void TfrDictAliasPage::ShowEntries()
{
    showing_ = true;
    all_->clear();
    // The left list offers only the known names that are not yet entries.
    for (const std::string& n : known_)
        if (!Find(n)) all_->addItem(Q(n));
    aliased_->clear();
    QTreeWidgetItem* current = nullptr;
    for (const Entry& e : entries_) {
        auto* item = new QTreeWidgetItem(aliased_, QStringList{Q(e.Name)});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        ShowEntryRow(item);
        if (SameText(e.Name, current_)) current = item;
    }
    // The current row is restored by name from current_, after the refill and still under
    // showing_.
    if (current) aliased_->setCurrentItem(current);
    showing_ = false;
    ShowFields();
}

void TfrDictAliasPage::ShowFields()
{
    if (!fields_) return;
    showing_ = true;
    const QString before = fields_->currentItem() ? fields_->currentItem()->text(0) : QString();
    fields_->clear();
    if (const Entry* e = Current()) {
        // Fields that still have alias entries but are no longer in the source are listed after
        // the source's fields, so they stay visible. The previous selection is found again by its
        // exact text.
        std::vector<std::string> names = source_(e->Name);
        for (const FieldAlias& f : e->Fields)
            if (!Contains(names, f.Field)) names.push_back(f.Field);
        for (const std::string& n : names) {
            auto* item = new QTreeWidgetItem(fields_, QStringList{Q(n)});
            ShowFieldRow(item);
            if (Q(n) == before) fields_->setCurrentItem(item);
        }
    }
    showing_ = false;
    ShowExclude();
}

void TfrDictAliasPage::ShowEntryRow(QTreeWidgetItem* item)
{
    // showing_ is saved and restored because this runs both inside refills and on its own. Setting
    // the text would otherwise re-enter SetAlias through itemChanged.
    const bool was = showing_;
    showing_ = true;
    if (const Entry* e = Find(S(item->text(0)))) item->setText(1, Q(e->Alias));
    showing_ = was;
}

void TfrDictAliasPage::ShowField(const std::string& field)
{
    if (!fields_) return;
    for (int i = 0; i < fields_->topLevelItemCount(); ++i)
        if (SameText(S(fields_->topLevelItem(i)->text(0)), field)) ShowFieldRow(fields_->topLevelItem(i));
    ShowExclude();
}

void TfrDictAliasPage::ShowFieldRow(QTreeWidgetItem* item)
{
    const bool was = showing_;
    showing_ = true;
    const Entry* e = Current();
    const FieldAlias* alias = nullptr;
    if (e)
        for (const FieldAlias& f : e->Fields)
            if (SameText(f.Field, S(item->text(0)))) alias = &f;
    // A field counts as excluded when it has an alias entry with an empty alias.
    const bool excluded = alias && alias->Alias.empty();
    // An excluded field is greyed and takes no alias until it is let back in.
    item->setText(1, excluded ? Q("(排除)") : alias ? Q(alias->Alias) : QString());
    const QBrush ink = excluded ? QBrush(Qt::gray) : QBrush();
    item->setForeground(0, ink);
    item->setForeground(1, ink);
    item->setFlags(excluded ? item->flags() & ~Qt::ItemIsEditable : item->flags() | Qt::ItemIsEditable);
    showing_ = was;
}

void TfrDictAliasPage::ShowExclude()
{
    if (!exclude_) return;
    QTreeWidgetItem* item = fields_->currentItem();
    // The box is disabled without a current field and checked only when that field is excluded.
    exclude_->setEnabled(item != nullptr);
    bool excluded = false;
    if (const Entry* e = Current(); e && item)
        for (const FieldAlias& f : e->Fields)
            if (SameText(f.Field, S(item->text(0)))) excluded = f.Alias.empty();
    exclude_->setChecked(excluded);
}

// ---- the window ----

TfrDictForm::TfrDictForm(TfrReport& report, QWidget* parent)
    : QDialog(parent), report_(report), context_(ReportSession(&report).Components)
{
    setObjectName("TfrDictForm");
    setWindowTitle(Q("数据字典"));
    // shown_ resolves datasets through context_ and copies the report's disabled sets. It serves
    // only the value lists and never reaches the report.
    shown_.Context = &context_;
    shown_.DisabledSets = report_.Dictionary.DisabledSets;
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->addTab(BuildVariables(), Q("变量"));

    aliases_ = new TfrDictAliasPage(
        "所有数据集", "数据集",
        [this](const std::string& name) {
            // The field source for aliases: the dataset's field names, or none when the dataset is
            // not found.
            TfrFieldSource* s = context_.FindDataset({name});
            return s ? s->FieldNames() : std::vector<std::string>{};
        },
        tabs_);
    aliases_->setObjectName("AliasPage");
    std::vector<std::string> datasets;
    for (std::string& n : context_.DatasetNames())
        if (!report_.Dictionary.IsDisabled(n)) datasets.push_back(std::move(n));
    aliases_->Load(report_.Dictionary.AliasList, datasets);
    tabs_->addTab(aliases_, Q("字段别名"));

    // With no field source, band sources have no field tree, and every loaded name, dotted or not,
    // is an entry.
    bandSources_ = new TfrDictAliasPage("所有数据源", "数据源", nullptr, tabs_);
    bandSources_->setObjectName("BandSourcePage");
    bandSources_->Load(report_.Dictionary.BandSourceList, context_.ReportDataSourceNames());
    tabs_->addTab(bandSources_, Q("带区数据源"));
    layout->addWidget(tabs_, 1);

    layout->addWidget(OkCancelButtons(this));
    // The value lists follow the aliases as they are being edited.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0) RefreshSources();
    });
    // Fill must come first, because RefreshSources stores and reshows the value of the tree's
    // current variable.
    Fill(frDictCategories(report_));
    RefreshSources();
    resize(640, 420);
}

QWidget* TfrDictForm::BuildVariables()
{
    auto* page = new QWidget(tabs_);
    auto* row = new QHBoxLayout(page);
    tree_ = new QTreeWidget(page);
    tree_->setObjectName("VarTree");
    tree_->setHeaderHidden(true);
    row->addWidget(tree_, 3);

    auto* side = new QVBoxLayout;
    // Each button runs its command on click and is stacked in the side column.
    auto button = [&](const char* text, std::function<void()> run) {
        QPushButton* b = Button(Q(text), page);
        connect(b, &QPushButton::clicked, this, run);
        side->addWidget(b);
        return b;
    };
    // A cancelled dialog gives an empty name, which every command ignores, so Cancel does nothing.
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
    button("编辑列表", [this] {
        std::vector<std::string> lines = ListText();
        // The edited text replaces the tree only when frEditMemoText returns true.
        if (frEditMemoText(this, "编辑列表", lines)) SetListText(lines);
    });
    side->addStretch(1);
    row->addLayout(side);

    auto* valueSide = new QVBoxLayout;
    valueSide->addWidget(new QLabel(Q("值"), page));
    value_ = new QLineEdit(page);
    value_->setObjectName("ValueEdit");
    value_->setMinimumWidth(200);
    valueSide->addWidget(value_);
    auto* line = new QHBoxLayout;
    expr_ = new QCheckBox(Q("表达式"), page);
    expr_->setObjectName("ExprCB");
    line->addWidget(expr_);
    line->addStretch(1);
    build_ = Button(QStringLiteral("..."), page, "ExprB");
    build_->setToolTip(Q("表达式编辑器"));
    none_ = Button(Q("[无]"), page, "NoneB");
    line->addWidget(build_);
    line->addWidget(none_);
    valueSide->addLayout(line);
    sources_ = new QListWidget(page);
    sources_->setObjectName("ValueSourcesLB");
    items_ = new QListWidget(page);
    items_->setObjectName("ValueItemsLB");
    valueSide->addWidget(sources_, 2);
    valueSide->addWidget(items_, 3);
    row->addLayout(valueSide, 3);

    connect(build_, &QPushButton::clicked, this, [this] {
        std::string e = S(value_->text());
        if (frRunExprForm(this, report_, e)) value_->setText(Q(e));
    });
    connect(none_, &QPushButton::clicked, this, [this] { ClearValue(); });
    connect(expr_, &QCheckBox::clicked, this, [this](bool on) {
        // Leaving expression mode selects the typed value in the lists if it is found there, and
        // leaves the checkbox as it is.
        SetExpressionMode(on);
        if (!on) ShowInLists(S(value_->text()), false);
    });
    connect(sources_, &QListWidget::currentRowChanged, this, [this](int row) {
        // syncing_ keeps code-driven list changes from being taken as user choices.
        if (!syncing_) FillItems(row);
    });
    connect(items_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!syncing_) ItemChosen(row);
    });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        // StoreValue runs first, while shownItem_ still points at the variable being left, so its
        // edited value goes into that item and not the new one.
        StoreValue();
        ShowValue();
    });
    return page;
}

void TfrDictForm::Fill(const std::vector<TfrDictCategory>& categories)
{
    // shownItem_ is dropped before clear, which deletes every item.
    shownItem_ = nullptr;
    tree_->clear();
    for (const auto& c : categories) {
        auto* cat = new QTreeWidgetItem(tree_, QStringList(Q(c.Name)));
        for (const auto& v : c.Variables) {
            auto* item = new QTreeWidgetItem(cat, QStringList(Q(v.Name)));
            item->setData(0, kValueRole, Q(v.Value));
        }
    }
    tree_->expandAll();
    ShowValue();
}

std::vector<TfrDictCategory> TfrDictForm::Collected() const
{
    std::vector<TfrDictCategory> out;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* c = tree_->topLevelItem(i);
        TfrDictCategory cat{S(c->text(0)), {}};
        for (int j = 0; j < c->childCount(); ++j)
            cat.Variables.push_back({S(c->child(j)->text(0)), S(c->child(j)->data(0, kValueRole).toString())});
        out.push_back(std::move(cat));
    }
    return out;
}

QTreeWidgetItem* TfrDictForm::CategoryOf(QTreeWidgetItem* item) const
{
    if (!item) return nullptr;
    // A variable maps to its category and a category to itself.
    return item->parent() ? item->parent() : item;
}

bool TfrDictForm::Taken(const std::string& name) const
{
    // Names are unique across categories and variables together, ignoring case.
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* c = tree_->topLevelItem(i);
        if (SameText(S(c->text(0)), name)) return true;
        for (int j = 0; j < c->childCount(); ++j)
            if (SameText(S(c->child(j)->text(0)), name)) return true;
    }
    return false;
}

// ---- a variable's value ----

void TfrDictForm::RefreshSources()
{
    // The value being edited is stored first, because ShowValue at the end rereads it from the
    // item.
    StoreValue();
    shown_.AliasList.Clear();
    // The alias list is rebuilt from the alias page's unsaved state, so the value lists show
    // aliases as they are now.
    aliases_->Store(shown_.AliasList);
    shown_.ClearCache();
    syncing_ = true;
    sources_->clear();
    sources_->addItem(Q("系统变量"));
    for (const std::string& d : shown_.DatasetList()) sources_->addItem(Q(d));
    items_->clear();
    syncing_ = false;
    ShowValue();
}

void TfrDictForm::FillItems(int source)
{
    const bool was = syncing_;
    syncing_ = true;
    items_->clear();
    if (source == kSystemRow) {
        // System variables appear by their shown names. Dataset rows list fields by the shown
        // dataset name, and any other row, such as -1, leaves the list empty.
        for (const auto& [shown, name] : frSystemVariables()) items_->addItem(Q(shown));
    } else if (source > kSystemRow && source < sources_->count()) {
        for (const std::string& f : shown_.FieldList(S(sources_->item(source)->text()))) items_->addItem(Q(f));
    }
    // The previous flag is restored, not cleared, because ShowInLists calls this while it is
    // syncing.
    syncing_ = was;
}

void TfrDictForm::ItemChosen(int row)
{
    const int source = sources_->currentRow();
    if (!shownItem_ || row < 0 || source < 0) return;
    std::string value;
    if (source == kSystemRow) {
        // System variables are stored by their second name and shown by their first.
        value = frSystemVariables()[static_cast<std::size_t>(row)].second;
    } else {
        // Stored by the real names, whatever the lists show.
        auto [dataset, field] = shown_.RealFieldRef(S(sources_->item(source)->text()), S(items_->item(row)->text()));
        value = frFieldRef(dataset, field);
    }
    value_->setText(Q(value));
}

void TfrDictForm::ShowInLists(const std::string& value, bool setCheck)
{
    syncing_ = true;
    int source = -1, item = -1;
    const auto& system = frSystemVariables();
    for (std::size_t i = 0; i < system.size(); ++i)
        if (system[i].second == value) {
            source = kSystemRow;
            item = static_cast<int>(i);
        }
    auto [dataset, field] = TfrDataDictionary::SplitFieldRef(value);
    // Only a value that frFieldRef would write back exactly counts as a field reference. Anything
    // else can only match a system variable or is treated as an expression.
    if (source < 0 && !field.empty() && frFieldRef(dataset, field) == value) {
        // Shown under their aliases.
        const std::string shownDataset = shown_.AliasOf(dataset);
        std::string shownField = field;
        if (const Variant* a = shown_.AliasList.Find(dataset + "." + field)) shownField = a->ToString();
        for (int i = kSystemRow + 1; i < sources_->count(); ++i)
            if (SameText(S(sources_->item(i)->text()), shownDataset)) source = i;
        if (source >= 0) {
            FillItems(source);
            for (int i = 0; i < items_->count(); ++i)
                if (!shownField.empty() && SameText(S(items_->item(i)->text()), shownField)) item = i;
            // When the dataset is shown but the field is not, nothing is selected.
            if (item < 0) source = -1;
        }
    }
    sources_->setCurrentRow(source);
    FillItems(source);
    items_->setCurrentRow(item);
    syncing_ = false;
    if (setCheck) {
        // With setCheck, a non-empty value found in neither list switches on expression mode. An
        // empty value, or one selected in the lists, switches it off.
        expr_->setChecked(!value.empty() && item < 0);
        SetExpressionMode(expr_->isChecked());
    }
}

void TfrDictForm::SetExpressionMode(bool on)
{
    const bool variable = shownItem_ != nullptr;
    // The value can be typed only in expression mode, where the builder is enabled and the lists
    // are disabled. With no variable current, all three stay off.
    value_->setReadOnly(!on);
    build_->setEnabled(variable && on);
    sources_->setEnabled(variable && !on);
    items_->setEnabled(variable && !on);
}

void TfrDictForm::ShowValue()
{
    // Only child items are variables; a category, or no current item, shows no value.
    shownItem_ = tree_->currentItem() && tree_->currentItem()->parent() ? tree_->currentItem() : nullptr;
    const bool variable = shownItem_ != nullptr;
    value_->setEnabled(variable);
    expr_->setEnabled(variable);
    none_->setEnabled(variable);
    const QString value = variable ? shownItem_->data(0, kValueRole).toString() : QString();
    value_->setText(value);
    ShowInLists(S(value), true);
}

void TfrDictForm::StoreValue()
{
    if (shownItem_) shownItem_->setData(0, kValueRole, value_->text());
}

void TfrDictForm::ClearValue()
{
    if (!shownItem_) return;
    value_->clear();
    ShowInLists(std::string(), true);
}

// ---- the variables' commands ----

void TfrDictForm::NewCategory(const std::string& name)
{
    // Categories are appended at the end, and a taken name is ignored.
    if (name.empty() || Taken(name)) return;
    auto* item = new QTreeWidgetItem(tree_, QStringList(Q(name)));
    tree_->setCurrentItem(item);
}

void TfrDictForm::NewVariable(const std::string& name)
{
    // The variable goes into the current category, or into the current variable's category.
    // Nothing happens when no item is current.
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
    // Renaming an item to its own name in another case is allowed.
    if (!item || name.empty() || (Taken(name) && !SameText(name, S(item->text(0))))) return;
    item->setText(0, Q(name));
}

void TfrDictForm::Remove()
{
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return;
    // Clearing shownItem_ first keeps StoreValue from writing into the item being deleted.
    if (item == shownItem_) shownItem_ = nullptr;
    delete item;
    ShowValue();
}

std::vector<std::string> TfrDictForm::ListText()
{
    // The value being edited is stored first, so the list text includes it.
    StoreValue();
    return frDictListText(Collected());
}

void TfrDictForm::SetListText(const std::vector<std::string>& lines)
{
    StoreValue();
    Fill(frDictFromListText(lines, Collected()));
}

void TfrDictForm::accept()
{
    // The value being edited is stored first. The alias and band-source lists are cleared because
    // Store only appends, and the cache is cleared so later lookups use the new lists.
    StoreValue();
    frStoreDictCategories(report_, Collected());
    TfrDataDictionary& dict = report_.Dictionary;
    dict.AliasList.Clear();
    aliases_->Store(dict.AliasList);
    dict.BandSourceList.Clear();
    bandSources_->Store(dict.BandSourceList);
    dict.ClearCache();
    QDialog::accept();
}

} // namespace vantaro
