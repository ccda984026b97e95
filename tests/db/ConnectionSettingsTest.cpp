/*
 * Tests ReadConnectionSettings, which reads one alias section of an ini file into a
 * TConnectionSettings. Each test writes its own vantaro.ini into a fresh TempFolder and reads the
 * section named by the alias. Without that section the result points at hospital.db beside the ini
 * file. With it, driver names, port, relative SQLite paths and dialect are parsed, and a bad value
 * raises an Error that names the key.
 */
#include "DbFixture.h"

#include "base/Error.h"
#include "db/ConnectionSettings.h"

#include <fstream>

namespace vantaro::test {
namespace {

TEST(ConnectionSettingsTest, NoSectionMeansTheDemoFileInTheProgramFolder)
{
    TempFolder folder;
    // Only a [system] section exists, so alias OVRA finds nothing and the defaults are used.
    std::ofstream(folder / "vantaro.ini") << "[system]\r\nAutoFitWidth=1\r\n";
    TConnectionSettings s = ReadConnectionSettings(folder / "vantaro.ini", "OVRA");
    EXPECT_FALSE(s.FromSection);
    EXPECT_EQ(s.Driver, TDriverKind::Sqlite);
    EXPECT_EQ(s.Database, folder / "hospital.db");
    EXPECT_FALSE(s.Dialect.has_value());
}

TEST(ConnectionSettingsTest, AliasSectionGivesDriverDetailsAndLogin)
{
    TempFolder folder;
    // GB2312 on disk, section and keys in any letter case.
    std::ofstream(folder / "vantaro.ini")
        << "[ovra]\r\nDRIVER=PostgreSQL\r\nserver=db.example\r\nPort=5433\r\nDatabase=his\r\n"
           "User Name=reporter\r\nPassword=\" s\xC3\xDC\xC2\xEB \"\r\nOptions=connect_timeout=5\r\nDialect=PostgreSQL\r\n";
    // Section [ovra] matches alias OVRA despite the case difference. The quotes around the
    // password are removed, while the blanks inside them stay.
    TConnectionSettings s = ReadConnectionSettings(folder / "vantaro.ini", "OVRA");
    EXPECT_TRUE(s.FromSection);
    EXPECT_EQ(s.Driver, TDriverKind::Postgres);
    EXPECT_EQ(s.Server, "db.example");
    EXPECT_EQ(s.Port, 5433);
    EXPECT_EQ(s.Database, "his");
    EXPECT_EQ(s.UserName, "reporter");
    EXPECT_EQ(s.Password, " s密码 ");
    EXPECT_EQ(s.Options, "connect_timeout=5");
    EXPECT_EQ(s.Dialect, TSqlDialect::PostgreSQL);
}

TEST(ConnectionSettingsTest, MysqlAndMariadbNameOneDriver)
{
    TempFolder folder;
    for (const char* name : {"MySQL", "mariadb", "QMYSQL"}) {
        // The file is rewritten on each pass, so each name is read from a file that holds only its
        // own section.
        std::ofstream(folder / "vantaro.ini") << "[OVRA]\nDriver=" << name << "\nServer=127.0.0.1\nPort=3307\nDatabase=his\n";
        TConnectionSettings s = ReadConnectionSettings(folder / "vantaro.ini", "OVRA");
        EXPECT_EQ(s.Driver, TDriverKind::Mysql) << name;
        EXPECT_EQ(s.Port, 3307);
        EXPECT_EQ(s.Database, "his");
    }
}

TEST(ConnectionSettingsTest, RelativeSqliteFileIsInTheProgramFolder)
{
    TempFolder folder;
    std::ofstream(folder / "vantaro.ini") << "[OVRA]\nDriver=SQLite\nDatabase=data/his.db\n";
    EXPECT_EQ(ReadConnectionSettings(folder / "vantaro.ini", "OVRA").Database, folder / "data/his.db");
}

TEST(ConnectionSettingsTest, BadValuesNameTheKey)
{
    const char* bad[] = {"[OVRA]\nDriver=Oracle\n", "[OVRA]\nDriver=ODBC\nPort=12ab\n", "[OVRA]\nDialect=DB2\n"};
    // For Driver the message must quote the bad value, Oracle; for Port and Dialect it must name
    // the key.
    const char* key[] = {"Oracle", "Port", "Dialect"};
    for (int i = 0; i < 3; ++i) {
        TempFolder folder;
        std::ofstream(folder / "vantaro.ini") << bad[i];
        try {
            ReadConnectionSettings(folder / "vantaro.ini", "OVRA");
            ADD_FAILURE() << bad[i];
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(key[i]), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace vantaro::test
