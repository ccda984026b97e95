#include "app/HeadlessReport.h"

#include "app/ColumnFit.h"
#include "app/FooterSums.h"
#include "app/ParamLogic.h"
#include "app/QueryWorkflow.h"
#include "app/ScriptDialogs.h"
#include "app/SqlAssembly.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/FileCommit.h"
#include "base/IniFile.h"
#include "base/OutputText.h"
#include "base/TextOps.h"
#include "db/DataSource.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridEhWidget.h"
#include "gridprint/export/ExportRTF.h"
#include "gridprint/export/ExportText.h"
#include "gridprint/export/ExportXLS.h"
#include "gridprint/export/ExportXLSX.h"
#include "report/engine/BandEngine.h"
#include "report/engine/ExportFilter.h"
#include "report/engine/export/ReportExports.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Printer.h"
#include "report/engine/Report.h"
#include "report/engine/ReportPrint.h"
#include "report/engine/Session.h"
#include "platform/qt/QtCanvas.h"
#include "report/script/FunctionLibrary.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace vantaro {

namespace {

// The value given on the command line for a slot, checked as its editor would: a date that is not
// one, or a check box that is neither 0 nor 1, is refused rather than silently dropped. A date the
// panel reads as empty (2000-01-01) is empty here too, which the log says.
std::string GivenValue(const TQryPack& slot, const std::string& text, std::ostream& log)
{
    const std::string value = Trim(text);
    if (value.empty())
        return value;
    if (slot.Style == TEditStyle::esDate) {
        std::string date;
        switch (ReadDateEntry(value, date)) {
        case TDateEntry::NotADate:
            throw Error(NotADateMessage(ParameterLabel(slot), value));
        case TDateEntry::Empty:
            log << ParameterLabel(slot) << "的值“" << value << "”在参数栏中表示空日期：去掉该条件\n";
            break;
        case TDateEntry::Date:
            break;
        }
        return date;
    }
    if (slot.Style == TEditStyle::esCheckBox && value != "0" && value != "1")
        throw Error(ParameterLabel(slot) + "是复选框，值应为 0 或 1，而不是“" + value + "”");
    return value;
}

} // namespace

bool TOncePerSecond::Due()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::seconds(1))
        return false;
    last_ = now;
    return true;
}

namespace {

// Preparation progress on the console: the page line at most once a second, and the last one.
class TConsoleProgress : public TfrProgress {
public:
    explicit TConsoleProgress(std::ostream& log) : log_(log) {}
    void Start(const std::string& caption) override { log_ << caption << '\n'; }
    void SetLine(const std::string& text) override
    {
        line_ = text;
        if (pace_.Due())
            log_ << line_ << '\n';
    }
    bool ProcessMessages() override { return false; }
    void Finish() override
    {
        if (!line_.empty())
            log_ << line_ << '\n';
    }

private:
    std::ostream& log_;
    std::string line_;
    TOncePerSecond pace_;
};

// Nobody answers a box in an unattended run: an input keeps its proposed value and a message box
// takes its default button; both are written to the log.
class TConsoleDialogs : public TfrScriptDialogs {
public:
    explicit TConsoleDialogs(std::ostream& log) : log_(log) {}
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        log_ << caption << ": " << prompt << " = " << value << '\n';
        return true;
    }
    int MessageBox(const std::string& text, const std::string& title, int flags) override
    {
        log_ << (title.empty() ? std::string() : title + ": ") << text << '\n';
        static const std::vector<int> sets[] = {
            {idOk}, {idOk, idCancel}, {idAbort, idRetry, idIgnore}, {idYes, idNo, idCancel}, {idYes, idNo}, {idRetry, idCancel},
        };
        const int set = flags & 0x0F;
        const std::vector<int>& buttons = set < 6 ? sets[set] : sets[0];
        const std::size_t defaultButton = static_cast<std::size_t>((flags >> 8) & 0x0F);
        return buttons[defaultButton < buttons.size() ? defaultButton : 0];
    }

private:
    std::ostream& log_;
};

