/*
 * Builds a three-tab settings dialog in which every edit or check box is named by its key in
 * section "system" of the ini file and recorded in controls_ in creation order. Load and Save walk
 * that list and pick the read or write call by control type, so a new setting needs only a control
 * made through the edit or check helper. The shading colour is kept as text in a hidden edit; a
 * sample label shows it and a button opens a colour dialog that writes a new text back. Each
 * non-spontaneous show reloads the stored values and restores the position recorded on the last
 * hide.
 */
#include "app/TSetDialog.h"

#include "app/ErrorReport.h"
#include "base/Colors.h"
#include "base/IniFile.h"
#include "platform/qt/QtDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QHideEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vantaro {

namespace {
QString Q(const char* s) { return QString::fromUtf8(s); }
// A colour in 0x00BBGGRR order as Qt's.
QColor ColourOf(Color c)
{
    // The blue byte sits highest and red lowest; for example, 0x00FF0000 gives red 0, green 0 and
    // blue 255.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}
} // namespace

TSetDialog::TSetDialog(const std::string& iniPath, QWidget* parent) : QDialog(parent), iniPath_(iniPath)
{
    setObjectName(QStringLiteral("SetDialog"));
    setWindowTitle(Q("系统设置"));
    setFixedSize(465, 465);

    auto* outer = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(tabs, 1);

    // Every edit made here gets its key as object name and joins controls_, so the order of these
    // calls is the order Load and Save visit the keys.
    auto edit = [this](const char* key, QWidget* parent) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(key));
        controls_.push_back(e);
        return e;
    };
    auto check = [this](const char* key, const char* caption, QWidget* parent) {
        auto* c = new QCheckBox(Q(caption), parent);
        c->setObjectName(QString::fromLatin1(key));
        controls_.push_back(c);
        return c;
    };
    // Adds a tab page and hands back its vertical layout, into which the groups of that page go.
    auto page = [tabs](const char* caption) {
        auto* w = new QWidget(tabs);
        tabs->addTab(w, Q(caption));
        return new QVBoxLayout(w);
    };
    // The group box is made without a parent; adding it to the page layout reparents it to the
    // page widget.
    auto group = [](const char* caption, QVBoxLayout* into) {
        auto* g = new QGroupBox(Q(caption));
        into->addWidget(g);
        return g;
    };

    // "基本"
    {
        QVBoxLayout* layout = page("基本");
        QGroupBox* general = group("常规", layout);
        auto* form = new QFormLayout(general);
        form->addRow(Q("日期格式："), edit("DateMask", general));
        form->addRow(Q("数值格式："), edit("FloatMask", general));
        QGroupBox* misc = group("杂项", layout);
        auto* miscLayout = new QVBoxLayout(misc);
        miscLayout->addWidget(check("DblClickMaxSize", "双击页头最大化", misc));
        // The stretch keeps the groups packed at the top of the tab instead of spread over its
        // height.
        layout->addStretch();
    }
    // "网格"
    {
        QVBoxLayout* layout = page("网格");
        QGroupBox* general = group("常规", layout);
        auto* g = new QVBoxLayout(general);
        g->addWidget(check("AutoFitWidth", "自动适应网格宽度", general));
        g->addWidget(check("AutoSaveGrid", "自动保存网络设置", general));
        g->addWidget(check("FooterSums", "网格底部显示合计行", general));
        g->addWidget(check("ExportXlsx", "传输到EXCEL 时写 XLSX 工作簿", general));
        layout->addStretch();
    }
    // "报表"
    {
        QVBoxLayout* layout = page("报表");
        layout->setSpacing(4);
        QGroupBox* general = group("常规", layout);
        auto* g = new QGridLayout(general);
        g->addWidget(check("BackColoreEnable", "隔行阴影显示", general), 0, 0);
        g->addWidget(check("HideZeros", "为0时显示为空", general), 0, 1);
        g->addWidget(check("AutoSetFontSize", "自动调整字体大小", general), 1, 0);
        g->addWidget(check("AutoSetDeltailHeigh", "自动设置行高度", general), 1, 1);
        auto* fontRow = new QHBoxLayout;
        fontRow->addWidget(new QLabel(Q("默认字体大小："), general));
        fontRow->addWidget(edit("DefaultFontSize", general));
        fontRow->addStretch();
        g->addLayout(fontRow, 2, 0, 1, 2);
        g->addWidget(check("AutoSetPageColumn", "自动设置栏数(数据项过少时分栏打印)", general), 3, 0, 1, 2);
        g->addWidget(check("AutoSetPageOrientation", "自动设置纸张方向(数据项过多时自动用横向排版)", general), 4, 0, 1, 2);

        QGroupBox* pageGroup = group("页面", layout);
        auto* p = new QVBoxLayout(pageGroup);
        auto* margins = new QGroupBox(Q("页边距"), pageGroup);
        auto* m = new QHBoxLayout(margins);
        m->setContentsMargins(6, 2, 6, 2);
        // The two arrays are paired by index: key i is edited beside label i, four entries each.
        const char* const marginKeys[] = {"Left", "Top", "Right", "Bottom"};
        const char* const marginLabels[] = {"左：", "上：", "右：", "下："};
        for (int i = 0; i < 4; ++i) {
            m->addWidget(new QLabel(Q(marginLabels[i]), margins));
            QLineEdit* e = edit(marginKeys[i], margins);
            e->setFixedWidth(50);
            m->addWidget(e);
        }
        m->addStretch();
        p->addWidget(margins);
        auto* colourRow = new QHBoxLayout;
        colourRow->addWidget(new QLabel(Q("颜色"), pageGroup));
        // Made through the edit helper, so the hidden edit is still in controls_ and its text is
        // loaded and saved like any other key.
        backcolor_ = edit("Backcolor", pageGroup);
        // The stored text ("clSilver", "$00C0C0C0") stays the value saved; the dialog shows the
        // colour it names.
        backcolor_->setVisible(false);
        backcolorSample_ = new QLabel(pageGroup);
        backcolorSample_->setObjectName(QStringLiteral("BackcolorSample"));
        backcolorSample_->setFixedSize(80, 20);
        backcolorSample_->setFrameShape(QFrame::Box);
        backcolorSample_->setAutoFillBackground(true);
        backcolorSample_->setAlignment(Qt::AlignCenter);
        // Every text change repaints the sample, including the one made by ChooseBackColour.
        connect(backcolor_, &QLineEdit::textChanged, this, [this] { ShowBackColour(); });
        colourRow->addWidget(backcolorSample_);
        colourRow->addStretch(1);
        auto* colourButton = new QPushButton(Q("设置"), pageGroup);
        colourButton->setObjectName(QStringLiteral("B_Backcolor"));
        // Without auto-default, focusing this button does not make Enter open the colour dialog.
        colourButton->setAutoDefault(false);
        connect(colourButton, &QPushButton::clicked, this, [this] { Guarded([&] { ChooseBackColour(); }); });
        colourRow->addWidget(colourButton);
        p->addLayout(colourRow);
        p->addWidget(check("AutoAddSpaceGrid", "数据不满一页时自动增加空格", pageGroup));

        QGroupBox* templateGroup = group("模板", layout);
        auto* t = new QVBoxLayout(templateGroup);
        t->addWidget(check("AutoUseTemplate", "模板存在时使用模板", templateGroup));
        layout->addStretch();
    }

    // Save ends with accept, so if a write throws, accept is never reached and the dialog stays
    // open.
    outer->addWidget(OkCancelButtons(this, {"B_OK", "B_Cancel"}, [this] { Guarded([&] { Save(); }); }));

    // The controls are filled before the first show; showEvent loads again on each later opening.
    Load();
}

void TSetDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example a restore from minimised, and
    // must not overwrite edits in progress.
    if (event->spontaneous())
        return;
    Load();
    // Put back by its frame's corner: restoring the inner position would move it down by the title
    // bar each time under some window managers.
    if (lastPos_)
        move(*lastPos_);
}

void TSetDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Only a hide the application asks for records the position; minimising does not.
    if (!event->spontaneous())
        lastPos_ = pos();
}

void TSetDialog::Load()
{
    for (QWidget* control : controls_) {
        const std::string key = control->objectName().toStdString();
        // Only line edits and check boxes are in controls_; any other type would be skipped
        // without a read.
        if (auto* e = qobject_cast<QLineEdit*>(control))
            e->setText(QString::fromStdString(ReadIniString(iniPath_, "system", key)));
        else if (auto* c = qobject_cast<QCheckBox*>(control))
            c->setChecked(ReadIniBool(iniPath_, "system", key));
    }
    // Called directly as well, because setText emits no change signal when the loaded text equals
    // the current one, and the sample would then stay unpainted.
    ShowBackColour();
}

void TSetDialog::Save()
{
    for (QWidget* control : controls_) {
        const std::string key = control->objectName().toStdString();
        if (auto* e = qobject_cast<QLineEdit*>(control))
            WriteIniString(iniPath_, "system", key, e->text().toStdString());
        else if (auto* c = qobject_cast<QCheckBox*>(control))
            WriteIniBool(iniPath_, "system", key, c->isChecked());
    }
    // The dialog closes only once every key has been written.
    accept();
}

void TSetDialog::ShowBackColour()
{
    Color c = 0;
    const bool named = TryStringToColor(backcolor_->text().toStdString(), c);
    QPalette p = backcolorSample_->palette();
    // An unreadable text leaves the sample in the dialog's own background colour, so no stale
    // colour is shown.
    p.setColor(QPalette::Window, named ? ColourOf(c) : palette().color(QPalette::Window));
    // The red text colour only shows when the warning text is set, since a valid colour clears the
    // text.
    p.setColor(QPalette::WindowText, Qt::red);
    backcolorSample_->setPalette(p);
    // A text that names no colour would stop every automatic report: said where the colour shows.
    backcolorSample_->setText(named ? QString() : Q("无效"));
    backcolorSample_->setToolTip(backcolor_->text());
}

void TSetDialog::ChooseBackColour()
{
    Color now = 0;
    // The colour dialog opens at the current colour, or at black when the text names none.
    const QColor start = TryStringToColor(backcolor_->text().toStdString(), now)
                             ? ColourOf(now)
                             : QColor(Qt::black);
    QColorDialog dialog(start, this);
    dialog.setObjectName(QStringLiteral("BackcolorDialog"));
    // Cancelling leaves the stored text untouched.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QColor c = dialog.selectedColor();
    // 0x00BBGGRR, as the colour names and "$" numbers are written.
    const std::uint32_t value = static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
                                (static_cast<std::uint32_t>(c.blue()) << 16);
    // The new text fires textChanged, which repaints the sample.
    backcolor_->setText(QString::fromStdString(ColorToString(value)));
}

} // namespace vantaro
