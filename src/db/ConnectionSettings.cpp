/*
 * Builds a TConnectionSettings from one alias section of an INI file. The Driver name selects the
 * driver kind, and a SQLite database path is resolved against the INI file's folder. Port and
 * Dialect are checked, and each bad value throws Error naming the file, section and value. Whether
 * writes are allowed comes from the [system] section, not from the alias section.
 */
#include "db/ConnectionSettings.h"
#include "base/TextOps.h"

#include "base/Error.h"
#include "base/IniFile.h"

#include <cctype>
#include <filesystem>

namespace vantaro {

TConnectionSettings ReadConnectionSettings(const std::string& iniPath, const std::string& alias)
{
    IniFile ini(iniPath);
    auto read = [&](const char* key) { return ini.ReadString(alias, key); };
    TConnectionSettings s;
    std::filesystem::path folder = std::filesystem::path(iniPath).parent_path();

    std::string driver = read("Driver");
    s.Database = read("Database");
    s.FromSection = ini.SectionExists(alias);
    std::string d = LowerCase(driver);
    // Driver is matched after LowerCase, so "SQLite" and "QSQLITE" both select SQLite, as does a
    // missing Driver.
    if (d.empty() || d == "sqlite" || d == "qsqlite")
        s.Driver = TDriverKind::Sqlite;
    else if (d == "odbc" || d == "qodbc")
        s.Driver = TDriverKind::Odbc;
    else if (d == "postgresql" || d == "postgres" || d == "qpsql")
        s.Driver = TDriverKind::Postgres;
    else if (d == "mysql" || d == "mariadb" || d == "qmysql")
        s.Driver = TDriverKind::Mysql;
    else
        throw Error(iniPath + " 的 [" + alias + "] 节中 Driver=" + driver + " 不是可用的数据库驱动（SQLite、ODBC、PostgreSQL 或 MySQL）");

    if (s.Driver == TDriverKind::Sqlite) {
        std::filesystem::path file = s.Database.empty() ? std::filesystem::path(kDefaultDatabaseFile)
                                                        : std::filesystem::path(s.Database);
        // Relative paths are joined to the INI file's folder and then normalized: folder /srv/cfg
        // with Database=../db/a.db gives /srv/db/a.db.
        if (file.is_relative())
            file = folder / file;
        s.Database = file.lexically_normal().string();
    }
    s.Server = read("Server");
    std::string port = read("Port");
    if (!port.empty()) {
        std::size_t used = 0;
        int value = -1;
        try {
            value = std::stoi(port, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // stoi throws on non-numeric text or int overflow, which leaves used at 0. Requiring used
        // to cover the whole text rejects values like "80x".
        if (used != port.size() || value <= 0 || value > 65535)
            throw Error(iniPath + " 的 [" + alias + "] 节中 Port=" + port + " 不是 1 到 65535 之间的端口号");
        s.Port = value;
    }
    s.UserName = read("user name");
    s.Password = read("password"); // quote a password that has blanks at its ends
    s.Options = read("Options");
    // The connection is read-only unless kAllowWritesKey in [system] reads as true.
    s.ReadOnly = !ini.ReadBool("system", kAllowWritesKey, false);
    std::string dialect = read("Dialect");
    // Without a Dialect entry, s.Dialect keeps the value it already had.
    if (!dialect.empty()) {
        TSqlDialect value;
        if (!ParseDialectName(dialect, value))
            throw Error(iniPath + " 的 [" + alias + "] 节中 Dialect=" + dialect + " 不是已知的 SQL 方言");
        s.Dialect = value;
    }
    return s;
}

} // namespace vantaro
