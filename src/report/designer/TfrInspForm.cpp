/*
 * Turns the model's page or selection into sorted inspector rows, each with a property name, kind
 * bits, shown text and drop-down items, and converts values to text and back; TfrInspForm shows
 * those rows in a two-column table. An edit goes from InspDelegate, which queues CommitText after
 * its editor closes, through frInspCommit and frInspParse to the model's SetPageProperty or
 * SetProperty, and Refill then rebuilds the rows from the model. Double clicks and Enter reach
 * RowDoubleClicked, which toggles, steps, opens the colour dialog or runs a registered editor. The
 * delegate and the event filter index content_ by table row, so Refill updates both together.
 */
#include "report/designer/TfrInspForm.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "report/engine/Page.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QFontMetrics>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Case-insensitive comparison made by uppercasing both sides.
bool SameText(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

// Returns 0 for an unknown name, so callers must read found to tell it apart from a real colour 0;
// "clTransparent" is handled first and maps to clNone.
Color ColorOfName(const std::string& name, bool& found)
{
    found = true;
    if (SameText(name, "clTransparent")) return clNone;
    if (auto c = IdentToColor(name)) return *c;
    found = false;
    return 0;
}

// Sizes on dialog pages are plain integers, not designer units.
bool DialogPage(const TfrDesignerModel& model) { return model.Page().PageType == ptDialog; }

// The trimmed text must be used up entirely by strtol: "12" gives 12, while "12px" or an empty
// text throws, quoting the original text.
int ParseInt(const std::string& text)
{
    std::string t = Trim(text);
    char* end = nullptr;
    long v = t.empty() ? 0 : std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end) throw Error("'" + text + "' is not a valid integer value");
    return static_cast<int>(v);
}

double ParseFloat(const std::string& text)
{
    std::string t = Trim(text);
    // Commas are read as decimal points, so "1,5" gives 1.5; as with ParseInt, any unread
    // character throws.
    std::replace(t.begin(), t.end(), ',', '.');
    char* end = nullptr;
    double v = t.empty() ? 0 : std::strtod(t.c_str(), &end);
    if (t.empty() || *end) throw Error("'" + text + "' is not a valid floating point value");
    return v;
}

std::string Fixed2(double v)
{
    char buf[64];
    // Two decimals, e.g. 3.14159 becomes "3.14".
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

std::vector<TfrObject*> Targets(TfrDesignerModel& model)
{
    std::vector<TfrObject*> out;
    auto sel = model.Selection();
    // With nothing selected the page is the only target, so the list is never empty and callers
    // may take front().
    if (sel.empty()) out.push_back(&model.Page());
    else out.assign(sel.begin(), sel.end());
    return out;
}

} // namespace

const std::vector<std::string>& frInspColorNames()
{
    // The order matters: frInspColorText returns the first name whose colour matches.
    static const std::vector<std::string> names = {
        "clWhite", "clBlack", "clMaroon", "clGreen", "clOlive", "clNavy", "clPurple", "clTeal", "clGray",
        "clSilver", "clRed", "clLime", "clYellow", "clBlue", "clFuchsia", "clAqua", "clTransparent",
        "clScrollBar", "clBackground", "clActiveCaption", "clInactiveCaption", "clMenu", "clWindow",
        "clWindowFrame", "clMenuText", "clWindowText", "clCaptionText", "clActiveBorder", "clInactiveBorder",
        "clAppWorkSpace", "clHighlight", "clHighlightText", "clBtnFace", "clBtnShadow", "clGrayText",
        "clBtnText", "clInactiveCaptionText", "clBtnHighlight", "cl3DDkShadow", "cl3DLight", "clInfoText",
        "clInfoBk"};
    return names;
}

