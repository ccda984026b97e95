// Test support: a temporary program folder with "vantaro.ini" and, per backend, a database holding
// a small hospital table. PostgreSQL backends come from scripts/with-postgres.sh, MariaDB from
// scripts/with-mariadb.sh (environment variables); each skips when its server is not running.
#pragma once

#include "base/IniFile.h"
#include "db/Database.h"
#include "db/Query.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace vantaro::test {

// Psql and OdbcPostgres reach the same PostgreSQL server by two routes, so one running server
// serves both.
enum class Backend { Sqlite, Psql, OdbcPostgres, Mysql };

inline std::string BackendName(Backend b)
{
    // The result becomes the test-name suffix in every INSTANTIATE_TEST_SUITE_P below, so it may
    // hold only letters, digits and underscores, as GoogleTest requires of parameter names.
    return b == Backend::Sqlite ? "SQLite" : b == Backend::Psql ? "QPSQL" : b == Backend::Mysql ? "QMYSQL" : "ODBC_PostgreSQL";
}

// An unset variable reads as the empty string, which the availability checks treat as absent and
// the alias writers store as an empty value.
inline std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Only the port variable decides whether a server is there; host, database and user are read later
// without being checked.
inline bool PostgresAvailable() { return !Env("VANTARO_TEST_PG_PORT").empty(); }
inline bool MariadbAvailable() { return !Env("VANTARO_TEST_MY_PORT").empty(); }

// Whether the backend's server is there (SQLite always is).
inline bool ServerAvailable(Backend b)
{
    // Psql and OdbcPostgres both depend on the PostgreSQL variables.
    return b == Backend::Sqlite || (b == Backend::Mysql ? MariadbAvailable() : PostgresAvailable());
}
inline const char* ServerSkipReason(Backend b)
{
    return b == Backend::Mysql ? "no MariaDB server (run under scripts/with-mariadb.sh)"
                               : "no PostgreSQL server (run under scripts/with-postgres.sh)";
}
// The password of the backend's test server.
inline std::string ServerPassword(Backend b)
{
    // OdbcPostgres takes the PostgreSQL password because it connects to the same server.
    return Env(b == Backend::Mysql ? "VANTARO_TEST_MY_PASSWORD" : "VANTARO_TEST_PG_PASSWORD");
}


