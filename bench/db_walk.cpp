// Opening a query into a dataset and walking it, reading every field as text; beside it the sqlite3
// shell printing the same query to /dev/null, as the yardstick. Two sources (the benchmark's
// argument): 0, a synthetic 100,000-row, 8-column table; 1, the demo database's largest query
// (门诊就诊明细 over its default period, about 131,000 rows of 18 columns from five joined tables),
// which needs the demo program folder (ninja program_folder) beside the bin folder, or
// VANTARO_PROGRAM naming one.
#include "db/Database.h"
#include "db/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr int kRows = 100000;
const char* const kQuery = "select 就诊ID, 门诊号, 姓名, 科室名称, 就诊时间, 诊断, 总金额, 医保标志 from 门诊就诊 order by 就诊ID";

// The demo's 门诊就诊明细 as the program sends it with the default period of its parameter panel.
const char* const kDemoQuery =
    "select v.就诊ID as 就诊号, v.就诊时间, p.门诊号, p.姓名 as 病人姓名, p.性别,"
    " k.科室名称 as 科室, d.姓名 as 医生, v.初复诊, v.诊断, f.费别名称 as 费别,"
    " v.挂号费, v.检查费, v.化验费, v.治疗费, v.药品费, v.总金额, v.统筹支付, v.个人支付"
    " from 门诊就诊 v join 病人 p on p.病人ID = v.病人ID join 科室 k on k.科室编码 = v.科室编码"
    " join 医生 d on d.医生编码 = v.医生编码 join 费别 f on f.费别编码 = v.费别编码"
    " where 1 = 1 and v.就诊时间 >= '2025-01-01 00:00:00' and '2026-12-31 23:59:59' >= v.就诊时间"
    " order by v.就诊ID";

std::filesystem::path DemoFolder()
{
    if (const char* p = std::getenv("VANTARO_PROGRAM")) return p;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "program";
}

// The folder and statement of a source; an empty folder when the source is not there.
struct Source {
    std::filesystem::path folder;
    const char* query;
    bool synthetic;
};

// A program folder with a deterministic demo table, made once and removed at exit.
struct Fixture {
    std::filesystem::path folder;

    Fixture()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "vantaro-bench-XXXXXX").string();
        folder = mkdtemp(templ.data());
        std::ofstream(folder / "vantaro.ini") << "[system]\r\n";
        sqlite3* db = nullptr;
        if (sqlite3_open((folder / "hospital.db").c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot create the benchmark database");
        sqlite3_exec(db,
                     "create table 门诊就诊 (就诊ID integer primary key, 门诊号 varchar(12), 姓名 varchar(20),"
                     " 科室名称 varchar(30), 就诊时间 DATETIME, 诊断 varchar(60), 总金额 DECIMAL(12,2), 医保标志 integer);"
                     "begin;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "insert into 门诊就诊 values (?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
        const char* surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄"};
        const char* given[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军"};
        const char* depts[] = {"内科", "外科", "儿科", "妇产科", "眼科", "口腔科", "中医科"};
        const char* diagnoses[] = {"上呼吸道感染", "高血压", "2型糖尿病", "急性胃肠炎", "腰椎间盘突出", "龋齿"};
        unsigned seed = 12345;
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
        char buf[64];
        for (int i = 1; i <= kRows; ++i) {
            sqlite3_bind_int(ins, 1, i);
            std::snprintf(buf, sizeof buf, "MZ%08d", i);
            sqlite3_bind_text(ins, 2, buf, -1, SQLITE_TRANSIENT);
            std::string name = std::string(surnames[next() % 8]) + given[next() % 10];
            sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 4, depts[next() % 7], -1, SQLITE_STATIC);
            std::snprintf(buf, sizeof buf, "2003-%02u-%02u %02u:%02u:00", next() % 12 + 1, next() % 28 + 1,
                          next() % 10 + 8, next() % 60);
            sqlite3_bind_text(ins, 5, buf, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 6, diagnoses[next() % 6], -1, SQLITE_STATIC);
            sqlite3_bind_double(ins, 7, (next() % 100000) / 100.0);
            sqlite3_bind_int(ins, 8, static_cast<int>(next() % 2));
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& TheFixture()
{
    static Fixture f;
    return f;
}

double PeakMegabytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

Source SourceOf(benchmark::State& state)
{
    if (state.range(0) == 0)
        return {TheFixture().folder, kQuery, true};
    const std::filesystem::path demo = DemoFolder();
    if (!std::filesystem::exists(demo / "hospital.db")) {
        state.SkipWithError("demo program folder not built (ninja program_folder)");
        return {{}, kDemoQuery, false};
    }
    return {demo, kDemoQuery, false};
}

void BM_OpenAndWalkAsText(benchmark::State& state)
{
    const Source src = SourceOf(state);
    if (src.folder.empty())
        return;
    vantaro::TDatabase db;
    db.AliasName = "OVRA";
    db.IniFileName = (src.folder / "vantaro.ini").string();
    vantaro::TQuery q(&db);
    q.SQL().Add(src.query);
    q.Open(); // connect outside the timing
    q.Close();
    std::size_t bytes = 0;
    int rows = 0;
    for (auto _ : state) {
        q.Close();
        q.Open();
        const int n = q.FieldCount();
        for (q.First(); !q.Eof(); q.Next())
            for (int i = 0; i < n; ++i)
                bytes += q.Fields(i).AsString().size();
        rows = q.RecordCount();
        if (src.synthetic && rows != kRows)
            state.SkipWithError("wrong row count");
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["rows"] = rows;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_OpenAndWalkAsText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The yardstick: the sqlite3 command-line shell printing the same rows to /dev/null.
void BM_Sqlite3ShellToDevNull(benchmark::State& state)
{
    const Source src = SourceOf(state);
    if (src.folder.empty())
        return;
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0) {
        state.SkipWithError("the sqlite3 shell is not installed");
        return;
    }
    std::string command = "sqlite3 '" + (src.folder / "hospital.db").string() + "' \"" + src.query + "\" > /dev/null";
    auto childCpuMs = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    double before = childCpuMs();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("sqlite3 failed");
    // Wall time suffers on a busy machine; the shell's own CPU time compares with the CPU column
    // of the dataset benchmark.
    state.counters["shell_cpu_ms"] = (childCpuMs() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Sqlite3ShellToDevNull)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
