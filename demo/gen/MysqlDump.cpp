/*
 * Rebuilds a SQLite file as a script for the mysql or mariadb client. WriteMysqlDump reads the
 * schema objects from sqlite_master in creation order, drops old views and then tables, and writes
 * each table's stored CREATE text unchanged. It then writes every row as batched multi-row inserts
 * formatted by Literal, followed by indexes and views. Prepare and the unique_ptr deleters
 * finalize each statement and close the database on every exit path, including when an Error is
 * thrown.
 */
#include "MysqlDump.h"

#include "base/Error.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vantaro::demo {

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

Statement Prepare(sqlite3* db, const std::string& sql)
{
    sqlite3_stmt* raw = nullptr;
    // Each statement is wrapped at once, so sqlite3_finalize runs whenever the caller's Statement
    // goes out of scope.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw Error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    return Statement(raw, sqlite3_finalize);
}

// A literal of the value: amounts are stored as whole cents in doubles, which 15 digits give back.
std::string Literal(sqlite3_stmt* s, int c)
{
    // Both TEXT and BLOB values take the default branch. Each single quote is doubled and
    // backslashes are left alone, which relies on the NO_BACKSLASH_ESCAPES mode set at the top of
    // the script.
    switch (sqlite3_column_type(s, c)) {
    case SQLITE_NULL:
        return "null";
    case SQLITE_INTEGER:
        return std::to_string(sqlite3_column_int64(s, c));
    case SQLITE_FLOAT: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.15g", sqlite3_column_double(s, c));
        return buf;
    }
    default: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        std::string out = "'";
        for (int i = 0, n = sqlite3_column_bytes(s, c); i < n; ++i) {
            if (p[i] == '\'')
                out += '\'';
            out += p[i];
        }
        return out + "'";
    }
    }
}

std::string Quoted(const std::string& name) { return "`" + name + "`"; }

} // namespace

void WriteMysqlDump(const std::string& sqlitePath, std::ostream& out)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(sqlitePath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw Error("cannot read " + sqlitePath + ": " + msg);
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);

    struct Object {
        std::string Type, Name, Sql;
    };
    std::vector<Object> objects;
    {
        // Rows without sql, such as automatic indexes, and SQLite's own internal objects are
        // skipped. Ordering by rowid keeps creation order, so tables come before the indexes and
        // views that use them.
        Statement s = Prepare(db.get(), "select type, name, sql from sqlite_master where sql is not null "
                                        "and name not like 'sqlite_%' order by rowid");
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            objects.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)),
                               reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2))});
    }
    if (objects.empty())
        throw Error(sqlitePath + " holds no tables");

    // Literals as written here: a quote doubled, a backslash itself.
    out << "set names utf8mb4;\nset session sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES';\n"
           "set foreign_key_checks = 0;\nset autocommit = 0;\n";
    // Views are dropped before tables, and both in reverse creation order, so that objects built
    // on others are removed first.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (it->Type == "view")
            out << "drop view if exists " << Quoted(it->Name) << ";\n";
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (it->Type == "table")
            out << "drop table if exists " << Quoted(it->Name) << ";\n";
    // The schema is written in the SQL both engines read.
    for (const Object& o : objects)
        if (o.Type == "table")
            out << o.Sql << ";\n";
    for (const Object& o : objects) {
        if (o.Type != "table")
            continue;
        // select * returns columns in declaration order, which matches the CREATE text above, so
        // the inserts can leave out column names.
        Statement s = Prepare(db.get(), "select * from \"" + o.Name + "\"");
        const int n = sqlite3_column_count(s.get());
        int rows = 0;
        while (sqlite3_step(s.get()) == SQLITE_ROW) {
            // Each statement holds at most 500 rows. For example, 1201 rows become statements of
            // 500, 500 and 201 rows, and the last one is closed by the check after the loop.
            out << (rows % 500 == 0 ? "insert into " + Quoted(o.Name) + " values\n(" : ",\n(");
            for (int c = 0; c < n; ++c)
                out << (c ? "," : "") << Literal(s.get(), c);
            out << ")";
            if (++rows % 500 == 0)
                out << ";\n";
        }
        if (rows % 500 != 0)
            out << ";\n";
        // autocommit is off, so each table's rows are committed together.
        out << "commit;\n";
    }
    // Indexes are written after the data so they are built once over the full tables.
    for (const Object& o : objects)
        if (o.Type == "index")
            out << o.Sql << ";\n";
    for (const Object& o : objects)
        if (o.Type == "view")
            out << o.Sql << ";\n";
    out << "set foreign_key_checks = 1;\ncommit;\n";
}

} // namespace vantaro::demo
