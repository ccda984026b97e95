/*
 * Modal designer dialogs that each copy a value into widgets, run exec, and write the edited value
 * back only when accepted, returning false on cancel. Page options travel as text: PageOptionsOf
 * turns a page's tenths of millimetres and pixels into millimetre strings, and ApplyPageOptions
 * parses them back with fallbacks, so frEditPageOptions only moves strings between those two and
 * its widgets. Lengths in pixels use 18 pixels per 5 millimetres, and colours are packed with red
 * in the low byte.
 */
#include "report/designer/DesignerDialogs.h"

#include "base/Locale.h"
#include "base/Rounding.h"
#include "platform/Paper.h"
#include "report/engine/MemoFormat.h"
#include "report/engine/Printer.h"
#include "report/engine/Report.h"
#include "platform/qt/QtDialogs.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// Accepts only a string strtod consumes to its end with a finite result: "12.5" gives 12.5, while
// "", "12mm", "12 " and "inf" give nothing.
std::optional<double> ParseNumber(const std::string& text)
{
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Up to four significant digits, as the dialog shows millimetres.
std::string Mm(double v)
{
    // %.4g keeps four significant digits and drops trailing zeros: 297.0 prints as 297, 1234.56 as
    // 1235.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", v);
    return buf;
}

// 18 pixels per 5 mm, rounded half to even: 10 mm gives 36, and 1.25 mm gives 4.5, which rounds to
// 4.
int MmToPixels(double mm) { return static_cast<int>(RoundHalfEven(mm * 18.0 / 5.0)); }

} // namespace

TfrPageOptionsInput PageOptionsOf(const TfrPage& page)
{
    TfrPageOptionsInput in;
    in.Orientation = page.Orientation;
    in.PaperSize = page.Size;
    // Paper sides are stored in tenths of a millimetre, margins and the column gap in pixels; both
    // become millimetre text, e.g. a 36-pixel margin shows as 10.
    in.PaperWidthMm = Mm(page.PaperWidth / 10.0);
    in.PaperHeightMm = Mm(page.PaperHeight / 10.0);
    in.Bin = page.Bin;
    in.MarginLeft = Mm(page.Margins.left * 5.0 / 18.0);
    in.MarginTop = Mm(page.Margins.top * 5.0 / 18.0);
    in.MarginRight = Mm(page.Margins.right * 5.0 / 18.0);
    in.MarginBottom = Mm(page.Margins.bottom * 5.0 / 18.0);
    in.UseMargins = page.UseMargins;
    in.PrintToPrevPage = page.PrintToPrevPage;
    // A stored column count of zero or less is shown as one column.
    in.Columns = page.ColumnCount <= 0 ? 1 : page.ColumnCount;
    in.ColumnGap = Mm(page.ColumnGap * 5.0 / 18.0);
    return in;
}

void ApplyPageOptions(TfrPage& page, const TfrPageOptionsInput& in)
{
    // Width and height start from the page, so a paper code FindPaper does not know keeps the
    // page's current size.
    int size = in.PaperSize, width = page.PaperWidth, height = page.PaperHeight;
    if (size == kCustomPaper) {
        auto w = ParseNumber(in.PaperWidthMm), h = ParseNumber(in.PaperHeightMm);
        // A custom size needs both sides parsed and positive; otherwise the page falls back to A4
        // and takes the table's size in the next step. E.g. "210" × "abc" gives A4, "100" × "50.5"
        // gives 1000 × 505.
        if (w && h && *w > 0 && *h > 0) {
            width = static_cast<int>(RoundHalfEven(*w * 10));
            height = static_cast<int>(RoundHalfEven(*h * 10));
        } else {
            size = kPaperA4;
        }
    }
    if (size != kCustomPaper) {
        if (const PaperInfo* info = FindPaper(size)) {
            width = info->width;
            height = info->height;
        }
    }
    // Margins and gap are all-or-nothing: if any of the five fails to parse, every margin and the
    // gap become zero rather than a mix of old and new values.
    auto l = ParseNumber(in.MarginLeft), t = ParseNumber(in.MarginTop), r = ParseNumber(in.MarginRight),
         b = ParseNumber(in.MarginBottom), gap = ParseNumber(in.ColumnGap);
    if (l && t && r && b && gap) {
        page.Margins = Rect{MmToPixels(*l), MmToPixels(*t), MmToPixels(*r), MmToPixels(*b)};
        page.ColumnGap = MmToPixels(*gap);
    } else {
        page.Margins = Rect{};
        page.ColumnGap = 0;
    }
    page.UseMargins = in.UseMargins;
    page.PrintToPrevPage = in.PrintToPrevPage;
    // Columns below one are raised to one.
    page.ColumnCount = std::max(1, in.Columns);
    // ChangePaper gets size, sides, orientation and bin in one call, after margins and columns are
    // already set.
    page.ChangePaper(size, width, height, in.Orientation, in.Bin);
}

