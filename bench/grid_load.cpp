// F5 on a million rows: the result grid shows its first screen while the rest of the result is read
// behind it, as the main window does it (the first rows at the open, then slices between events).
//
//   BM_FirstScreen/1   open the query reading behind, paint the first screen of the grid
//   BM_LoadAll/1       the same, then every remaining row in 30 ms slices, the grid told of each
//   .../0              the same with the whole result read at the open, for comparison
//
// Counters: rows per second, the table's size in the database file, and the process's peak resident
// memory beside it. Peak memory only grows: run one benchmark per process to read it, e.g.
//   build/bench/bench_grid_load --benchmark_filter=BM_LoadAll
// The table has the 18 columns of the demo's outpatient visit list (门诊就诊明细).

#include "db/DataSource.h"
#include "db/Database.h"
#include "db/Query.h"
#include "grid/DBGridEhWidget.h"
#include "platform/qt/QtCanvas.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace vantaro;

constexpr int kRows = 1000000;
constexpr const char* kSql = "select * from 明细";

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

struct Folder {
    std::filesystem::path path;
    double tableMb = 0;
    Folder() {
        std::string templ = (std::filesystem::temp_directory_path() / "vantaro-gridload-XXXXXX").string();
        path = mkdtemp(templ.data());
        sqlite3* db = nullptr;
        if (sqlite3_open((path / "hospital.db").c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot create the benchmark database");
        const std::string fill =
            "create table 明细 (就诊号 integer, 就诊时间 datetime, 门诊号 varchar(12), 病人姓名 varchar(20),"
            " 性别 varchar(2), 科室 varchar(20), 医生 varchar(20), 初复诊 varchar(4), 诊断 varchar(60),"
            " 费别 varchar(20), 挂号费 decimal(10,2), 检查费 decimal(10,2), 化验费 decimal(10,2),"
            " 治疗费 decimal(10,2), 药品费 decimal(10,2), 总金额 decimal(12,2), 统筹支付 decimal(12,2),"
            " 个人支付 decimal(12,2));"
            "with recursive c(n) as (select 1 union all select n + 1 from c where n < " + std::to_string(kRows) + ")"
            " insert into 明细 select n,"
            " printf('20%02d-%02d-%02d %02d:%02d:%02d', 25 + n % 2, n % 12 + 1, n % 28 + 1, 8 + n % 10, n % 60, (n * 7) % 60),"
            " printf('MZ%08d', n / 3 + 1),"
            " substr('张王李赵刘陈杨黄周吴', (n * 7) % 10 + 1, 1) || substr('伟芳娜秀敏静丽强磊军', (n * 13) % 10 + 1, 1)"
            "   || substr('一二三四五六七八九十', (n * 31) % 10 + 1, (n % 3 > 0)),"
            " substr('男女', n % 2 + 1, 1),"
            " substr('内科外科儿科眼科', (n % 4) * 2 + 1, 2) || substr('门诊急诊', (n % 2) * 2 + 1, 2),"
            " substr('孙吴郑冯褚卫蒋沈韩杨', (n * 3) % 10 + 1, 1) || substr('建国志强秀兰海燕', (n % 4) * 2 + 1, 2),"
            " substr('初诊复诊', (n % 2) * 2 + 1, 2),"
            " substr('上呼吸道感染高血压病二型糖尿病急性胃肠炎腰椎间盘突出', (n % 5) * 5 + 1, 3 + n % 3),"
            " substr('自费医保公费农合', (n % 4) * 2 + 1, 2),"
            " 5.0, ((n * 37) % 30000) / 100.0, ((n * 53) % 20000) / 100.0, ((n * 71) % 15000) / 100.0,"
            " ((n * 97) % 50000) / 100.0, ((n * 101) % 115000) / 100.0 + 5, ((n * 101) % 115000) / 200.0,"
            " ((n * 101) % 115000) / 200.0 + 5"
            " from c;";
        char* error = nullptr;
        if (sqlite3_exec(db, fill.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            throw std::runtime_error(error ? error : "cannot fill the benchmark table");
        sqlite3_close(db);
        tableMb = static_cast<double>(std::filesystem::file_size(path / "hospital.db")) / (1024.0 * 1024.0);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "bench_grid_load";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(argc, argv);
    return app;
}

// A query bound to a grid of a window's size, reading behind its open.
struct Screen {
    TDatabase db;
    TQuery query{&db};
    TDataSource source;
    QImage measureImage{1, 1, QImage::Format_ARGB32};
    QtCanvas measure{&measureImage};
    TDBGridEh grid;
    QImage image{1200, 700, QImage::Format_ARGB32};

    explicit Screen(bool behind) {
        db.AliasName = "OVRA";
        db.DatabaseName = "his";
        db.IniFileName = (TheFolder().path / "vantaro.ini").string();
        query.SQL().Add(kSql);
        query.LoadInSlices = behind;
        source.SetDataSet(&query);
        grid.SetMeasureCanvas(&measure);
        grid.SetClientSize(1200, 700);
        grid.SetDataSource(&source);
    }
    void Paint() {
        QtCanvas canvas(&image);
        grid.Paint(canvas);
    }
};

void BM_FirstScreen(benchmark::State& state) {
    App();
    TheFolder();
    Screen s(state.range(0) != 0);
    for (auto _ : state) {
        s.query.Open();
        s.Paint();
        state.PauseTiming();
        s.query.Close();
        state.ResumeTiming();
    }
    state.counters["table_MB"] = TheFolder().tableMb;
}
BENCHMARK(BM_FirstScreen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_LoadAll(benchmark::State& state) {
    App();
    TheFolder();
    Screen s(state.range(0) != 0);
    for (auto _ : state) {
        s.query.Open();
        s.Paint();
        while (s.query.FetchMore(std::chrono::milliseconds(30))) {
        }
        state.PauseTiming();
        if (s.query.LoadedCount() != kRows) throw std::runtime_error("rows missing");
        state.counters["peak_rss_MB"] = PeakRssMb();
        s.query.Close();
        state.ResumeTiming();
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
    state.counters["table_MB"] = TheFolder().tableMb;
}
BENCHMARK(BM_LoadAll)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
