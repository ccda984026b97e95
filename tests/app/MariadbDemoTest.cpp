// The demo hospital loaded into MariaDB (scripts/with-mariadb.sh, from the generated SQLite file) gives
// the same exported tables as the SQLite demo, through the command's own export, for a daily report
// and a cross-tab query.
#include "AppFixture.h"
#include "support/TempFolder.h"

#include "app/HeadlessReport.h"
#include "base/IniFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace vantaro;

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The exported text with every number rounded to the cent and without thousands separators: SQLite adds
// amounts as binary fractions (a sum may read 578572.350000002), MariaDB as decimals, and MariaDB's sum of
// whole numbers is a decimal (shown in the float format, "5,650.00") where SQLite's stays whole ("5650");
// the totals are the same to the cent.
std::string ToTheCent(const std::string& csv)
{
    std::string out, field;
    auto flush = [&] {
        std::string bare = field.size() >= 2 && field.front() == '"' ? field.substr(1, field.size() - 2) : field;
        std::erase(bare, ',');
        char* end = nullptr;
        const double v = std::strtod(bare.c_str(), &end);
        if (!bare.empty() && end == bare.c_str() + bare.size()) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", v);
            out += buf;
        } else {
            out += field;
        }
        field.clear();
    };
    for (char c : csv) {
        if (c == ';' || c == '\r' || c == '\n') {
            flush();
            out += c;
        } else {
            field += c;
        }
    }
    flush();
    return out;
}

class MariadbDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        if (Env("VANTARO_TEST_MY_DEMO_DATABASE").empty())
            GTEST_SKIP() << "no MariaDB demo database (run under scripts/with-mariadb.sh after building program_folder)";
        if (!test::DemoFolderBuilt())
            GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
        fs::create_directories(mariadb);
        for (const auto& e : fs::directory_iterator(test::DemoFolder()))
            if (e.path().filename() != "vantaro" && e.path().filename() != "hospital.db")
                fs::copy(e.path(), mariadb / e.path().filename(), fs::copy_options::recursive);
        IniFile ini((mariadb / "vantaro.ini").string());
        ini.WriteString("OVRA", "Driver", "MariaDB");
        ini.WriteString("OVRA", "Server", Env("VANTARO_TEST_MY_HOST"));
        ini.WriteString("OVRA", "Port", Env("VANTARO_TEST_MY_PORT"));
        ini.WriteString("OVRA", "Database", Env("VANTARO_TEST_MY_DEMO_DATABASE"));
        ini.WriteString("OVRA", "user name", Env("VANTARO_TEST_MY_USER"));
        ini.WriteString("OVRA", "password", Env("VANTARO_TEST_MY_PASSWORD"));
        ini.Save();
    }

    // The query's rows as the command exports them (CSV), from the folder.
    std::string Export(const fs::path& folder, const char* query, std::vector<std::pair<int, std::string>> params)
    {
        THeadlessRequest request;
        request.Command = THeadlessCommand::Export;
        request.Query = query;
        request.Params = std::move(params);
        request.Format = TExportFormat::Csv;
        request.ExportFile = (temp.Path() / "out.csv").string();
        std::ostringstream log;
        const THeadlessExportResult result = RunHeadlessExport(folder.string() + "/", request, log);
        EXPECT_GT(result.Rows, 0) << query << ": " << log.str();
        return test::ReadBytes(request.ExportFile);
    }

    test::TempFolder temp{"vantaro-mariadb-demo"};
    fs::path mariadb = temp.Path() / "program";
};

TEST_F(MariadbDemo, DailyReportHasTheSameTotalsAsSqlite)
{
    const std::vector<std::pair<int, std::string>> december = {{0, "2026-12-01"}, {1, "2026-12-12 23:59:59"}};
    const std::string sqlite = Export(test::DemoFolder(), "门诊日报", december);
    EXPECT_EQ(ToTheCent(Export(mariadb, "门诊日报", december)), ToTheCent(sqlite));
    EXPECT_NE(sqlite.find("2026"), std::string::npos) << sqlite;
}

TEST_F(MariadbDemo, CrossTabHasTheSameTableAsSqlite)
{
    const std::vector<std::pair<int, std::string>> year = {{1, "2026-12-12 23:59:59"}};
    const std::string sqlite = Export(test::DemoFolder(), "科室月收入交叉表", year);
    EXPECT_EQ(ToTheCent(Export(mariadb, "科室月收入交叉表", year)), ToTheCent(sqlite));
    EXPECT_NE(sqlite.find("合计"), std::string::npos) << sqlite;
}

} // namespace
