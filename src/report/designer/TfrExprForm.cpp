/*
 * Builds report expressions in a line-edit dialog that opens modal helper dialogs for dataset
 * fields, dictionary variables and library functions, each returning a text that the builder
 * inserts at its cursor. The free functions make those texts: names are bracketed unless plain,
 * fields become dataset-dot-quoted-field references, and a function's registered description is
 * split at its first slash into a call form and an explanation. The call form decides whether an
 * argument dialog is needed and how many of its fields are enabled. The last chosen dataset and
 * variable category live in function-local statics for the whole run, so reopened dialogs start
 * there. The field dialog installs its own design context in the report dictionary while no other
 * is set and removes it when destroyed.
 */
#include "report/designer/TfrExprForm.h"
#include "report/engine/Session.h"

#include "report/engine/Report.h"
#include "report/script/FunctionLibrary.h"
#include "platform/qt/QtDialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Remembered choices while the program runs.
std::string& LastDataset()
{
    // A function-local static, created on first call and shared by every dialog instance for the
    // rest of the run.
    static std::string name;
    return name;
}
std::string& LastCategory()
{
    static std::string name;
    return name;
}

// The description registry with the standard library registered.
TfrInstalledFunctions& Descriptions()
{
    // Called only so the libraries are in place before the registry is read; its result is
    // discarded.
    FunctionLibraries();
    return InstalledFunctions();
}

const char* const kAllFunctions = "所有函数";
const char* const kSystemVariables = "系统变量";

} // namespace

std::string frExprName(const std::string& name)
{
    // Lower-case letters and non-ASCII bytes make a name not plain, so "TOTAL_1" stays bare while
    // "Total" becomes "[Total]".
    bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    });
    return plain ? name : "[" + name + "]";
}

const std::vector<std::pair<std::string, std::string>>& frSystemVariables()
{
    // Pairs are (shown text, inserted name); TfrVarForm::Result indexes this vector by the chosen
    // row, so the dialog must list them in this order.
    static const std::vector<std::pair<std::string, std::string>> v = {
        {"页#", "PAGE#"},   {"日期", "DATE"},           {"时间", "TIME"},       {"行#", "LINE#"},
        {"行 through#", "LINETHROUGH#"}, {"列#", "COLUMN#"}, {"当前行#", "CURRENT#"}, {"总页数", "TOTALPAGES"}};
    return v;
}

std::string frFieldRef(const std::string& dataset, const std::string& field)
{
    // Example: dataset Orders and field Qty give Orders."Qty"; quotes inside the field name are
    // not escaped.
    return dataset + ".\"" + field + "\"";
}

std::pair<std::string, std::string> frSplitDescription(const std::string& description)
{
    // Splits at the first slash only, so later slashes stay in the explanation. "ABS(X)/Absolute
    // value" gives {"ABS(X)", "Absolute value"}; with no slash the explanation is empty.
    std::size_t slash = description.find('/');
    if (slash == std::string::npos) return {description, {}};
    return {description.substr(0, slash), description.substr(slash + 1)};
}

int frArgumentFields(const std::string& callForm)
{
    // Every comma counts, so "MAX(a, b)" gives 2, "F(a, b, c, d)" is capped at 3, and a form
    // without commas gives 1.
    return std::min<int>(3, 1 + static_cast<int>(std::count(callForm.begin(), callForm.end(), ',')));
}

std::string frFunctionCall(const std::string& name, const std::string& a1, const std::string& a2,
                           const std::string& a3)
{
    // Each empty later argument is dropped on its own: "MAX", "A", "B", "" gives "MAX(A, B)", and
    // "F", "x", "", "z" gives "F(x, z)".
    std::string s = name + "(" + a1;
    if (!a2.empty()) s += ", " + a2;
    if (!a3.empty()) s += ", " + a3;
    return s + ")";
}

// ---- expression builder ----

