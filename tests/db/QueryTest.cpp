/*
 * Runs the dataset tests on every backend through the shared fixture, which builds a three-row
 * table and opens query_ on db_. A scratch query, field metadata, value accessors with nulls,
 * navigation at both ends and errors on a closed dataset are checked against that data. Further
 * tests cover bookmarks, data-link notifications with nested DisableControls, TRecordReader,
 * chained event handlers, SQL errors, SQL Server text on each engine and a wrong server password.
 * Most tests reopen query_ through OpenSql or OpenVisits, which close it first.
 */
#include "DbFixture.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "db/DataSource.h"

#include <functional>
#include <string>
#include <vector>

namespace vantaro::test {
namespace {

class QueryTest : public BackendTest {};

INSTANTIATE_TEST_SUITE_P(Backends, QueryTest,
                         ::testing::Values(Backend::Sqlite, Backend::Psql, Backend::OdbcPostgres, Backend::Mysql),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(QueryTest, HospitalNameReadsThroughScratchQuery)
{
    // A second query on db_: closing it leaves the connection open, and AsString keeps the leading
    // and trailing spaces.
    TQuery qtemp(&db_);
    qtemp.Close();
    qtemp.SQL().Clear();
    qtemp.SQL().Add("select fHospitalName  from 医院信息描述表");
    qtemp.Open();
    std::string name = qtemp.Fields(0).AsString();
    qtemp.Close();
    EXPECT_EQ(name, "  示范市第一人民医院 ");
    EXPECT_FALSE(qtemp.Active());
    EXPECT_TRUE(db_.Connected());
}

TEST_P(QueryTest, FieldsDescribeTheColumnsInResultOrder)
{
    OpenVisits();
    ASSERT_EQ(query_->FieldCount(), 5);
    ASSERT_EQ(query_->FieldDefCount(), 5);
    const std::vector<std::string> names = {"编号", "姓名", "金额", "就诊时间", "备注"};
    // 金额 is declared decimal yet reads as ftFloat on every backend, and text reads as ftString.
    const std::vector<TFieldType> types = {ftInteger, ftString, ftFloat, ftDateTime, ftString};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(query_->Fields(i).FieldName, names[i]);
        EXPECT_EQ(query_->Fields(i).DisplayLabel(), names[i]);
        EXPECT_EQ(query_->Fields(i).DataType(), types[i]);
        EXPECT_EQ(query_->FieldDefs(i).Name, names[i]);
        EXPECT_EQ(query_->FieldDefs(i).DataType, types[i]);
        EXPECT_EQ(query_->Fields(i).Index(), i);
    }
    // The declared varchar(20) gives size 20.
    EXPECT_EQ(query_->Fields(1).Size(), 20);
    // An undeclared text length is the longest value, counted in GB2312 bytes ("复诊复诊" is 8).
    if (backend_ != Backend::OdbcPostgres)
        EXPECT_EQ(query_->Fields(4).Size(), 8);
    else
        EXPECT_GE(query_->Fields(4).Size(), 8);
    EXPECT_EQ(query_->Fields(0).Alignment, taRightJustify);
    EXPECT_EQ(query_->Fields(2).Alignment, taRightJustify);
    EXPECT_EQ(query_->Fields(1).Alignment, taLeftJustify);
    // Fields of a query result cannot be modified.
    EXPECT_FALSE(query_->Fields(0).CanModify());

    EXPECT_EQ(query_->FindField("姓名"), &query_->Fields(1));
    query_->SQL().Clear();
    OpenSql("select 编号 as Code from " + table_);
    // The alias Code is found as "code".
    EXPECT_EQ(query_->FindField("code"), &query_->Fields(0)); // letter case ignored
    EXPECT_EQ(query_->FindField("missing"), nullptr);
    try {
        query_->FieldByName("missing");
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message starts with the query's Name, set to "Query1" in SetUp.
        EXPECT_STREQ(e.what(), "Query1: Field 'missing' not found");
    }
}

TEST_P(QueryTest, ValuesReadThroughEveryAccessor)
{
    OpenVisits();
    TField& id = query_->FieldByName("编号");
    TField& name = query_->FieldByName("姓名");
    TField& amount = query_->FieldByName("金额");
    TField& when = query_->FieldByName("就诊时间");

    EXPECT_EQ(id.AsInteger(), 1);
    EXPECT_EQ(id.AsVariant().Kind(), VariantKind::Integer);
    EXPECT_EQ(name.AsString(), "张三");
    EXPECT_EQ(name.AsVariant().Kind(), VariantKind::String);
    EXPECT_DOUBLE_EQ(amount.AsFloat(), 12.5);
    EXPECT_EQ(amount.AsVariant().Kind(), VariantKind::Double);
    // AsString drops trailing zeros, and DisplayFormat changes DisplayText but not Text.
    EXPECT_EQ(amount.AsString(), "12.5");
    amount.DisplayFormat = "#,##0.00";
    EXPECT_EQ(amount.DisplayText(), "12.50");
    EXPECT_EQ(amount.Text(), "12.5");
    EXPECT_DOUBLE_EQ(when.AsFloat(), EncodeDateTime(2003, 10, 12, 8, 30, 0));
    EXPECT_EQ(when.AsVariant().Kind(), VariantKind::DateTime);
    EXPECT_EQ(when.AsString(), "2003-10-12 08:30:00");
    when.DisplayFormat = "yyyy-mm-dd";
    EXPECT_EQ(when.DisplayText(), "2003-10-12");
    // A text value such as 张三 cannot be read as a float.
    EXPECT_THROW(name.AsFloat(), Error);

    query_->Next();
    EXPECT_TRUE(amount.IsNull());
    EXPECT_TRUE(amount.AsVariant().IsNull());
    EXPECT_EQ(amount.AsString(), "");
    // A null reads as "" and as 0.
    EXPECT_EQ(amount.AsFloat(), 0);
    EXPECT_EQ(when.AsString(), "2003-10-13"); // midnight shows the date alone
    EXPECT_DOUBLE_EQ(when.AsFloat(), EncodeDate(2003, 10, 13));

    query_->Next();
    EXPECT_TRUE(when.IsNull());
    EXPECT_EQ(query_->FieldByName("备注").AsString(), "");
    // The stored 100 in the decimal column reads back as the integer 100.
    EXPECT_EQ(amount.AsInteger(), 100);
}

TEST_P(QueryTest, NavigationStopsAtEitherEnd)
{
    OpenVisits();
    auto id = [&] { return query_->Fields(0).AsInteger(); };
    EXPECT_TRUE(query_->Bof());
    EXPECT_FALSE(query_->Eof());
    EXPECT_FALSE(query_->IsEmpty());
    EXPECT_EQ(query_->RecordCount(), 3);
    EXPECT_EQ(id(), 1);
    query_->Next();
    query_->Next();
    EXPECT_EQ(id(), 3);
    EXPECT_FALSE(query_->Eof());
    query_->Next();
    // Next past the last row sets Eof but stays on row 3.
    EXPECT_TRUE(query_->Eof());
    EXPECT_EQ(id(), 3);
    query_->Prior();
    EXPECT_FALSE(query_->Eof());
    EXPECT_EQ(id(), 2);
    // From row 2, MoveBy(-5) can move only one row and returns -1, the distance moved. From row 1,
    // MoveBy(10) returns 2 and reaches Eof.
    EXPECT_EQ(query_->MoveBy(-5), -1);
    EXPECT_TRUE(query_->Bof());
    EXPECT_EQ(query_->MoveBy(10), 2);
    EXPECT_TRUE(query_->Eof());
    query_->First();
    EXPECT_EQ(query_->RecNo(), 1);
    query_->Last();
    EXPECT_EQ(query_->RecNo(), 3);

    // Walking with the usual loop visits every row once.
    std::vector<int> seen;
    for (query_->First(); !query_->Eof(); query_->Next())
        seen.push_back(id());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));