bool frChooseBandKind(QWidget* parent, const std::vector<bool>& enabled, int& kind)
{
    QDialog d(parent);
    d.setObjectName("TfrBandTypesForm");
    d.setWindowTitle(Q("插入新带区"));
    auto* layout = new QVBoxLayout(&d);
    auto* group = new QGroupBox(Q("带区类型"), &d);
    auto* grid = new QGridLayout(group);
    QButtonGroup buttons(&d);
    // 22 kinds in two columns of 11: kind k goes to row k % 11, column k / 11, so kind 13 sits in
    // row 2 of the second column. Kinds past the end of enabled are disabled.
    for (int k = 0; k < 22; ++k) {
        auto* rb = new QRadioButton(Q(BandKindName(k)), group);
        rb->setObjectName(QString("Band%1").arg(k));
        rb->setEnabled(k < static_cast<int>(enabled.size()) && enabled[static_cast<std::size_t>(k)]);
        rb->setChecked(k == kind);
        buttons.addButton(rb, k);
        grid->addWidget(rb, k % 11, k / 11);
    }
    layout->addWidget(group);
    layout->addWidget(OkCancelButtons(&d));
    // checkedId is -1 when no button is checked, e.g. when the starting kind was out of range;
    // that counts as a cancel and kind is left unchanged.
    if (d.exec() != QDialog::Accepted || buttons.checkedId() < 0) return false;
    kind = buttons.checkedId();
    return true;
}

bool frEditBandDataSource(QWidget* parent, std::string& source, const std::vector<std::string>& datasets)
{
    QDialog d(parent);
    d.setObjectName("TfrVBandEditorForm");
    d.setWindowTitle(Q("带区数据源"));
    auto* layout = new QFormLayout(&d);
    auto* combo = new QComboBox(&d);
    combo->setObjectName("DataSource");
    combo->addItem(QString());
    for (const auto& name : datasets) combo->addItem(Q(name));
    // A source starting with a digit 1–9 is a record count, e.g. "25"; anything else, including
    // one starting with 0, is a data set name.
    bool isCount = !source.empty() && source[0] >= '1' && source[0] <= '9';
    auto* count = new QSpinBox(&d);
    count->setObjectName("RecordCount");
    count->setRange(0, 1000000);
    // A name not among the data sets is added so the combo can show it and OK keeps it.
    if (isCount) count->setValue(std::atoi(source.c_str()));
    else if (combo->findText(Q(source)) < 0 && !source.empty()) combo->addItem(Q(source));
    combo->setCurrentText(isCount ? QString() : Q(source));
    layout->addRow(Q("数据源(&D)"), combo);
    layout->addRow(Q("记录数(&R)"), count);
    layout->addRow(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    // An empty data set with a count above zero is written as the count; otherwise the combo text
    // becomes the source, so no data set and a count of 0 give an empty source.
    source = combo->currentText().isEmpty() && count->value() > 0 ? std::to_string(count->value())
                                                                   : S(combo->currentText());
    return true;
}

bool frEditCrossDataSource(QWidget* parent, std::string& source, std::vector<std::pair<std::string, std::string>>& pairs,
                           const std::vector<std::string>& bands, const std::vector<std::string>& datasets)
{
    QDialog d(parent);
    d.setObjectName("TfrCrossBandEditorForm");
    d.setWindowTitle(Q("交叉带区数据源"));
    auto* layout = new QVBoxLayout(&d);
    auto* form = new QFormLayout;
    auto* own = new QComboBox(&d);
    own->setObjectName("DataSource");
    own->addItem(QString());
    for (const auto& name : datasets) own->addItem(Q(name));
    // Same reading of the source as in frEditBandDataSource: a leading 1–9 means a record count.
    const bool isCount = !source.empty() && source[0] >= '1' && source[0] <= '9';
    auto* count = new QSpinBox(&d);
    count->setObjectName("RecordCount");
    count->setRange(0, 1000000);
    if (isCount) count->setValue(std::atoi(source.c_str()));
    else if (!source.empty() && own->findText(Q(source)) < 0) own->addItem(Q(source));
    own->setCurrentText(isCount ? QString() : Q(source));
    form->addRow(Q("数据源(&D)"), own);
    form->addRow(Q("记录数(&R)"), count);
    layout->addLayout(form);
    auto* group = new QGroupBox(Q("按横向带区指定数据源(&B)"), &d);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(Q("带区"), group), 0, 0);
    grid->addWidget(new QLabel(Q("数据源"), group), 0, 1);
    std::vector<QComboBox*> boxes;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        auto* box = new QComboBox(group);
        box->setObjectName(Q("Pair_" + bands[i]));
        box->addItem(QString());
        for (const auto& name : datasets) box->addItem(Q(name));
        // Every stored pair for this band is applied in turn, so with duplicates the last one is
        // shown; a data set missing from the list is added first so it can be selected.
        for (const auto& [band, dataset] : pairs)
            if (band == bands[i]) {
                if (box->findText(Q(dataset)) < 0) box->addItem(Q(dataset));
                box->setCurrentText(Q(dataset));
            }
        const int row = static_cast<int>(i) + 1;
        grid->addWidget(new QLabel(Q(bands[i]), group), row, 0);
        grid->addWidget(box, row, 1);
        boxes.push_back(box);
    }
    // With no bands the group only holds a notice spanning both columns.
    if (bands.empty()) grid->addWidget(new QLabel(Q("本页没有可交叉的横向带区"), group), 1, 0, 1, 2);
    layout->addWidget(group);
    // The text holds either one data source or the pairs: while a band has its own, the single one is
    // not used.
    auto follow = [own, count, boxes] {
        // Recomputed from all band boxes on each change: the single source and count stay
        // disabled, with a tool tip, as long as any band has a data set.
        bool any = false;
        for (QComboBox* b : boxes) any = any || !b->currentText().isEmpty();
        for (QWidget* w : {static_cast<QWidget*>(own), static_cast<QWidget*>(count)}) {
            w->setEnabled(!any);
            w->setToolTip(any ? Q("已按 band 指定数据源, 此项不用") : QString());
        }
    };
    for (QComboBox* b : boxes) QObject::connect(b, &QComboBox::currentTextChanged, &d, follow);
    // Run once so the starting pairs set the state before the dialog shows.
    follow();
    layout->addWidget(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    // Pairs are rebuilt from the shown bands only, so a stored pair for a band not in bands is
    // dropped on OK; the single source is still written even while disabled.
    pairs.clear();
    for (std::size_t i = 0; i < bands.size(); ++i)
        if (!boxes[i]->currentText().isEmpty()) pairs.emplace_back(bands[i], S(boxes[i]->currentText()));
    source = own->currentText().isEmpty() && count->value() > 0 ? std::to_string(count->value()) : S(own->currentText());
    return true;
}

