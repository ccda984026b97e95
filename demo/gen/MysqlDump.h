// The demo hospital database as SQL for MySQL / MariaDB: its tables, rows, indexes and views, read from
// the SQLite file the generator wrote, so that the same queries run on both with the same results.
#pragma once

#include <iosfwd>
#include <string>

namespace vantaro::demo {

// Writes the statements for the `mariadb` / `mysql` client to `out`. Throws vantaro::Error when the
// file cannot be read.
void WriteMysqlDump(const std::string& sqlitePath, std::ostream& out);

} // namespace vantaro::demo
