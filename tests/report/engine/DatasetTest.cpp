#include "ReportFixtures.h"
#include "support/TempFolder.h"
#include "base/Error.h"
#include "db/Database.h"
#include "db/Query.h"
#include "report/engine/Dataset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

using namespace vantaro;

namespace {

// Records a band would print: Init, First, then Eof/Next until the end (with a safety limit).
int Iterate(TfrDataset& ds, std::vector<int>* rows = nullptr, TQuery* q = nullptr) {
    int n = 0;
    ds.First();
    while (!ds.Eof() && n < 100) {
        if (rows && q) rows->push_back(q->FieldByName("a").AsInteger());
        ++n;
        ds.Next();
    }
    return n;
}

} // namespace

TEST(Datasets, ARecordCountBindsAnOwnedVirtualDataset) {
    TfrBandDataset five = BindBandDataset("5", nullptr);
    ASSERT_NE(five.Owned, nullptr);
    EXPECT_EQ(five.Dataset, five.Owned.get());
    EXPECT_EQ(Iterate(*five.Dataset), 5);

    EXPECT_EQ(BindBandDataset("", nullptr).Dataset, nullptr);
    EXPECT_EQ(BindBandDataset("a=b;c=d", nullptr).Dataset, nullptr);

    TfrUserDataset named;
    std::map<std::string, TfrDataset*> owner{{"frUserDataset1", &named}};
    auto find = [&](const std::string& n) -> TfrDataset* {
        auto it = owner.find(n);
        return it == owner.end() ? nullptr : it->second;
    };
    TfrBandDataset bound = BindBandDataset("frUserDataset1", find);
    EXPECT_EQ(bound.Dataset, &named);
    EXPECT_EQ(bound.Owned, nullptr);
    try {
        BindBandDataset("Form1.Nothing", find);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Missing Form1.Nothing");
    }
}

TEST(Datasets, CountRangeEndsAtTheCountWithoutANextEventForTheLastStep) {
    TfrUserDataset ds;
    ds.RangeEnd = reCount;
    int nexts = 0;
    ds.OnNext = [&](TfrDataset*) { ++nexts; };
    ds.RangeEndCount = 0;
    EXPECT_EQ(Iterate(ds), 0);
    ds.RangeEndCount = 3;
    EXPECT_EQ(Iterate(ds), 3);
    EXPECT_EQ(nexts, 2);

    // Without a count, OnCheckEOF decides.
    TfrUserDataset open;
    open.OnCheckEOF = [](TfrDataset* s, bool& eof) { eof = s->RecNo >= 4; };
    EXPECT_EQ(Iterate(open), 4);
}

TEST(Datasets, DatabaseDatasetRangesOverASqliteQuery) {
    // The database layer would otherwise start a non-GUI application, leaving later tests without fonts.
    test::EnsureGuiApp();
    const test::TempFolder folder("vantaro-report-dataset");
    const std::filesystem::path dir = folder.Path();
    std::ofstream((dir / "hospital.db").string());  // an empty file is an empty SQLite database
    TDatabase db;
    db.AliasName = "OVRA";
    db.DatabaseName = "his";
    db.IniFileName = (dir / "vantaro.ini").string();
    db.ExecSQL("create table t(a integer); insert into t values (1); insert into t values (2); "
               "insert into t values (3); insert into t values (4);");
    TQuery q(&db);
    q.SQL().SetText("select a from t order by a");

    TfrDBDataSet ds;
    ds.Name = "frDBDataSet1";
    EXPECT_THROW(ds.Init(), Error);
    ds.SetDataSet(&q);
    std::vector<int> rows;
    ds.Init();
    EXPECT_TRUE(q.Active());
    EXPECT_EQ(Iterate(ds, &rows, &q), 4);
    EXPECT_EQ(rows, (std::vector<int>{1, 2, 3, 4}));
    ds.Exit();

    // The record that was current when the report started, exactly once; Exit returns to it.
    q.First();
    q.Next();
    ds.RangeBegin = rbCurrent;
    ds.RangeEnd = reCurrent;
    ds.Init();
    rows.clear();
    EXPECT_EQ(Iterate(ds, &rows, &q), 1);
    EXPECT_EQ(rows, std::vector<int>{2});
    q.Last();
    ds.Exit();
    EXPECT_EQ(q.FieldByName("a").AsInteger(), 2);

    // A count range stops early over a longer query.
    ds.RangeBegin = rbFirst;
    ds.RangeEnd = reCount;
    ds.RangeEndCount = 2;
    ds.Init();
    EXPECT_EQ(Iterate(ds), 2);
    ds.CloseDataSource = true;
    ds.Exit();
    EXPECT_FALSE(q.Active());
}