    OpenSql("select * from " + table_ + " where 编号 < 0");
    EXPECT_TRUE(query_->IsEmpty());
    EXPECT_TRUE(query_->Eof());
    EXPECT_TRUE(query_->Bof());
    // An empty result still has its five fields, all null.
    EXPECT_TRUE(query_->Fields(0).IsNull());
    EXPECT_EQ(query_->FieldCount(), 5);
}

TEST_P(QueryTest, ClosedDatasetRefusesNavigation)
{
    const std::vector<std::pair<const char*, std::function<void()>>> ops = {
        {"First", [&] { query_->First(); }},   {"Next", [&] { query_->Next(); }},
        {"Prior", [&] { query_->Prior(); }},   {"Last", [&] { query_->Last(); }},
        {"MoveBy", [&] { query_->MoveBy(2); }}, {"Eof", [&] { (void)query_->Eof(); }},
        {"IsEmpty", [&] { (void)query_->IsEmpty(); }}, {"GetBookmark", [&] { (void)query_->GetBookmark(); }},
    };
    // Round 0 never opens the query, and round 1 opens then closes it; both must give the same
    // message.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) {
            OpenVisits();
            query_->Close();
        }
        for (const auto& [label, op] : ops) {
            SCOPED_TRACE(label);
            try {
                op();
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "Cannot perform this operation on a closed dataset");
            }
        }
    }
}

