/*
 * Checks the dialect layer, the type map and the fast text formatting, none of which needs a
 * database. AdaptSql is fed SQL Server text and must give each engine's form of TOP, bracketed
 * names, ISNULL, the date-part functions, LEN and GETDATE. Text inside quotes and comments must be
 * left alone. QuoteName, SelectFirstRows and ParseDialectName are checked case by case. The type
 * map must turn SQLite declared types and driver type codes into field types, and the enum
 * positions other code stores are fixed. The last test compares FloatText and DateTimeText with
 * the general formatting functions over fixed and seeded random inputs.
 */
#include "db/Dialect.h"
#include "db/FieldType.h"
#include "db/TypeMap.h"

#include <gtest/gtest.h>

namespace vantaro {
namespace {

TEST(DialectTest, SqlServerTextIsAdaptedToTheEngine)
{
    // Each case names the engine, the input and the exact text expected; an unchanged output means
    // the text must pass through untouched.
    struct Case {
        TSqlDialect dialect;
        const char* in;
        const char* out;
    };
    using D = TSqlDialect;
    // On SQLite, TOP n becomes a trailing "limit n" placed before a final ';' and inside each
    // subquery. TOP n PERCENT, quoted text, comments and the plain [c] stay as they are. Only a
    // name holding "]]" is turned into a double-quoted name. ISNULL followed by '(' becomes
    // ifnull, while "b isnull" and isnull_x stay. On PostgreSQL every bracketed name becomes
    // double-quoted, and a '"' inside is doubled. A call with no closing parenthesis, "d.day(1)",
    // a bare "day" and "yearly" are not rewritten. SqlServer and Other get the text back
    // unchanged.
    const Case cases[] = {
        {D::SQLite, "select top 10 a from t order by a", "select a from t order by a limit 10"},
        {D::SQLite, "SELECT DISTINCT TOP (5) a FROM t;", "SELECT DISTINCT a FROM t limit 5;"},
        {D::SQLite, "select * from (select top 3 a from t) x where a in (select top 1 b from u)",
         "select * from (select a from t limit 3) x where a in (select b from u limit 1)"},
        {D::SQLite, "select top 10 percent a from t", "select top 10 percent a from t"},
        {D::SQLite, "select 'select top 5' as s, [a b] from t", "select 'select top 5' as s, [a b] from t"},
        {D::SQLite, "select topic from t -- select top 2\n", "select topic from t -- select top 2\n"},
        {D::SQLite, "select ISNULL (a, 0), b isnull, isnull_x(1) from t", "select ifnull (a, 0), b isnull, isnull_x(1) from t"},
        {D::PostgreSQL, "select top 2 [金额], [a\"b] from [表] where x = '[y]'",
         "select \"金额\", \"a\"\"b\" from \"表\" where x = '[y]' limit 2"},
        {D::SQLite, "select [a]]b], [c] from t", "select \"a]b\", [c] from t"},
        // T-SQL functions the saved queries use, rewritten for PostgreSQL with their arguments.
        {D::PostgreSQL, "select MONTH(d), year (t.d), Day(x) from t",
         "select CAST(EXTRACT(MONTH FROM d) AS INTEGER), CAST(EXTRACT(YEAR FROM t.d) AS INTEGER), "
         "CAST(EXTRACT(DAY FROM x) AS INTEGER) from t"},
        {D::PostgreSQL, "select month(isnull(max(d), getdate())) from t where len([名称]) > 2",
         "select CAST(EXTRACT(MONTH FROM COALESCE(max(d), LOCALTIMESTAMP)) AS INTEGER) from t "
         "where LENGTH(RTRIM(\"名称\")) > 2"},
        {D::PostgreSQL, "select year(d) from t where s = 'month(x)' -- day(y)\n",
         "select CAST(EXTRACT(YEAR FROM d) AS INTEGER) from t where s = 'month(x)' -- day(y)\n"},
        {D::PostgreSQL, "select month(substring(s, 1, ')')) , d.day(1), day, yearly(d) from t",
         "select CAST(EXTRACT(MONTH FROM substring(s, 1, ')')) AS INTEGER) , d.day(1), day, yearly(d) from t"},
        {D::PostgreSQL, "select month(d from t", "select month(d from t"},
        {D::PostgreSQL, "select top 1 getdate(), a isnull from t", "select LOCALTIMESTAMP, a isnull from t limit 1"},
        // MySQL and MariaDB know YEAR, MONTH and DAY; names go in backquotes, a doubled one inside.
        {D::MySQL, "select top 2 [金额], [a`b], month(d) from [表] where x = '[y]' and \"z\" = 1",
         "select `金额`, `a``b`, month(d) from `表` where x = '[y]' and \"z\" = 1 limit 2"},
        {D::MySQL, "select isnull(max(d), getdate()) from t where len([名称]) > 2 and `q` = 'isnull(a, b)'",
         "select IFNULL(max(d), NOW()) from t where CHAR_LENGTH(RTRIM(`名称`)) > 2 and `q` = 'isnull(a, b)'"},
        {D::SqlServer, "select top 2 [a] from t", "select top 2 [a] from t"},
        {D::SqlServer, "select month(d) from t", "select month(d) from t"},
        {D::Other, "select top 2 [a] from t", "select top 2 [a] from t"},
    };
    // The streamed input names the failing case, because several outputs look alike.
    for (const Case& c : cases)
        EXPECT_EQ(AdaptSql(c.in, c.dialect), c.out) << c.in;
}

TEST(DialectTest, NamesAreQuotedForTheDialect)
{
    // SqlServer doubles a ']' inside brackets, while SQLite uses double quotes and leaves the ']'
    // single.
    EXPECT_EQ(QuoteName("科室]x", TSqlDialect::SqlServer), "[科室]]x]");
    EXPECT_EQ(QuoteName("a\"b", TSqlDialect::PostgreSQL), "\"a\"\"b\"");
    EXPECT_EQ(QuoteName("科室]x", TSqlDialect::SQLite), "\"科室]x\"");
    EXPECT_EQ(QuoteName("科室`x", TSqlDialect::MySQL), "`科室``x`");
    // SelectFirstRows prepends "select" itself, putting "top n" first on SqlServer and "limit n"
    // last on MySQL and SQLite.
    EXPECT_EQ(SelectFirstRows("a from t", 3, TSqlDialect::MySQL), "select a from t limit 3");
    EXPECT_EQ(SelectFirstRows("a from t", 3, TSqlDialect::SqlServer), "select top 3 a from t");
    EXPECT_EQ(SelectFirstRows("a from t", 3, TSqlDialect::SQLite), "select a from t limit 3");
    TSqlDialect d;
    ASSERT_TRUE(ParseDialectName("SQL Server", d));
    EXPECT_EQ(d, TSqlDialect::SqlServer);
    // "MariaDB" parses to the MySQL dialect; an unknown name such as "oracle" returns false.
    ASSERT_TRUE(ParseDialectName("MariaDB", d));
    EXPECT_EQ(d, TSqlDialect::MySQL);
    EXPECT_FALSE(ParseDialectName("oracle", d));
}

TEST(TypeMapTest, SqliteDeclaredTypes)
{
    struct Case {
        const char* declared;
        TFieldType type;
        int size;
    };
    // A length in parentheses becomes the size, even with a space before it. A type with no
    // length, such as TEXT, gets size 0. DECIMAL maps to ftFloat. BIGINT maps to ftLargeint, while
    // "unsigned big int" maps to ftInteger. An empty declared type gives ftUnknown.
    const Case cases[] = {
        {"VARCHAR(20)", ftString, 20}, {"nvarchar (8)", ftString, 8},  {"TEXT", ftString, 0},
        {"INTEGER", ftInteger, 0},     {"smallint", ftSmallint, 0},   {"BIGINT", ftLargeint, 0},
        {"DECIMAL(12,2)", ftFloat, 0}, {"money", ftCurrency, 0},      {"REAL", ftFloat, 0},
        {"DATETIME", ftDateTime, 0},   {"date", ftDate, 0},           {"TIME", ftTime, 0},
        {"bit", ftBoolean, 0},         {"BLOB", ftBlob, 0},           {"unsigned big int", ftInteger, 0},
        {"", ftUnknown, 0},
    };
    for (const Case& c : cases) {
        TMappedType m = MapSqliteDeclaredType(c.declared);
        EXPECT_EQ(m.DataType, c.type) << c.declared;
        EXPECT_EQ(m.Size, c.size) << c.declared;
    }
}

TEST(TypeMapTest, DriverTypeCodes)
{
    // The expectations tie each numeric driver code to one field type; a changed mapping shows up
    // as a mismatch here.
    EXPECT_EQ(MapOdbcType(12), ftString);
    EXPECT_EQ(MapOdbcType(93), ftDateTime);
    EXPECT_EQ(MapOdbcType(-1), ftMemo);
    EXPECT_EQ(MapPostgresType(1043), ftString);
    EXPECT_EQ(MapPostgresType(790), ftCurrency);
    EXPECT_EQ(MapPostgresType(12345), ftUnknown);
    // MySQL: TEXT and BLOB share a code, told apart by the character set.
    EXPECT_EQ(MapMysqlType(252, false), ftString);
    EXPECT_EQ(MapMysqlType(252, true), ftBlob);
    EXPECT_EQ(MapMysqlType(253, true), ftVarBytes);
    EXPECT_EQ(MapMysqlType(246, false), ftFloat);
    EXPECT_EQ(MapMysqlType(12, false), ftDateTime);
    EXPECT_EQ(MapMysqlType(8, false), ftLargeint);
    // The byte length 80 divided by utf8mb4's four bytes per character gives 20.
    EXPECT_EQ(MysqlTextSize(253, 80), 20); // varchar(20) in utf8mb4
    // A long text of code 252 gets size 0, as SQLite's TEXT does above.
    EXPECT_EQ(MysqlTextSize(252, 262140), 0);
    // The codes are stored and compared by other parts of the program.
    EXPECT_EQ(int(ftFixedChar), 23);
    EXPECT_EQ(int(ftLargeint), 25);
    EXPECT_EQ(int(ftOraBlob), 30);
    EXPECT_EQ(int(ftGuid), 35);
    EXPECT_EQ(int(ftFMTBcd), 37);
    EXPECT_EQ(FieldTypeName(ftTimeStamp), "ftTimeStamp");
}

} // namespace
} // namespace vantaro

