// F5 in the main window on the demo's big query (门诊就诊明细 with its defaults): the time until the grid
// has painted its first screen, the time until every row is read behind it, and the process's peak
// resident memory beside the size of the visit table in the database file.
//
// The demo folder beside the benchmark (ninja program_folder) holds 131,581 visits. For a million rows,
// make a copy with every visit eight times and point the benchmark at it:
//   bench/make_million_demo.sh /tmp/million && VANTARO_BENCH_FOLDER=/tmp/million build/bin/bench_app_grid_f5
#include "app/TMain.h"
#include "db/Query.h"
#include "grid/DBGridEhWidget.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace vantaro;

namespace {

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Bytes of one table in an SQLite file, from its pages.
double TableMb(const std::filesystem::path& db, const char* table) {
    sqlite3* h = nullptr;
    double mb = 0;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("select sum(pgsize) from dbstat where name = '") + table + "'";
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            mb = sqlite3_column_double(st, 0) / (1024.0 * 1024.0);
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return mb;
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_app_grid_f5";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Lives until the process ends: destroyed among the static objects at exit it would reach into Qt's
    // SQL plugins after they are gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::filesystem::path Folder() {
    if (const char* f = std::getenv("VANTARO_BENCH_FOLDER")) return f;
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "program";
}

void BM_F5(benchmark::State& state) {
    App();
    const std::filesystem::path folder = Folder();
    if (!std::filesystem::exists(folder / "hospital.db")) {
        state.SkipWithError("demo program folder not built (ninja program_folder)");
        return;
    }
    TMain main(folder.string());
    main.resize(1280, 800);
    main.show();
    auto* tree = main.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    const auto items = tree->findItems(QStringLiteral("门诊就诊明细"), Qt::MatchExactly | Qt::MatchRecursive);
    if (items.size() != 1) {
        state.SkipWithError("门诊就诊明细 is not in the query tree");
        return;
    }
    emit tree->itemClicked(items.first(), 0);
    QApplication::processEvents();
    auto* run = main.findChild<QPushButton*>(QStringLiteral("B_Execute"));
    auto* grid = main.findChild<TDBGridEhWidget*>();
    const double before = PeakRssMb();
    double firstMs = 0, rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run->click();
        grid->viewport()->repaint();
        firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        while (main.Query1().Loading()) QApplication::processEvents();
        rows = main.Query1().RecordCount();
    }
    state.counters["first_screen_ms"] = firstMs;
    state.counters["rows"] = rows;
    state.counters["rows_per_s"] = benchmark::Counter(rows * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["window_MB"] = before;
    state.counters["peak_rss_MB"] = PeakRssMb();
    state.counters["table_MB"] = TableMb(folder / "hospital.db", "门诊就诊");
}
BENCHMARK(BM_F5)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
