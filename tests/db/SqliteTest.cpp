/*
 * Builds a small SQLite file with SQL Server-style declared column types in SetUp, then checks
 * through the program's own connection and dataset classes how that file reads back. The covered
 * behaviour is emulated SQL Server functions, the field types and display text derived from
 * declared and computed columns, the one-statement rule, the handling of a missing file,
 * reconnecting after a close, and moving through a large result. Every test goes through Run,
 * which reuses the single query q_ bound to db_.
 */
#include "DbFixture.h"

#include "base/DateTime.h"
#include "base/Error.h"

#include <filesystem>

namespace vantaro::test {
namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Row 1 falls on a leap day and has a bigint past 32 bits. Row 2 holds a non-date text in
        // the DATETIME column, a negative money value and a null nvarchar, which the type and
        // display tests rely on.
        SqliteExec(folder_ / "hospital.db",
                   "create table 收费 (id integer, 日期 DATE, 时间 DATETIME, 费用 money, 标志 bit, 说明 nvarchar(10), 大数 bigint);"
                   "insert into 收费 values (1, '2004-02-29', '2004-02-29 23:59:59', 12.5, 1, '  ab  ', 5000000000);"
                   "insert into 收费 values (2, '2004-03-01', 'not a date', -3, 0, null, 1);");
        // Nothing connects here; the first Open of q_ connects through these settings.
        db_.AliasName = "OVRA";
        db_.IniFileName = folder_ / "vantaro.ini";
    }

    TQuery& Run(const std::string& sql)
    {
        // Closing first lets the new text replace an open one. If Open throws, q_ is left
        // inactive, which the MONTH('tomorrow') check relies on.
        q_.Close();
        q_.SQL().Clear();
        q_.SQL().Add(sql);
        q_.Open();
        return q_;
    }

    TempFolder folder_;
    TDatabase db_;
    // q_ is declared after db_ so that db_ exists when q_ is constructed with its address.
    TQuery q_{&db_};
};

