// Grid printing on the demo's largest query (门诊就诊明细, about 131,000 rows x 18 columns) as the
// grid print command does it: the result laid out as pages through the print engine, each page
// written to the PDF as it is finished. Rows per second and peak memory (resident set, MB) are counters.
// Needs the demo program folder (ninja program_folder) beside the benchmark's bin folder, or
// VANTARO_PROGRAM naming one.

#include "app/FooterSums.h"
#include "app/PrintProject.h"
#include "app/QueryWorkflow.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "db/DataSource.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridEhWidget.h"
#include "gridprint/PreviewPdf.h"
#include "gridprint/PrintDBGridEh.h"
#include "gridprint/PrinterPreview.h"
#include "platform/Metafile.h"
#include "platform/qt/QtPlatform.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace vantaro;

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::string ProgramFolder() {
    if (const char* p = std::getenv("VANTARO_PROGRAM")) return p;
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return {};
    return (std::filesystem::path(std::string(exe, static_cast<std::size_t>(n))).parent_path().parent_path() / "program")
        .string();
}

// The query run once, in a grid set up as the command sets it up.
struct Setup {
    TQueryWorkflow workflow;
    TDataSource source;
    TDBGridEh grid;
    TPrintDBGridEh print;
    explicit Setup(const std::string& folder) : workflow(folder) {
        workflow.Start();
        workflow.SelectQuery("门诊就诊明细");
        workflow.Run([&](int index) { return workflow.PanelValue(index); });
        source.SetDataSet(&workflow.Query1());
        ApplyResultGridSettings(grid);
        grid.SetDataSource(&source);
        ConfigureFooterSums(grid, workflow.ReadConfigBool("FooterSums"),
                            ReadIniString(workflow.IniPath(), "system", "FloatMask"));
        TPrintProject p = DefaultPrintProject();
        p.Labels[plTitleCenter].Caption = "门诊就诊明细";
        print.PrintFontName = "宋体";
        print.SetDBGridEh(&grid);
        TransferPrintSettings(p, print);
        SetGridFontSizes(grid, 12);
    }
};

Setup* Shared(benchmark::State& state) {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        InstallFontSubstitutions();
        return a;
    }();
    (void)app;
    // Kept to the end of the process: the database must not go after Qt's SQL drivers have.
    static Setup* setup = nullptr;
    const std::string folder = ProgramFolder();
    if (!std::filesystem::exists(std::filesystem::path(folder) / "hospital.db")) {
        state.SkipWithError("demo program folder not built (ninja program_folder)");
        return nullptr;
    }
    if (!setup) setup = new Setup(folder);
    return setup;
}

void BM_RecordPages(benchmark::State& state) {
    Setup* s = Shared(state);
    if (!s) return;
    const int rows = s->workflow.Query1().RecordCount();
    int pages = 0;
    for (auto _ : state) {
        TPrinterPreview target;
        s->print.PrintTo(target);
        pages = target.PageCount();
    }
    state.counters["rows"] = rows;
    state.counters["pages"] = pages;
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakRssMb();
}

// As the grid print command writes a PDF: each page handed over as it is laid out, drawn on a second
// thread (background = 1) or on the same one (background = 0).
void BM_GridPrintPdf(benchmark::State& state) {
    Setup* s = Shared(state);
    if (!s) return;
    const bool background = state.range(0) != 0;
    const int rows = s->workflow.Query1().RecordCount();
    const std::string file = (std::filesystem::temp_directory_path() / ("vantaro-bench-grid-" + std::to_string(getpid()) + ".pdf")).string();
    int pages = 0;
    for (auto _ : state) {
        TPrinterPreview target;
        AtomicFile out(file);
        TPreviewPdfWriter writer(out, target, background);
        target.OnPageDone = [&](std::unique_ptr<Metafile> page) { writer.Add(std::move(page)); };
        s->print.PrintTo(target);
        writer.Finish();
        out.Commit();
        pages = target.PageCount();
    }
    state.counters["bytes_per_page"] = static_cast<double>(std::filesystem::file_size(file)) / std::max(1, pages);
    std::filesystem::remove(file);
    state.counters["pages"] = pages;
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakRssMb();
}

} // namespace

BENCHMARK(BM_RecordPages)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_GridPrintPdf)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