std::string frInspColorText(Color c)
{
    for (const std::string& name : frInspColorNames()) {
        bool found = false;
        // Without the found check, every unknown name's 0 would match the colour 0.
        if (ColorOfName(name, found) == c && found) return name;
    }
    char buf[32];
    // Colours without a name become "$" and at least six uppercase hex digits, e.g. 0x123456 gives
    // "$123456".
    std::snprintf(buf, sizeof buf, "$%06X", static_cast<unsigned>(c));
    return buf;
}

std::string frInspFormat(const TfrDesignerModel& model, const TfrPropRec& rec, const Variant& value)
{
    std::uint16_t k = rec.Kind;
    // Rows edited only through a dialog show "(Name)" even when the value is empty; otherwise the
    // first matching bit decides, in the order enum, boolean, colour, float, size.
    if ((k & ikDialog) && !(k & ikText)) return "(" + rec.Name + ")";
    if (value.IsEmptyOrNull()) return {};
    if (k & ikEnum) {
        for (std::size_t i = 0; i < rec.EnumValues.size() && i < rec.EnumNames.size(); ++i) {
            const Variant& e = rec.EnumValues[i];
            // Numbers are compared as integers when both sides are numeric and as strings
            // otherwise; a value with no listed name shows its own text.
            bool same = e.IsNumeric() && value.IsNumeric() ? e.ToInt() == value.ToInt() : e.ToString() == value.ToString();
            if (same) return rec.EnumNames[i];
        }
        return value.ToString();
    }
    if (k & ikBoolean) return value.ToBool() ? "True" : "False";
    if (k & ikColor) return frInspColorText(static_cast<Color>(value.ToInt64()));
    if (k & ikFloat) return Fixed2(value.ToDouble());
    if (k & ikSize) return DialogPage(model) ? std::to_string(value.ToInt()) : model.FormatUnits(value.ToInt());
    return value.ToString();
}

Variant frInspParse(const TfrDesignerModel& model, const TfrPropRec& rec, const std::string& text)
{
    std::uint16_t k = rec.Kind;
    if (k & ikEnum) {
        for (std::size_t i = 0; i < rec.EnumNames.size() && i < rec.EnumValues.size(); ++i)
            if (SameText(rec.EnumNames[i], Trim(text))) return rec.EnumValues[i];
        throw Error("'" + text + "' is not a valid value of " + rec.Name);
    }
    if (k & ikBoolean) {
        std::string t = UpperCase(Trim(text));
        // Only "FALSE", "0" or empty (in any case, after trimming) give false, so "yes" gives
        // true.
        return !(t == "FALSE" || t.empty() || t == "0");
    }
    if (k & ikColor) {
        bool found = false;
        Color c = ColorOfName(Trim(text), found);
        // A name is tried first; otherwise the untrimmed text goes to StringToColor, and the
        // result is stored as a signed 32-bit integer.
        if (!found) c = StringToColor(text);
        return Variant(static_cast<int>(static_cast<std::int32_t>(c)));
    }
    if (k & ikFloat) return ParseFloat(text);
    if (k & ikSize) {
        // Sizes are parsed as integers when Units is 0 or on a dialog page, and as floats in the
        // designer's units otherwise.
        if (model.Units == 0 || DialogPage(model)) return ParseInt(text);
        return ParseFloat(text);
    }
    if (k & ikInteger) return ParseInt(text);
    return text;
}

