/*
 * Answers the printer list, page metrics and page-setup dialog from Qt's printer support, and runs
 * print jobs that Qt draws into a temporary file and CUPS then submits. SetUp is the one place a
 * QPrinter is pointed at a printer and sheet, so Metrics, the dialog and QtPrintJob all see the
 * same page rectangle that MetricsOf reports. A job is driven by NewPage calls, each returning a
 * fresh canvas on one QPainter, then End, which closes the file and sends it with copies, media
 * and source options; Abort or destruction drops it unsent. Paper sources are numbered from
 * kFirstSourceCode in the order CUPS lists them, both when listing printers and when printing.
 */
#include "platform/qt/QtPrinters.h"

#include "base/Error.h"
#include "platform/Paper.h"
#include "platform/qt/QtCanvas.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cups/cups.h>

#include <algorithm>
#include <cmath>

namespace vantaro {

namespace {

// Windows numbers driver-specific paper sources from 256 on; CUPS sources get codes from there.
constexpr int kFirstSourceCode = 257;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Millimetres to the tenths of a millimetre that sheets and the paper table use, rounded to
// nearest: 215.9 mm gives 2159.
int Tenths(double mm) { return static_cast<int>(std::lround(mm * 10)); }

std::string GoneMessage(const std::string& printer) { return "打印机“" + printer + "”已不存在"; }

// The paper sources CUPS reports for a printer ("media-source"), by keyword; none when it has no
// choice or cannot say.
std::vector<std::string> MediaSources(const std::string& printer) {
    // Each CUPS object obtained here is freed before returning; an unknown printer or missing
    // destination info yields an empty list rather than an error, so callers simply offer no
    // sources.
    std::vector<std::string> out;
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest) return out;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        if (ipp_attribute_t* a = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_SOURCE)) {
            // Strings are kept in CUPS order, and that order fixes the source codes: the first is
            // 257, the second 258.
            for (int i = 0; i < ippGetCount(a); ++i)
                if (const char* s = ippGetString(a, i, nullptr)) out.emplace_back(s);
        }
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return out;
}

// The sheet as Qt's page size: standard papers by their size, a custom one by its own; Qt takes the
// portrait size and an orientation.
QPageSize PageSizeOf(const PrinterSheet& sheet) {
    // Starts from the sheet's own size, which is stored as oriented. A table paper replaces it
    // with the table's size; otherwise a landscape sheet's sides are swapped back because Qt wants
    // portrait, so a landscape custom 2970 × 2100 becomes 2100 × 2970, i.e. 210 × 297 mm. A
    // non-custom code FindPaper does not know also takes the else branch.
    int w = sheet.width, h = sheet.height;
    if (const PaperInfo* info = FindPaper(sheet.paper); info && sheet.paper != kCustomPaper) {
        w = info->width;
        h = info->height;
    } else if (sheet.orientation == 1) {
        std::swap(w, h);
    }
    // A zero or negative side, as on an unset custom sheet, falls back to 210 × 297 mm so Qt never
    // gets an empty page.
    if (w <= 0 || h <= 0) {
        w = 2100;
        h = 2970;
    }
    return QPageSize(QSizeF(w / 10.0, h / 10.0), QPageSize::Millimeter);
}

