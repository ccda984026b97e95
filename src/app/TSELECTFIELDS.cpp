/*
 * Builds the grid settings dialog and ties it to the grid set with SetGrid. Each showing refills
 * the check list and the column list from the grid's columns, and a non-spontaneous show loads the
 * first column's look into look_. Clicking a sample label opens ChooseColor or ChooseFont, edits
 * look_ in place and repaints the samples. The buttons then write the checks or look_ onto the
 * columns. Both lists are filled in column order, so a list row number doubles as a column index,
 * and every action returns early while no grid is set.
 */
#include "app/TSELECTFIELDS.h"

#include "grid/ColumnEh.h"
#include "grid/DBGridEh.h"
#include "platform/qt/QtCanvas.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QShowEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantaro {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

Color FromQColor(const QColor& c)
{
    // Packs red into the low byte, green into the next and blue into the third, so pure red
    // (255,0,0) gives 255 and pure blue gives 0xFF0000.
    return static_cast<Color>(c.red()) | (static_cast<Color>(c.green()) << 8) | (static_cast<Color>(c.blue()) << 16);
}

// The font a font dialog gave, keeping what it does not choose (colour, character set).
Font FromQFont(const QFont& q, const Font& start)
{
    Font f = start;
    f.name = q.family().toStdString();
    // A pixel-sized font keeps its pixel height; otherwise height is cleared and size takes the
    // point size rounded half up, so 10.5 points gives 11.
    if (q.pixelSize() > 0) {
        f.height = q.pixelSize();
    } else {
        f.height = 0;
        f.size = static_cast<int>(q.pointSizeF() + 0.5);
    }
    f.bold = q.bold();
    f.italic = q.italic();
    f.underline = q.underline();
    f.strikeOut = q.strikeOut();
    return f;
}

void ShowSample(QLabel* label, const Font& font, Color background)
{
    label->setFont(QtCanvas::ToQFont(font));
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, ToQColor(background));
    p.setColor(QPalette::WindowText, ToQColor(font.color));
    label->setPalette(p);
}

} // namespace

