// Writing a prepared 100,000-row report (laid out like the automatic report) to PDF: rows per second,
// pages, file size, and the peak resident memory of the PDF step apart from that of preparing.
#include "ReportBenchFixture.h"

#include "report/engine/PdfExport.h"

#include <benchmark/benchmark.h>

#include <filesystem>

using namespace vantaro;
using namespace vantaro::bench;

namespace {

void BM_ExportReportPdf(benchmark::State& state) {
    EnsureGuiApplication();
    ReportData data("vantaro-bench-pdf");
    InstallBandEngine();
    TfrReport r;
    BuildReport(r);
    const double beforePrepare = PeakResidentMB();
    if (!r.PrepareReport()) {
        state.SkipWithError(frLastPrepareError().c_str());
        return;
    }
    const double afterPrepare = PeakResidentMB();
    const std::string file = (data.dir / "report.pdf").string();
    for (auto _ : state) ExportReportPdf(r, file);
    // ru_maxrss is a high-water mark: the PDF step's figure is only what it adds above the peak the
    // prepare step already reached, so memory the PDF step reuses from freed preparation state is not seen.
    const double afterPdf = PeakResidentMB();
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["pages"] = static_cast<double>(r.EMFPages.Count());
    state.counters["pdf_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
    state.counters["streams_MB"] = PageStreamsMB(r.EMFPages);
    state.counters["prepare_peak_growth_MB"] = afterPrepare - beforePrepare;
    state.counters["pdf_peak_growth_MB"] = afterPdf - afterPrepare;
    state.counters["peak_MB"] = afterPdf;
}
BENCHMARK(BM_ExportReportPdf)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