// Points a printer at the named platform printer with the sheet's paper. The printable area is the
// printer's: Qt sets the page margins to the driver's unprintable edges with each page size.
void SetUp(QPrinter& printer, const std::string& name, const PrinterSheet& sheet) {
    // Checked twice: the name must be in Qt's printer list, and the QPrinter must still report
    // itself valid after taking it; either failure throws the same Error.
    if (QPrinterInfo::printerInfo(Q(name)).isNull()) throw Error(GoneMessage(name));
    printer.setPrinterName(Q(name));
    if (!printer.isValid()) throw Error(GoneMessage(name));
    // Not full page, so pageRect excludes the driver's unprintable edges and MetricsOf can read
    // the offsets. Orientation is set before the portrait page size so the layout combines both.
    printer.setFullPage(false);
    printer.setPageOrientation(sheet.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageSize(PageSizeOf(sheet));
}

// All figures are device pixels at the printer's logical resolution; offsetX/Y is how far the
// printable area starts from the paper edge, e.g. a page rect starting at 48 on a paper rect
// starting at 0 gives offsetX 48.
SheetMetrics MetricsOf(QPrinter& printer) {
    SheetMetrics m;
    m.dpiX = printer.logicalDpiX();
    m.dpiY = printer.logicalDpiY();
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    m.paperWidth = static_cast<int>(std::lround(paper.width()));
    m.paperHeight = static_cast<int>(std::lround(paper.height()));
    m.offsetX = static_cast<int>(std::lround(page.left() - paper.left()));
    m.offsetY = static_cast<int>(std::lround(page.top() - paper.top()));
    m.printableWidth = static_cast<int>(std::lround(page.width()));
    m.printableHeight = static_cast<int>(std::lround(page.height()));
    return m;
}

class QtPrintJob : public PrintJob {
public:
    // options_ is declared before printer_, so it is initialised first; SetUp may throw here,
    // before any temporary file exists.
    explicit QtPrintJob(const PrintJobOptions& options) : options_(options), printer_(QPrinter::HighResolution) {
        SetUp(printer_, options.printer, options.sheet);
        metrics_ = MetricsOf(printer_);
        // Qt writes the job laid out for the printer into this file instead of submitting it itself,
        // so the scheduler's answer reaches us. The name must not end in ".pdf", which would turn the
        // printer into a plain PDF writer without the driver's page metrics.
        file_.setFileTemplate(QDir::tempPath() + QStringLiteral("/vantaro-print-XXXXXX.job"));
        // Opening creates the file and fixes its unique name; it is closed at once so Qt can write
        // it, while the QTemporaryFile object keeps the name and removes the file when the job is
        // destroyed.
        if (!file_.open()) throw Error("无法建立打印任务的临时文件");
        file_.close();
        printer_.setOutputFileName(file_.fileName());
        printer_.setDocName(Q(options.title));
        // Qt writes a single copy; copies and collation are passed to CUPS in End, so pages are
        // not repeated inside the file.
        printer_.setCopyCount(1);
    }

    // A job destroyed while its painter is still active was neither ended nor aborted: the canvas
    // goes first because it holds the painter's pointer, then the printer is aborted so nothing is
    // submitted.
    ~QtPrintJob() override {
        if (painter_ && painter_->isActive()) {
            canvas_.reset();
            printer_.abort();
            painter_->end();
        }
    }

    const SheetMetrics& Metrics() const override { return metrics_; }

    // The painter is begun lazily on the first page, so a job with no pages never opens the
    // printer. Each page gets a new canvas and the previous one is destroyed before newPage, so a
    // reference returned earlier is invalid after the next NewPage, End or Abort.
    Canvas& NewPage() override {
        if (!painter_) {
            painter_ = std::make_unique<QPainter>();
            if (!painter_->begin(&printer_)) throw Error("打印机“" + options_.printer + "”无法开始打印");
            canvas_ = std::make_unique<QtCanvas>(painter_.get());
        } else {
            canvas_.reset();
            if (!printer_.newPage()) throw Error("打印机“" + options_.printer + "”无法开始新的一页");
            canvas_ = std::make_unique<QtCanvas>(painter_.get());
        }
        ++pages_;
        return *canvas_;
    }

    void End() override {
        if (!painter_) return;  // nothing drawn, nothing to print
        canvas_.reset();
        painter_->end();
        painter_.reset();
        // When begin failed, painter_ exists but pages_ is still 0, so nothing is submitted.
        if (pages_ == 0) return;
        std::vector<std::pair<std::string, std::string>> opts;
        // Copies are sent only above one; e.g. copies 3 with collate off adds copies=3 and
        // collate=false.
        if (options_.copies > 1) {
            opts.emplace_back("copies", std::to_string(options_.copies));
            opts.emplace_back("collate", options_.collate ? "true" : "false");
        }
        const QPageSize size = PageSizeOf(options_.sheet);
        // A standard size is named by Qt's key, such as A4; anything else becomes whole
        // millimetres, e.g. Custom.210x297mm.
        if (options_.sheet.paper != kCustomPaper && size.id() != QPageSize::Custom) {
            opts.emplace_back("media", size.key().toStdString());
        } else {
            const QSizeF mm = size.size(QPageSize::Millimeter);
            opts.emplace_back("media", "Custom." + std::to_string(std::lround(mm.width())) + "x" +
                                           std::to_string(std::lround(mm.height())) + "mm");
        }
        // Landscape pages are written landscape; the scheduler turns them onto the paper itself, so
        // no orientation is asked for on top.
        if (options_.sheet.bin >= kFirstSourceCode) {
            // Bin codes map back to the CUPS list by offset: bin 258 selects the second
            // media-source, and a code past the list sends no source. The list is fetched afresh,
            // so it must still be in the order Printers saw.
            const auto sources = MediaSources(options_.printer);
            const std::size_t i = static_cast<std::size_t>(options_.sheet.bin - kFirstSourceCode);
            if (i < sources.size()) opts.emplace_back("media-source", sources[i]);
        }
        int n = 0;
        cups_option_t* list = nullptr;
        // cupsAddOption returns the new count, which is threaded through each call alongside the
        // growing list.
        for (const auto& [name, value] : opts) n = cupsAddOption(name.c_str(), value.c_str(), n, &list);
        // QFile::encodeName gives the path in the local file-system encoding that the CUPS call
        // takes.
        const QByteArray file = QFile::encodeName(file_.fileName());
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, options_.printer.c_str(), file.constData(),
                                       options_.title.c_str(), n, list);
        cupsFreeOptions(n, list);
        // cupsPrintFile2 returns 0 when the job is not accepted; the scheduler's last error text
        // goes into the thrown message.
        if (job == 0) {
            const char* why = cupsLastErrorString();
            throw Error("打印机“" + options_.printer + "”没有接受打印任务：" + (why ? why : "未知原因"));
        }
    }

    // Does nothing to the printer when no page was started; afterwards painter_ is null, so End
    // and the destructor skip their work.
    void Abort() override {
        canvas_.reset();
        if (painter_) {
            printer_.abort();
            if (painter_->isActive()) painter_->end();
            painter_.reset();
        }
    }

private:
    PrintJobOptions options_;
    QPrinter printer_;
    QTemporaryFile file_;
    SheetMetrics metrics_;
    // Declared after printer_ and file_ and before canvas_, so destruction runs canvas, painter,
    // temporary file, printer.
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<QtCanvas> canvas_;
    // Pages begun so far; End submits only when it is above zero.
    int pages_ = 0;
};

} // namespace