TEST_F(SqliteTest, SqlServerFunctionsAreProvided)
{
    struct Case {
        const char* expr;
        const char* expected;
    };
    // Each expression is appended to "select ", so a case can carry its own from/where clause.
    // Expected values: LEN ignores trailing blanks, so LEN('医院  ') is 2, and LEN(null) reads as an
    // empty string. SUBSTRING('abc', 0, 2) gives "a" because position 0 lies before the first
    // character.
    const Case cases[] = {
        {"YEAR('2003-10-12 08:30:00')", "2003"},
        {"MONTH('2003-10-12')", "10"},
        {"DAY(时间) from 收费 where id = 1", "29"},
        {"ISNULL(null, '空')", "空"},
        {"ISNULL(5, 0)", "5"},
        {"LEN('医院  ')", "2"},
        {"LEN(null)", ""},
        {"SUBSTRING('示范市医院', 2, 2)", "范市"},
        {"SUBSTRING('abc', 0, 2)", "a"},
        {"SUBSTRING('abc', 5, 2)", ""},
        {"YEAR(38000)", "2004"}, // a day number, as SQL Server reads one
        {"LENGTH(GETDATE())", "19"},
        {"[费用] from 收费 where [id] = 1 --", "12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        Run(std::string("select ") + c.expr);
        EXPECT_EQ(q_.Fields(0).AsString(), c.expected);
    }
    EXPECT_THROW(Run("select MONTH('tomorrow')"), Error);
    EXPECT_FALSE(q_.Active());
}

TEST_F(SqliteTest, DeclaredAndComputedColumnsGetTheirTypes)
{
    Run("select 日期, 时间, 费用, 标志, 说明, 大数, count(*) as n, sum(费用) as s, max(说明) || 'x' as t,"
        " sum(大数) as big from 收费 where id = 1");
    // Expected types follow the select list. Declared types decide the first six columns; count
    // gives an integer, a sum of money gives a float, and a sum of bigint gives a large int.
    const std::vector<TFieldType> types = {ftDate,    ftDateTime, ftCurrency, ftBoolean, ftString,
                                           ftLargeint, ftInteger,  ftFloat,    ftString,  ftLargeint};
    ASSERT_EQ(q_.FieldCount(), static_cast<int>(types.size()));
    for (int i = 0; i < q_.FieldCount(); ++i)
        EXPECT_EQ(q_.Fields(i).DataType(), types[i]) << q_.Fields(i).FieldName;
    EXPECT_EQ(q_.Fields(4).Size(), 10);
    // A computed text's size is the length of its value: "  ab  " plus "x" is 7.
    EXPECT_EQ(q_.Fields(8).Size(), 7); // "  ab  x"
    EXPECT_EQ(q_.Fields(0).AsString(), "2004-02-29");
    EXPECT_DOUBLE_EQ(q_.Fields(1).AsFloat(), EncodeDateTime(2004, 2, 29, 23, 59, 59));
    EXPECT_EQ(q_.Fields(2).DisplayText(), "￥12.50");
    EXPECT_TRUE(q_.Fields(2).Currency);
    EXPECT_EQ(q_.Fields(3).AsVariant().Kind(), VariantKind::Boolean);
    EXPECT_EQ(q_.Fields(3).AsString(), "True");
    EXPECT_EQ(q_.Fields(5).AsLargeInt(), 5000000000LL);
    // 5000000000 does not fit a 32-bit integer, so AsInteger throws instead of truncating.
    EXPECT_THROW(q_.Fields(5).AsInteger(), Error);
    EXPECT_EQ(q_.Fields(5).AsVariant().Kind(), VariantKind::Double);

    // A stored text that is no date stays readable as text.
    Run("select 时间, 费用 from 收费 where id = 2");
    EXPECT_EQ(q_.Fields(0).DataType(), ftDateTime);
    EXPECT_EQ(q_.Fields(0).AsString(), "not a date");
    EXPECT_EQ(q_.Fields(1).DisplayText(), "-￥3.00");
}

TEST_F(SqliteTest, OnlyOneStatementRunsAtATime)
{
    // Two statements are refused, while a trailing ';' followed only by blanks is accepted.
    EXPECT_THROW(Run("select 1; drop table 收费"), Error);
    Run("select count(*) from 收费;  ");
    EXPECT_EQ(q_.Fields(0).AsInteger(), 2);
}

TEST_F(SqliteTest, MissingDatabaseFileIsAnErrorAndIsNotCreated)
{
    std::filesystem::remove(folder_ / "hospital.db");
    try {
        Run("select 1");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("hospital.db"), std::string::npos) << e.what();
    }
    // Opening must not create an empty database in place of the missing one.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "hospital.db"));
    EXPECT_FALSE(db_.Connected());
}

TEST_F(SqliteTest, ClosingTheConnectionClosesItsDatasets)
{
    Run("select * from 收费");
    db_.Close();
    EXPECT_FALSE(q_.Active());
    q_.Open(); // reconnects on demand
    EXPECT_TRUE(db_.Connected());
    EXPECT_EQ(q_.RecordCount(), 2);
}

TEST_F(SqliteTest, LargeResultMovesAndKeepsBookmarks)
{
    // The recursive CTE yields rows 1 through 200000, with s set to 'r' followed by the number.
    db_.ExecSQL("create table big (n integer, s varchar(8));"
                "with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000)"
                " insert into big select x, 'r' || x from c;");
    Run("select n, s from big order by n");
    ASSERT_EQ(q_.RecordCount(), 200000);
    // Starting from the first record, MoveBy(150000) lands on n = 150001, the value the bookmark
    // check below expects.
    q_.MoveBy(150000);
    TBookmark b = q_.GetBookmark();
    q_.Last();
    EXPECT_EQ(q_.Fields(1).AsString(), "r200000");
    q_.GotoBookmark(b);
    EXPECT_EQ(q_.Fields(0).AsInteger(), 150001);
}

} // namespace
} // namespace vantaro::test