// The console stand-ins for the report's windows, in a session of the run's own that the report works
// in while the object lives: whatever the run sets (hooks, the printer chosen) goes with it.
class TConsoleHooks {
public:
    TConsoleHooks(TfrReport& report, std::ostream& log, bool& shown, std::string& errors)
        : report_(report), previousSession_(report.Session), dialogs_(log),
          session_(TfrSession::SettingsOf(ReportSession(&report)))
    {
        TfrEngineHooks& hooks = session_->Hooks;
        if (!hooks.Prepare)
            InstallBandEngine(*session_);
        hooks.ShowPrepared = [&shown](TfrReport&) { shown = true; };
        hooks.MakeProgress = [&log] { return std::make_unique<TConsoleProgress>(log); };
        hooks.ErrorBox = [&errors](const std::string&, const std::string& text) {
            errors += errors.empty() ? text : "\n" + text;
        };
        // Nobody answers a dialog page in an unattended run: it is confirmed, and the log says so.
        hooks.ShowDialog = [&log](TfrPage& page) {
            log << "对话框“" << page.Caption << "”：按“确定”继续\n";
            return mrOk;
        };
        // What the report could not print goes to the log; the pages that were made are still written.
        hooks.Unprinted = [&log](const std::string& text) {
            std::string lines = text;
            std::replace(lines.begin(), lines.end(), '\r', '\n');
            log << "错误: " << lines << '\n';
        };
        // INPUT and MESSAGEBOX answer in the log, in this run's session only.
        session_->Script.Dialogs = &dialogs_;
        report.Session = session_.get();
    }
    ~TConsoleHooks()
    {
        report_.Session = previousSession_;
    }
    TConsoleHooks(const TConsoleHooks&) = delete;
    TConsoleHooks& operator=(const TConsoleHooks&) = delete;

private:
    TfrReport& report_;
    TfrSession* previousSession_;
    TConsoleDialogs dialogs_;  // outlives the session that points at it
    std::unique_ptr<TfrSession> session_;
};

// Prints on the named printer as the preview's print command does after its dialog: the printer is
// chosen from the list read now, copies are collated, progress goes to the log (the run's session's
// progress window).
// The index of the requested printer in the list read now; a name that is not there is refused,
// naming the printers that are.
int RequestedPrinterIndex(TfrReport& report, const THeadlessRequest& request)
{
    TfrPrinter& printer = ReportSession(&report).Printer;
    printer.Initialize();
    int index = -1;
    for (std::size_t i = 0; i < printer.Printers.size(); ++i)
        if (printer.Printers[i] == request.Printer)
            index = static_cast<int>(i);
    if (index < 0) {
        std::string known;
        for (int i = 0; i < printer.DefaultPrinter; ++i)
            known += (known.empty() ? "" : "、") + printer.Printers[static_cast<std::size_t>(i)];
        throw Error("没有名为“" + request.Printer + "”的打印机（" +
                    (known.empty() ? std::string("本机没有可用的打印机") : "可用的打印机: " + known) + "）");
    }
    return index;
}

void PrintHeadless(TfrReport& report, const THeadlessRequest& request, std::ostream& log)
{
    const int index = RequestedPrinterIndex(report, request);
    ReportSession(&report).Printer.SetPrinterIndex(index);
    report.ShowProgress = true;
    report.PrintPreparedReport(request.Pages, request.Copies, true, 0);
    log << "已送往打印机 " << request.Printer << '\n';
}

// A file of --xlsx, --csv, --html or --txt and the export filter that writes it.
struct TReportExportTarget {
    const char* Option;
    std::string File;
    const TfrExportFilterClass* Filter;
};

// The export files asked for (checked with the others by CheckHeadlessTargets).
std::vector<TReportExportTarget> ReportExportTargets(const THeadlessRequest& request)
{
    InstallReportExportFilters();
    std::vector<TReportExportTarget> out;
    const std::pair<const char*, const std::string*> given[] = {
        {"--xlsx", &request.XlsxFile}, {"--csv", &request.CsvFile}, {"--html", &request.HtmlFile}, {"--txt", &request.TxtFile}};
    for (const auto& [option, file] : given)
        if (!file->empty())
            out.push_back({option, *file, frFindExportFilter(std::string(".") + (option + 2))});
    return out;
}