TfrInspContent frInspectorContent(TfrDesignerModel& model)
{
    TfrInspContent c;
    std::vector<TfrObject*> targets = Targets(model);
    auto sel = model.Selection();
    // The title is "Page" plus the 1-based page number with nothing selected, the object's name
    // for one object, and empty for several.
    if (sel.empty()) c.Title = "Page" + std::to_string(model.CurPage() + 1);
    else if (sel.size() == 1) c.Title = sel.front()->Name;
    for (TfrObject* o : targets) o->DeclareProperties();
    TfrObject* first = targets.front();
    // Rows come from the first target's list; a property is kept only if every target has a record
    // for it with a nonzero kind, and ikSingle properties are dropped when several objects are
    // selected.
    for (const TfrPropRec& rec : first->PropertyList) {
        if (rec.Kind == 0) continue;
        if (targets.size() > 1 && (rec.Kind & ikSingle)) continue;
        bool common = true;
        for (TfrObject* o : targets)
            if (!o->FindPropertyRec(rec.Name) || o->FindPropertyRec(rec.Name)->Kind == 0) common = false;
        if (!common) continue;
        TfrInspRow row;
        row.Name = rec.Name;
        row.Kind = rec.Kind;
        row.Text = frInspFormat(model, rec, first->GetProperty(rec.Name));
        // The text is kept only if every target formats the same way: widths shown as "10" and
        // "12" give an empty cell.
        for (TfrObject* o : targets)
            if (frInspFormat(model, *o->FindPropertyRec(rec.Name), o->GetProperty(rec.Name)) != row.Text)
                row.Text.clear();
        if (rec.Kind & ikEnum) row.Items = rec.EnumNames;
        else if (rec.Kind & ikBoolean) row.Items = {"False", "True"};
        else if (rec.Kind & ikColor) row.Items = frInspColorNames();
        c.Rows.push_back(std::move(row));
    }
    // Rows are sorted by name, ignoring case.
    std::sort(c.Rows.begin(), c.Rows.end(),
              [](const TfrInspRow& a, const TfrInspRow& b) { return UpperCase(a.Name) < UpperCase(b.Name); });
    return c;
}

void frInspCommit(TfrDesignerModel& model, const TfrInspRow& row, const std::string& text)
{
    if ((row.Kind & ikDialog) && !(row.Kind & ikText)) return;
    std::vector<TfrObject*> targets = Targets(model);
    // The record of the first target decides how the text is parsed for the whole selection.
    const TfrPropRec* rec = targets.front()->FindPropertyRec(row.Name);
    if (!rec) return;
    Variant value = frInspParse(model, *rec, text);
    // With no selection the value goes to the page; otherwise a refused SetProperty becomes a
    // thrown Error.
    if (model.SelNum() == 0) {
        model.SetPageProperty(row.Name, value);
        return;
    }
    if (!model.SetProperty(row.Name, value)) throw Error("不能设置 " + row.Name + ": " + text);
}

std::string frInspNextValue(const TfrInspRow& row)
{
    if (row.Kind & ikEnum) {
        if (row.Items.empty()) return {};
        auto it = std::find(row.Items.begin(), row.Items.end(), row.Text);
        // A missing text (e.g. empty for a mixed selection) or the last item wraps to the first:
        // with items [a, b, c], "c" gives "a".
        if (it == row.Items.end() || ++it == row.Items.end()) return row.Items.front();
        return *it;
    }
    // Anything but "True", including empty, toggles to "True".
    if (row.Kind & ikBoolean) return row.Text == "True" ? "False" : "True";
    return {};
}

// ---- the window ----

namespace {

// The value cells: a drop-down list for booleans, colours and enumerations, a line edit otherwise;
// the committed text goes to the model after the editor has closed.
class InspDelegate : public QStyledItemDelegate {
public:
    explicit InspDelegate(TfrInspForm* form) : QStyledItemDelegate(form), form_(form) {}

