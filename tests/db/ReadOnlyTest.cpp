// Statements of query texts never write: the connection is read-only unless the configuration says
// AllowWrites=1, and nothing a statement does first makes it writable for the next one.
#include "DbFixture.h"

#include "base/Error.h"
#include "base/IniFile.h"

#include <string>
#include <vector>

namespace vantaro::test {
namespace {

class ReadOnlyTest : public BackendTest {
protected:
    // Rows of the visits table, read on a connection of its own.
    int VisitCount()
    {
        TDatabase db;
        Configure(db);
        TQuery q(&db);
        q.SQL().Add("select count(*) from " + table_);
        q.Open();
        return q.Fields(0).AsInteger();
    }

    // Opens `sql` as a query text; the engine's message, or empty when it ran.
    std::string OpenError(const std::string& sql)
    {
        try {
            OpenSql(sql);
        } catch (const Error& e) {
            return e.what();
        }
        return {};
    }
};

INSTANTIATE_TEST_SUITE_P(Backends, ReadOnlyTest, ::testing::Values(Backend::Sqlite, Backend::Psql, Backend::Mysql),
                         [](const auto& info) { return BackendName(info.param); });

TEST_P(ReadOnlyTest, AQueryTextThatWritesIsRefusedWithTheEnginesMessage)
{
    const std::string t = table_;
    const bool mysql = backend_ == Backend::Mysql;
    // Each step runs as a query text on the one connection, in order: what one leaves behind (a
    // session made writable) must not help the next.
    struct Step {
        std::string sql;
        bool refused; // the statement is refused (false: it may fail otherwise or run, but not write)
    };
    const std::vector<Step> steps = {
        {"delete from " + t + (mysql ? "" : " returning *"), true},
        {"update " + t + " set 姓名 = 'x' where 1 = 1" + (mysql ? "" : " returning *"), true},
        {backend_ == Backend::Sqlite ? "pragma query_only = 0"
         : mysql                     ? "set session transaction read write"
                                     : "set session characteristics as transaction read write",
         false},
        {"delete from " + t + (mysql ? "" : " returning *"), true},
        {mysql ? "set transaction read write; delete from " + t
               : "set transaction read write; delete from " + t + " returning *",
         true},
        {"select * from " + t + " where 姓名 = 'a;b'; ", false},
    };
    for (const Step& step : steps) {
        const std::string error = OpenError(step.sql);
        if (step.refused) {
            EXPECT_FALSE(error.empty()) << step.sql;
            if (step.sql.find(';') == std::string::npos) {
                EXPECT_NE(error.find("AllowWrites=1"), std::string::npos) << step.sql << ": " << error;
            }
        }
        EXPECT_EQ(VisitCount(), 3) << step.sql << ": " << error;
    }
    // The last one, one statement with its ";" inside a literal, runs.
    EXPECT_TRUE(query_->Active());

    // The program's own statements still write, and the session is read-only again after them.
    db_.ExecSQL("insert into " + t + " (编号, 姓名) values (4, '赵六')");
    EXPECT_EQ(VisitCount(), 4);
    EXPECT_FALSE(OpenError("delete from " + t + (mysql ? "" : " returning *")).empty());
    EXPECT_EQ(VisitCount(), 4);
}

TEST_P(ReadOnlyTest, TheConfigurationKeyLetsQueriesWrite)
{
    IniFile ini(ini_);
    ini.WriteString("system", "AllowWrites", "1");
    ini.Save();
    db_.Close();
    const std::string t = table_;
    if (backend_ == Backend::Mysql) {
        OpenError("delete from " + t + " where 编号 = 3");
    } else {
        EXPECT_EQ(OpenError("delete from " + t + " where 编号 = 3 returning 编号"), "");
    }
    EXPECT_EQ(VisitCount(), 2);
}

} // namespace
} // namespace vantaro::test