TEST_P(QueryTest, ChangingTheSqlTextClosesTheQuery)
{
    OpenVisits();
    // Each SQL line is stored with a "\r\n" ending.
    EXPECT_EQ(query_->SQL().Text(), "select * from " + table_ + " order by 编号\r\n");
    query_->SQL().Clear();
    EXPECT_FALSE(query_->Active());
    EXPECT_EQ(query_->SQL().Count(), 0);
    EXPECT_EQ(query_->FieldCount(), 0);
}

TEST_P(QueryTest, BookmarksReturnToTheirRow)
{
    OpenVisits();
    query_->Next();
    TBookmark second = query_->GetBookmark();
    query_->Next();
    TBookmark third = query_->GetBookmark();
    query_->First();
    EXPECT_TRUE(query_->BookmarkValid(second));
    query_->GotoBookmark(second);
    EXPECT_EQ(query_->Fields(0).AsInteger(), 2);
    // Bookmarks compare by row position: an earlier row compares below a later one.
    EXPECT_LT(query_->CompareBookmarks(second, third), 0);
    EXPECT_GT(query_->CompareBookmarks(third, second), 0);
    EXPECT_EQ(query_->CompareBookmarks(second, query_->GetBookmark()), 0);

    // A freed bookmark is no longer valid.
    query_->FreeBookmark(third);
    EXPECT_FALSE(query_->BookmarkValid(third));
    query_->Close();
    query_->Open();
    // A bookmark of an earlier result does not lead into this one.
    EXPECT_FALSE(query_->BookmarkValid(second));
    EXPECT_THROW(query_->GotoBookmark(second), Error);
}