    // Out-of-range and dialog-only rows get no editor; rows without items get the default editor,
    // the rest an editable combo box.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& rows = form_->Content().Rows;
        if (index.row() < 0 || index.row() >= static_cast<int>(rows.size())) return nullptr;
        const TfrInspRow& row = rows[index.row()];
        if ((row.Kind & ikDialog) && !(row.Kind & ikText)) return nullptr;
        if (row.Items.empty()) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->setMaxVisibleItems(8);
        int widest = 0;
        for (const std::string& item : row.Items) {
            box->addItem(Q(item));
            widest = std::max(widest, box->fontMetrics().horizontalAdvance(Q(item)));
        }
        // The popup is as wide as the widest item plus 8 px, and 16 px more when there are more
        // than the 8 visible items, leaving room for a scroll bar.
        box->view()->setMinimumWidth(widest + 8 + (row.Items.size() > 8 ? 16 : 0));
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            QString text = index.data().toString();
            int i = box->findText(text);
            if (i >= 0) box->setCurrentIndex(i);
            // The edit text is set even when no item matches, so a mixed (empty) value opens
            // empty.
            box->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
        // The whole text is selected, so typing replaces it.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->selectAll();
    }

    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(editor)) text = box->currentText();
        else if (auto* line = qobject_cast<QLineEdit*>(editor)) text = line->text();
        // Unchanged text commits nothing, and the table model is never written here; cell texts
        // come only from Refill.
        if (text == index.data().toString()) return;
        const auto& rows = form_->Content().Rows;
        if (index.row() < 0 || index.row() >= static_cast<int>(rows.size())) return;
        std::string name = rows[index.row()].Name;
        TfrInspForm* form = form_;
        // The commit is queued, so it runs after the editor has closed; CommitText calls Refill,
        // which resets the table items. Name and text are copied because content_ may have been
        // replaced by then.
        QMetaObject::invokeMethod(form, [form, name, t = S(text)] { form->CommitText(name, t); }, Qt::QueuedConnection);
    }

private:
    TfrInspForm* form_;
};

} // namespace