#include "base/DateTime.h"
#include "base/Variant.h"
#include "db/FieldText.h"

#include <random>

namespace vantaro {
namespace {

TEST(FieldTextTest, QuickTextsMatchTheGeneralFormatting)
{
    // A fixed seed draws the same 20000 values on every run, so a failure can be reproduced.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-7, 16);
    // The hand-picked values include 0.1 + 0.2, which is not exactly 0.3, numbers next to 1e14, a
    // negative value, a whole number and a repeating fraction.
    std::vector<double> values = {0.1 + 0.2, 1e-4, 99999999999999.99, 1e14, -0.5, 12.5, 100, 1.0 / 3};
    for (int i = 0; i < 20000; ++i)
        values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    // ASSERT_EQ stops at the first mismatch and prints the value, so one bad value cannot flood
    // the log.
    for (double v : values)
        ASSERT_EQ(FloatText(v), FloatToStr(v)) << v;

    std::uniform_real_distribution<double> days(-1000, 80000);
    // Zero, a negative day with a fraction and the last millisecond of a day are checked alongside
    // random days from -1000 to 80000.
    std::vector<double> dates = {0, 37906, 37906.5, EncodeDateTime(2003, 10, 12, 23, 59, 59, 999), -1.25};
    for (int i = 0; i < 20000; ++i)
        dates.push_back(days(rng));
    for (double d : dates) {
        ASSERT_EQ(DateTimeText(ftDateTime, d), DateTimeToStr(d)) << d;
        ASSERT_EQ(DateTimeText(ftDate, d), DateToStr(d)) << d;
    }
}

} // namespace
} // namespace vantaro
