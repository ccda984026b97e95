/*
 * Builds the component's setup dialog in Qt: margin edits, fitting options, the print font and a
 * button that opens the platform printer's properties. Load copies TPrintDBGridEh's margins,
 * options and font name into the controls, and Store parses them back. Margins travel between the
 * two as decimal text through MarginText and ParseMargin. Of the component's settings, the printer
 * button changes only Orientation; otherwise it edits the shared preview's paper and orientation.
 */
#include "gridprint/PrnDBGridEhSetupDialog.h"

#include "gridprint/PrintDBGridEh.h"
#include "gridprint/PreviewFormEh.h"
#include "platform/Paper.h"
#include "platform/Printers.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vantaro {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

TfPrnDBGridEhSetupDialog::TfPrnDBGridEhSetupDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfPrnDBGridEhSetupDialog"));
    setWindowTitle(QStringLiteral("打印设置"));
    auto* margins = new QGroupBox(QStringLiteral("&M页边距"), this);
    auto* form = new QFormLayout(margins);
    // Captures the layout and group box by reference, which holds only while the constructor runs;
    // each call adds one labelled row.
    auto edit = [&](QLineEdit*& e, const char* name, const char* caption) {
        e = new QLineEdit(margins);
        e->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromUtf8(caption), e);
        // Leaving an edit checks its number.
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            try {
                ParseMargin(e->text().toStdString());
            } catch (const std::exception& ex) {
                QMessageBox::critical(this, windowTitle(), QString::fromUtf8(ex.what()));
            }
        });
    };
    edit(seUpMargin, "seUpMargin", "&T顶边");
    edit(seLowMargin, "seLowMargin", "&B底边");
    edit(seLeftMargin, "seLeftMargin", "&L左边");
    edit(seRightMargin, "seRightMargin", "&R右边");

    cbFitWidthToPage = new QCheckBox(QStringLiteral("&F适合页宽"), this);
    cbFitWidthToPage->setObjectName(QStringLiteral("cbFitWidthToPage"));
    rgFitingType = new QGroupBox(this);
    rgFitingType->setObjectName(QStringLiteral("rgFitingType"));
    auto* fitLayout = new QVBoxLayout(rgFitingType);
    rbFitAuto = new QRadioButton(QStringLiteral("自动充满栅格"), rgFitingType);
    rbFitColWidths = new QRadioButton(QStringLiteral("改变栏宽"), rgFitingType);
    fitLayout->addWidget(rbFitAuto);
    fitLayout->addWidget(rbFitColWidths);
    rbFitAuto->setChecked(true);
    rgFitingType->setEnabled(false);
    // The fitting choice matters only with fit-to-page width, so the group is enabled only while
    // that box is checked.
    connect(cbFitWidthToPage, &QCheckBox::toggled, rgFitingType, &QWidget::setEnabled);
    cbOptimalColWidths = new QCheckBox(QStringLiteral("最佳栏宽"), this);
    cbOptimalColWidths->setObjectName(QStringLiteral("cbOptimalColWidths"));
    cbAutoStretch = new QCheckBox(QStringLiteral("延伸长线"), this);
    cbAutoStretch->setObjectName(QStringLiteral("cbAutoStretch"));
    cbColored = new QCheckBox(QStringLiteral("有颜色"), this);
    cbColored->setObjectName(QStringLiteral("cbColored"));
    ePrintFont = new QLineEdit(this);
    ePrintFont->setObjectName(QStringLiteral("ePrintFont"));
    auto* fontButton = new QPushButton(QStringLiteral("..."), this);
    fontButton->setFixedWidth(30);
    connect(fontButton, &QPushButton::clicked, this, [this] {
        bool ok = false;
        // The font dialog opens on the family typed in the edit. Only the chosen family is kept,
        // and size and style are dropped, since PrintFontName carries a face only.
        const QFont f = QFontDialog::getFont(&ok, QFont(ePrintFont->text()), this);
        if (ok) ePrintFont->setText(f.family());
    });
    bPrinterSetupDialog = new QPushButton(QStringLiteral("&P打印机设置"), this);
    bPrinterSetupDialog->setObjectName(QStringLiteral("bPrinterSetupDialog"));
    // The paper and orientation of the pages, on the default printer of the platform.
    std::string printer;
    // Takes the first non-virtual printer, then lets any later non-virtual default printer replace
    // it; with several defaults the last one wins. A printer list that throws counts as no
    // printer.
    if (PrinterSource* source = TPreviewFormEh::GetPrinterSource()) {
        try {
            for (const PrinterDescription& d : source->Printers())
                if (!d.isVirtual && (printer.empty() || d.isDefault)) printer = d.name;
        } catch (const std::exception&) {
            printer.clear();
        }
    }
    bPrinterSetupDialog->setEnabled(!printer.empty());
    if (printer.empty()) bPrinterSetupDialog->setToolTip(QStringLiteral("没有安装打印机"));
    connect(bPrinterSetupDialog, &QPushButton::clicked, this, [this, printer] {
        TPrinterPreview& pages = TPreviewFormEh::Shared().Printer();
        // The preview keeps its paper in portrait sizes, while the properties dialog takes the
        // sheet as oriented: landscape A4 goes out as 2970 wide and 2100 high.
        const bool landscape = pages.Orientation() == 1;
        PrinterSheet sheet;
        sheet.orientation = pages.Orientation();
        sheet.width = landscape ? pages.PaperHeight() : pages.PaperWidth();
        sheet.height = landscape ? pages.PaperWidth() : pages.PaperHeight();
        // Only the exact portrait size of 2100 by 2970 tenths of a millimetre is named as A4; any
        // other size goes out as custom.
        sheet.paper = pages.PaperWidth() == 2100 && pages.PaperHeight() == 2970 ? kPaperA4 : kCustomPaper;
        try {
            // If the properties dialog is cancelled, the paper and orientation stay unchanged.
            if (!TPreviewFormEh::GetPrinterSource()->PropertiesDialog(printer, sheet)) return;
        } catch (const std::exception& e) {
            QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
            return;
        }
        const bool nowLandscape = sheet.orientation == 1;
        // Turns the returned sheet back into portrait sizes: a landscape sheet of 2970 by 2100 is
        // stored as 2100 by 2970 with orientation 1.
        pages.SetPaper(nowLandscape ? sheet.height : sheet.width, nowLandscape ? sheet.width : sheet.height,
                       sheet.orientation);
        // The component lays its next pages out on the sheet as turned here.
        if (pages.Source) pages.Source->Orientation = sheet.orientation;
    });
    bOk = new QPushButton(QStringLiteral("&O确  定"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    // Pressing Enter in the dialog accepts it.
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&C取  消"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    connect(bOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(ePrintFont);
    fontRow->addWidget(fontButton);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bPrinterSetupDialog);
    buttons->addStretch();
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(margins);
    layout->addWidget(cbFitWidthToPage);
    layout->addWidget(rgFitingType);
    layout->addWidget(cbOptimalColWidths);
    layout->addWidget(cbAutoStretch);
    layout->addWidget(cbColored);
    layout->addLayout(fontRow);
    layout->addLayout(buttons);
}