void WriteReportExport(TfrEMFPages& pages, const TReportExportTarget& target, const TfrExportOptions& options,
                       AtomicFile& out, std::ostream& log)
{
    TOncePerSecond pace;
    const std::unique_ptr<TfrExportFilter> filter = target.Filter->Create(out, options);
    frExportPages(pages, *filter, [&](std::size_t done, std::size_t total) {
        if (pace.Due() || done == total)
            log << "正在写入 " << (target.Option + 2) << ": " << done << " / " << total << '\n';
    });
    if (filter->Replaced())
        log << (target.Option + 2) << ": " << ReplacedTextNotice(filter->Replaced()) << '\n';
}

} // namespace

// Makes the requested query current in the workflow and runs it with the given parameters; the
// query's name as the tree shows it.
std::string RunRequestedQuery(TQueryWorkflow& workflow, const THeadlessRequest& request, std::ostream& log)
{
    workflow.OnWarning = [&log](const std::string& text) { log << "警告：" << text << '\n'; };
    workflow.Start();

    std::string name = request.Query;
    if (name.size() > 4 && UpperCase(name.substr(name.size() - 4)) == ".QRY")
        name.resize(name.size() - 4);
    if (!IsPlainQueryName(name))
        throw Error("查询名“" + name + "”不是查询库中的查询：按查询树中显示的名字给出，不带目录（" +
                    workflow.LibraryPath() + "）");
    if (!workflow.SelectQuery(name))
        throw Error("查询库中没有查询“" + name + "”（" + workflow.LibraryPath() + "）");
    // The title is the query's name as the tree shows it, whatever letter case was typed.
    const std::string title = std::filesystem::path(workflow.CurrentQueryPath()).stem().string();

    std::array<std::optional<std::string>, kSlotCount> given;
    for (const auto& [index, text] : request.Params) {
        const TQryPack& slot = workflow.Slots()[static_cast<std::size_t>(index)];
        if (!slot.Used)
            throw Error("查询“" + title + "”没有编号为 " + std::to_string(index) + " 的参数");
        given[static_cast<std::size_t>(index)] = GivenValue(slot, text, log);
    }
    const TRunOutcome run = workflow.Run([&](int index) {
        const auto& value = given[static_cast<std::size_t>(index)];
        return value ? *value : workflow.PanelValue(index);
    });
    if (!run.Executed)
        throw Error("查询“" + title + "”没有可运行的语句");
    if (run.Failure)
        throw Error("查询“" + title + "”运行出错：" + run.Failure->Detail);
    log << title << ": " << workflow.Query1().RecordCount() << " 行\n";
    return title;
}

