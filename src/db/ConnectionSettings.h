// Where a database alias leads: the alias names a section of the configuration file that gives the
// driver, the connection details and the fixed user name and password. Without such a section the
// alias means the SQLite file "hospital.db" in the program folder.
#pragma once

#include "db/Dialect.h"
#include "db/TypeMap.h"

#include <optional>
#include <string>

namespace vantaro {

struct TConnectionSettings {
    TDriverKind Driver = TDriverKind::Sqlite;
    // SQLite: the database file (made absolute against the configuration file's folder); ODBC: a
    // data source name or a whole connection string ("DRIVER={...};SERVER=...;..."); PostgreSQL,
    // MySQL / MariaDB: the database name.
    std::string Database;
    std::string Server;  // PostgreSQL / MySQL host
    int Port = 0;        // PostgreSQL / MySQL port, 0 for the driver's default
    std::string UserName;
    std::string Password;
    std::string Options; // driver connect options, passed through
    std::optional<TSqlDialect> Dialect; // overrides what the driver reports
    bool FromSection = false;           // false: the embedded default was used
    // A reporting tool reads: statements of queries and dictionaries run on a read-only connection
    // unless "AllowWrites=1" stands in the [system] section of the configuration file.
    bool ReadOnly = true;
};

// The configuration key that lets statements write ([system] section).
inline constexpr const char* kAllowWritesKey = "AllowWrites";

// The file the embedded default opens, in the program folder.
inline constexpr const char* kDefaultDatabaseFile = "hospital.db";

// Reads the alias section of the configuration file at iniPath. Unknown driver names and bad port
// numbers throw vantaro::Error naming the key.
TConnectionSettings ReadConnectionSettings(const std::string& iniPath, const std::string& alias);

} // namespace vantaro