// Runs SQL on an SQLite file directly (fixtures are built without the layer under test).
inline void SqliteExec(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The error text is copied before sqlite3_free releases it, so the final assertion can still
    // print it after the handle is closed.
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Writes the alias section for the backend into the folder's configuration file.
inline void WriteAlias(const std::string& ini, Backend b, const std::string& password)
{
    IniFile f(ini);
    // PostgreSQL and ODBC fall through to the shared user and password block below. MariaDB writes
    // its own user and saves early, so the PostgreSQL user never reaches its section.
    if (b == Backend::Psql) {
        f.WriteString("OVRA", "Driver", "PostgreSQL");
        f.WriteString("OVRA", "Server", Env("VANTARO_TEST_PG_HOST"));
        f.WriteString("OVRA", "Port", Env("VANTARO_TEST_PG_PORT"));
        f.WriteString("OVRA", "Database", Env("VANTARO_TEST_PG_DATABASE"));
    } else if (b == Backend::Mysql) {
        f.WriteString("OVRA", "Driver", "MariaDB");
        f.WriteString("OVRA", "Server", Env("VANTARO_TEST_MY_HOST"));
        f.WriteString("OVRA", "Port", Env("VANTARO_TEST_MY_PORT"));
        f.WriteString("OVRA", "Database", Env("VANTARO_TEST_MY_DATABASE"));
        f.WriteString("OVRA", "user name", Env("VANTARO_TEST_MY_USER"));
        f.WriteString("OVRA", "password", password);
        f.Save();
        return;
    } else if (b == Backend::OdbcPostgres) {
        // The ODBC alias has no Server or Port keys; host, port and database are carried inside
        // the driver connection string stored under Database.
        f.WriteString("OVRA", "Driver", "ODBC");
        f.WriteString("OVRA", "Database",
                      "DRIVER={PostgreSQL Unicode};SERVER=" + Env("VANTARO_TEST_PG_HOST") + ";PORT="
                          + Env("VANTARO_TEST_PG_PORT") + ";DATABASE=" + Env("VANTARO_TEST_PG_DATABASE")
                          + ";TextAsLongVarchar=0");
    }
    if (b != Backend::Sqlite) {
        f.WriteString("OVRA", "user name", Env("VANTARO_TEST_PG_USER"));
        f.WriteString("OVRA", "password", password);
    }
    f.Save();
}

// The data table every dataset test reads; its name carries the process id so that test processes
// running side by side on one server do not meet.
inline std::string VisitTable() { return "门诊记录_" + std::to_string(getpid()); }

class BackendTest : public ::testing::TestWithParam<Backend> {
protected:
    // The skip comes before ini_ is set, so a skipped test leaves ini_ empty, and TearDown checks
    // for that.
    void SetUp() override
    {
        backend_ = GetParam();
        if (!ServerAvailable(backend_))
            GTEST_SKIP() << ServerSkipReason(backend_);
        ini_ = folder_ / "vantaro.ini";
        table_ = VisitTable();
        // PostgreSQL has no DATETIME type, so each engine gets its own spelling of the time
        // column.
        std::string timeType = backend_ == Backend::Sqlite ? "DATETIME" : backend_ == Backend::Mysql ? "datetime" : "timestamp";
        // Row 2 has a null amount, a midnight time and the longest remark. Row 3 has a null time
        // and remark and a whole-number amount. The value, size and navigation tests rely on these
        // rows.
        std::string ddl = "create table " + table_ + " (编号 integer, 姓名 varchar(20), 金额 decimal(12,2), 就诊时间 "
                          + timeType + ", 备注 text);"
                          "insert into " + table_ + " values (1, '张三', 12.50, '2003-10-12 08:30:00', '初诊');"
                          "insert into " + table_ + " values (2, '李四', null, '2003-10-13 00:00:00', '复诊复诊');"
                          "insert into " + table_ + " values (3, 'Smith', 100, null, null);";
        // SQLite runs every statement in one exec call, and only here is the hospital table
        // created.
        if (backend_ == Backend::Sqlite) {
            SqliteExec(folder_ / "hospital.db",
                       "create table 医院信息描述表 (fHospitalCode VARCHAR(20), fHospitalName VARCHAR(60));"
                       "insert into 医院信息描述表 values ('H001', '  示范市第一人民医院 ');"
                           + ddl);
        } else {
            WriteAlias(ini_, backend_, ServerPassword(backend_));
            TDatabase setup;
            Configure(setup);
            // Drops any table left behind by an earlier process that had the same id.
            setup.ExecSQL("drop table if exists " + table_);
            // The servers get one statement per ExecSQL call, so the text is cut at each ';'.
            // Because ddl ends with ';', the last cut sets start to ddl.size() and the loop stops.
            // No value may contain a semicolon.
            for (std::size_t start = 0; start < ddl.size();) {
                std::size_t end = ddl.find(';', start);
                setup.ExecSQL(ddl.substr(start, end - start));
                start = end + 1;
            }
        }
        // The same alias settings serve setup, db_ and cleanup, so every connection reaches the
        // same database.
        Configure(db_);
        query_ = std::make_unique<TQuery>(&db_);
        query_->Name = "Query1";
    }

    void TearDown() override
    {
        // ini_ is empty when SetUp skipped, so nothing is dropped for an absent server. SQLite
        // data lives in the fixture's own folder and is not dropped here.
        if (backend_ != Backend::Sqlite && ServerAvailable(backend_) && !ini_.empty()) {
            // The fixture's query and connection are released first, so no result of theirs is
            // still using the table when a second connection drops it.
            query_.reset();
            db_.Close();
            TDatabase cleanup;
            Configure(cleanup);
            cleanup.ExecSQL("drop table if exists " + table_);
        }
    }

    void Configure(TDatabase& db) const
    {
        db.AliasName = "OVRA";
        db.DatabaseName = "his";
        db.IniFileName = ini_;
    }

    void OpenSql(const std::string& sql)
    {
        query_->Close();
        query_->SQL().Clear();
        query_->SQL().Add(sql);
        query_->Open();
    }

    // Visits in id order.
    void OpenVisits() { OpenSql("select * from " + table_ + " order by 编号"); }

    Backend backend_ = Backend::Sqlite;
    // Declared before db_ and query_, so it is destroyed after them and its files outlive the
    // connection.
    TempFolder folder_;
    std::string ini_;
    std::string table_;
    TDatabase db_;
    // Declared after db_, so it is destroyed before the database whose address it holds.
    std::unique_ptr<TQuery> query_;
};

} // namespace vantaro::test