void TfPrnDBGridEhSetupDialog::Load(const TPrintDBGridEh& g) {
    seUpMargin->setText(Q(MarginText(g.Page.TopMargin)));
    seLowMargin->setText(Q(MarginText(g.Page.BottomMargin)));
    seLeftMargin->setText(Q(MarginText(g.Page.LeftMargin)));
    seRightMargin->setText(Q(MarginText(g.Page.RightMargin)));
    cbFitWidthToPage->setChecked(g.Options.Contains(pghFitGridToPageWidth));
    // Set explicitly because setChecked emits toggled only when the state changes, so loading an
    // unchanged state would otherwise leave the group's enabled state as it was.
    rgFitingType->setEnabled(cbFitWidthToPage->isChecked());
    (g.Options.Contains(pghFitingByColWidths) ? rbFitColWidths : rbFitAuto)->setChecked(true);
    cbOptimalColWidths->setChecked(g.Options.Contains(pghOptimalColWidths));
    cbAutoStretch->setChecked(g.Options.Contains(pghRowAutoStretch));
    cbColored->setChecked(g.Options.Contains(pghColored));
    ePrintFont->setText(Q(g.PrintFontName));
}

void TfPrnDBGridEhSetupDialog::Store(TPrintDBGridEh& g) const {
    TPageParams page;
    // All four margins are parsed into a local before anything is assigned, so a non-number throws
    // before the component's page or options change.
    page.TopMargin = ParseMargin(seUpMargin->text().toStdString());
    page.BottomMargin = ParseMargin(seLowMargin->text().toStdString());
    page.LeftMargin = ParseMargin(seLeftMargin->text().toStdString());
    page.RightMargin = ParseMargin(seRightMargin->text().toStdString());
    g.Page = page;
    auto set = [&](TPrintDBGridEhOption o, bool on) { on ? g.Options.Include(o) : g.Options.Exclude(o); };
    set(pghFitGridToPageWidth, cbFitWidthToPage->isChecked());
    set(pghFitingByColWidths, rbFitColWidths->isChecked());
    set(pghOptimalColWidths, cbOptimalColWidths->isChecked());
    set(pghRowAutoStretch, cbAutoStretch->isChecked());
    set(pghColored, cbColored->isChecked());
    // An empty edit stores an empty name, which leaves printed fonts in their own faces.
    g.PrintFontName = ePrintFont->text().toStdString();
}

} // namespace vantaro