TfrExprForm::TfrExprForm(TfrReport& report, QWidget* parent) : QDialog(parent), report_(report)
{
    setObjectName("TfrExprForm");
    setWindowTitle(Q("表达式编辑器"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("ExprMemo");
    edit_->installEventFilter(this);
    layout->addWidget(edit_);
    auto* ops = new QHBoxLayout;
    // Each operator inserts its text plus a trailing space; autoDefault is off so a focused
    // operator button never becomes the button Enter presses.
    for (const char* op : {"+", "-", "*", "/", "=", "<>", ">", "<", ">=", "<=", "And", "Or", "Not"}) {
        auto* b = new QPushButton(Q(op), this);
        b->setAutoDefault(false);
        b->setMaximumWidth(40);
        std::string text = std::string(op) + " ";
        connect(b, &QPushButton::clicked, this, [this, text] { Insert(text); });
        ops->addWidget(b);
    }
    layout->addLayout(ops);
    auto* ins = new QHBoxLayout;
    auto* fields = new QPushButton(Q("字段(&D)..."), this);
    fields->setObjectName("InsDBBtn");
    auto* vars = new QPushButton(Q("变量(&V)..."), this);
    vars->setObjectName("InsVarBtn");
    auto* funcs = new QPushButton(Q("函数(&F)..."), this);
    funcs->setObjectName("InsFuncBtn");
    for (QPushButton* b : {fields, vars, funcs}) {
        b->setAutoDefault(false);
        ins->addWidget(b);
    }
    ins->addStretch(1);
    layout->addLayout(ins);
    layout->addWidget(OkCancelButtons(this));
    connect(fields, &QPushButton::clicked, this, [this] {
        TfrFieldsForm d(report_, this);
        // The field reference contains quotes, so frExprName brackets it: Orders."Qty" is inserted
        // as [Orders."Qty"].
        if (d.exec() == QDialog::Accepted && !d.Result().empty()) Insert(frExprName(d.Result()));
    });
    connect(vars, &QPushButton::clicked, this, [this] {
        TfrVarForm d(report_, this);
        // The result is inserted whenever the dialog is accepted; with no item picked under system
        // variables it is PAGE#.
        if (d.exec() == QDialog::Accepted) Insert(frExprName(d.Result()));
    });
    connect(funcs, &QPushButton::clicked, this, [this] {
        TfrFuncForm d(this);
        if (d.exec() != QDialog::Accepted || d.Result().empty()) return;
        // The call form decides the path: without "(" the function takes no arguments and its name
        // goes in, bracketed unless plain; otherwise the argument dialog builds the whole call,
        // inserted without brackets.
        std::string callForm = frSplitDescription(Descriptions().DescriptionOf(d.Result())).first;
        if (callForm.find('(') == std::string::npos) {
            Insert(frExprName(d.Result()));
            return;
        }
        TfrFuncArgForm a(report_, d.Result(), this);
        if (a.exec() == QDialog::Accepted) Insert(a.Result());
    });
    resize(520, 140);
}

std::string TfrExprForm::Text() const { return S(edit_->text()); }

void TfrExprForm::SetText(const std::string& text) { edit_->setText(Q(text)); }

void TfrExprForm::Insert(const std::string& text)
{
    // insert replaces any selection; the focus returns to the field because a helper button had
    // taken it.
    edit_->insert(Q(text));
    edit_->setFocus();
}

bool TfrExprForm::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the line edit rejects the dialog at once and is consumed, so QLineEdit never sees
    // it; every other event goes to the base filter.
    if (watched == edit_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool frRunExprForm(QWidget* parent, TfrReport& report, std::string& expression)
{
    // The caller's expression changes only on acceptance, so cancelling leaves it as it was.
    TfrExprForm d(report, parent);
    d.SetText(expression);
    if (d.exec() != QDialog::Accepted) return false;
    expression = d.Text();
    return true;
}

bool frRunFieldsForm(QWidget* parent, TfrReport& report, std::string& result)
{
    TfrFieldsForm d(report, parent);
    if (d.exec() != QDialog::Accepted) return false;
    result = d.Result();
    // An accepted dialog with nothing selected still counts as failure.
    return !result.empty();
}

// ---- field dialog ----

TfrFieldsForm::TfrFieldsForm(TfrReport& report, QWidget* parent)
    : QDialog(parent), report_(report), context_(ReportSession(&report).Components)
{
    setObjectName("TfrFieldsForm");
    setWindowTitle(Q("插入数据字段"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    sources_ = new QListWidget(this);
    sources_->setObjectName("DatasetsLB");
    items_ = new QListWidget(this);
    items_->setObjectName("FieldsLB");
    lists->addWidget(sources_);
    lists->addWidget(items_);
    layout->addLayout(lists, 1);
    layout->addWidget(OkCancelButtons(this));
    // Outside a preparation the owner's queries are listed.
    if (!report.Dictionary.Context) report.Dictionary.Context = &context_;
    auto& dict = report.Dictionary;
    int current = 0;
    for (const std::string& ds : dict.DatasetList()) {
        // The count before adding is the new item's row; when no dataset matches the remembered
        // one, row 0 is preselected.
        if (ds == LastDataset()) current = sources_->count();
        sources_->addItem(Q(ds));
    }
    // Rows from here on are categories; Fill and Result use this boundary to tell them from
    // dataset rows. UserRole keeps the bare name because the shown text carries a "· " prefix.
    categoriesFrom_ = sources_->count();
    for (const std::string& cat : dict.CategoryList()) {
        auto* item = new QListWidgetItem(Q("· " + cat), sources_);
        item->setData(Qt::UserRole, Q(cat));
        item->setForeground(Qt::darkBlue);
    }
    connect(sources_, &QListWidget::currentRowChanged, this, [this](int row) { Fill(row); });
    connect(items_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // Fill runs through the currentRowChanged connection made above, so that connection must come
    // first; with no sources no row is set and the list stays empty.
    if (sources_->count() > 0) sources_->setCurrentRow(current);
    resize(420, 300);
}

TfrFieldsForm::~TfrFieldsForm()
{
    // Only a context that is still this dialog's own is cleared, so one set elsewhere is left
    // alone and the dictionary is not left pointing at this destroyed member.
    if (report_.Dictionary.Context == &context_) report_.Dictionary.Context = nullptr;
}

void TfrFieldsForm::Fill(int source)
{
    items_->clear();
    if (source < 0) return;
    auto& dict = report_.Dictionary;
    if (source < categoriesFrom_) {
        // Only dataset choices are remembered; picking a category leaves LastDataset unchanged.
        LastDataset() = S(sources_->item(source)->text());
        for (const std::string& f : dict.FieldList(LastDataset())) items_->addItem(Q(f));
    } else {
        // The category is read from UserRole, not from the prefixed shown text.
        for (const std::string& v : dict.VariablesOf(S(sources_->item(source)->data(Qt::UserRole).toString())))
            items_->addItem(Q(v));
    }
    if (items_->count() > 0) items_->setCurrentRow(0);
}

std::string TfrFieldsForm::Result() const
{
    int s = sources_->currentRow();
    QListWidgetItem* item = items_->currentItem();
    if (s < 0 || !item) return {};
    // A category row yields the bare variable name, a dataset row a full field reference.
    if (s >= categoriesFrom_) return S(item->text());
    return frFieldRef(S(sources_->item(s)->text()), S(item->text()));
}

// ---- variable dialog ----

TfrVarForm::TfrVarForm(TfrReport& report, QWidget* parent) : QDialog(parent), report_(report)
{
    setObjectName("TfrVarForm");
    setWindowTitle(Q("变量"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    cats_ = new QListWidget(this);
    cats_->setObjectName("CategoryLB");
    items_ = new QListWidget(this);
    items_->setObjectName("VarLB");
    lists->addWidget(cats_);
    lists->addWidget(items_);
    layout->addLayout(lists, 1);
    layout->addWidget(OkCancelButtons(this));
    int current = 0;
    for (const std::string& cat : report.Dictionary.CategoryList()) {
        if (cat == LastCategory()) current = cats_->count();
        cats_->addItem(Q(cat));
    }
    // The system group is always appended last; when it was the last choice it overrides a
    // dictionary category of the same name found above.
    if (LastCategory() == kSystemVariables) current = cats_->count();
    cats_->addItem(Q(kSystemVariables));
    connect(cats_, &QListWidget::currentRowChanged, this, [this](int row) { Fill(row); });
    connect(items_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    cats_->setCurrentRow(current);
    resize(420, 300);
}

void TfrVarForm::Fill(int category)
{
    items_->clear();
    if (category < 0) return;
    // For the last row this stores the system-variables label, which is what the test in the
    // constructor compares against.
    LastCategory() = S(cats_->item(category)->text());
    if (category == cats_->count() - 1) {
        for (const auto& [shown, name] : frSystemVariables()) items_->addItem(Q(shown));
    } else {
        for (const std::string& v : report_.Dictionary.VariablesOf(LastCategory())) items_->addItem(Q(v));
    }
}

std::string TfrVarForm::Result() const
{
    QListWidgetItem* item = items_->currentItem();
    bool system = cats_->currentRow() == cats_->count() - 1;
    // With no item selected the result is PAGE# in the system group or with no category selected,
    // and empty in a dictionary category.
    if (!item) return system || cats_->currentRow() < 0 ? "PAGE#" : std::string();
    // The row maps back into frSystemVariables because Fill listed them in that order; the
    // inserted text is the internal name, not the shown one.
    if (system) return frSystemVariables()[items_->row(item)].second;
    return S(item->text());
}

// ---- function dialog ----

TfrFuncForm::TfrFuncForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("TfrFuncForm");
    setWindowTitle(Q("可用函数"));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("TreeView1");
    tree_->setHeaderHidden(true);
    items_ = new QListWidget(this);
    items_->setObjectName("FuncLB");
    lists->addWidget(tree_);
    lists->addWidget(items_);
    layout->addLayout(lists, 1);
    call_ = new QLabel(this);
    call_->setObjectName("FuncLabel");
    call_->setStyleSheet("font-weight: bold");
    explanation_ = new QLabel(this);
    explanation_->setObjectName("DescrLabel");
    explanation_->setWordWrap(true);
    layout->addWidget(call_);
    layout->addWidget(explanation_);
    layout->addWidget(OkCancelButtons(this));
    // Fill passes an item's shown text as the category, the top label included.
    auto* all = new QTreeWidgetItem(tree_, QStringList(Q(kAllFunctions)));
    for (const std::string& cat : Descriptions().Categories()) new QTreeWidgetItem(all, QStringList(Q(cat)));
    tree_->expandAll();
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) Fill(S(item->text(0)));
    });
    connect(items_, &QListWidget::currentTextChanged, this, [this](const QString& name) {
        auto [form, text] = frSplitDescription(Descriptions().DescriptionOf(S(name)));
        call_->setText(Q(form));
        explanation_->setText(Q(text));
    });
    connect(items_, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    // Selecting the top item fills the list, and the first row's currentTextChanged then fills
    // both labels.
    tree_->setCurrentItem(all);
    resize(520, 360);
}

void TfrFuncForm::Fill(const std::string& category)
{
    items_->clear();
    for (const std::string& name : Descriptions().FunctionsOf(category)) items_->addItem(Q(name));
    if (items_->count() > 0) items_->setCurrentRow(0);
}

std::string TfrFuncForm::Result() const
{
    QListWidgetItem* item = items_->currentItem();
    return item ? S(item->text()) : std::string();
}

// ---- argument dialog ----

TfrFuncArgForm::TfrFuncArgForm(TfrReport& report, const std::string& name, QWidget* parent)
    : QDialog(parent), name_(name)
{
    setObjectName("TfrFuncArgForm");
    setWindowTitle(Q("函数参数"));
    auto [form, text] = frSplitDescription(Descriptions().DescriptionOf(name));
    auto* layout = new QVBoxLayout(this);
    auto* call = new QLabel(Q(form), this);
    call->setStyleSheet("font-weight: bold");
    auto* expl = new QLabel(Q(text), this);
    expl->setWordWrap(true);
    layout->addWidget(call);
    layout->addWidget(expl);
    auto* grid = new QGridLayout;
    // The grid always has three rows; only the first enabled ones can be edited, e.g. one comma in
    // the call form enables two.
    int enabled = frArgumentFields(form);
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(Q("参数") + QString(" &%1").arg(i + 1), this);
        args_[i] = new QLineEdit(this);
        args_[i]->setObjectName(QString("E%1").arg(i + 1));
        label->setBuddy(args_[i]);
        auto* b = new QPushButton("...", this);
        b->setAutoDefault(false);
        b->setMaximumWidth(30);
        QLineEdit* field = args_[i];
        // The lambda keeps the constructor's report reference, so the report must outlive the
        // dialog; each "..." edits its own field's text in a nested builder and replaces it only
        // when accepted.
        connect(b, &QPushButton::clicked, this, [this, &report, field] {
            std::string e = S(field->text());
            if (frRunExprForm(this, report, e)) field->setText(Q(e));
        });
        bool on = i < enabled;
        args_[i]->setEnabled(on);
        b->setEnabled(on);
        label->setEnabled(on);
        grid->addWidget(label, i, 0);
        grid->addWidget(args_[i], i, 1);
        grid->addWidget(b, i, 2);
    }
    layout->addLayout(grid);
    layout->addWidget(OkCancelButtons(this));
    resize(460, 220);
}

std::string TfrFuncArgForm::Result() const
{
    // Disabled fields cannot be typed into, so they stay empty and frFunctionCall drops them.
    return frFunctionCall(name_, S(args_[0]->text()), S(args_[1]->text()), S(args_[2]->text()));
}

} // namespace vantaro
