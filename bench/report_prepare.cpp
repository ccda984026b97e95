// Preparing a 100,000-row report laid out like the automatic report: rows per second, pages, the bytes
// of the prepared page streams, and how far preparing raised the peak resident memory.
#include "ReportBenchFixture.h"

#include <benchmark/benchmark.h>

using namespace vantaro;
using namespace vantaro::bench;

namespace {

void BM_PrepareReport(benchmark::State& state) {
    EnsureGuiApplication();
    ReportData data("vantaro-bench-prepare");
    InstallBandEngine();
    TfrReport r;
    BuildReport(r);
    const double before = PeakResidentMB();
    for (auto _ : state) {
        if (!r.PrepareReport()) state.SkipWithError(frLastPrepareError().c_str());
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["pages"] = static_cast<double>(r.EMFPages.Count());
    state.counters["streams_MB"] = PageStreamsMB(r.EMFPages);
    state.counters["peak_MB"] = PeakResidentMB();
    state.counters["prepare_peak_growth_MB"] = PeakResidentMB() - before;
}
BENCHMARK(BM_PrepareReport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
