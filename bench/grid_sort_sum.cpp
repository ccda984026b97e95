// Sorting a 1,000,000-row, 8-column query result in memory by one numeric and by one text column
// (Chinese names, compared in the GB2312 order), and recalculating a sum list of 4 columns over it.
// Peak memory is the process's resident maximum, the loaded result included.
#include "grid/GridSorting.h"
#include "grid/SumList.h"

#include "db/Database.h"
#include "db/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kRows = 1000000;

// A program folder with a generated table, loaded once into a query that every benchmark shares.
struct Fixture {
    // The query is held by pointer so the destructor can destroy it before the folder holding its
    // database file is removed.
    std::filesystem::path folder;
    vantaro::TDatabase db;
    std::unique_ptr<vantaro::TQuery> query;

    Fixture()
    {
        std::string templ = (std::filesystem::temp_directory_path() / "vantaro-bench-XXXXXX").string();
        folder = mkdtemp(templ.data());
        // The ini file holds only an empty [system] section, with CRLF line ends.
        std::ofstream(folder / "vantaro.ini") << "[system]\r\n";
        sqlite3* h = nullptr;
        if (sqlite3_open((folder / "hospital.db").c_str(), &h) != SQLITE_OK)
            throw std::runtime_error("cannot create the benchmark database");
        // Worked row, n = 1: 就诊ID 1, "MZ00000001", name 黄秀二 (characters 8, 4 and 2 of the three
        // lists), 儿科, "2003-02-02 08:00:00", 总金额 7919 / 100 = 79.19, 医保 1.
        const std::string fill =
            "create table 就诊 (就诊ID integer, 门诊号 varchar(12), 姓名 varchar(20), 科室 varchar(20),"
            " 就诊时间 datetime, 诊断 varchar(40), 总金额 float, 医保 integer);"
            "with recursive c(n) as (select 1 union all select n + 1 from c where n < " + std::to_string(kRows) + ")"
            " insert into 就诊 select n, printf('MZ%08d', n),"
            " substr('张王李赵刘陈杨黄周吴', (n * 7) % 10 + 1, 1) || substr('伟芳娜秀敏静丽强磊军', (n * 13) % 10 + 1, 1)"
            "   || substr('一二三四五六七八九十', (n * 31) % 10 + 1, 1),"
            " substr('内科外科儿科眼科', (n % 4) * 2 + 1, 2),"
            " printf('2003-%02d-%02d 08:00:00', n % 12 + 1, n % 28 + 1),"
            " substr('感冒高血压糖尿病胃炎', (n % 5) * 2 + 1, 2),"
            " ((n * 7919) % 100000) / 100.0, n % 2"
            " from c;";
        char* error = nullptr;
        if (sqlite3_exec(h, fill.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            throw std::runtime_error(error ? error : "cannot fill the benchmark table");
        sqlite3_close(h);
        db.AliasName = "OVRA";
        db.IniFileName = (folder / "vantaro.ini").string();
        query = std::make_unique<vantaro::TQuery>(&db);
        query->SQL().Add("select * from 就诊");
        // The whole result is loaded here, once, so loading is outside every timed loop. All
        // benchmarks work on this same result.
        query->Open();
    }
    ~Fixture()
    {
        query.reset();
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

// Field numbers count the table's columns from zero: 6 is 总金额 (float) and 2 is 姓名 (text).
void Sort(benchmark::State& state, int field, bool descending)
{
    vantaro::TQuery& q = *TheFixture().query;
    // After the first iteration, the records are already in this key order when the next sort
    // starts.
    for (auto _ : state)
        vantaro::SortRecordsInMemory(q, {{field, descending}});
    if (q.RecordCount() != kRows)
        state.SkipWithError("wrong row count");
    // kIsRate divides the rows sorted over all iterations by the elapsed time.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
    // The result stays shared with later benchmarks, so the sort is rerun here with an empty key
    // list.
    vantaro::SortRecordsInMemory(q, {});
}

void BM_SortByNumber(benchmark::State& state) { Sort(state, 6, false); }
BENCHMARK(BM_SortByNumber)->Unit(benchmark::kMillisecond);

void BM_SortByChineseText(benchmark::State& state) { Sort(state, 2, false); }
BENCHMARK(BM_SortByChineseText)->Unit(benchmark::kMillisecond);

void BM_SumListRecalcFourColumns(benchmark::State& state)
{
    vantaro::TQuery& q = *TheFixture().query;
    vantaro::TDBSumListProducer sums(&q);
    // 总金额 appears twice, once summed and once averaged. 医保 is counted.
    const char* fields[] = {"就诊ID", "总金额", "医保", "总金额"};
    const vantaro::TGroupOperation ops[] = {vantaro::TGroupOperation::goSum, vantaro::TGroupOperation::goSum,
                                           vantaro::TGroupOperation::goCount, vantaro::TGroupOperation::goAvg};
    sums.SumCollection().BeginUpdate();
    for (int i = 0; i < 4; ++i) {
        vantaro::TDBSum& s = sums.SumCollection().Add();
        s.SetFieldName(fields[i]);
        s.SetGroupOperation(ops[i]);
    }
    sums.SumCollection().EndUpdate();
    sums.SetActive(true);
    // After the loop, the first sum is checked against n(n+1)/2 = 500,000,500,000, scaled by
    // 10,000 to compare with Units(). kRows is cast to TFixedUnits before multiplying, so the
    // 10^12-sized product does not overflow int.
    for (auto _ : state)
        sums.RecalcAll();
    // 1 + 2 + ... + n, as the integer total of the first column.
    if (sums.SumCollection().Items(0).SumValue.Units() != static_cast<vantaro::TFixedUnits>(kRows) * (kRows + 1) / 2 * 10000)
        state.SkipWithError("wrong total");
    // As with sorting, the rate is the rows recalculated over all iterations per second.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_SumListRecalcFourColumns)->Unit(benchmark::kMillisecond);

} // namespace
