// The report the report benchmarks share: 100,000 rows of 8 columns in an SQLite file, laid out like the
// automatic report (title, repeated column header, ruled data cells, page number), plus the memory figures
// they report.
#pragma once

#include "db/Database.h"
#include "db/Query.h"
#include "report/engine/BandEngine.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace vantaro::bench {

inline constexpr int kRows = 100000;
inline constexpr int kColumns = 8;

// The program lays memo text out with real font metrics once its GUI application exists, and PDF output
// needs fonts too, so both steps run under an offscreen application as they would in the program.
inline void EnsureGuiApplication() {
    if (QCoreApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Lives until exit: the engine keeps a measuring canvas that outlives any scope here.
    new QGuiApplication(argc, argv);
}

// Peak resident memory of the process so far, in MB. ru_maxrss never goes down.
inline double PeakResidentMB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Bytes held by the prepared pages' object streams, the floor for what preparing has to keep.
inline double PageStreamsMB(const TfrEMFPages& pages) {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < pages.Count(); ++i) bytes += pages[i].Spilled ? pages[i].SpillSize : pages[i].Stream.size();
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

struct ReportData {
    std::filesystem::path dir;
    TDatabase db;
    std::unique_ptr<TQuery> query;
    TfrDBDataSet ds;

    explicit ReportData(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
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
    ~ReportData() {
        frComponents().Remove(query.get());
        frComponents().Remove(&ds);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ReportData(const ReportData&) = delete;
    ReportData& operator=(const ReportData&) = delete;
};

inline TfrMemoView* Cell(TfrPage& page, int l, int t, int w, int h, const std::string& text) {
    auto* m = page.Add<TfrMemoView>();
    m->SetBounds(l, t, w, h);
    m->CreateUniqueName();
    m->Memo = {text};
    m->FrameTyp = 15;
    return m;
}

inline TfrBandView* Band(TfrPage& page, int kind, int top, int height) {
    auto* b = page.Add<TfrBandView>();
    b->SetBounds(0, top, 0, height);
    b->CreateUniqueName();
    b->SetBandType(kind);
    return b;
}

inline void BuildReport(TfrReport& r) {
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

} // namespace vantaro::bench
