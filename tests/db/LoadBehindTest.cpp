// A query that reads the first rows at its open and the rest behind them: the same result as reading
// it whole, whatever asks for rows not read yet reads them first, and the reading can be stopped.
#include "DbFixture.h"

#include "db/DataSource.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vantaro::test {
namespace {

// More rows than the first slice holds; the tests assert that the first read stops short of kRows.
constexpr int kRows = 3000;

class LoadBehindTest : public BackendTest {
protected:
    // kRows numbered rows with a text, a nullable and a decimal column.
    std::string NumberedRows() const
    {
        // A recursive query numbers rows 1 to kRows. 次数 is null on every seventh row, and 金额 is i
        // / 4, so i = 3 gives 0.75.
        return "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(kRows)
               + ") select i as 编号, '病人' || cast(i as varchar(10)) as 姓名,"
                 " case when i % 7 = 0 then null else i * 2 end as 次数, cast(i as decimal(12,2)) / 4 as 金额"
                 " from n order by i";
    }

    void OpenBehind(const std::string& sql)
    {
        query_->Close();
        // Set while closed, so it takes effect at the Open below.
        query_->LoadInSlices = true;
        query_->SQL().Clear();
        query_->SQL().Add(sql);
        query_->Open();
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, LoadBehindTest,
                         ::testing::Values(Backend::Sqlite, Backend::Psql, Backend::OdbcPostgres),
                         [](const auto& info) { return BackendName(info.param); });

// Counts what a bound control hears.
struct Listener : TDataLink {
    // Counts RecordsAdded and LayoutChanged notifications only.
    int added = 0, layout = 0;
    void RecordsAdded() override { ++added; }
    void LayoutChanged() override { ++layout; }
};

TEST_P(LoadBehindTest, ReadingBehindGivesTheRowsOfAWholeRead)
{
    // The same query read whole on the same connection is the reference result.
    TQuery whole(&db_);
    whole.SQL().Add(NumberedRows());
    whole.Open();
    ASSERT_EQ(whole.RecordCount(), kRows);

    TDataSource source;
    source.SetDataSet(query_.get());
    Listener link;
    link.SetDataSource(&source);
    int loads = 0;
    // AfterLoad fires when reading ends, so loads stays 0 until the last slice.
    query_->AfterLoad.Set([&](TQuery&) { ++loads; });
    OpenBehind(NumberedRows());
    ASSERT_TRUE(query_->Loading());
    const int first = query_->LoadedCount();
    EXPECT_GT(first, 0);
    EXPECT_LT(first, kRows);
    // From record 1, MoveBy(3) stands on record 4, which must stay current while more rows arrive.
    query_->MoveBy(3);
    const TBookmark mark = query_->GetBookmark();

    // FetchMore reads for about a millisecond per call and returns true while rows remain.
    while (query_->FetchMore(std::chrono::milliseconds(1))) {
    }
    EXPECT_FALSE(query_->Loading());
    EXPECT_FALSE(query_->LoadStopped());
    EXPECT_EQ(loads, 1);
    EXPECT_GE(link.added, 1);
    // The record stood on stays current, and its bookmark holds.
    EXPECT_EQ(query_->RecNo(), 4);
    EXPECT_TRUE(query_->BookmarkValid(mark));
    ASSERT_EQ(query_->LoadedCount(), kRows);
    // Types and sizes must match too, since a size can depend on the values read. Every 37th row
    // is compared, 82 rows per column.
    for (int f = 0; f < whole.FieldCount(); ++f) {
        EXPECT_EQ(query_->Fields(f).DataType(), whole.Fields(f).DataType()) << f;
        EXPECT_EQ(query_->Fields(f).Size(), whole.Fields(f).Size()) << f;
        for (int r = 0; r < kRows; r += 37)
            ASSERT_EQ(query_->Fields(f).AsStringAt(r), whole.Fields(f).AsStringAt(r)) << f << " " << r;
    }
}

TEST_P(LoadBehindTest, WhatNeedsRowsNotReadYetReadsThemFirst)
{
    struct Case {
        const char* what;
        std::function<void(TQuery&)> act;
        int recNo;     // where the dataset stands afterwards
        bool whole;    // every row was read
    };
    // Each case reopens in slices and does one thing. The check is where it stands and whether
    // that forced the whole read or only the rows up to the target, as with MoveBy(2000) reaching
    // record 2001.
    const std::vector<Case> cases = {
        {"record count", [](TQuery& q) { EXPECT_EQ(q.RecordCount(), kRows); }, 1, true},
        {"last record", [](TQuery& q) { q.Last(); }, kRows, true},
        {"moving past the rows read", [](TQuery& q) { EXPECT_EQ(q.MoveBy(2000), 2000); }, 2001, false},
        {"record number", [](TQuery& q) { q.SetRecNo(2500); }, 2500, false},
        {"a far row's cell", [](TQuery& q) { EXPECT_EQ(q.CellAt(0, 2998).Int, 2999); }, 1, false},
        {"walking to the end", [](TQuery& q) { while (!q.Eof()) q.Next(); }, kRows, true},
        {"a new record order", [](TQuery& q) {
             // Reverses the rows: index 0 goes last, so row 1, where the query stands, becomes
             // record 3000 and still shows 编号 1.
             std::vector<std::uint32_t> order(kRows);
             for (int i = 0; i < kRows; ++i) order[i] = static_cast<std::uint32_t>(kRows - 1 - i);
             q.SetRecordOrder(order);
         }, kRows, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenBehind(NumberedRows());
        ASSERT_TRUE(query_->Loading());
        c.act(*query_);
        EXPECT_EQ(query_->RecNo(), c.recNo);
        EXPECT_EQ(query_->Loading(), !c.whole);
        // The rows are numbered from 1, so 编号 equals RecNo in every case except the reversed
        // order.
        EXPECT_EQ(query_->Fields(0).AsInteger(), c.what == std::string("a new record order") ? 1 : c.recNo);
    }
}

TEST_P(LoadBehindTest, StoppedReadingKeepsTheRowsReadAsTheResult)
{
    int loads = 0;
    // AfterLoad fires even when reading is stopped, as the count of one below shows.
    query_->AfterLoad.Set([&](TQuery&) { ++loads; });
    OpenBehind(NumberedRows());
    const int read = query_->LoadedCount();
    query_->StopLoading();
    EXPECT_FALSE(query_->Loading());
    EXPECT_TRUE(query_->LoadStopped());
    EXPECT_EQ(loads, 1);
    // Only the rows read before the stop count, so Last lands on 编号 equal to that count.
    EXPECT_EQ(query_->RecordCount(), read);
    query_->Last();
    EXPECT_EQ(query_->Fields(0).AsInteger(), read);
    query_->Next();
    EXPECT_TRUE(query_->Eof());
    // The next open reads afresh.
    OpenBehind(NumberedRows());
    EXPECT_FALSE(query_->LoadStopped());
    EXPECT_EQ(query_->RecordCount(), kRows);
}

// Only SQLite types a computed column by its values; the servers declare it.
class SqliteLoadBehindTest : public LoadBehindTest {};

INSTANTIATE_TEST_SUITE_P(Backends, SqliteLoadBehindTest, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(SqliteLoadBehindTest, ComputedColumnTakesItsTypeFromEveryRow)
{
    TDataSource source;
    source.SetDataSet(query_.get());
    Listener link;
    link.SetDataSource(&source);
    // Rows below 2990 yield integers and later rows text, so the first slice sees only integers.
    OpenBehind("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000)"
               " select i, case when i < 2990 then i else '第' || i || '号' end as v from n");
    ASSERT_TRUE(query_->Loading());
    EXPECT_EQ(query_->Fields(1).DataType(), ftInteger);
    EXPECT_EQ(query_->Fields(1).Alignment, taRightJustify);
    // Opening may already have reported a layout change, so the count is reset to see only the
    // retyping.
    link.layout = 0;
    query_->FetchAll();
    EXPECT_EQ(query_->Fields(1).DataType(), ftString);
    EXPECT_EQ(query_->Fields(1).Size(), 8); // "第2990号" counts 2 + 4 + 2
    EXPECT_EQ(query_->Fields(1).Alignment, taLeftJustify);
    EXPECT_EQ(link.layout, 1);
}

TEST_P(LoadBehindTest, AnotherStatementOnTheConnectionWaitsWhereTheDriverNeedsIt)
{
    OpenBehind(NumberedRows());
    ASSERT_TRUE(query_->Loading());
    TQuery other(&db_);
    other.SQL().Add("select 1 as one");
    // Opening a second statement on db_ while the first is still being read in slices.
    other.Open();
    EXPECT_EQ(other.Fields(0).AsInteger(), 1);
    // SQLite steps both statements side by side; through QtSql the first result is read to its end first.
    EXPECT_EQ(query_->Loading(), backend_ == Backend::Sqlite);
    // Either way the first query still ends with every row.
    EXPECT_EQ(query_->RecordCount(), kRows);
}

} // namespace
} // namespace vantaro::test