THeadlessResult RunHeadlessReport(const std::string& programFolder, const THeadlessRequest& request, std::ostream& log)
{
    // A typo in a target must not cost the run first.
    THeadlessRequest checked = request;
    checked.Command = THeadlessCommand::Report;
    CheckHeadlessTargets(HeadlessTargets(checked));
    const std::vector<TReportExportTarget> exports = ReportExportTargets(request);

    TQueryWorkflow workflow(programFolder);
    // A mistyped printer name must not cost the query and the whole preparation first.
    if (!request.Printer.empty())
        RequestedPrinterIndex(workflow.frReport1(), request);
    const std::string title = RunRequestedQuery(workflow, request, log);

    TfrReport& report = workflow.frReport1();
    bool shown = false;
    std::string errors;
    // Until the run ends, printing included.
    TConsoleHooks hooks(report, log, shown, errors);
    THeadlessResult result;
    // Both files are written to temporaries and put in place together, only when both are complete.
    std::optional<AtomicFile> pdf, frp;
    // A PDF alone is written while the report is prepared, each page as soon as it is final, so the
    // pages are never all kept; the prepared-report file and the printer need them all. The pages
    // are drawn and compressed on a second thread while the next ones are prepared.
    std::optional<TPdfPageWriter> streamed;
    TOncePerSecond pace;
    // A page that cannot be written (a full disk) stops the preparation; it is told as the write
    // error it is, not as a fault of the report object that happened to be printing.
    std::optional<std::string> writeError;
    if (!request.PdfFile.empty() && request.FrpFile.empty() && request.Printer.empty() && exports.empty()) {
        pdf.emplace(request.PdfFile);
        streamed.emplace(*pdf, true);
        report.EMFPages.SetPageSink([&](TfrEMFPages& pages, std::size_t index) {
            try {
                streamed->Write(pages, index);
            } catch (const std::exception& e) {
                writeError = e.what();
                throw;
            }
            if (pace.Due())
                log << "正在写入 PDF: " << index + 1 << '\n';
        });
    }
    struct SinkOff {
        TfrEMFPages& pages;
        ~SinkOff() { pages.SetPageSink({}); }
    } sinkOff{report.EMFPages};
    report.ShowProgress = true;
    result.UsedTemplate = workflow.MakeReport(title);
    if (writeError)
        throw Error(*writeError);
    if (!errors.empty())
        throw Error("报表生成出错：" + errors);
    const bool noPages = !shown || report.EMFPages.Count() == 0;
    if (noPages && (!request.PdfFile.empty() || !request.FrpFile.empty() || !request.Printer.empty()))
        throw Error("报表没有生成任何页（" +
                    (result.UsedTemplate ? "报表模板“" + report.FileName + "”" : "查询“" + workflow.CurrentQueryPath() + "”的自动报表") +
                    "）");
    // The export formats have an empty form: a report without pages gives empty files, and says so.
    if (noPages)
        log << "报表没有生成任何页：写入空文件\n";
    std::array<std::optional<AtomicFile>, 4> exported;
    for (std::size_t k = 0; k < exports.size(); ++k) {
        exported[k].emplace(exports[k].File);
        TfrExportOptions options;
        options.Title = frReportName(report);
        options.SheetPageBreaks = request.XlsxPageBreaks;
        options.KeepPageHeaders = request.CsvPageHeaders;
        WriteReportExport(report.EMFPages, exports[k], options, *exported[k], log);
    }
    result.Pages = report.EMFPages.Count();
    if (streamed) {
        // The last pages are final once the report is.
        report.EMFPages.PagesFinal(report.EMFPages.Count());
        streamed->Finish();
        log << "正在写入 PDF: " << result.Pages << " / " << result.Pages << '\n';
    } else if (!request.PdfFile.empty()) {
        pdf.emplace(request.PdfFile);
        // Writing takes longer than preparing: the page reached, at most once a second, and the last.
        ExportPdf(report.EMFPages, *pdf, [&](std::size_t page, std::size_t count) {
            if (pace.Due() || page == count)
                log << "正在写入 PDF: " << page << " / " << count << '\n';
        });
    }
    if (!request.FrpFile.empty()) {
        frp.emplace(request.FrpFile);
        report.EMFPages.SaveToStream([&](std::string_view bytes) { frp->Write(bytes); });
    }
    // A print job cannot be taken back, files can: the files are put in place only once the job
    // has been accepted, so a failed job leaves the earlier files as they were.
    if (!request.Printer.empty())
        PrintHeadless(report, request, log);
    CommitTogether({pdf ? &*pdf : nullptr, frp ? &*frp : nullptr, exported[0] ? &*exported[0] : nullptr,
                    exported[1] ? &*exported[1] : nullptr, exported[2] ? &*exported[2] : nullptr,
                    exported[3] ? &*exported[3] : nullptr});
    return result;
}

THeadlessGrid::THeadlessGrid(TQueryWorkflow& workflow) : workflow_(workflow), measure_(MakeMeasureCanvas())
{
    source_.SetDataSet(&workflow.Query1());
    ApplyResultGridSettings(grid_);
    grid_.SetMeasureCanvas(measure_.get());
    grid_.SetDataSource(&source_);
    // Every row is read first: the widths are measured on all of them, as the window's are once
    // its reading has ended.
    if (workflow.Query1().Active())
        workflow.Query1().FetchAll();
    Refit();
}

void THeadlessGrid::Refit(int gridWidth)
{
    TQueryWorkflow& workflow = workflow_;
    TColumnFit fit;
    fit.AutoFitWidth = workflow.ReadConfigBool("AutoFitWidth");
    fit.AutoFitWidthAtStart = workflow.AutoFitWidthAtStart();
    fit.GridWidth = gridWidth;
    fit.DateMask = ReadIniString(workflow.IniPath(), "system", "DateMask");
    fit.FloatMask = ReadIniString(workflow.IniPath(), "system", "FloatMask");
    FitResultGrid(grid_, fit, workflow.ReadConfigBool("FooterSums"));
}

THeadlessGrid::~THeadlessGrid()
{
    grid_.SetDataSource(nullptr);
    grid_.SetMeasureCanvas(nullptr);
}