TfrInspForm::TfrInspForm(TfrDesignerModel& model, QWidget* parent) : QWidget(parent, Qt::Tool), model_(model)
{
    setObjectName("TfrInspForm");
    setWindowTitle(Q("对象查看器"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    title_ = new QLabel(this);
    title_->setObjectName("InspTitle");
    title_->setFrameShape(QFrame::Panel);
    title_->setFrameShadow(QFrame::Sunken);
    table_ = new QTableWidget(0, 2, this);
    table_->setObjectName("InspGrid");
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setMinimumSectionSize(20);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Double click is not an edit trigger; it goes to RowDoubleClicked through cellDoubleClicked.
    table_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // Only the value column gets the delegate; name cells are not editable.
    table_->setItemDelegateForColumn(1, new InspDelegate(this));
    table_->setColumnWidth(0, 100);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { RowDoubleClicked(row); });
    // Not the view's "activated": a double click is an activation too, and the editor would open twice.
    table_->installEventFilter(this);
    layout->addWidget(title_);
    layout->addWidget(table_, 1);
    resize(260, 420);
}

bool TfrInspForm::eventFilter(QObject* watched, QEvent* event)
{
    // While a value is typed the key goes to its editor, not to the table.
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int row = table_->currentRow();
        // Enter on any row with the ikDialog bit, with or without ikText, runs the double-click
        // action and consumes the key; other keys pass on.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && row >= 0 &&
            row < static_cast<int>(content_.Rows.size()) && (content_.Rows[row].Kind & ikDialog)) {
            RowDoubleClicked(row);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

int TfrInspForm::SplitterPos() const { return table_->columnWidth(0); }

// The name column is never set narrower than 20 px.
void TfrInspForm::SetSplitterPos(int pos) { table_->setColumnWidth(0, std::max(20, pos)); }

void TfrInspForm::Refill()
{
    // filling_ makes a nested call return at once.
    if (filling_) return;
    filling_ = true;
    std::string current;
    int cur = table_->currentRow();
    // The current property is remembered by name, because its row index can change after
    // rebuilding and sorting.
    if (cur >= 0 && cur < static_cast<int>(content_.Rows.size())) current = content_.Rows[cur].Name;
    content_ = frInspectorContent(model_);
    title_->setText(Q(content_.Title));
    table_->setRowCount(static_cast<int>(content_.Rows.size()));
    int select = -1;
    for (int i = 0; i < static_cast<int>(content_.Rows.size()); ++i) {
        const TfrInspRow& row = content_.Rows[i];
        auto* name = table_->item(i, 0);
        // Table items are reused per row and created only when a row has none yet.
        if (!name) {
            name = new QTableWidgetItem;
            name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            table_->setItem(i, 0, name);
        }
        name->setText(Q(row.Name));
        // A name the column cuts is read in full from its tooltip.
        name->setToolTip(Q(row.Name));
        auto* value = table_->item(i, 1);
        if (!value) {
            value = new QTableWidgetItem;
            table_->setItem(i, 1, value);
        }
        value->setText(Q(row.Text));
        bool typed = !((row.Kind & ikDialog) && !(row.Kind & ikText));
        value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (typed ? Qt::ItemIsEditable : Qt::NoItemFlags));
        // The hint appears only when an editor is registered under exactly this name; the map
        // lookup is case-sensitive.
        value->setToolTip((row.Kind & ikDialog) && Editors.count(row.Name) ? Q("双击打开编辑器") : QString());
        if (row.Name == current) select = i;
    }
    if (select >= 0) table_->setCurrentCell(select, 1);
    // The name column widens to the longest name listed, up to 60 % of the grid.
    int need = 0;
    const QFontMetrics metrics(table_->font());
    for (const TfrInspRow& row : content_.Rows) need = std::max(need, metrics.horizontalAdvance(Q(row.Name)));
    need += 2 * table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 8;
    // The column only widens: with a grid 300 px wide the cap is 180, so a need of 210 becomes
    // 180, and a column already wider than needed is kept.
    const int cap = std::max(20, width() * 3 / 5);
    if (table_->columnWidth(0) < need) table_->setColumnWidth(0, std::min(need, cap));
    filling_ = false;
}

const TfrInspRow* TfrInspForm::RowOf(const std::string& name) const
{
    // Names are compared ignoring case, and the first match is returned.
    for (const TfrInspRow& row : content_.Rows)
        if (SameText(row.Name, name)) return &row;
    return nullptr;
}

bool TfrInspForm::CommitText(const std::string& name, const std::string& text)
{
    const TfrInspRow* row = RowOf(name);
    if (!row) return false;
    bool ok = true;
    // Any std::exception from parsing or setting is reported through ShowError, if one is set, and
    // Refill always runs afterwards, so a refused text reverts to the model's value.
    try {
        frInspCommit(model_, *row, text);
    } catch (const std::exception& e) {
        ok = false;
        if (ShowError) ShowError(e.what());
    }
    Refill();
    return ok;
}

void TfrInspForm::RowDoubleClicked(int index)
{
    if (index < 0 || index >= static_cast<int>(content_.Rows.size())) return;
    // The row is copied because CommitText and Refill replace content_.
    TfrInspRow row = content_.Rows[index];
    if (row.Kind & ikDialog) {
        auto it = Editors.find(row.Name);
        // Dialog rows run their registered editor, if any, and refill in either case.
        if (it != Editors.end()) it->second();
        Refill();
        return;
    }
    if (row.Kind & ikColor) {
        bool found = false;
        Color c = ColorOfName(row.Text, found);
        if (!found) TryStringToColor(row.Text, c);
        Color rgb = ColorToRGB(c);
        // The colour's low byte is red, then green, then blue.
        QColor chosen = QColorDialog::getColor(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF), this);
        if (!chosen.isValid()) return;
        char buf[16];
        // The result is written in the same order as "$BBGGRR": red 255, green 128, blue 0 gives
        // "$0080FF". Cancelling commits nothing.
        std::snprintf(buf, sizeof buf, "$%02X%02X%02X", chosen.blue(), chosen.green(), chosen.red());
        CommitText(row.Name, buf);
        return;
    }
    std::string next = frInspNextValue(row);
    // Kinds without a next value, such as text or integers, commit nothing.
    if (!next.empty()) CommitText(row.Name, next);
}

} // namespace vantaro
