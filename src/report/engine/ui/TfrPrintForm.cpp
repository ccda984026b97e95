/*
 * Builds and runs the print dialog. The constructor lays out the printer row, the copies and
 * collation group, the page range group and the odd/even choice, and wires their signals. SetUp
 * then fills the printer list from frPrinter() and records which printer was selected on entry.
 * Picking a printer calls SetPrinterIndex on the shared printer wrapper at once; filling_ keeps
 * list changes made by the code itself from doing so. done() checks typed page ranges before OK
 * may close the dialog, and on any other outcome selects the entry printer again; Choice() then
 * reads the controls into a TfrPrintChoice.
 */
#include "report/engine/ui/TfrPrintForm.h"

#include "base/Error.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Printer.h"
#include "report/engine/ReportPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vantaro {

namespace {

// Both overloads treat their input as UTF-8, which the Chinese literals in this file need.
QString Q(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// When the engine's ErrorBox hook is set, it takes the message and no modal box is shown;
// otherwise a critical message box opens over parent.
void ErrorBox(QWidget* parent, const std::string& text) {
    if (frEngineHooks().ErrorBox) {
        frEngineHooks().ErrorBox("错误", text);
        return;
    }
    QMessageBox::critical(parent, Q("错误"), Q(text));
}

// A small printer: the paper coming out of a box.
QIcon PrinterIcon(bool isVirtual) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 8, 6);
    // Virtual printers get the lighter body, so the two kinds can be told apart at 16×16.
    p.setBrush(isVirtual ? QColor(200, 200, 200) : QColor(120, 120, 120));
    p.drawRect(1, 7, 14, 6);
    p.setBrush(Qt::white);
    p.drawRect(4, 11, 8, 4);
    return QIcon(pm);
}

// Two copies of three sheets, stacked as the printer delivers them: 1 2 3 1 2 3 collated, otherwise
// 1 1 2 2 3 3.
QPixmap CollatePicture(bool collate) {
    QPixmap pm(96, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QFont f = p.font();
    f.setPixelSize(9);
    p.setFont(f);
    // Row 0 is the uncollated sequence and row 1 the collated one; collate picks the row.
    const int order[2][6] = {{1, 1, 2, 2, 3, 3}, {1, 2, 3, 1, 2, 3}};
    for (int i = 0; i < 6; ++i) {
        const int group = i / 3, k = i % 3;
        // Each pile fans its three sheets 8 px right and 6 px down per sheet. For i = 4 (second
        // pile, k = 1) the sheet sits at (60, 10) and shows order[1][4] = 2 when collated,
        // order[0][4] = 3 otherwise.
        QRect sheet(4 + group * 48 + k * 8, 4 + k * 6, 18, 24);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(sheet);
        p.drawText(sheet, Qt::AlignCenter, QString::number(order[collate ? 1 : 0][i]));
    }
    return pm;
}

} // namespace

