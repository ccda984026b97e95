// Preparing a 100,000-row report laid out like the automatic report (title, ruled table of 8 columns,
// page number): rows per second and the peak resident memory of the process.
#include "db/Database.h"
#include "db/Query.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Report.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace vantaro;

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 8;

struct Fixture {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "vantaro-bench-prepare";
    TDatabase db;
    std::unique_ptr<TQuery> query;
    TfrDBDataSet ds;

    Fixture() {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream((dir / "hospital.db").string());
        db.AliasName = "OVRA";
        db.DatabaseName = "his";
        db.IniFileName = (dir / "vantaro.ini").string();
        db.ExecSQL("create table t(c0 integer, c1 text, c2 text, c3 real, c4 integer, c5 text, c6 real, c7 text);"
                   "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                   std::to_string(kRows) +
                   ") insert into t select i, '病人' || i, '内科', i * 1.5, i % 90, '2026-12-12', i * 0.01, "
                   "'门诊' from n;");
        query = std::make_unique<TQuery>(&db);
        query->Name = "Query1";
        query->SQL().SetText("select * from t order by c0");
        ds.Name = "frDBDataSet1";
        ds.SetDataSet(query.get());
        frComponents().Add(query.get());
        frComponents().Add(&ds);
    }
    ~Fixture() {
        frComponents().Remove(query.get());
        frComponents().Remove(&ds);
        std::filesystem::remove_all(dir);
    }
};

TfrMemoView* Cell(TfrPage& page, int l, int t, int w, int h, const std::string& text) {
    auto* m = page.Add<TfrMemoView>();
    m->SetBounds(l, t, w, h);
    m->CreateUniqueName();
    m->Memo = {text};
    m->FrameTyp = 15;
    return m;
}

TfrBandView* Band(TfrPage& page, int kind, int top, int height) {
    auto* b = page.Add<TfrBandView>();
    b->SetBounds(0, top, 0, height);
    b->CreateUniqueName();
    b->SetBandType(kind);
    return b;
}

void BuildReport(TfrReport& r) {
    TfrPage& page = r.Pages.Add();
    Band(page, btReportTitle, 20, 40);
    Cell(page, 40, 20, 600, 30, "门诊病人费用明细")->FrameTyp = 0;
    Band(page, btPageHeader, 70, 24);
    auto* header = Band(page, btMasterHeader, 100, 24);
    header->SetProperty("RepeatHeader", true);
    auto* data = Band(page, btMasterData, 130, 20);
    data->FormatString = "frDBDataSet1";
    for (int i = 0; i < kColumns; ++i) {
        Cell(page, 40 + i * 80, 100, 80, 24, "列" + std::to_string(i));
        Cell(page, 40 + i * 80, 130, 80, 20, "[Query1.\"c" + std::to_string(i) + "\"]");
    }
    Band(page, btPageFooter, 170, 20);
    Cell(page, 40, 170, 300, 20, "第[PAGE#]页")->FrameTyp = 0;
}

void BM_PrepareReport(benchmark::State& state) {
    Fixture f;
    InstallBandEngine();
    TfrReport r;
    BuildReport(r);
    std::size_t pages = 0;
    for (auto _ : state) {
        if (!r.PrepareReport()) state.SkipWithError(frLastPrepareError().c_str());
        pages = r.EMFPages.Count();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PrepareReport)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