bool frChooseFieldsToInsert(QWidget* parent, const std::vector<std::string>& datasets,
                            const std::function<std::vector<std::string>(const std::string&)>& fieldsOf,
                            TfrFieldInsertion& choice)
{
    QDialog d(parent);
    d.setObjectName("TfrInsertFieldsForm");
    d.setWindowTitle(Q("插入字段"));
    auto* layout = new QVBoxLayout(&d);
    auto* tablesLabel = new QLabel(Q("可用表(&A)"), &d);
    auto* tables = new QComboBox(&d);
    tables->setObjectName("DatasetCB");
    tablesLabel->setBuddy(tables);
    for (const auto& name : datasets) tables->addItem(Q(name));
    auto* fields = new QListWidget(&d);
    fields->setObjectName("FieldsLB");
    fields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Connected with d as context, so it can only run while this function is still on the stack
    // and fieldsOf is alive. An empty data set name or an empty fieldsOf leaves the list empty.
    auto fill = [fields, &fieldsOf](const QString& dataset) {
        fields->clear();
        if (dataset.isEmpty() || !fieldsOf) return;
        for (const auto& f : fieldsOf(S(dataset))) fields->addItem(Q(f));
    };
    QObject::connect(tables, &QComboBox::currentTextChanged, &d, fill);
    // The previous data set is preselected only when still offered; otherwise the combo keeps its
    // first item.
    if (!choice.Dataset.empty() && tables->findText(Q(choice.Dataset)) >= 0) tables->setCurrentText(Q(choice.Dataset));
    // Filled explicitly because setCurrentText emits no change when the text is already current,
    // as with the first item.
    fill(tables->currentText());
    auto* place = new QGroupBox(Q("放置"), &d);
    auto* placeLayout = new QHBoxLayout(place);
    auto* horizontal = new QRadioButton(Q("水平(&H)"), place);
    horizontal->setObjectName("HorzRB");
    auto* vertical = new QRadioButton(Q("垂向(&V)"), place);
    vertical->setObjectName("VertRB");
    (choice.Vertical ? vertical : horizontal)->setChecked(true);
    placeLayout->addWidget(horizontal);
    placeLayout->addWidget(vertical);
    auto* headers = new QCheckBox(Q("包含头(&I)"), &d);
    headers->setObjectName("HeaderCB");
    headers->setChecked(choice.Headers);
    auto* bands = new QCheckBox(Q("包含带区(&B)"), &d);
    bands->setObjectName("BandCB");
    bands->setChecked(choice.Bands);
    layout->addWidget(tablesLabel);
    layout->addWidget(tables);
    layout->addWidget(fields, 1);
    layout->addWidget(place);
    layout->addWidget(headers);
    layout->addWidget(bands);
    auto* buttons = OkCancelButtons(&d);
    layout->addWidget(buttons);
    // OK needs a field to place.
    QPushButton* ok = buttons->findChild<QPushButton*>(QStringLiteral("OkBtn"));
    // OK stays disabled until at least one field is selected; running follow now disables it for
    // the starting empty selection.
    auto follow = [ok, fields] {
        const bool any = !fields->selectedItems().isEmpty();
        ok->setEnabled(any);
        ok->setToolTip(any ? QString() : Q("请先选择字段"));
    };
    QObject::connect(fields, &QListWidget::itemSelectionChanged, &d, follow);
    follow();
    d.resize(320, 420);
    if (d.exec() != QDialog::Accepted) return false;
    // Fields are collected in list order, not in the order they were clicked.
    choice.Dataset = S(tables->currentText());
    choice.Fields.clear();
    for (int i = 0; i < fields->count(); ++i)
        if (fields->item(i)->isSelected()) choice.Fields.push_back(S(fields->item(i)->text()));
    choice.Vertical = vertical->isChecked();
    choice.Headers = headers->isChecked();
    choice.Bands = bands->isChecked();
    // Even when accepted, an empty data set or no fields returns false, though choice has already
    // been updated.
    return !choice.Dataset.empty() && !choice.Fields.empty();
}