struct RecordingLink : TDataLink {
    std::vector<std::string> events;
    void ActiveChanged() override { events.push_back("active"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int distance) override { events.push_back("scrolled " + std::to_string(distance)); }
    void LayoutChanged() override { events.push_back("layout"); }
};

TEST_P(QueryTest, DataSourceHearsOpenScrollAndCloseUnlessControlsAreDisabled)
{
    TDataSource source;
    source.SetDataSet(query_.get());
    RecordingLink link;
    link.SetDataSource(&source);
    // Drops anything attaching the link may have sent, so only the events from the open onward are
    // checked.
    link.events.clear();

    OpenVisits();
    EXPECT_TRUE(link.Active());
    query_->MoveBy(2);
    query_->Prior();
    query_->Next();
    query_->Next(); // at the end: no move, nothing to redraw
    // One event per move carries the distance: MoveBy(2) is a single "scrolled 2".
    EXPECT_EQ(link.events, (std::vector<std::string>{"active", "scrolled 2", "scrolled -1", "scrolled 1"}));

    link.events.clear();
    // DisableControls nests, so two calls need two EnableControls. The first Enable sends nothing,
    // and the second sends one "changed" instead of the moves made meanwhile.
    query_->DisableControls();
    query_->DisableControls();
    query_->First();
    query_->EnableControls();
    query_->Next();
    EXPECT_TRUE(link.events.empty());
    query_->EnableControls();
    EXPECT_EQ(link.events, (std::vector<std::string>{"changed"}));

    link.events.clear();
    query_->DisableControls();
    query_->Close();
    query_->EnableControls();
    // A close while disabled yields "active" then "changed" by the time controls are enabled
    // again.
    EXPECT_EQ(link.events, (std::vector<std::string>{"active", "changed"}));
    EXPECT_FALSE(link.Active());
}

TEST_P(QueryTest, RecordReaderReadsOtherRowsWithoutMovingOrNotifying)
{
    TDataSource source;
    source.SetDataSet(query_.get());
    RecordingLink link;
    link.SetDataSource(&source);
    OpenVisits();
    query_->Next();
    query_->Next();
    query_->Next(); // Eof on the last row
    int scrolls = 0;
    query_->AfterScroll.Set([&](TQuery&) { ++scrolls; });
    link.events.clear();
    TField& id = query_->Fields(0);
    {
        // The reader takes a zero-based row, so row 0 shows 编号 1 while the query stays on row 3.
        TRecordReader reader(*query_, 0);
        EXPECT_EQ(id.AsInteger(), 1);
        {
            TRecordReader inner(*query_, 1);
            EXPECT_EQ(id.AsString(), "2");
        }
        EXPECT_EQ(id.AsInteger(), 1); // the inner reader put back what it found
        // Only indexes 0 to 2 exist, so Go(3) throws.
        EXPECT_THROW(reader.Go(3), Error);
        EXPECT_EQ(id.DisplayTextAt(1), "2");
        EXPECT_EQ(id.AsInteger(), 1);
    }
    // Leaving the reader's scope shows row 3 again with Eof kept, and no scroll event was sent.
    EXPECT_EQ(id.AsInteger(), 3);
    EXPECT_EQ(id.AsStringAt(0), "1");
    EXPECT_EQ(query_->CellAt(0, 1).Int, 2);
    // A negative row index throws.
    EXPECT_THROW(query_->CellAt(0, -1), Error);
    EXPECT_EQ(query_->RecNo(), 3);
    EXPECT_TRUE(query_->Eof());
    EXPECT_FALSE(query_->Bof());
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(link.events.empty());
}

TEST_P(QueryTest, LaterEventHandlerCallsTheOneItReplaced)
{
    std::vector<std::string> calls;
    query_->AfterScroll.Set([&](TQuery&) { calls.push_back("grid"); });
    // Chain puts the new handler first, and it calls the one it replaced, so "report" comes before
    // "grid".
    query_->AfterScroll.Chain([&](TQuery&) { calls.push_back("report"); });
    query_->AfterOpen.Set([&](TQuery& q) { calls.push_back("open " + std::to_string(q.RecordCount())); });
    query_->AfterClose.Set([&](TQuery& q) { calls.push_back(q.Active() ? "close while active" : "close"); });
    OpenVisits();
    query_->Next();
    query_->Close();
    // Open fires AfterOpen and then one scroll, Next another scroll. AfterClose sees the query
    // already inactive.
    EXPECT_EQ(calls, (std::vector<std::string>{"open 3", "report", "grid", "report", "grid", "close"}));

    // Set returns the handler it replaced, which is the chained pair, so calling it runs both.
    auto previous = query_->AfterScroll.Set(nullptr);
    ASSERT_TRUE(previous);
    calls.clear();
    previous(*query_);
    EXPECT_EQ(calls, (std::vector<std::string>{"report", "grid"}));
}

TEST_P(QueryTest, SqlErrorsCarryTheEngineMessageAndLeaveTheDatasetClosed)
{
    struct Case {
        const char* sql;
        const char* sqliteText;
        const char* postgresText;
        const char* mysqlText;
    };
    // Each engine's message must contain its expected fragment; PostgreSQL's is checked only for
    // the table name.
    const Case cases[] = {
        {"select * from 不存在的表", "no such table: 不存在的表", "不存在的表", "不存在的表' doesn't exist"},
        {"select from where", "syntax error", "syntax error", "SQL syntax"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // A good result is opened first, so the failing Open must also close it and drop its
        // fields.
        OpenVisits();
        query_->SQL().Clear();
        query_->SQL().Add(c.sql);
        try {
            query_->Open();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            std::string expected = backend_ == Backend::Sqlite ? c.sqliteText : backend_ == Backend::Mysql ? c.mysqlText : c.postgresText;
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        EXPECT_FALSE(query_->Active());
        EXPECT_EQ(query_->FieldCount(), 0);
        EXPECT_THROW(query_->First(), Error);
    }
    OpenVisits(); // the connection is still usable
    EXPECT_EQ(query_->RecordCount(), 3);
}

TEST_P(QueryTest, SqlServerTextRunsOnTheEngine)
{
    // The descending order puts 编号 3, Smith, first, and the bracketed name yields a field named 姓名
    // without brackets.
    OpenSql("select top 2 [姓名], 编号 from " + table_ + " order by 编号 desc");
    ASSERT_EQ(query_->RecordCount(), 2);
    EXPECT_EQ(query_->Fields(0).AsString(), "Smith");
    EXPECT_EQ(query_->Fields(0).FieldName, "姓名");
    // TOP inside a subquery must be adapted too: the count is 1.
    OpenSql("select count(*) from (select top 1 编号 from " + table_ + ") t");
    EXPECT_EQ(query_->Fields(0).AsInteger(), 1);
    // ODBC to PostgreSQL reports the PostgreSQL dialect as well.
    EXPECT_EQ(db_.Dialect(), backend_ == Backend::Sqlite  ? TSqlDialect::SQLite
                             : backend_ == Backend::Mysql ? TSqlDialect::MySQL
                                                          : TSqlDialect::PostgreSQL);

    // The date parts, ISNULL, LEN and GETDATE of the saved queries.
    const int yearBefore = DecodeDate(Now()).Year;
    OpenSql("select YEAR(就诊时间), MONTH(就诊时间), DAY(就诊时间), ISNULL(金额, 0), LEN(姓名), "
            "YEAR(GETDATE()) from " + table_ + " where 编号 = 2");
    const int yearAfter = DecodeDate(Now()).Year;
    ASSERT_EQ(query_->RecordCount(), 1);
    EXPECT_EQ(query_->Fields(0).AsInteger(), 2003);
    EXPECT_EQ(query_->Fields(1).AsInteger(), 10);
    EXPECT_EQ(query_->Fields(2).AsInteger(), 13);
    EXPECT_EQ(query_->Fields(3).AsFloat(), 0);
    // Row 2 gives ISNULL of its null amount as 0 and LEN of 李四 as 2 characters.
    EXPECT_EQ(query_->Fields(4).AsInteger(), 2);
    // This year by the clock, on whichever side of New Year's midnight the query ran.
    const int year = query_->Fields(5).AsInteger();
    EXPECT_TRUE(year == yearBefore || year == yearAfter) << year;
}

// SQLite files have no password: the servers only.
class ServerQueryTest : public BackendTest {};

INSTANTIATE_TEST_SUITE_P(Backends, ServerQueryTest,
                         ::testing::Values(Backend::Psql, Backend::OdbcPostgres, Backend::Mysql),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(ServerQueryTest, WrongPasswordGivesTheEngineMessage)
{
    // A separate folder, so the fixture's configuration with the right password is left alone.
    TempFolder other;
    WriteAlias(other / "vantaro.ini", backend_, "not-the-password");
    TDatabase db;
    db.AliasName = "OVRA";
    db.IniFileName = other / "vantaro.ini";
    TQuery q(&db);
    q.SQL().Add("select fHospitalName  from 医院信息描述表");
    try {
        q.Open();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(backend_ == Backend::Mysql ? "Access denied" : "password authentication failed"),
                  std::string::npos) << e.what();
    }
    EXPECT_FALSE(q.Active());
    // A failed login leaves the database unconnected.
    EXPECT_FALSE(db.Connected());
}

} // namespace
} // namespace vantaro::test