std::vector<PrinterDescription> QtPrinterSource::Printers() {
    std::vector<PrinterDescription> out;
    // The default flag is set by comparing each name with Qt's default printer name.
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        PrinterDescription d;
        d.name = info.printerName().toStdString();
        d.isDefault = info.printerName() == defaultName;
        QList<int> res = info.supportedResolutions();
        // The last listed resolution becomes both dpi values; with none listed the description
        // keeps its own defaults.
        if (!res.isEmpty()) d.dpiX = d.dpiY = res.last();
        for (const QPageSize& ps : info.supportedPageSizes()) {
            const QSizeF mm = ps.size(QPageSize::Millimeter);
            // Sizes become tenths of a millimetre and are matched to a paper code by size; names
            // are cut to 64 UTF-16 units, bin names below to 24, before conversion to UTF-8.
            const int w = Tenths(mm.width()), h = Tenths(mm.height());
            // Paper names are 64 characters at most.
            d.papers.push_back({PaperCodeForSize(w, h), ps.name().left(64).toStdString(), w, h});
        }
        const QSizeF def = info.defaultPageSize().size(QPageSize::Millimeter);
        d.defaultPaper = PaperCodeForSize(Tenths(def.width()), Tenths(def.height()));
        // Bins get codes 257, 258, … in CUPS order, the mapping QtPrintJob::End reverses.
        const auto sources = MediaSources(d.name);
        for (std::size_t i = 0; i < sources.size(); ++i)
            d.bins.push_back({kFirstSourceCode + static_cast<int>(i), QString::fromStdString(sources[i]).left(24).toStdString()});
        out.push_back(std::move(d));
    }
    return out;
}

SheetMetrics QtPrinterSource::Metrics(const std::string& name, const PrinterSheet& sheet) {
    // A fresh printer set up exactly as a job's would be, so these metrics match what a job later
    // draws on.
    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, name, sheet);
    return MetricsOf(printer);
}

std::unique_ptr<PrintJob> QtPrinterSource::StartJob(const PrintJobOptions& options) {
    return std::make_unique<QtPrintJob>(options);
}

// Returns false without touching sheet when cancelled; on accept only orientation, size and paper
// code are written and the bin stays.
bool QtPrinterSource::PropertiesDialog(const std::string& name, PrinterSheet& sheet) {
    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, name, sheet);
    QPageSetupDialog dialog(&printer, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return false;
    const QPageLayout layout = printer.pageLayout();
    // The full rect is already oriented, so a landscape sheet is stored with its long side as
    // width, the form PageSizeOf swaps back for custom sheets.
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);  // as oriented
    sheet.orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    sheet.width = Tenths(full.width());
    sheet.height = Tenths(full.height());
    sheet.paper = PaperCodeForSize(sheet.width, sheet.height);
    return true;
}

} // namespace vantaro
