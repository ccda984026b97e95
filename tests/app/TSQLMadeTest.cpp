/*
 * Checks TSQLMade, which turns a table, a group field, a case field and a sum field into a
 * cross-tab statement. The statement has one summed column per distinct case value, a 小计 column
 * and a 合计 total row. Compose builds the text for each dialect from values it is given, Generate
 * first reads the values through ValueSql, and GenerateCrossTabSql works from a TCrossDef and a
 * database. CrossTabRunTest runs generated statements on SQLite, PostgreSQL and MySQL (MariaDB)
 * and compares the tables they return.
 */
#include "app/TSQLMade.h"

#include "../db/DbFixture.h"
#include "db/Database.h"
#include "db/Query.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace vantaro {
namespace {

TEST(TSQLMadeTest, WorkedExampleOnSqlServer)
{
    test::TempFolder folder;
    test::SqliteExec(folder / "hospital.db", "create table t (g varchar(10), c varchar(10), s integer, x integer);"
                                             "insert into t values ('g1', 'B', 1, 1);"
                                             "insert into t values ('g1', 'A', 2, 1);"
                                             "insert into t values ('g2', 'C', 3, 2);");
    TDatabase db;
    db.AliasName = "OVRA";
    db.DatabaseName = "his";
    db.IniFileName = folder / "vantaro.ini";
    // The case values come from the database rows matching WhereSQL, so g2's C row (x=2) gives no
    // column, and A sorts before B.
    TSQLMade made(&db);
    // The dialect is set by hand, so the text is SQL Server's although the database file is
    // SQLite.
    made.SetDialect(TSqlDialect::SqlServer);
    made.DatasetName = "t";
    made.GroupByFieldName = "g";
    made.CaseByFieldName = "c";
    made.SumFieldName = "s";
    made.WhereSQL = "x=1";
    EXPECT_EQ(made.ValueSql(), "select distinct c from t where x=1 order by c");
    EXPECT_EQ(made.Generate(), "select case when g is null then '合计' else g end as g,"
                               "sum(case when c='A' then s else 0 end)as [A],"
                               "sum(case when c='B' then s else 0 end)as [B] ,sum(s) as 小计 from t where x=1 "
                               "group by g with cube ");
}

TEST(TSQLMadeTest, DateCaseValuesMatchTheirRowsOnSqlite)
{
    test::TempFolder folder;
    test::SqliteExec(folder / "hospital.db", "create table t (g varchar(10), d datetime, s integer);"
                                             "insert into t values ('g1', '2003-10-13 00:00:00', 1);"
                                             "insert into t values ('g1', '2003-10-14 08:30:00', 2);");
    TDatabase db;
    db.AliasName = "OVRA";
    db.IniFileName = folder / "vantaro.ini";
    TCrossDef def{"t", "g", "d", "s", ""};
    TQuery q(&db);
    q.SQL().Add(GenerateCrossTabSql(db, def));
    q.Open();
    // There are four columns: the group, one per distinct date, and 小计. The midnight value is
    // named by its date alone, the 08:30 one keeps its time, and each column still sums only its
    // own row.
    ASSERT_EQ(q.FieldCount(), 4);
    EXPECT_EQ(q.Fields(1).FieldName, "2003-10-13");
    EXPECT_EQ(q.Fields(2).FieldName, "2003-10-14 08:30:00");
    EXPECT_EQ(q.Fields(1).AsInteger(), 1);
    EXPECT_EQ(q.Fields(2).AsInteger(), 2);
}

TEST(TSQLMadeTest, ComposedStatements)
{
    struct Case {
        const char* what;
        TSqlDialect dialect;
        std::string caseField;
        TFieldType type;
        std::vector<std::string> values;
        std::vector<bool> nulls;
        std::string where;
        std::string order;
        std::string expected;
    };
    // substr(7) drops the seven characters of "select " for the SQLite and MySQL forms, which put
    // their own columns first.
    const std::string head = "select case when g is null then '合计' else g end as g";
    // nulls may be empty, meaning no value is null. A true entry turns the comparison into "is
    // null" and names the column 未命名, the same name an empty string gets.
    const Case cases[] = {
        {"numeric month values get the suffix 月", TSqlDialect::SqlServer, "MONTH(d)", ftInteger, {"1", "2"}, {}, "",
         "",
         head + ",sum(case when MONTH(d)=1 then s else 0 end)as [1月],sum(case when MONTH(d)=2 then s else 0 end)as [2月]"
                " ,sum(s) as 小计 from t group by g with cube "},
        {"no values, no condition, an ordering", TSqlDialect::SqlServer, "c", ftString, {}, {}, "  ", "g desc",
         head + " ,sum(s) as 小计 from t group by g with cube  order by g desc"},
        {"DAY anywhere in the name gives 日", TSqlDialect::SqlServer, "weekday(d)", ftInteger, {"5"}, {}, "x=1 ", "",
         head + ",sum(case when weekday(d)=5 then s else 0 end)as [5日] ,sum(s) as 小计 from t where x=1  "
                "group by g with cube "},
        {"MONTH wins over YEAR", TSqlDialect::SqlServer, "year(d)*100+month(d)", ftInteger, {"200301"}, {}, "", "",
         head + ",sum(case when year(d)*100+month(d)=200301 then s else 0 end)as [200301月] ,sum(s) as 小计 from t "
                "group by g with cube "},
        {"quotes doubled in literals, ] doubled in aliases", TSqlDialect::SqlServer, "c", ftString,
         {"O'Brien", "a]b"}, {}, "",
         "",
         head + ",sum(case when c='O''Brien' then s else 0 end)as [O'Brien],sum(case when c='a]b' then s else 0 end)"
                "as [a]]b] ,sum(s) as 小计 from t group by g with cube "},
        {"null and empty values are 未命名 and match what they are", TSqlDialect::SqlServer, "c", ftString, {"", ""},
         {true, false}, "", "",
         head + ",sum(case when c is null then s else 0 end)as [未命名],sum(case when c='' then s else 0 end)as [未命名]"
                " ,sum(s) as 小计 from t group by g with cube "},
        {"a null number is no literal", TSqlDialect::SqlServer, "MONTH(d)", ftInteger, {""}, {true}, "", "",
         head + ",sum(case when MONTH(d) is null then s else 0 end)as [未命名月] ,sum(s) as 小计 from t group by g "
                "with cube "},
        {"PostgreSQL: cube, double quotes, total last", TSqlDialect::PostgreSQL, "c", ftString, {"x\"y"}, {}, "x=1",
         "",
         head + ",sum(case when c='x\"y' then s else 0 end)as \"x\"\"y\" ,sum(s) as 小计 from t where x=1 "
                "group by cube(g) order by grouping(g),g"},
        {"SQLite: the total row added and sorted last", TSqlDialect::SQLite, "c", ftString, {"A"}, {}, "x=1", "",
         "select \"g\",\"A\",小计 from (select 0 as vantaro_total,g as vantaro_key," + head.substr(7)
             + ",sum(case when c='A' then s else 0 end)as \"A\" ,sum(s) as 小计 from t where x=1 group by g "
               "union all select 1,null,'合计',sum(case when c='A' then s else 0 end)as \"A\" ,sum(s) from t where x=1)"
               " order by vantaro_total,vantaro_key"},
        {"MySQL: as SQLite, names in backquotes, the derived table named", TSqlDialect::MySQL, "c", ftString,
         {"a`b"}, {}, "x=1", "",
         "select `g`,`a``b`,小计 from (select 0 as vantaro_total,g as vantaro_key," + head.substr(7)
             + ",sum(case when c='a`b' then s else 0 end)as `a``b` ,sum(s) as 小计 from t where x=1 group by g "
               "union all select 1,null,'合计',sum(case when c='a`b' then s else 0 end)as `a``b` ,sum(s) from t where x=1)"
               " as vantaro_cross order by vantaro_total,vantaro_key"},
    };
    for (const Case& c : cases) {
        // Compose is given its values directly, so no database is needed.
        TSQLMade made(nullptr);
        made.SetDialect(c.dialect);
        made.DatasetName = "t";
        made.GroupByFieldName = "g";
        made.CaseByFieldName = c.caseField;
        made.SumFieldName = "s";
        made.WhereSQL = c.where;
        made.OrderBySQL = c.order;
        EXPECT_EQ(made.Compose(c.values, c.nulls, c.type), c.expected) << c.what;
    }
}

// The cross-tab statements run on each engine and give the same table.
class CrossTabRunTest : public test::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // When the base SetUp has skipped this engine, nothing is created.
        if (IsSkipped())
            return;
        // The process id in the table name keeps test processes sharing a server from using the
        // same table.
        visits_ = "门诊_" + std::to_string(getpid());
        const bool sqlite = backend_ == test::Backend::Sqlite;
        mysql_ = backend_ == test::Backend::Mysql;
        if (mysql_) {
            // The table's name carries the process id already; MariaDB has no schemas inside a database.
            db_.ExecSQL("drop table if exists " + visits_);
        } else if (!sqlite) {
            // A schema of this process keeps the table away from test processes running beside
            // this one. MONTH() reaches PostgreSQL rewritten as EXTRACT.
            schema_ = "vantaro_cross_" + std::to_string(getpid());
            // Dropping first clears a schema left by an earlier run of the same process id that
            // stopped before TearDown.
            db_.ExecSQL("drop schema if exists " + schema_ + " cascade");
            db_.ExecSQL("create schema " + schema_);
            db_.ExecSQL("set search_path to " + schema_ + ", public");
        }
        // MySQL and SQLite take datetime, PostgreSQL timestamp.
        const std::string time = sqlite || mysql_ ? "datetime" : "timestamp";
        // Under Run's default condition 总金额 < 50 only four rows count: 内科's 10 in January and 20
        // in February, and 外科's 5 and 7 in January. The 100, the 60 and both large amounts fall
        // out.
        const std::string rows[] = {
            "('内科', '2003-01-10 08:00:00', 10, 'O''Brien')",
            "('内科', '2003-02-11 09:00:00', 20, 'a]b')",
            "('外科', '2003-01-12 10:00:00', 5, 'x\"y')",
            "('外科', '2003-01-20 11:00:00', 7, null)",
            "('外科', '2003-03-01 12:00:00', 100, 'a]b')",
            // Sums past 32 bits, by day.
            "('儿科', '2003-04-01 00:00:00', 9999999999.5, '王五')",
            "('儿科', '2003-04-02 00:00:00', 9999999999.5, '王五')",
            "('儿科', '2003-04-02 00:00:00', 60, null)",
        };
        std::string sql = "create table " + visits_ + " (科室名称 varchar(20), 就诊时间 " + time
                          + ", 总金额 decimal(12,2), 医生 varchar(20))";
        // SQLite rows are written to the file directly; the other engines go through db_.
        if (sqlite)
            test::SqliteExec(folder_ / "hospital.db", sql);
        else
            db_.ExecSQL(sql);
        for (const std::string& row : rows) {
            sql = "insert into " + visits_ + " values " + row;
            if (sqlite)
                test::SqliteExec(folder_ / "hospital.db", sql);
            else
                db_.ExecSQL(sql);
        }
    }

    void TearDown() override
    {
        // schema_ is set only for PostgreSQL and mysql_ only for MySQL, so each engine drops only
        // what SetUp made.
        if (!schema_.empty())
            db_.ExecSQL("drop schema if exists " + schema_ + " cascade");
        if (mysql_)
            db_.ExecSQL("drop table if exists " + visits_);
        BackendTest::TearDown();
    }

    // Generates for the case field, runs the statement, and returns the table as text: the header
    // line, then one line per row ("|" between cells, numbers without decimals).
    std::vector<std::string> Run(const std::string& caseField, const std::string& condition = "总金额 < 50 ")
    {
        TCrossDef def;
        def.Table = visits_;
        def.GroupField = "科室名称";
        def.CaseField = caseField;
        def.SumField = "总金额";
        def.Condition = condition;
        // OpenSql and query_ come from BackendTest and run the statement on the selected engine.
        OpenSql(GenerateCrossTabSql(db_, def));
        // Starts with one empty line, which becomes the header.
        std::vector<std::string> lines(1);
        for (int i = 0; i < query_->FieldCount(); ++i)
            lines[0] += (i ? "|" : "") + query_->Fields(i).FieldName;
        for (query_->First(); !query_->Eof(); query_->Next()) {
            std::string line = query_->Fields(0).AsString();
            for (int i = 1; i < query_->FieldCount(); ++i)
                line += "|" + std::to_string(static_cast<long long>(query_->Fields(i).AsFloat()));
            lines.push_back(line);
        }
        return lines;
    }

    std::string visits_;
    std::string schema_;
    bool mysql_ = false;
};

