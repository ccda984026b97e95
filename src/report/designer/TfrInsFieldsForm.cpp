/*
 * Shows two lists in a vertical splitter: above, the dictionary's datasets followed by its
 * variable categories; below, the fields of the chosen dataset or the variables of the chosen
 * category. Refill rebuilds the upper list, keeps the previously selected text and then calls Fill
 * for the lower one. A drag from the lower list asks the form for Reference, which builds a
 * dataset field reference through frFieldRef or returns a variable's name as it is. The form
 * places its own design context in the dictionary when none is set and withdraws it on destruction
 * only if it is still the one in place.
 */
#include "report/designer/TfrInsFieldsForm.h"
#include "report/engine/Session.h"

#include "report/designer/TfrExprForm.h"
#include "report/engine/Report.h"

#include <QListWidget>
#include <QMimeData>
#include <QSplitter>
#include <QVBoxLayout>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The field list: its drag carries the reference of the entry.
class FieldList : public QListWidget {
public:
    FieldList(TfrInsFieldsForm* form, QWidget* parent) : QListWidget(parent), form_(form)
    {
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
    // The items Qt passes are ignored; the drag uses the form's current selection, and an empty
    // reference returns null, so no drag starts.
    QMimeData* mimeData(const QList<QListWidgetItem*>&) const override
    {
        std::string ref = form_->Reference();
        if (ref.empty()) return nullptr;
        auto* data = new QMimeData;
        data->setData(kFieldMimeType, QByteArray::fromStdString(ref));
        // Plain-text targets receive the reference in brackets, e.g. "[X]" for the reference X.
        data->setText(Q("[" + ref + "]"));
        return data;
    }
    QStringList mimeTypes() const override { return {kFieldMimeType}; }

private:
    TfrInsFieldsForm* form_;
};

} // namespace

TfrInsFieldsForm::TfrInsFieldsForm(TfrReport& report, QWidget* parent)
    : QWidget(parent, Qt::Tool), report_(report), context_(ReportSession(&report).Components)
{
    setObjectName("TfrInsFieldsForm");
    setWindowTitle(Q("插入数据字段"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* split = new QSplitter(Qt::Vertical, this);
    sources_ = new QListWidget(split);
    sources_->setObjectName("DatasetsLB");
    items_ = new FieldList(this, split);
    items_->setObjectName("FieldsLB");
    split->addWidget(sources_);
    split->addWidget(items_);
    split->setSizes({80, 220});
    layout->addWidget(split);
    // Each change of the upper row refills the lower list.
    connect(sources_, &QListWidget::currentRowChanged, this, [this](int row) { Fill(row); });
    resize(200, 320);
}

TfrInsFieldsForm::~TfrInsFieldsForm()
{
    // The dictionary's context is cleared only when it still points at this form's context, so a
    // context installed by someone else is left alone.
    if (report_.Dictionary.Context == &context_) report_.Dictionary.Context = nullptr;
}

void TfrInsFieldsForm::Refill()
{
    // A preparation puts its own context in and takes it out when it ends.
    if (!report_.Dictionary.Context) report_.Dictionary.Context = &context_;
    QString current = sources_->currentItem() ? sources_->currentItem()->text() : QString();
    // Signals stay blocked while rebuilding, so Fill does not run for every row added or removed.
    bool blocked = sources_->blockSignals(true);
    sources_->clear();
    auto& dict = report_.Dictionary;
    for (const std::string& ds : dict.DatasetList()) sources_->addItem(Q(ds));
    // categoriesFrom_ separates the two groups: with 3 datasets and 2 categories, rows 0–2 are
    // datasets, rows 3–4 are categories and categoriesFrom_ is 3.
    categoriesFrom_ = sources_->count();
    for (const std::string& cat : dict.CategoryList()) {
        auto* item = new QListWidgetItem(Q("· " + cat), sources_);
        // The shown text carries a "· " prefix, so the bare category name is kept in UserRole for
        // the lookup in Fill.
        item->setData(Qt::UserRole, Q(cat));
        item->setForeground(Qt::darkBlue);
    }
    // Row 0 is chosen when the previous text is gone; if the text occurs more than once, the last
    // match wins.
    int row = 0;
    for (int i = 0; i < sources_->count(); ++i)
        if (sources_->item(i)->text() == current) row = i;
    sources_->blockSignals(blocked);
    if (sources_->count() > 0) sources_->setCurrentRow(row);
    // Fill is called again even though setCurrentRow may already have triggered it, which covers
    // an unchanged row and an empty list (row −1 clears the fields).
    Fill(sources_->currentRow());
}

void TfrInsFieldsForm::Fill(int source)
{
    items_->clear();
    // An out-of-range or −1 source leaves the lower list empty.
    if (source < 0 || source >= sources_->count()) return;
    auto& dict = report_.Dictionary;
    if (source < categoriesFrom_) {
        for (const std::string& f : dict.FieldList(S(sources_->item(source)->text()))) items_->addItem(Q(f));
    } else {
        for (const std::string& v : dict.VariablesOf(S(sources_->item(source)->data(Qt::UserRole).toString())))
            items_->addItem(Q(v));
    }
}

std::string TfrInsFieldsForm::Reference() const
{
    int s = sources_->currentRow();
    QListWidgetItem* item = items_->currentItem();
    if (s < 0 || !item) return {};
    // For category rows the variable's name is the reference as it stands.
    if (s >= categoriesFrom_) return S(item->text());
    return frFieldRef(S(sources_->item(s)->text()), S(item->text()));
}

} // namespace vantaro
