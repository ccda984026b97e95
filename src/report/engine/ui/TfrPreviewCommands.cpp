// TfrPreviewForm's search and commands: find, load, save, export, print and page setup.
#include "report/engine/ui/TfrPreviewForm.h"
#include "report/engine/Session.h"
#include "platform/qt/WrittenNotice.h"

#include "base/Error.h"
#include "base/OutputText.h"
#include "platform/qt/QtCanvas.h"
#include "report/engine/BandEngine.h"
#include "report/engine/EMFPages.h"
#include "report/engine/ExportFilter.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Printer.h"
#include "report/engine/ui/TfrPrintForm.h"
#include "report/engine/Report.h"
#include "platform/qt/QtDialogs.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>

namespace vantaro {

namespace {

// Literals go through fromUtf8 because the captions are UTF-8 Chinese text; std::string values go
// through fromStdString.
QString Q(const char* text) { return QString::fromUtf8(text); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// "查找文本": the text, case sensitivity and where the search starts.
class TfrFindForm : public QDialog {
public:
    // The fields are read back by FindCommand after exec. "首页" is checked by default, so a search
    // starts at page 1 unless the user picks the current page.
    explicit TfrFindForm(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("frPreviewSearchForm"));
        setWindowTitle(Q("查找文本"));
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(Q("待查文本(&F)"), this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit1"));
        label->setBuddy(edit);
        layout->addWidget(label);
        layout->addWidget(edit);
        auto* row = new QHBoxLayout;
        auto* options = new QGroupBox(Q("选项"), this);
        auto* optionsLayout = new QVBoxLayout(options);
        caseBox = new QCheckBox(Q("大小写敏感(&C)"), options);
        caseBox->setObjectName(QStringLiteral("CB1"));
        optionsLayout->addWidget(caseBox);
        auto* origin = new QGroupBox(Q("起点"), this);
        auto* originLayout = new QVBoxLayout(origin);
        first = new QRadioButton(Q("首页(&1)"), origin);
        first->setObjectName(QStringLiteral("RB1"));
        current = new QRadioButton(Q("当前页(&P)"), origin);
        current->setObjectName(QStringLiteral("RB2"));
        first->setChecked(true);
        originLayout->addWidget(first);
        originLayout->addWidget(current);
        row->addWidget(options);
        row->addWidget(origin);
        layout->addLayout(row);
        layout->addWidget(OkCancelButtons(this));
    }
    QLineEdit* edit;
    QCheckBox* caseBox;
    QRadioButton* first;
    QRadioButton* current;
};

} // namespace

// ---- search ----

bool TfrPreviewForm::Find(const std::string& text, bool caseSensitive, bool fromFirstPage) {
    caseSensitive_ = caseSensitive;
    // The stored text is already in match form, so FindNext and SearchFrom compare against the
    // same case.
    searchText_ = SearchForm(text, caseSensitive);
    if (fromFirstPage) {
        searchPage_ = 0;
        searchRecord_ = 0;
    } else {
        // The record position survives only when the current page is the page of the last match,
        // so a repeated Find there continues after that match. For example, foundPage_ 2 with
        // currentPage_ 3 keeps searchRecord_; any other page starts at record 0.
        int page = currentPage_ - 1;
        if (page != foundPage_) searchRecord_ = 0;
        searchPage_ = page;
    }
    return SearchFrom(static_cast<std::size_t>(searchPage_));
}

bool TfrPreviewForm::FindNext() {
    // Without an earlier Find there is nothing to repeat.
    if (searchText_.empty()) return false;
    int page = currentPage_ - 1;
    if (page != foundPage_) searchRecord_ = 0;
    return SearchFrom(static_cast<std::size_t>(page));
}

// Scans pages from the given 0-based index to the end. The first hit records page, next record and
// bounds, makes that page current and scrolls to it.
bool TfrPreviewForm::SearchFrom(std::size_t page) {
    if (!shown_) return false;
    for (std::size_t i = page; i < shown_->Count(); ++i) {
        auto match = FindTextOnPage(*shown_, i, searchText_, caseSensitive_, searchRecord_);
        if (match) {
            searchPage_ = static_cast<int>(i);
            searchRecord_ = match->NextRecord;
            found_ = true;
            foundPage_ = static_cast<int>(i);
            foundRect_ = match->Bounds;
            currentPage_ = static_cast<int>(i) + 1;
            ShowMatch();
            return true;
        }
        // After a page without a match, the next page is searched from its first record.
        searchRecord_ = 0;
    }
    // Past the last page the search silently ends; the last match stays marked.
    return false;
}

// Maps the match from page pixels to content coordinates (scaled by zoom_, offset by the page
// rectangle), then scrolls so the match is visible with a 10-pixel gap. For example, with the page
// top at 1000, a match from 500 to 520 at zoom 1 and a 400-pixel view: v starts at 990, then 1520
// - 990 > 400 gives v = 1130, and top 1500 ≥ 1130 keeps it.
void TfrPreviewForm::ShowMatch() {
    const Rect& r = layout_.PageRects[static_cast<std::size_t>(currentPage_ - 1)];
    const int top = r.top + static_cast<int>(std::lround(foundRect_.top * zoom_));
    const int bottom = r.top + static_cast<int>(std::lround(foundRect_.bottom * zoom_));
    const int left = r.left + static_cast<int>(std::lround(foundRect_.left * zoom_));
    const int right = r.left + static_cast<int>(std::lround(foundRect_.right * zoom_));
    // While positioning_ is set, OnVScroll does not pick a current page from the scroll value, so
    // the page SearchFrom chose stays current.
    positioning_ = true;
    int v = r.top - 10;
    if (bottom - v > box_->height()) v = bottom - box_->height() + 10;
    if (top < v) v = top - 10;
    vBar_->setValue(v);
    // Horizontally the view moves only when the match lies outside it.
    int h = hBar_->value();
    if (right - h > box_->width()) h = right - box_->width() + 10;
    if (left < h) h = left - 10;
    hBar_->setValue(h);
    positioning_ = false;
    UpdateIndicator();
    box_->update();
}

// ---- commands ----

void TfrPreviewForm::LoadFrom(const std::string& fileName) {
    // Without a connected report there is nothing to own the pages, so the load is refused with an
    // error.
    if (!report_) throw Error("没有连接报表");
    if (!shown_) shown_ = std::make_unique<TfrEMFPages>(report_);
    // All or nothing: a damaged file leaves the shown pages as they were.
    shown_->LoadFromFile(fileName);
    // A match on the old pages means nothing on the loaded ones; Relayout(true) also returns to
    // page 1 and frees loaded objects.
    found_ = false;
    foundPage_ = -1;
    Relayout(true);
}

void TfrPreviewForm::SaveTo(const std::string& fileName) {
    if (!shown_) return;
    std::filesystem::path path = std::filesystem::path(fileName);
    // Whatever extension was typed becomes .frp, so "a.txt" and "a" both save as "a.frp".
    path.replace_extension(".frp");
    shown_->SaveToFile(path.string());
}

namespace {
// Private exception that unwinds out of the writer when the progress window reports a cancel.
struct TCancelled {};
} // namespace

// Runs a writer of the shown pages with the progress window preparation uses: the page reached, and
// Cancel, which stops the writing and leaves no file.
static bool WriteWithProgress(const std::string& caption,
                              const std::function<void(const std::function<void(std::size_t, std::size_t)>&)>& write) {
    // Without a MakeProgress hook, progress is null; the callback then does nothing and the
    // writing cannot be cancelled.
    std::unique_ptr<TfrProgress> progress = frEngineHooks().MakeProgress ? frEngineHooks().MakeProgress() : nullptr;
    if (progress) progress->Start(caption);
    try {
        write([&](std::size_t page, std::size_t pages) {
            if (!progress) return;
            progress->SetLine("正在写入页:  " + std::to_string(page) + " 从 " + std::to_string(pages));
            // A true result from ProcessMessages is taken as Cancel and is thrown through the
            // writer to the catch below.
            if (progress->ProcessMessages()) throw TCancelled{};
        });
    } catch (const TCancelled&) {
        // TCancelled is thrown only when progress exists, so progress is not null here.
        progress->Finish();
        return false;
    } catch (...) {
        if (progress) progress->Finish();
        throw;
    }
    if (progress) progress->Finish();
    return true;
}

void TfrPreviewForm::PrintToPdf(const std::string& fileName) {
    if (!shown_) return;
    // The count is taken before writing, for the notice.
    const std::size_t count = shown_->Count();
    bool written = false;
    try {
        written = WriteWithProgress("正在写入 PDF - " + std::filesystem::path(fileName).filename().string(),
                                    [&](const auto& progress) { ExportPdf(*shown_, fileName, progress); });
    } catch (...) {
        // The layout is rebuilt whether the writing succeeds, is cancelled or throws; on a throw
        // this happens before the exception goes on.
        Relayout(false);
        throw;
    }
    Relayout(false);
    if (!written) return;
    // The notice goes to the TellDone hook when set, else to a message box.
    const std::string done = WrittenNotice(fileName, count);
    if (TellDone)
        TellDone(done);
    else
        QMessageBox::information(this, Q("导出PDF"), Q(done));
}

void TfrPreviewForm::ExportTo(const std::string& fileName, const TfrExportFilterClass& filter, const TfrExportOptions& options) {
    if (!shown_) return;
    const std::size_t count = shown_->Count();
    bool written = false;
    std::size_t replaced = 0;
    // The options are copied so the report's name can become the title without touching the
    // caller's options.
    TfrExportOptions named = options;
    if (report_) named.Title = frReportName(*report_);
    try {
        written = WriteWithProgress("正在导出 - " + std::filesystem::path(fileName).filename().string(), [&](const auto& progress) {
            // The filter returns how many texts it replaced; a nonzero count adds
            // ReplacedTextNotice to the notice.
            replaced = frExportToFile(*shown_, fileName, progress, &filter, named);
        });
    } catch (...) {
        Relayout(false);
        throw;
    }
    Relayout(false);
    if (!written) return;
    // With no pages the file is still written, and the notice says so instead of giving a page
    // count.
    std::string done = count == 0 ? "报表没有页：已写入空文件 " + fileName
                                  : WrittenNotice(fileName, count);
    if (replaced) done += "\n" + ReplacedTextNotice(replaced);
    if (TellDone)
        TellDone(done);
    else
        QMessageBox::information(this, Q(filter.Description), Q(done));
}

// A filter without choices needs no dialog and counts as accepted.
bool TfrPreviewForm::AskExportOptions(const TfrExportFilterClass& filter, TfrExportOptions& options) {
    if (filter.Choices.empty()) return true;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ExportOptions"));
    dialog.setWindowTitle(Q("导出选项 - " + filter.Description));
    auto* layout = new QVBoxLayout(&dialog);
    std::vector<QCheckBox*> boxes;
    for (const TfrExportChoice& choice : filter.Choices) {
        auto* box = new QCheckBox(Q(choice.Caption), &dialog);
        // Each choice names a bool member of TfrExportOptions by member pointer, and its box
        // starts from the current value.
        box->setChecked(options.*choice.Option);
        layout->addWidget(box);
        boxes.push_back(box);
    }
    layout->addWidget(OkCancelButtons(&dialog));
    if (dialog.exec() != QDialog::Accepted) return false;
    // Values are written back only on OK, and boxes[i] belongs to Choices[i]; on Cancel the
    // options stay unchanged.
    for (std::size_t i = 0; i < boxes.size(); ++i) options.*filter.Choices[i].Option = boxes[i]->isChecked();
    return true;
}

// Builds a ";;"-separated Qt file-dialog filter whose first entry is the prepared-report format.
// Each filter's entry text is built exactly as SaveCommand compares it.
std::string TfrPreviewForm::SaveFilters() {
    std::string filters = "报表文件 (*.frp)";
    for (const TfrExportFilterClass& f : frExportFilters()) filters += ";;" + f.Description + " (*" + f.Extension + ")";
    return filters;
}

// The AskOpenName hook replaces the file dialog; an empty dialog result loads nothing.
void TfrPreviewForm::LoadCommand() {
    std::optional<std::string> name;
    if (AskOpenName) {
        name = AskOpenName();
    } else {
        QString f = QFileDialog::getOpenFileName(this, QString(), QString(), Q("报表文件 (*.frp)"));
        if (!f.isEmpty()) name = f.toStdString();
    }
    if (name) LoadFrom(*name);
}

void TfrPreviewForm::SaveCommand() {
    if (!shown_) return;
    std::optional<std::string> name;
    QString selected;
    // AskSaveNameAndFilter supplies both name and filter text. AskSaveName supplies only a name,
    // so selected stays empty and the file is saved as .frp.
    if (AskSaveNameAndFilter) {
        if (auto chosen = AskSaveNameAndFilter()) {
            name = chosen->first;
            selected = Q(chosen->second);
        }
    } else if (AskSaveName) {
        name = AskSaveName();
    } else {
        QString f = QFileDialog::getSaveFileName(this, QString(), QString(), Q(SaveFilters()), &selected);
        if (!f.isEmpty()) name = f.toStdString();
    }
    if (!name) return;
    // The chosen entry decides the format: an export filter's entry writes through the filter (its
    // extension added when the name lacks it), the first one saves the prepared report.
    for (const TfrExportFilterClass& filter : frExportFilters()) {
        // The match is exact string equality with the entry text from SaveFilters.
        if (selected != Q(filter.Description + " (*" + filter.Extension + ")")) continue;
        std::string file = *name;
        // The extension test ignores case, so "out.XLS" for ".xls" is kept as is.
        if (!QString::fromStdString(file).endsWith(Q(filter.Extension), Qt::CaseInsensitive)) file += filter.Extension;
        TfrExportOptions options;
        // Cancelling the options dialog abandons the whole save.
        if (!AskExportOptions(filter, options)) return;
        ExportTo(file, filter, options);
        return;
    }
    // No filter entry matched, so the prepared pages are saved in the report format.
    SaveTo(*name);
}

void TfrPreviewForm::ExportPdfCommand() {
    if (!shown_) return;
    std::optional<std::string> name;
    if (AskPdfName) {
        name = AskPdfName();
    } else {
        QString f = QFileDialog::getSaveFileName(this, Q("导出PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
        if (!f.isEmpty()) {
            // Only the dialog path appends .pdf; a name from AskPdfName is used as given.
            if (!f.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) f += QStringLiteral(".pdf");
            name = f.toStdString();
        }
    }
    if (name) PrintToPdf(*name);
}

void TfrPreviewForm::PrintCommand() {
    // Returns silently without pages, report or platform printer, since each is needed below.
    if (!shown_ || !report_ || shown_->Count() == 0 || !frPrinter().HasPlatformPrinters()) return;
    TfrPrintChoice choice;
    // The report's default copies and collation are used as they are when no dialog is shown.
    choice.Copies = report_->DefaultCopies;
    choice.Collate = report_->DefaultCollate;
    if (report_->ShowPrintDialog) {
        // The list is read again so printers added or removed since show as they are.
        frPrinter().Initialize();
        TfrPrintForm form(this);
        form.SetUp(choice.Copies, choice.Collate);
        // The RunPrintDialog hook can stand in for the modal exec.
        const bool accepted = RunPrintDialog ? RunPrintDialog(form) : form.exec() == QDialog::Accepted;
        if (!accepted) return;
        // The form's choice is built with the current page number passed in.
        choice = form.Choice(currentPage_);
    }
    PrintPages(choice);
}

void TfrPreviewForm::PrintPages(const TfrPrintChoice& choice) {
    if (!shown_ || !report_) return;
    // The report prints its own pages: the shown ones go back to it for the time of printing.
    TfrReport* report = report_;
    // The swap hands the shown pages to the report; takeBack is declared after it, so its
    // destructor undoes only a swap that happened, even when printing throws.
    std::swap(*shown_, report->EMFPages);
    struct TakeBack {
        TfrPreviewForm* form;
        TfrReport* report;
        ~TakeBack() {
            std::swap(*form->shown_, report->EMFPages);
            form->Relayout(false);
        }
    } takeBack{this, report};
    report->PrintPreparedReport(choice.Pages, choice.Copies, choice.Collate, choice.OddEven);
}

void TfrPreviewForm::FindCommand() {
    if (!shown_) return;
    TfrFindForm form(this);
    // The last search text comes back in its stored form, upper-cased unless the search was
    // case-sensitive.
    form.edit->setText(Q(searchText_));
    form.caseBox->setChecked(caseSensitive_);
    // Cancel or an empty text starts no search.
    if (form.exec() != QDialog::Accepted || form.edit->text().isEmpty()) return;
    Find(form.edit->text().toStdString(), form.caseBox->isChecked(), form.first->isChecked());
}

void TfrPreviewForm::PageSetupCommand() {
    // Re-preparing needs the Prepare hook, so page setup stops without it.
    if (!shown_ || !report_ || shown_->Count() == 0 || !ReportSession(report_).Hooks.Prepare) return;
    const TfrEMFPage& first = (*shown_)[0];
    QPrinter printer(QPrinter::HighResolution);
    // On the selected printer, so the dialog offers its papers; the virtual printer has every paper.
    if (frPrinter().IsVirtual()) printer.setOutputFormat(QPrinter::PdfFormat);
    else printer.setPrinterName(Q(frPrinter().PrinterName()));
    const bool landscape = first.Orientation == poLandscape;
    int w = first.PaperWidth, h = first.PaperHeight;
    // The stored size is oriented. Swapping for landscape gives the portrait size QPageSize
    // expects, with the orientation set apart; for example 2970 by 2100 becomes 210 by 297 mm.
    if (landscape) std::swap(w, h);
    printer.setPageSize(QPageSize(QSizeF(w / 10.0, h / 10.0), QPageSize::Millimeter));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    const Rect& m = first.Margins;
    // Converts page pixels to millimetres through integer hundredths: 36 pixels give 36*500/18 =
    // 1000 hundredths, or 10.0 mm.
    auto mm = [](int px) { return px * 500 / 18 / 100.0; };
    printer.setPageMargins(QMarginsF(mm(m.left), mm(m.top), mm(m.right), mm(m.bottom)), QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    QPageLayout layout = printer.pageLayout();
    // The sheet as oriented: a standard paper is found by its portrait size, a custom one keeps these.
    QRectF sheet = layout.fullRect(QPageLayout::Millimeter);
    QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    // The sheet size in tenths of a millimetre, rounded, as the page fields hold it.
    int pw = static_cast<int>(std::lround(sheet.width() * 10)), ph = static_cast<int>(std::lround(sheet.height() * 10));
    int orientation = layout.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
    int code = PaperCodeForSize(pw, ph);
    // The margins are kept in hundredths of a millimetre; the conversion back to pixels below
    // gives 1000 * 18 / 500 = 36.
    Rect hundredths{static_cast<int>(std::lround(margins.left() * 100)), static_cast<int>(std::lround(margins.top() * 100)),
                    static_cast<int>(std::lround(margins.right() * 100)),
                    static_cast<int>(std::lround(margins.bottom() * 100))};
    TfrReport* report = report_;
    // The pages go back to the report before it is prepared again, and Connect takes the new ones.
    // On a throw the report is reconnected before the exception goes on.
    Disconnect();
    try {
        const Rect pixels{hundredths.left * 18 / 500, hundredths.top * 18 / 500, hundredths.right * 18 / 500,
                          hundredths.bottom * 18 / 500};
        // An owner that lays the report out itself fits it to A4 either way round.
        if (code == kPaperA4 && RelayOut && RelayOut(*report, orientation, pixels)) {
            report->EMFPages.Clear();
            report->PrepareReport();
        } else {
            ApplyPageSetup(*report, code, pw, ph, orientation, std::nullopt, hundredths);
        }
    } catch (...) {
        Connect(report);
        throw;
    }
    Connect(report);
    // Nothing falls off the paper without a word.
    const std::string cut = CutByPaper(*report);
    if (cut.empty()) return;
    if (TellCut) TellCut(cut);
    else QMessageBox::warning(this, Q("页面设置"), Q(cut));
}

// Counts non-band objects with a positive width whose right edge passes the page's RightEdge() by
// more than one pixel, on design pages only. Up to five names are joined with "、", and "……" marks
// more; seven objects give five names and the ellipsis. An empty result means nothing is cut.
std::string CutByPaper(const TfrReport& report) {
    int count = 0;
    std::string names;
    for (const auto& page : report.Pages) {
        if (page->PageType == ptDialog) continue;
        const int right = page->RightEdge();
        for (const auto& o : page->Objects) {
            if (o->TypeCode == gtBand || o->Width <= 0 || o->Left + o->Width <= right + 1) continue;
            if (++count <= 5) names += (names.empty() ? "" : "、") + o->Name;
        }
    }
    if (count == 0) return {};
    return "这个纸张放不下整个报表：有 " + std::to_string(count) + " 个对象（" + names + (count > 5 ? "……" : "") +
           "）超出纸张的右边，预览和打印时会被截掉。\n请改用横向、较小的页边距，或在设计器中调整报表。";
}

void TfrPreviewForm::ExitCommand() {
    // A hosted window is closed by its host, not by this command.
    if (hosted_) return;
    // A modal preview ends its exec through accept; otherwise close runs closeEvent.
    if (report_ && report_->ModalPreview && isModal()) accept();
    else close();
}

void ApplyPageSetup(TfrReport& report, int paperCode, int width, int height, int orientation, std::optional<int> bin,
                    const Rect& m) {
    for (const auto& page : report.Pages) {
        if (page->PageType == ptDialog) continue;
        // Margins come in hundredths of a millimetre and are stored as pixels by the inverse of
        // the mm conversion.
        page->Margins = Rect{m.left * 18 / 500, m.top * 18 / 500, m.right * 18 / 500, m.bottom * 18 / 500};
        // With no bin given, each page keeps its own bin.
        page->ChangePaper(paperCode, width, height, orientation, bin.value_or(page->Bin));
    }
    // The old prepared pages are cleared so the report prepares fresh ones on the new paper.
    report.EMFPages.Clear();
    report.PrepareReport();
}

} // namespace vantaro
