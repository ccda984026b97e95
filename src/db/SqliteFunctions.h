// SQL Server functions the saved queries call, provided to SQLite connections: MONTH, YEAR, DAY,
// GETDATE, LEN and SUBSTRING. (ISNULL is a keyword to SQLite's parser; AdaptSql turns the call into
// IFNULL.)
#pragma once

struct sqlite3;

namespace vantaro {

// Registers the functions on an open SQLite connection; throws vantaro::Error when SQLite refuses.
void RegisterSqlServerFunctions(sqlite3* db);

} // namespace vantaro