TSELECTFIELDS::TSELECTFIELDS(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SELECTFIELDS"));
    setWindowTitle(QStringLiteral("网格设置"));
    setFixedSize(354, 435);
    // The look is set before the labels exist, but it is only painted by ShowSamples at the end,
    // once all four label pointers are assigned.
    look_ = InitialColumnLook();

    auto* layout = new QVBoxLayout(this);
    auto* upper = new QGroupBox(this);
    auto* upperLayout = new QVBoxLayout(upper);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new QLabel(QStringLiteral("选择显示字段："), upper));
    heading->addStretch(1);
    auto* apply = new QPushButton(QStringLiteral("应用"), upper);
    apply->setObjectName(QStringLiteral("B_apply"));
    heading->addWidget(apply);
    upperLayout->addLayout(heading);
    checkList_ = new QListWidget(upper);
    checkList_->setObjectName(QStringLiteral("CheckListBox1"));
    // Three columns of entries.
    checkList_->setFlow(QListView::TopToBottom);
    checkList_->setWrapping(true);
    checkList_->setResizeMode(QListView::Adjust);
    checkList_->setGridSize(QSize(104, 20));
    upperLayout->addWidget(checkList_);
    layout->addWidget(upper, 1);

    auto* lower = new QGroupBox(this);
    auto* lowerLayout = new QHBoxLayout(lower);
    combo_ = new QListWidget(lower);
    combo_->setObjectName(QStringLiteral("combobox1"));
    combo_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lowerLayout->addWidget(combo_, 1);
    auto* samples = new QVBoxLayout;
    auto sample = [&](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), lower);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumHeight(24);
        l->setCursor(Qt::PointingHandCursor);
        // Routes mouse events on each sample label to eventFilter, which is how a click opens the
        // colour or font chooser.
        l->installEventFilter(this);
        samples->addWidget(l);
        return l;
    };
    label2_ = sample("Label2", "网格背景");
    label4_ = sample("Label4", "标题背景");
    label7_ = sample("Label7", "网格字体");
    label3_ = sample("Label3", "标题字体");
    auto* applySelected = new QPushButton(QStringLiteral("应用格式到已选择列"), lower);
    applySelected->setObjectName(QStringLiteral("B_applySelected"));
    auto* applyAll = new QPushButton(QStringLiteral("应用到所有列"), lower);
    applyAll->setObjectName(QStringLiteral("B_applyAll"));
    samples->addWidget(applySelected);
    samples->addWidget(applyAll);
    lowerLayout->addLayout(samples);
    layout->addWidget(lower, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(QStringLiteral("B_exit"));
    buttons->addWidget(exit);
    layout->addLayout(buttons);

    // The default choosers return nullopt when the dialog is cancelled; QColorDialog signals that
    // with an invalid colour, QFontDialog with ok left false.
    ChooseColor = [this](Color start) -> std::optional<Color> {
        const QColor c = QColorDialog::getColor(ToQColor(start), this);
        if (!c.isValid())
            return std::nullopt;
        return FromQColor(c);
    };
    ChooseFont = [this](const Font& start) -> std::optional<Font> {
        bool ok = false;
        // Under the name of the font that really shows it, so the dialog has it chosen.
        QFont shown = QtCanvas::ToQFont(start);
        shown.setFamilies({QFontInfo(shown).family()});
        const QFont q = QFontDialog::getFont(&ok, shown, this);
        if (!ok)
            return std::nullopt;
        return FromQFont(q, start);
    };

    connect(apply, &QPushButton::clicked, this, [this] { ApplyVisibility(); });
    connect(applySelected, &QPushButton::clicked, this, [this] { ApplyToSelected(); });
    connect(applyAll, &QPushButton::clicked, this, [this] { ApplyToAll(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    // The clicked row is passed straight on as a column index, which holds because FillLists adds
    // one entry per column in order.
    connect(combo_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { TakeColumnLook(combo_->row(item)); });
    ShowSamples();
}

void TSELECTFIELDS::showEvent(QShowEvent* event)
{
    // Refilled on every showing because the grid, or its columns, may have changed since the last
    // one.
    FillLists();
    // The samples start at the grid's look (its first column's), so the colour and font dialogs open
    // at the values the grid has now.
    if (!event->spontaneous())
        TakeColumnLook(0);
    QDialog::showEvent(event);
}

void TSELECTFIELDS::FillLists()
{
    checkList_->clear();
    combo_->clear();
    if (!grid_)
        return;
    const TDBGridColumnsEh& columns = grid_->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const QString name = Q(columns[i].FieldName());
        auto* check = new QListWidgetItem(name, checkList_);
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        check->setCheckState(columns[i].Visible() ? Qt::Checked : Qt::Unchecked);
        new QListWidgetItem(name, combo_);
    }
}

void TSELECTFIELDS::ApplyVisibility()
{
    if (!grid_)
        return;
    // visible[i] belongs to column i, taken from the check list built in column order by
    // FillLists.
    std::vector<bool> visible;
    for (int i = 0; i < checkList_->count(); ++i)
        visible.push_back(checkList_->item(i)->checkState() == Qt::Checked);
    ApplyColumnVisibility(grid_->Columns(), visible);
    // Rebuilding the lists afterwards makes the checks show what the columns actually hold after
    // ApplyColumnVisibility.
    FillLists();
}

void TSELECTFIELDS::TakeColumnLook(int index)
{
    // Out-of-range indexes are ignored, so TakeColumnLook(0) on a grid with no columns leaves the
    // current look unchanged.
    if (!grid_ || index < 0 || index >= grid_->Columns().Count())
        return;
    SetLook(ColumnLookOf(grid_->Columns()[index]));
}

void TSELECTFIELDS::ApplyToSelected()
{
    if (!grid_)
        return;
    TDBGridColumnsEh& columns = grid_->Columns();
    // The loop sits between BeginUpdate and EndUpdate with no early return in between, so every
    // BeginUpdate is matched.
    columns.BeginUpdate();
    // Bounded by both counts, since the column list can hold fewer or more entries than the grid
    // if its columns changed after the last fill.
    for (int i = 0; i < combo_->count() && i < columns.Count(); ++i)
        if (combo_->item(i)->isSelected())
            ApplyColumnLook(columns[i], look_);
    columns.EndUpdate();
}

void TSELECTFIELDS::ApplyToAll()
{
    if (!grid_)
        return;
    TDBGridColumnsEh& columns = grid_->Columns();
    columns.BeginUpdate();
    for (int i = 0; i < columns.Count(); ++i)
        ApplyColumnLook(columns[i], look_);
    columns.EndUpdate();
}

void TSELECTFIELDS::SetLook(const TColumnLook& look)
{
    look_ = look;
    ShowSamples();
}

void TSELECTFIELDS::ShowSamples()
{
    // The background samples show their colour in their own font ("宋体" 13 pixels; white on the
    // title background); the font samples show their font.
    Font song;
    song.name = "宋体";
    song.height = 13;
    song.color = clBlack;
    ShowSample(label2_, song, look_.DataColor);
    song.color = clWhite;
    ShowSample(label4_, song, look_.TitleColor);
    ShowSample(label7_, look_.DataFont, clBtnFace);
    ShowSample(label3_, look_.TitleFont, clBtnFace);
}

bool TSELECTFIELDS::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release acts as a click; every other event, or other button, goes to the
    // base filter.
    if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QDialog::eventFilter(watched, event);
    if (watched == label2_ || watched == label4_) {
        // The dialog starts at the colour the sample shows, the one it would change.
        Color& colour = watched == label2_ ? look_.DataColor : look_.TitleColor;
        if (const auto c = ChooseColor(colour)) {
            lastColor_ = *c;
            colour = *c;
            ShowSamples();
        }
        // The event is consumed even when the chooser was cancelled, so the label does no further
        // handling of the click.
        return true;
    }
    if (watched == label7_ || watched == label3_) {
        // Same pattern as the colours: the label picks the data or title font of look_ to edit in
        // place, and a cancelled choice leaves it as it was.
        Font& font = watched == label7_ ? look_.DataFont : look_.TitleFont;
        if (const auto f = ChooseFont(font)) {
            font = *f;
            ShowSamples();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vantaro
