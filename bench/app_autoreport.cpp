// The automatic report of the demo folder's big query (门诊就诊明细, every visit with its defaults), as the
// report button and the report command make it: prepared (measure, build, prepare), then written to PDF
// and to an Excel workbook (the workbook is asked to take at most twice the PDF's time).
// Rows per second and the growth of the peak resident memory of each step, apart. Needs the demo program
// folder beside the benchmark (ninja program_folder).
#include "ReportBenchFixture.h"

#include "app/QueryWorkflow.h"
#include "db/Query.h"
#include "report/engine/ExportFilter.h"
#include "report/engine/PdfExport.h"
#include "report/engine/export/ReportExports.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>

using namespace vantaro;
using namespace vantaro::bench;

namespace {

struct DemoReport {
    std::unique_ptr<TQueryWorkflow> workflow;
    std::string error;
    int rows = 0;
    bool prepared = false;
};

// The query is run once; both steps work on its result.
DemoReport& Demo() {
    static DemoReport demo = [] {
        DemoReport d;
        EnsureGuiApplication();
        const std::filesystem::path folder =
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "program";
        if (!std::filesystem::exists(folder / "hospital.db")) {
            d.error = "demo program folder not built (ninja program_folder)";
            return d;
        }
        d.workflow = std::make_unique<TQueryWorkflow>(folder.string());
        try {
            d.workflow->Start();
            if (!d.workflow->SelectQuery("门诊就诊明细")) throw std::runtime_error("门诊就诊明细.qry missing");
            TQueryWorkflow& w = *d.workflow;
            const TRunOutcome run = w.Run([&w](int slot) { return w.PanelValue(slot); });
            if (run.Failure) throw std::runtime_error(run.Failure->Detail);
            d.rows = w.Query1().RecordCount();
        } catch (const std::exception& e) {
            d.error = e.what();
        }
        return d;
    }();
    return demo;
}

void BM_AutoReportPrepare(benchmark::State& state) {
    DemoReport& d = Demo();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    InstallBandEngine();
    frEngineHooks().ShowPrepared = [](TfrReport&) {};
    TfrReport& report = d.workflow->frReport1();
    report.ShowProgress = false;
    const double before = PeakResidentMB();
    for (auto _ : state) d.workflow->MakeReport("门诊就诊明细");
    d.prepared = report.EMFPages.Count() > 0;
    state.counters["rows"] = d.rows;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(d.rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["pages"] = static_cast<double>(report.EMFPages.Count());
    state.counters["streams_MB"] = PageStreamsMB(report.EMFPages);
    state.counters["peak_growth_MB"] = PeakResidentMB() - before;
}
BENCHMARK(BM_AutoReportPrepare)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_AutoReportPdf(benchmark::State& state) {
    DemoReport& d = Demo();
    if (!d.prepared) {
        state.SkipWithError(d.error.empty() ? "the report was not prepared" : d.error.c_str());
        return;
    }
    TfrReport& report = d.workflow->frReport1();
    const std::string file = (std::filesystem::temp_directory_path() / "vantaro-bench-autoreport.pdf").string();
    // ru_maxrss is a high-water mark: this is only what the PDF step adds above the prepare step's peak.
    const double before = PeakResidentMB();
    for (auto _ : state) ExportReportPdf(report, file);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(d.rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["peak_growth_MB"] = PeakResidentMB() - before;
    state.counters["peak_MB"] = PeakResidentMB();
    std::filesystem::remove(file);
}
BENCHMARK(BM_AutoReportPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_AutoReportXlsx(benchmark::State& state) {
    DemoReport& d = Demo();
    if (!d.prepared) {
        state.SkipWithError(d.error.empty() ? "the report was not prepared" : d.error.c_str());
        return;
    }
    InstallReportExportFilters();
    TfrReport& report = d.workflow->frReport1();
    const std::string file = (std::filesystem::temp_directory_path() / "vantaro-bench-autoreport.xlsx").string();
    const double before = PeakResidentMB();
    for (auto _ : state) frExportToFile(report.EMFPages, file);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(d.rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["xlsx_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["peak_growth_MB"] = PeakResidentMB() - before;
    state.counters["peak_MB"] = PeakResidentMB();
    std::filesystem::remove(file);
}
BENCHMARK(BM_AutoReportXlsx)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