THeadlessExportResult RunHeadlessExport(const std::string& programFolder, const THeadlessRequest& request,
                                        std::ostream& log)
{
    THeadlessRequest checked = request;
    checked.Command = THeadlessCommand::Export;
    CheckHeadlessTargets(HeadlessTargets(checked));
    TQueryWorkflow workflow(programFolder);
    RunRequestedQuery(workflow, request, log);

    // The grid the window shows over the result.
    THeadlessGrid headless(workflow);
    TDBGridEh& grid = headless.Grid();
    const TGridExportFooters footers(grid);
    std::unique_ptr<TDBGridEhExport> exporter;
    switch (request.Format) {
    case TExportFormat::Xls:
        exporter = std::make_unique<TDBGridEhExportAsXLS>();
        break;
    case TExportFormat::Xlsx: {
        auto xlsx = std::make_unique<TDBGridEhExportAsXLSX>();
        xlsx->DateMask = ReadIniString(workflow.IniPath(), "system", "DateMask");
        exporter = std::move(xlsx);
        break;
    }
    case TExportFormat::Csv:
    case TExportFormat::Txt: {
        auto text = request.Format == TExportFormat::Csv ? std::make_unique<TDBGridEhExportAsCSV>()
                                                         : std::make_unique<TDBGridEhExportAsText>();
        text->ByteOrderMark = true;
        exporter = std::move(text);
        break;
    }
    case TExportFormat::Rtf:
        exporter = std::make_unique<TDBGridEhExportAsRTF>();
        break;
    }
    exporter->SetDBGridEh(&grid);
    exporter->SetFooters(&footers);
    TOncePerSecond pace;
    exporter->OnProgress = [&](int done, int total) {
        if (pace.Due())
            log << "正在导出: " << done << " / " << total << '\n';
    };
    TExportAllRows all;
    try {
        exporter->ExportToFile(request.ExportFile, &all);
    } catch (const TXlsLimitError& e) {
        throw Error(std::string(e.what()) + "（--xlsx）");
    }
    THeadlessExportResult result;
    if (exporter->Replaced())
        log << (request.Format == TExportFormat::Xls ? ReplacedCharactersNotice(exporter->Replaced())
                                                     : ReplacedTextNotice(exporter->Replaced()))
            << '\n';
    result.Rows = workflow.Query1().RecordCount();
    result.FooterRows = grid.FooterRowCount();
    return result;
}

int HeadlessMain(const std::string& programFolder, const THeadlessRequest& request)
{
    // Stopped with Ctrl+C or by a scheduler, the run leaves no temporary behind; a stop that comes while
    // the files are put in place waits for them and names them.
    RemoveTemporariesOnSignals({SIGINT, SIGTERM, SIGHUP}, "vantaro: 已停止（收到中止信号）：没有写入任何文件\n",
                               "vantaro: 已停止（收到中止信号），此前已写完：");
    if (request.Command == THeadlessCommand::Export) {
        try {
            const THeadlessExportResult result = RunHeadlessExport(programFolder, request, std::cerr);
            std::cerr << "导出 " << result.Rows << " 行" << (result.FooterRows ? "和合计行" : "") << " -> "
                      << request.ExportFile << '\n';
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "vantaro: " << e.what() << '\n';
            return 1;
        }
    }
    try {
        if (request.Command == THeadlessCommand::GridPrint) {
            const THeadlessGridResult grid = RunHeadlessGridPrint(programFolder, request, std::cerr);
            std::cerr << "打印网格: " << grid.Rows << " 行, " << grid.Pages << " 页 -> "
                      << (request.PdfFile.empty() ? request.Printer : request.PdfFile) << '\n';
            return 0;
        }
        const THeadlessResult result = RunHeadlessReport(programFolder, request, std::cerr);
        std::cerr << (result.UsedTemplate ? "报表模板" : "自动报表") << ": " << result.Pages << " 页";
        for (const std::string* file : {&request.PdfFile, &request.FrpFile, &request.XlsxFile, &request.CsvFile,
                                        &request.HtmlFile, &request.TxtFile, &request.Printer})
            if (!file->empty())
                std::cerr << " -> " << *file;
        std::cerr << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vantaro: " << e.what() << '\n';
        return 1;
    }
}

} // namespace vantaro