bool frEditGroupCondition(QWidget* parent, std::string& condition)
{
    QDialog d(parent);
    d.setObjectName("TfrGroupEditorForm");
    d.setWindowTitle(Q("分组"));
    auto* layout = new QFormLayout(&d);
    auto* edit = new QLineEdit(Q(condition), &d);
    edit->setObjectName("Condition");
    layout->addRow(Q("条件(&C)"), edit);
    layout->addRow(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    condition = S(edit->text());
    return true;
}

bool frEditRestrictions(QWidget* parent, int& bits)
{
    static const char* const kTexts[] = {"不能编辑文本(&m)", "不能编辑脚本(&s)", "不能编辑内容(&c)", "不能修改(&d)",
                                         "不能改变大小(&z)", "不能移动(&v)", "不能删除(&l)"};
    QDialog d(parent);
    d.setObjectName("TfrRestrEditorForm");
    d.setWindowTitle(Q("对象限定"));
    auto* layout = new QVBoxLayout(&d);
    std::vector<QCheckBox*> boxes;
    // Checkbox i shows bit i (named CB1–CB7): bits 5 checks the first and third boxes.
    for (int i = 0; i < 7; ++i) {
        auto* cb = new QCheckBox(Q(kTexts[i]), &d);
        cb->setObjectName(QString("CB%1").arg(i + 1));
        cb->setChecked(bits & (1 << i));
        layout->addWidget(cb);
        boxes.push_back(cb);
    }
    layout->addWidget(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    // Rebuilt from zero, so bits above the seventh are cleared on OK.
    bits = 0;
    for (int i = 0; i < 7; ++i) bits |= boxes[static_cast<std::size_t>(i)]->isChecked() ? 1 << i : 0;
    return true;
}

namespace {

// Colours are packed as 0x00BBGGRR with red in the low byte: 0x0000FF is pure red, 0xFF0000 pure
// blue; the top byte is ignored, and FromColor packs the same way.
QColor ToColor(unsigned c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
unsigned FromColor(const QColor& c)
{
    return static_cast<unsigned>(c.red()) | (static_cast<unsigned>(c.green()) << 8) |
           (static_cast<unsigned>(c.blue()) << 16);
}

} // namespace

bool frEditHighlight(QWidget* parent, TfrHighlight& h)
{
    QDialog d(parent);
    d.setObjectName("TfrHilightForm");
    d.setWindowTitle(Q("条件高亮度"));
    auto* layout = new QFormLayout(&d);
    auto* condition = new QLineEdit(Q(h.Condition), &d);
    condition->setObjectName("Edit1");
    layout->addRow(Q("条件"), condition);
    auto* bold = new QCheckBox(Q("粗体"), &d);
    auto* italic = new QCheckBox(Q("斜体"), &d);
    auto* underline = new QCheckBox(Q("下划线"), &d);
    bold->setObjectName("CB1");
    italic->setObjectName("CB2");
    underline->setObjectName("CB3");
    // FontStyle bits: 1 italic, 2 bold, 4 underline, read here and packed again the same way on
    // OK.
    bold->setChecked(h.FontStyle & 2);
    italic->setChecked(h.FontStyle & 1);
    underline->setChecked(h.FontStyle & 4);
    auto* styles = new QHBoxLayout;
    styles->addWidget(bold);
    styles->addWidget(italic);
    styles->addWidget(underline);
    layout->addRow(Q("字体"), styles);
    // Working copies edited by the colour buttons; a transparent fill (clNone) starts the button
    // at white so it has a colour to show.
    unsigned fontColor = h.FontColor, fillColor = h.FillColor == clNone ? 0xFFFFFF : h.FillColor;
    // Each button paints its background from value and, on click, replaces value with the picked
    // colour; value and d are captured by reference and live until this function returns, which is
    // after exec.
    auto colorButton = [&](const char* name, unsigned& value) {
        auto* b = new QPushButton(&d);
        b->setObjectName(name);
        auto paint = [b, &value] { b->setStyleSheet(QString("background-color: %1").arg(ToColor(value).name())); };
        paint();
        QObject::connect(b, &QPushButton::clicked, &d, [&d, &value, paint] {
            QColor c = QColorDialog::getColor(ToColor(value), &d);
            if (c.isValid()) {
                value = FromColor(c);
                paint();
            }
        });
        return b;
    };
    layout->addRow(Q("字体颜色"), colorButton("SB1", fontColor));
    auto* transparent = new QCheckBox(Q("透明"), &d);
    transparent->setObjectName("RB1");
    transparent->setChecked(h.FillColor == clNone);
    auto* fill = new QHBoxLayout;
    fill->addWidget(transparent);
    fill->addWidget(colorButton("SB2", fillColor));
    layout->addRow(Q("背景色"), fill);
    layout->addRow(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    h.Condition = S(condition->text());
    h.FontStyle = (italic->isChecked() ? 1 : 0) | (bold->isChecked() ? 2 : 0) | (underline->isChecked() ? 4 : 0);
    h.FontColor = fontColor;
    // Transparent wins over any picked fill colour.
    h.FillColor = transparent->isChecked() ? clNone : fillColor;
    return true;
}

bool frEditDisplayFormat(QWidget* parent, std::int32_t& code, std::string& formatText)
{
    static const char* const kCategories[] = {"文本", "数字", "日期", "时间", "布尔"};
    // Rows follow the category list: the text row is empty because text has no types, and the
    // number row is blank because numberSample supplies those labels. The last column of each row
    // is the custom type.
    static const char* const kTypes[][5] = {
        {},
        {"", "", "", "", "自定义"},  // samples made with the separator chosen
        {"98.11.15", "1998.11.15", "1998年11月15日", "1998年11月15日", "自定义"},
        {"02:43:35", "2:43:35", "02:43", "2:43", "自定义"},
        {"0;1", "否;是", "_;x", "假;真", "自定义"}};
    QDialog d(parent);
    d.setObjectName("TfrFmtForm");
    d.setWindowTitle(Q("变量格式"));
    auto* layout = new QVBoxLayout(&d);
    auto* lists = new QHBoxLayout;
    auto* categories = new QListWidget(&d);
    categories->setObjectName("CategoryLB");
    for (const char* c : kCategories) categories->addItem(Q(c));
    auto* types = new QListWidget(&d);
    types->setObjectName("FormatLB");
    lists->addWidget(categories, 1);
    lists->addWidget(types, 2);
    layout->addLayout(lists, 1);
    auto* form = new QFormLayout;
    auto* decimals = new QSpinBox(&d);
    decimals->setObjectName("DecimalsE");
    decimals->setRange(0, 18);
    // A stored decimal count is capped at the spin box's maximum of 18.
    decimals->setValue(std::min(18, FormatDecimals(code)));
    auto* separator = new QLineEdit(&d);
    separator->setObjectName("SeparatorE");
    separator->setMaxLength(1);
    const char sep = FormatSeparator(code);
    // A format without its own separator starts with the program's decimal point.
    separator->setText(sep >= ' ' ? QString(QChar(sep)) : QString(QChar(Locale().DecimalSeparator)));
    auto* custom = new QLineEdit(Q(formatText), &d);
    custom->setObjectName("CustomE");
    form->addRow(Q("小数位(&D)"), decimals);
    form->addRow(Q("小数位分隔符(&s)"), separator);
    form->addRow(Q("自定义格式(&f)"), custom);
    layout->addLayout(form);
    layout->addWidget(OkCancelButtons(&d));

    // Decimals and the separator belong to numbers; the pattern to the custom type of any category.
    auto enable = [&] {
        // Runs on category and type changes; a text category has no current type, so the custom
        // field stays off for it.
        const int c = categories->currentRow(), t = types->currentRow();
        decimals->setEnabled(c == fmtNumber && t != fmtCustom);
        separator->setEnabled(c == fmtNumber);
        custom->setEnabled(c != fmtText && t == fmtCustom);
    };
    // The number types are shown as 1234.5 would print with the separator chosen.
    auto numberSample = [&](int type) {
        // The separator field must hold exactly one ASCII character, or '.' is used. Decimals
        // alternate with type parity: type 0 samples with 1 decimal, type 1 with 2.
        const QString text = separator->text();
        const char c = text.size() == 1 && text[0].unicode() < 128 ? static_cast<char>(text[0].unicode()) : '.';
        return Q(FormatValue(Variant(1234.5), MakeFormatCode(fmtNumber, type, type % 2 ? 2 : 1, c), ""));
    };
    auto fill = [&](int category, int type) {
        types->clear();
        // Only non-text categories list five types; number rows before the custom one take
        // computed samples, all others come from kTypes.
        if (category > fmtText)
            for (int i = 0; i < 5; ++i)
                types->addItem(category == fmtNumber && i < fmtCustom ? numberSample(i) : Q(kTypes[category][i]));
        // The stored type is clamped to 0..fmtCustom; a text category gets no current row (-1).
        types->setCurrentRow(category > fmtText ? std::clamp(type, 0, fmtCustom) : -1);
        enable();
    };
    // A stored category outside fmtText..fmtBoolean is clamped into range before the first fill.
    const int startCategory = std::clamp(FormatCategory(code), fmtText, fmtBoolean);
    categories->setCurrentRow(startCategory);
    fill(startCategory, FormatType(code));
    // Picking another category restarts its type at 0.
    QObject::connect(categories, &QListWidget::currentRowChanged, &d, [&](int row) { fill(row, 0); });
    QObject::connect(types, &QListWidget::currentRowChanged, &d, [&] { enable(); });
    // Separator edits refresh the number samples in place, only while numbers are shown.
    QObject::connect(separator, &QLineEdit::textChanged, &d, [&] {
        if (categories->currentRow() != fmtNumber) return;
        for (int i = 0; i < fmtCustom && i < types->count(); ++i) types->item(i)->setText(numberSample(i));
    });
    if (d.exec() != QDialog::Accepted) return false;
    // A current row of -1 is read as 0, and text always stores type 0.
    const int category = std::max(categories->currentRow(), 0);
    const int type = category == fmtText ? 0 : std::max(types->currentRow(), 0);
    const QString sepText = separator->text();
    // An empty or non-ASCII separator keeps the one the code had on entry.
    const char newSep = sepText.size() == 1 && sepText[0].unicode() < 128 ? static_cast<char>(sepText[0].unicode()) : sep;
    code = MakeFormatCode(category, type, decimals->value(), newSep);
    // The custom pattern is kept only for the custom type and cleared otherwise.
    formatText = type == fmtCustom ? S(custom->text()) : std::string();
    return true;
}

bool frEditMemoText(QWidget* parent, const std::string& caption, std::vector<std::string>& lines)
{
    QDialog d(parent);
    d.setObjectName("TfrEditorForm");
    d.setWindowTitle(Q(caption));
    d.resize(480, 300);
    auto* layout = new QVBoxLayout(&d);
    auto* edit = new QPlainTextEdit(&d);
    edit->setObjectName("M1");
    QStringList text;
    for (const auto& l : lines) text << Q(l);
    // Lines are joined with newlines for editing and split again on OK.
    edit->setPlainText(text.join('\n'));
    layout->addWidget(edit);
    layout->addWidget(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    lines.clear();
    QString all = edit->toPlainText();
    // Empty text yields no lines rather than one empty line; otherwise a trailing newline gives a
    // final empty line, e.g. "a\n" gives "a" and "".
    if (!all.isEmpty())
        for (const QString& l : all.split('\n')) lines.push_back(S(l));
    return true;
}

bool frEditReportOptions(QWidget* parent, TfrReport& report)
{
    QDialog d(parent);
    d.setObjectName("TfrDocOptForm");
    d.setWindowTitle(Q("报表设置"));
    auto* layout = new QVBoxLayout(&d);
    auto* printerGroup = new QGroupBox(Q("打印机"), &d);
    auto* pl = new QVBoxLayout(printerGroup);
    auto* select = new QCheckBox(Q("装入报表时选择(&S)"), printerGroup);
    select->setObjectName("CB1");
    // The box is the inverse of UseDefaultPrinter.
    select->setChecked(!report.UseDefaultPrinter);
    auto* list = new QListWidget(printerGroup);
    list->setObjectName("LB1");
    TfrPrinter& printer = frPrinter();
    for (const auto& p : printer.Printers) list->addItem(Q(p));
    list->setCurrentRow(printer.PrinterIndex);
    pl->addWidget(select);
    pl->addWidget(list);
    auto* other = new QGroupBox(Q("其它"), &d);
    auto* ol = new QVBoxLayout(other);
    auto* twoPass = new QCheckBox(Q("两遍报表(&T)"), other);
    twoPass->setObjectName("CB2");
    twoPass->setChecked(report.DoublePass);
    ol->addWidget(twoPass);
    layout->addWidget(printerGroup);
    layout->addWidget(other);
    layout->addWidget(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    report.UseDefaultPrinter = !select->isChecked();
    report.DoublePass = twoPass->isChecked();
    int row = list->currentRow();
    // The printer changes only for a selected row that differs from the current index;
    // ChangePrinter gets the old and new index before the new name is stored.
    if (row >= 0 && row != printer.PrinterIndex) {
        report.ChangePrinter(printer.PrinterIndex, row);
        report.PrinterName = printer.Printers[static_cast<std::size_t>(row)];
    }
    return true;
}

bool frEditPageOptions(QWidget* parent, TfrPage& page, bool& unlimitedHeight)
{
    // Edits a text copy of the page options; the page itself changes only through ApplyPageOptions
    // on OK, which does the parsing and fallbacks.
    TfrPageOptionsInput in = PageOptionsOf(page);
    QDialog d(parent);
    d.setObjectName("TfrPgoptForm");
    d.setWindowTitle(Q("页面设置"));
    auto* layout = new QVBoxLayout(&d);
    auto* tabs = new QTabWidget(&d);
    // Paper.
    auto* paper = new QWidget;
    auto* pf = new QFormLayout(paper);
    auto* portrait = new QRadioButton(Q("纵向(&P)"));
    auto* landscape = new QRadioButton(Q("横向(&L)"));
    portrait->setObjectName("RB1");
    landscape->setObjectName("RB2");
    (in.Orientation == poLandscape ? landscape : portrait)->setChecked(true);
    auto* sizes = new QComboBox;
    sizes->setObjectName("ComB1");
    TfrPrinter& printer = frPrinter();
    // Names and sizes are paired by index up to the shorter list; each item's data is its size
    // code.
    for (std::size_t i = 0; i < printer.PaperSizes.size() && i < printer.PaperNames.size(); ++i)
        sizes->addItem(Q(printer.PaperNames[i]), printer.PaperSizes[i]);
    // Custom is always offered, so a custom page can be shown and edited.
    if (sizes->findData(kCustomPaper) < 0) sizes->addItem(Q("自定义"), kCustomPaper);
    // An unknown paper code selects the first item.
    sizes->setCurrentIndex(std::max(0, sizes->findData(in.PaperSize)));
    auto* width = new QLineEdit(Q(in.PaperWidthMm));
    auto* height = new QLineEdit(Q(in.PaperHeightMm));
    width->setObjectName("E1");
    height->setObjectName("E2");
    // Width and height are editable only for the custom entry, kept in step on each index change
    // and once now.
    auto syncCustom = [=] {
        bool custom = sizes->currentData().toInt() == kCustomPaper;
        width->setEnabled(custom);
        height->setEnabled(custom);
    };
    QObject::connect(sizes, &QComboBox::currentIndexChanged, &d, syncCustom);
    syncCustom();
    // The printer's paper sources; a source the printer does not list (a report made for another
    // printer) stays offered, so saving the page keeps it.
    auto* bins = new QComboBox;
    bins->setObjectName("ComB2");
    for (std::size_t i = 0; i < printer.Bins.size() && i < printer.BinNames.size(); ++i)
        bins->addItem(Q(printer.BinNames[i]), printer.Bins[i]);
    // -1 stands for the printer's default source and is put first when the printer does not list
    // it.
    if (bins->findData(-1) < 0) bins->insertItem(0, Q("缺省"), -1);
    // A stored 0xFFFF is shown as the default entry, so an OK then writes -1 for it.
    const int storedBin = in.Bin == 0xFFFF ? -1 : in.Bin;
    // E.g. a stored bin 7 the printer lacks is appended as its own entry, so OK writes 7 back
    // unchanged.
    if (bins->findData(storedBin) < 0) bins->addItem(Q("来源 ") + QString::number(storedBin) + Q(" (打印机没有)"), storedBin);
    bins->setCurrentIndex(std::max(0, bins->findData(storedBin)));
    pf->addRow(portrait, landscape);
    pf->addRow(Q("纸张"), sizes);
    pf->addRow(Q("宽度, mm"), width);
    pf->addRow(Q("高度, mm"), height);
    pf->addRow(Q("纸张来源"), bins);
    tabs->addTab(paper, Q("纸张"));
    // Margins.
    auto* margins = new QWidget;
    auto* mf = new QFormLayout(margins);
    auto* ml = new QLineEdit(Q(in.MarginLeft));
    auto* mt = new QLineEdit(Q(in.MarginTop));
    auto* mr = new QLineEdit(Q(in.MarginRight));
    auto* mb = new QLineEdit(Q(in.MarginBottom));
    ml->setObjectName("E3");
    mt->setObjectName("E4");
    mr->setObjectName("E5");
    mb->setObjectName("E6");
    auto* stretch = new QCheckBox(Q("伸展至打印区(&S)"));
    stretch->setObjectName("CB5");
    // The stretch box is the inverse of UseMargins.
    stretch->setChecked(!in.UseMargins);
    mf->addRow(Q("左(&L), mm"), ml);
    mf->addRow(Q("上(&T), mm"), mt);
    mf->addRow(Q("右(&R), mm"), mr);
    mf->addRow(Q("下(&B), mm"), mb);
    mf->addRow(stretch);
    tabs->addTab(margins, Q("边界"));
    // Other.
    auto* other = new QWidget;
    auto* of = new QFormLayout(other);
    auto* prev = new QCheckBox(Q("打印到前一页(&P)"));
    prev->setObjectName("CB1");
    prev->setChecked(in.PrintToPrevPage);
    auto* columns = new QSpinBox;
    columns->setObjectName("E7");
    // Columns are limited to 1–32 here; ApplyPageOptions only enforces at least 1.
    columns->setRange(1, 32);
    columns->setValue(in.Columns);
    auto* gap = new QLineEdit(Q(in.ColumnGap));
    gap->setObjectName("E8");
    auto* unlimited = new QCheckBox(Q("无限高度(&U)"));
    unlimited->setObjectName("CB3");
    unlimited->setChecked(unlimitedHeight);
    of->addRow(prev);
    of->addRow(Q("栏数(&N)"), columns);
    of->addRow(Q("栏间隔(&C), mm"), gap);
    of->addRow(unlimited);
    tabs->addTab(other, Q("其它"));
    layout->addWidget(tabs);
    layout->addWidget(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    // Every field is copied back as text and ApplyPageOptions does the parsing; unlimitedHeight is
    // set afterwards since it is not part of the page.
    in.Orientation = landscape->isChecked() ? poLandscape : poPortrait;
    in.PaperSize = sizes->currentData().toInt();
    in.Bin = bins->currentData().toInt();
    in.PaperWidthMm = S(width->text());
    in.PaperHeightMm = S(height->text());
    in.MarginLeft = S(ml->text());
    in.MarginTop = S(mt->text());
    in.MarginRight = S(mr->text());
    in.MarginBottom = S(mb->text());
    in.UseMargins = !stretch->isChecked();
    in.PrintToPrevPage = prev->isChecked();
    in.Columns = columns->value();
    in.ColumnGap = S(gap->text());
    ApplyPageOptions(page, in);
    unlimitedHeight = unlimited->isChecked();
    return true;
}

bool frEditDesignerOptions(QWidget* parent, TfrDesignerSettings& s)
{
    QDialog d(parent);
    d.setObjectName("TfrDesOptionsForm");
    d.setWindowTitle(Q("选项"));
    auto* layout = new QVBoxLayout(&d);
    auto* tabs = new QTabWidget(&d);
    auto* designer = new QWidget;
    auto* dl = new QGridLayout(designer);
    // Adds a radio button to a group box's layout and to a button group under the given id, which
    // becomes the stored value on OK.
    auto radio = [](QGroupBox* g, QButtonGroup* bg, const char* text, int id, bool on) {
        auto* rb = new QRadioButton(Q(text), g);
        bg->addButton(rb, id);
        rb->setChecked(on);
        g->layout()->addWidget(rb);
        return rb;
    };
    auto group = [&](const char* title) {
        auto* g = new QGroupBox(Q(title), designer);
        g->setLayout(new QVBoxLayout);
        return g;
    };
    auto* grid = group("栅格");
    auto* showGrid = new QCheckBox(Q("显示栅格(&S)"), grid);
    showGrid->setChecked(s.GridShow);
    auto* alignGrid = new QCheckBox(Q("栅格对齐(&g)"), grid);
    alignGrid->setChecked(s.GridAlign);
    grid->layout()->addWidget(showGrid);
    grid->layout()->addWidget(alignGrid);
    auto* gridSize = group("栅格大小");
    QButtonGroup sizes(&d);
    radio(gridSize, &sizes, "&4 象素", 4, s.GridSize == 4);
    radio(gridSize, &sizes, "&8 象素", 8, s.GridSize == 8);
    // Grid sizes are ids 4, 8 and 18 pixels; a stored size other than these checks no button.
    radio(gridSize, &sizes, "&18 象素 (5mm)", 18, s.GridSize == 18);
    auto* drawing = group("画对象");
    auto* contents = new QCheckBox(Q("移动或改变对象大小时,显示内容"), drawing);
    // Selection is 1 when contents are shown while moving or resizing, 0 otherwise.
    contents->setChecked(s.Selection == 1);
    drawing->layout()->addWidget(contents);
    auto* units = group("报表单位");
    QButtonGroup unitButtons(&d);
    radio(units, &unitButtons, "象素(&P)", 0, s.Units == 0);
    radio(units, &unitButtons, "毫米(&M)", 1, s.Units == 1);
    radio(units, &unitButtons, "英寸(&I)", 2, s.Units == 2);
    auto* other = group("其它");
    auto* colour = new QCheckBox(Q("彩色按钮（&b）"), other);
    // The colour-buttons box is the inverse of GrayButtons.
    colour->setChecked(!s.GrayButtons);
    auto* editAfter = new QCheckBox(Q("插入后编辑(&E)"), other);
    editAfter->setChecked(s.EditAfterInsert);
    auto* titles = new QCheckBox(Q("显示band标题(&t)"), other);
    titles->setChecked(s.BandTitles);
    auto* localized = new QCheckBox(Q("本地化属性名(&L)"), other);
    localized->setChecked(s.LocalizedPropNames);
    for (QWidget* w : {static_cast<QWidget*>(colour), static_cast<QWidget*>(editAfter), static_cast<QWidget*>(titles),
                       static_cast<QWidget*>(localized)})
        other->layout()->addWidget(w);
    auto* position = group("页位置");
    QButtonGroup positions(&d);
    // Page position ids are 5 centre, 3 left, 4 right, in that order on screen.
    radio(position, &positions, "中心(&r)", 5, s.PagePosition == 5);
    radio(position, &positions, "左(&f)", 3, s.PagePosition == 3);
    radio(position, &positions, "右(&h)", 4, s.PagePosition == 4);
    dl->addWidget(grid, 0, 0);
    dl->addWidget(gridSize, 1, 0);
    dl->addWidget(drawing, 2, 0);
    dl->addWidget(units, 0, 1);
    dl->addWidget(other, 1, 1);
    dl->addWidget(position, 2, 1);
    tabs->addTab(designer, Q("设计器"));

    auto* editor = new QWidget;
    auto* el = new QVBoxLayout(editor);
    auto* textGroup = new QGroupBox(Q("文本编辑器"), editor);
    auto* tl = new QGridLayout(textGroup);
    auto* useObject = new QRadioButton(Q("使用对象的字体设置(&U)"), textGroup);
    auto* useFixed = new QRadioButton(Q("使用固定设置(&f):"), textGroup);
    (s.UseDefaultFont ? useObject : useFixed)->setChecked(true);
    // Font boxes list the installed families but stay editable, so a stored name that is not
    // installed is kept as text.
    auto fontBox = [](QWidget* parent, const std::string& name) {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        box->addItems(QFontDatabase::families());
        box->setCurrentText(Q(name));
        return box;
    };
    auto sizeBox = [](QWidget* parent, int size) {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        // Preset sizes only; any other size can be typed.
        for (int v : {8, 9, 10, 11, 12, 14}) box->addItem(QString::number(v));
        box->setCurrentText(QString::number(size));
        return box;
    };
    auto* textFont = fontBox(textGroup, s.TextFontName);
    auto* textSize = sizeBox(textGroup, s.TextFontSize);
    tl->addWidget(useObject, 0, 0, 1, 3);
    tl->addWidget(useFixed, 1, 0);
    tl->addWidget(textFont, 1, 1);
    tl->addWidget(textSize, 1, 2);
    auto* scriptGroup = new QGroupBox(Q("脚本编辑器"), editor);
    auto* sl = new QHBoxLayout(scriptGroup);
    auto* scriptFont = fontBox(scriptGroup, s.ScriptFontName);
    auto* scriptSize = sizeBox(scriptGroup, s.ScriptFontSize);
    sl->addWidget(scriptFont);
    sl->addWidget(scriptSize);
    el->addWidget(textGroup);
    el->addWidget(scriptGroup);
    tabs->addTab(editor, Q("编辑器"));
    layout->addWidget(tabs);
    layout->addWidget(OkCancelButtons(&d));
    if (d.exec() != QDialog::Accepted) return false;
    s.GridShow = showGrid->isChecked();
    s.GridAlign = alignGrid->isChecked();
    // checkedId is -1 with nothing checked, so grid size falls back to 4, units to 0 and page
    // position to 5.
    s.GridSize = sizes.checkedId() > 0 ? sizes.checkedId() : 4;
    s.Selection = contents->isChecked() ? 1 : 0;
    s.Units = std::max(0, unitButtons.checkedId());
    s.GrayButtons = !colour->isChecked();
    s.EditAfterInsert = editAfter->isChecked();
    s.BandTitles = titles->isChecked();
    s.LocalizedPropNames = localized->isChecked();
    s.PagePosition = positions.checkedId() > 0 ? positions.checkedId() : 5;
    s.UseDefaultFont = useObject->isChecked();
    s.TextFontName = S(textFont->currentText());
    // A size that is not a positive integer, e.g. "abc" or "0", falls back to 10.
    s.TextFontSize = textSize->currentText().toInt() > 0 ? textSize->currentText().toInt() : 10;
    s.ScriptFontName = S(scriptFont->currentText());
    s.ScriptFontSize = scriptSize->currentText().toInt() > 0 ? scriptSize->currentText().toInt() : 10;
    return true;
}

} // namespace vantaro