TEST_P(CrossTabRunTest, MonthColumnsWithTotals)
{
    // January holds 内科's 10 and 外科's 5 + 7 = 12, for a total of 22; February only 内科's 20. No
    // March or April column appears because those rows fail the condition; 小计 is 30 + 12 = 42.
    EXPECT_EQ(Run("MONTH(就诊时间)"), (std::vector<std::string>{
                                           "科室名称|1月|2月|小计",
                                           "内科|10|20|30",
                                           "外科|12|0|12",
                                           "合计|22|20|42",
                                       }));
}

TEST_P(CrossTabRunTest, AwkwardValuesRunSafely)
{
    // MariaDB's default collation, like SQL Server's, ignores letter case when it sorts the values.
    if (backend_ == test::Backend::Mysql)
        EXPECT_EQ(Run("医生"), (std::vector<std::string>{
                                 "科室名称|未命名|a]b|O'Brien|x\"y|小计",
                                 "内科|0|20|10|0|30",
                                 "外科|7|0|0|5|12",
                                 "合计|7|20|10|5|42",
                             }));
    else
        EXPECT_EQ(Run("医生"), (std::vector<std::string>{
                                 "科室名称|未命名|O'Brien|a]b|x\"y|小计",
                                 "内科|0|10|20|0|30",
                                 "外科|7|0|0|5|12",
                                 "合计|7|10|20|5|42",
                             }));
}

TEST_P(CrossTabRunTest, DateColumnsAndSumsPast32Bits)
{
    // The condition keeps only 儿科, whose 60 row shares 2003-04-02 with a large amount. Both days
    // are at midnight, so the columns carry the date alone, and the total passes 32 bits:
    // 9999999999.5 * 2 + 60 = 20000000059.
    EXPECT_EQ(Run("就诊时间", "科室名称 = '儿科' "), (std::vector<std::string>{
                                                   "科室名称|2003-04-01|2003-04-02|小计",
                                                   "儿科|9999999999|10000000059|20000000059",
                                                   "合计|9999999999|10000000059|20000000059",
                                               }));
}

// Each engine runs as its own parameter, named by BackendName.
INSTANTIATE_TEST_SUITE_P(CrossTabEngines, CrossTabRunTest,
                         ::testing::Values(test::Backend::Sqlite, test::Backend::Psql, test::Backend::Mysql),
                         [](const auto& info) { return test::BackendName(info.param); });

} // namespace
} // namespace vantaro
