// Exporting the demo's largest query (门诊就诊明细, about 131,000 rows x 18 columns, every row) to each
// format, through the walk the program uses, into a file written whole. Reports rows per second, the
// file's size and the process's peak resident memory. Run one format per process for a clean peak:
//   build/bin/bench_app_export --benchmark_filter=Xlsx
// The demo program folder must be built (ninja program_folder); VANTARO_PROGRAM_DIR overrides where.
#include "app/QueryWorkflow.h"
#include "db/DataSource.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridEhWidget.h"
#include "gridprint/export/ExportRTF.h"
#include "gridprint/export/ExportText.h"
#include "gridprint/export/ExportVCLDBIF.h"
#include "gridprint/export/ExportXLS.h"
#include "gridprint/export/ExportXLSX.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace vantaro {
namespace {

double PeakResidentMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

std::string ProgramDir()
{
    if (const char* dir = std::getenv("VANTARO_PROGRAM_DIR"))
        return dir;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / ".." / "program").string();
}

// The query run once, with the panel's defaults, and a grid of default columns over it.
struct DemoResult {
    std::unique_ptr<TQueryWorkflow> workflow;
    TDataSource source;
    TDBGridEh grid;
    DemoResult()
    {
        workflow = std::make_unique<TQueryWorkflow>(ProgramDir());
        workflow->Start();
        if (!workflow->SelectQuery("门诊就诊明细"))
            throw std::runtime_error("demo query missing in " + ProgramDir());
        TQueryWorkflow& w = *workflow;
        const TRunOutcome run = w.Run([&w](int i) { return w.PanelValue(i); });
        if (run.Failure)
            throw std::runtime_error(run.Failure->Detail);
        source.SetDataSet(&w.Query1());
        ApplyResultGridSettings(grid);
        grid.SetDataSource(&source);
    }
};

DemoResult& Demo()
{
    static DemoResult demo;
    return demo;
}

template <typename T>
void Export(benchmark::State& state)
{
    DemoResult& demo = Demo();
    const std::string file = (std::filesystem::temp_directory_path() / ("vantaro-bench-export-" + std::to_string(getpid()))).string();
    TExportAllRows all;
    const int rows = demo.workflow->Query1().RecordCount();
    for (auto _ : state) {
        T exporter;
        exporter.SetDBGridEh(&demo.grid);
        exporter.ExportToFile(file, &all);
    }
    state.counters["rows"] = rows;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakResidentMB();
    std::filesystem::remove(file);
}

// The worksheet format holds 65,536 rows: it gets the first 65,535 records (and the title row).
void ExportXls(benchmark::State& state)
{
    DemoResult& demo = Demo();
    TQuery& q = demo.workflow->Query1();
    q.First();
    const TBookmark first = q.GetBookmark();
    q.SetRecNo(std::min(q.RecordCount(), 65535));
    const TBookmark last = q.GetBookmark();
    q.First();
    const int cols = static_cast<int>(demo.grid.VisibleColumns().size());
    TExportCellRect rect(0, cols - 1, first, last);
    const std::string file = (std::filesystem::temp_directory_path() / ("vantaro-bench-xls-" + std::to_string(getpid()))).string();
    for (auto _ : state)
        ExportGridToFile<TDBGridEhExportAsXLS>(demo.grid, file, &rect);
    const int rows = rect.Count(q);
    state.counters["rows"] = rows;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["peak_MB"] = PeakResidentMB();
    std::filesystem::remove(file);
}

BENCHMARK(ExportXls)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Export<TDBGridEhExportAsXLSX>)->Name("ExportXlsx")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Export<TDBGridEhExportAsCSV>)->Name("ExportCsv")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Export<TDBGridEhExportAsText>)->Name("ExportText")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Export<TDBGridEhExportAsRTF>)->Name("ExportRtf")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Export<TDBGridEhExportAsVCLDBIF>)->Name("ExportVcldbif")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace vantaro
