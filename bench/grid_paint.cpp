// The result grid on a large result: opening a 100,000-row query alone (the database's share), then
// opening it into the grid and painting the first screen, and painting one screen deep inside it.
// Peak memory (resident set, MB) is reported as a counter.

#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Query.h"
#include "grid/DBGridEhWidget.h"
#include "platform/qt/QtCanvas.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace vantaro;

// The scroll benchmark below also uses this row count to keep its top row in range.
constexpr int kRows = 100000;
constexpr const char* kSql = "select * from 住院费用";

// On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is the process's
// peak so far, so a benchmark run after a bigger one reports at least the earlier peak.
double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A program folder holding the embedded default database with one 8-column, 100,000-row table.
struct Folder {
    std::string path;
    Folder() {
        std::string templ = (std::filesystem::temp_directory_path() / "vantaro-gridbench-XXXXXX").string();
        path = mkdtemp(templ.data());
        sqlite3* db = nullptr;
        sqlite3_open((path + "/hospital.db").c_str(), &db);
        // The open transaction lets the 100,000 inserts below commit once, at the commit after the
        // loop, rather than each in its own transaction.
        sqlite3_exec(db,
                     "create table 住院费用 (编号 integer, 住院号 varchar(12), 姓名 varchar(10), 科室 varchar(20), "
                     "项目 varchar(30), 数量 integer, 金额 float, 日期 datetime);"
                     "begin;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "insert into 住院费用 values (?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        const char* names[] = {"张三", "李四", "王五", "赵六", "钱七"};
        const char* depts[] = {"内科", "外科", "儿科", "妇产科", "急诊科"};
        const char* items[] = {"床位费", "西药费", "检查费", "化验费", "治疗费", "护理费"};
        // Worked row, i = 13: number 14, "ZY100013", 赵六, dept (13/7)%5 = 1 → 外科, item (13/3)%6 = 4
        // → 治疗费, quantity 1 + 13%9 = 5, amount 13 × 1.25 = 16.25, date "2003-02-14 13:13:00".
        for (int i = 0; i < kRows; ++i) {
            std::string no = "ZY" + std::to_string(100000 + i);
            char date[32];
            std::snprintf(date, sizeof date, "2003-%02d-%02d %02d:%02d:00", 1 + i % 12, 1 + i % 28, i % 24, i % 60);
            sqlite3_bind_int(st, 1, i + 1);
            // The number and date buffers are rewritten on every pass, so SQLite must copy them
            // (SQLITE_TRANSIENT). The name, department and item strings are literals and can stay
            // SQLITE_STATIC.
            sqlite3_bind_text(st, 2, no.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, names[i % 5], -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, depts[(i / 7) % 5], -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 5, items[(i / 3) % 6], -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 6, 1 + i % 9);
            sqlite3_bind_double(st, 7, (i % 1000) * 1.25);
            sqlite3_bind_text(st, 8, date, -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            // Reset lets the one prepared statement run again. Every parameter is bound afresh on
            // the next pass.
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The function-local static builds the table on first use only. Its destructor deletes the folder
// at process exit.
Folder& TheFolder() {
    static Folder folder;
    return folder;
}

// The application is created once, on first call, and stays alive for every benchmark. The
// offscreen platform is chosen unless the environment already names one.
QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "bench_grid_paint";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
    return app;
}

// The ini path points into the benchmark folder. No ini file is written there by this file.
void Configure(TDatabase& db) {
    db.AliasName = "OVRA";
    db.DatabaseName = "his";
    db.IniFileName = TheFolder().path + "/vantaro.ini";
}

// 3780 dots per metre is 3780 × 0.0254 ≈ 96 dots per inch. The measuring image and the painted
// image share this resolution.
QImage Screen() {
    QImage img(1000, 700, QImage::Format_ARGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
}

// Close runs with timing paused, so each iteration times only the open and the record count.
void BM_OpenQueryOnly(benchmark::State& state) {
    TDatabase db;
    Configure(db);
    TQuery q(&db);
    q.SQL().Add(kSql);
    for (auto _ : state) {
        q.Open();
        benchmark::DoNotOptimize(q.RecordCount());
        state.PauseTiming();
        q.Close();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_OpenAndPaintFirstScreen(benchmark::State& state) {
    App();
    TDatabase db;
    Configure(db);
    TQuery q(&db);
    q.SQL().Add(kSql);
    TDataSource source;
    source.SetDataSet(&q);
    QImage measureImage = Screen();
    QtCanvas measure(&measureImage);
    TDBGridEh grid;
    ApplyResultGridSettings(grid);
    grid.SetMeasureCanvas(&measure);
    grid.SetClientSize(1000, 700);
    grid.SetDataSource(&source);
    QImage img = Screen();
    for (auto _ : state) {
        // The canvas ends with the block, so its teardown is timed with the paint. This happens
        // before timing pauses for the close.
        q.Open();
        {
            QtCanvas canvas(&img);
            grid.Paint(canvas);
        }
        state.PauseTiming();
        q.Close();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = PeakRssMb();
}

// One screen painted deep in the result: what each scroll step costs, independent of the row count.
void BM_PaintScreenWhileScrolling(benchmark::State& state) {
    App();
    TDatabase db;
    Configure(db);
    TQuery q(&db);
    q.SQL().Add(kSql);
    TDataSource source;
    source.SetDataSet(&q);
    QImage measureImage = Screen();
    QtCanvas measure(&measureImage);
    TDBGridEh grid;
    ApplyResultGridSettings(grid);
    grid.SetMeasureCanvas(&measure);
    grid.SetClientSize(1000, 700);
    grid.SetDataSource(&source);
    // The query is opened once, outside the loop, so each iteration times only the scroll and the
    // paint.
    q.Open();
    QImage img = Screen();
    int top = 0;
    for (auto _ : state) {
        // Stepping by 7919 modulo 99,940 jumps around the result without repeating soon. Example:
        // the 13th step gives 102,947 mod 99,940 = 3,007. The top row never passes 99,939, which
        // leaves 60 rows below it.
        top = (top + 7919) % (kRows - 60);
        grid.SetTopRow(top);
        QtCanvas canvas(&img);
        grid.Paint(canvas);
    }
    state.counters["peak_rss_MB"] = PeakRssMb();
}

} // namespace

BENCHMARK(BM_OpenQueryOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndPaintFirstScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreenWhileScrolling)->Unit(benchmark::kMillisecond);
