// The SQL dialect of the connected engine, and the rewriting that lets the saved queries (written
// for SQL Server) run on the others.
#pragma once

#include <string>
#include <string_view>

namespace vantaro {

enum class TSqlDialect { SqlServer, PostgreSQL, SQLite, Other, MySQL };

// "SQL Server", "PostgreSQL", "SQLite", "MySQL", "Other".
std::string_view DialectName(TSqlDialect d);
// Reads a configured dialect name (case-insensitive, blanks ignored: "sqlserver", "mssql",
// "postgresql", "postgres", "sqlite", "mysql", "mariadb", "other"); false when the text names none.
bool ParseDialectName(std::string_view text, TSqlDialect& d);

// Rewrites SQL Server text for the engine: on SQLite and PostgreSQL "select [distinct] top N"
// becomes a LIMIT N at the end of that select (of the whole statement, or before the closing
// parenthesis of a subquery); on SQLite ISNULL(a, b) becomes IFNULL(a, b) and a bracketed name
// holding "]" goes in double quotes; on PostgreSQL [name] becomes "name", YEAR/MONTH/DAY(x) become
// integer EXTRACTs, GETDATE() LOCALTIMESTAMP, ISNULL COALESCE and LEN(x) LENGTH(RTRIM(x)); on MySQL
// (and MariaDB) the same TOP becomes LIMIT, [name] becomes `name`, GETDATE() NOW(), ISNULL IFNULL and
// LEN(x) CHAR_LENGTH(RTRIM(x)). String literals, quoted names and comments are left alone. Other
// dialects get the text unchanged.
std::string AdaptSql(std::string_view sql, TSqlDialect d);

// A column or table name quoted for the dialect: [name] for SQL Server, `name` for MySQL, "name" for
// the others; closing quotes inside the name are doubled.
std::string QuoteName(std::string_view name, TSqlDialect d);

// The statement reduced to its first n rows, for SQL the program writes itself.
std::string SelectFirstRows(std::string_view selectBody, int n, TSqlDialect d);

} // namespace vantaro