TfrPrintForm::TfrPrintForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frPrintForm"));
    setWindowTitle(Q("打印"));
    auto* layout = new QVBoxLayout(this);

    auto* printerBox = new QGroupBox(Q("打印机"), this);
    printerBox->setObjectName(QStringLiteral("GroupBox1"));
    auto* printerRow = new QHBoxLayout(printerBox);
    auto* nameLabel = new QLabel(Q("名称(&N):"), printerBox);
    cb1_ = new QComboBox(printerBox);
    cb1_->setObjectName(QStringLiteral("CB1"));
    cb1_->setMinimumWidth(240);
    nameLabel->setBuddy(cb1_);
    propButton_ = new QPushButton(Q("属性"), printerBox);
    propButton_->setObjectName(QStringLiteral("PropButton"));
    printerRow->addWidget(nameLabel);
    printerRow->addWidget(cb1_, 1);
    printerRow->addWidget(propButton_);
    layout->addWidget(printerBox);

    auto* middle = new QHBoxLayout;
    auto* copiesBox = new QGroupBox(Q("打印份数"), this);
    copiesBox->setObjectName(QStringLiteral("GroupBox2"));
    auto* copiesGrid = new QGridLayout(copiesBox);
    auto* copiesLabel = new QLabel(Q("打印份数(&c):"), copiesBox);
    e1_ = new QSpinBox(copiesBox);
    e1_->setObjectName(QStringLiteral("E1"));
    // Copies are limited to 1..999, and setValue clamps larger numbers passed in by SetUp to 999.
    e1_->setRange(1, 999);
    copiesLabel->setBuddy(e1_);
    collateCB_ = new QCheckBox(Q("对齐(&l)"), copiesBox);
    collateCB_->setObjectName(QStringLiteral("CollateCB"));
    collatePicture_ = new QLabel(copiesBox);
    collatePicture_->setObjectName(QStringLiteral("Image1"));
    copiesGrid->addWidget(copiesLabel, 0, 0);
    copiesGrid->addWidget(e1_, 0, 1);
    copiesGrid->addWidget(collatePicture_, 1, 0);
    copiesGrid->addWidget(collateCB_, 1, 1);
    middle->addWidget(copiesBox);

    auto* pagesBox = new QGroupBox(Q("页范围"), this);
    pagesBox->setObjectName(QStringLiteral("GroupBox3"));
    auto* pagesGrid = new QGridLayout(pagesBox);
    rb1_ = new QRadioButton(Q("全部(&A)"), pagesBox);
    rb1_->setObjectName(QStringLiteral("RB1"));
    rb2_ = new QRadioButton(Q("当前页(&g)"), pagesBox);
    rb2_->setObjectName(QStringLiteral("RB2"));
    rb3_ = new QRadioButton(Q("页(&P):"), pagesBox);
    rb3_->setObjectName(QStringLiteral("RB3"));
    e2_ = new QLineEdit(pagesBox);
    e2_->setObjectName(QStringLiteral("E2"));
    const QString hint = Q("输入页号或页范围,逗号分隔.例如: 1,3,5-12");
    e2_->setToolTip(hint);
    auto* hintLabel = new QLabel(hint, pagesBox);
    hintLabel->setObjectName(QStringLiteral("Label2"));
    hintLabel->setWordWrap(true);
    // All pages is the default choice, which leaves the Pages field of Choice empty.
    rb1_->setChecked(true);
    pagesGrid->addWidget(rb1_, 0, 0, 1, 2);
    pagesGrid->addWidget(rb2_, 1, 0, 1, 2);
    pagesGrid->addWidget(rb3_, 2, 0);
    pagesGrid->addWidget(e2_, 2, 1);
    pagesGrid->addWidget(hintLabel, 3, 0, 1, 2);
    middle->addWidget(pagesBox, 1);
    layout->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    auto* whichLabel = new QLabel(Q("打印(&r)"), this);
    cb2_ = new QComboBox(this);
    cb2_->setObjectName(QStringLiteral("CB2"));
    // The item order gives TfrPrintChoice::OddEven its meaning: index 0 is all pages, 1 odd and 2
    // even.
    cb2_->addItems({Q("全部页"), Q("奇数页"), Q("偶数页")});
    whichLabel->setBuddy(cb2_);
    auto* ok = new QPushButton(Q("确认"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(Q("取消"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    bottom->addWidget(whichLabel);
    bottom->addWidget(cb2_);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Selecting a printer applies it to the printer wrapper immediately; see PrinterChosen.
    connect(cb1_, &QComboBox::currentIndexChanged, this, [this](int i) { PrinterChosen(i); });
    // An exception from the properties dialog is shown in a box and not let out of the slot, so
    // the print dialog stays open.
    connect(propButton_, &QPushButton::clicked, this, [this] {
        try {
            frPrinter().PropertiesDialog();
        } catch (const std::exception& e) {
            ErrorBox(this, e.what());
        }
    });
    connect(collateCB_, &QCheckBox::toggled, this, [this] { UpdateCollatePicture(); });
    // textEdited fires only for user typing, so typing a range selects the range option while a
    // setText call from code would not.
    connect(e2_, &QLineEdit::textEdited, this, [this] { rb3_->setChecked(true); });
    connect(rb3_, &QRadioButton::clicked, this, [this] { e2_->setFocus(); });
    // Draws the uncollated picture now so the label is not empty before SetUp runs.
    UpdateCollatePicture();
}

// Repopulates the list on every call, so it reflects the wrapper's printers as they are at that
// moment.
void TfrPrintForm::SetUp(int copies, bool collate) {
    TfrPrinter& printer = frPrinter();
    // With filling_ set, the signals from clear, addItem and setCurrentIndex reach PrinterChosen
    // but return there, so rebuilding the list never changes the selected printer.
    filling_ = true;
    cb1_->clear();
    for (std::size_t i = 0; i < printer.Printers.size(); ++i)
        cb1_->addItem(PrinterIcon(static_cast<int>(i) == printer.DefaultPrinter), Q(printer.Printers[i]));
    cb1_->setCurrentIndex(printer.PrinterIndex);
    filling_ = false;
    // Remembered so done() can select this printer again when the dialog is left without OK.
    openedWith_ = printer.PrinterIndex;
    // Called explicitly because the signals above were ignored; it sets the state of the
    // Properties button for the current printer.
    PrinterChosen(printer.PrinterIndex);
    // Zero or negative copies become 1.
    e1_->setValue(std::max(1, copies));
    collateCB_->setChecked(collate);
    // setChecked emits toggled only when the state changes, so the picture is redrawn here for the
    // unchanged case.
    UpdateCollatePicture();
}

void TfrPrintForm::PrinterChosen(int index) {
    // index is -1 while the combo box is empty, as during clear().
    if (filling_ || index < 0) return;
    TfrPrinter& printer = frPrinter();
    try {
        printer.SetPrinterIndex(index);
    } catch (const std::exception&) {
        ErrorBox(this, "所选打印机错误");
        filling_ = true;
        cb1_->setCurrentIndex(printer.PrinterIndex);
        filling_ = false;
    }
    // This is also reached after a failure, so the button always matches whichever printer ended
    // up selected.
    const bool real = !printer.IsVirtual();
    propButton_->setEnabled(real);
    propButton_->setToolTip(real ? QString() : Q("虚拟打印机没有属性"));
}

void TfrPrintForm::UpdateCollatePicture() { collatePicture_->setPixmap(CollatePicture(collateCB_->isChecked())); }

TfrPrintChoice TfrPrintForm::Choice(int currentPage) const {
    TfrPrintChoice c;
    // Pages stays empty for all pages. For the current page it is the number as text, so
    // currentPage 7 gives "7"; for typed ranges it is the edit's text as entered.
    if (rb2_->isChecked()) c.Pages = std::to_string(currentPage);
    else if (rb3_->isChecked()) c.Pages = e2_->text().toStdString();
    c.Copies = e1_->value();
    c.Collate = collateCB_->isChecked();
    c.OddEven = cb2_->currentIndex();
    return c;
}

// OK, Cancel, Escape and the window's close button all end in done, so both the range check and
// the printer restore below apply to each of them.
void TfrPrintForm::done(int result) {
    if (result == QDialog::Accepted && rb3_->isChecked()) {
        // The typed pages are checked here, so a slip is corrected in the dialog; whether they
        // exist in the report is for printing to say.
        const std::string text = e2_->text().trimmed().toStdString();
        try {
            // Blank input gets its own message before parsing. The parse result is discarded; only
            // a thrown error matters.
            if (text.empty()) throw Error("请输入要打印的页号或页范围，例如: 1,3,5-12");
            ParsePageRange(text, 1);
        } catch (const std::exception& e) {
            ErrorBox(this, e.what());
            e2_->setFocus();
            // Returning without calling QDialog::done keeps the dialog open, with focus on the
            // faulty text.
            return;
        }
    }
    // Leaving without OK undoes the printer selections made in the list. A failure to restore is
    // ignored so the dialog still closes.
    if (result != QDialog::Accepted && openedWith_ >= 0) {
        try {
            frPrinter().SetPrinterIndex(openedWith_);
        } catch (const std::exception&) {
        }
    }
    QDialog::done(result);
}

} // namespace vantaro
