// Preparing the layouts that cut and continue: a "Breaked" band holding 100,000 characters of text,
// split over as many pages as it takes; and a cross band of 1,000 columns over 1,000 rows, each row
// continued over the sheets to its right. Reports the preparation time, the pages and the cells written.
#include "ReportBenchFixture.h"

#include <benchmark/benchmark.h>

using namespace vantaro;
using namespace vantaro::bench;

namespace {

TfrMemoView* Text(TfrPage& page, int l, int t, int w, int h, const std::string& memo) {
    auto* m = page.Add<TfrMemoView>();
    m->SetBounds(l, t, w, h);
    m->Memo = {memo};
    return m;
}

TfrBandView* Band(TfrPage& page, int kind, int l, int t, int w, int h, const std::string& source = {}) {
    auto* b = page.Add<TfrBandView>();
    b->SetBandType(kind);
    b->SetBounds(l, t, w, h);
    b->FormatString = source;
    return b;
}

void BM_BreakedBand100kChars(benchmark::State& state) {
    EnsureGuiApplication();
    InstallBandEngine();
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    auto* band = Band(page, btMasterData, 0, 20, 0, 40, "1");
    band->SetProperty("Breaked", true);
    band->SetProperty("Stretched", true);
    auto* text = Text(page, 20, 20, 700, 40, "");
    text->Memo.clear();
    // 2,000 lines of 50 characters: words that wrap, and paragraph ends.
    const std::string line = "门诊诊断记录 abcdefghij 0123456789 klmnopqrst uv ";
    std::size_t chars = 0;
    for (int i = 0; chars < 100000; ++i) {
        text->Memo.push_back(std::to_string(i) + " " + line);
        chars += text->Memo.back().size();
    }
    for (auto _ : state)
        if (!r.PrepareReport()) state.SkipWithError(frLastPrepareError().c_str());
    state.counters["pages"] = static_cast<double>(r.EMFPages.Count());
    state.counters["chars"] = static_cast<double>(chars);
    state.counters["streams_MB"] = PageStreamsMB(r.EMFPages);
}
BENCHMARK(BM_BreakedBand100kChars)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_CrossBand1000x1000(benchmark::State& state) {
    EnsureGuiApplication();
    InstallBandEngine();
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    Band(page, btMasterData, 0, 20, 0, 20, "1000");
    Band(page, btCrossHeader, 20, 0, 60, 0)->SetProperty("RepeatHeader", true);
    Band(page, btCrossData, 80, 0, 50, 0, "1000");
    Text(page, 20, 20, 60, 18, "行 [LINETHROUGH#]");
    Text(page, 80, 20, 50, 18, "[LINE#]");
    for (auto _ : state)
        if (!r.PrepareReport()) state.SkipWithError(frLastPrepareError().c_str());
    state.counters["pages"] = static_cast<double>(r.EMFPages.Count());
    state.counters["cells"] = 1000.0 * 1000.0;
    state.counters["streams_MB"] = PageStreamsMB(r.EMFPages);
    state.counters["peak_MB"] = PeakResidentMB();
}
BENCHMARK(BM_CrossBand1000x1000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
