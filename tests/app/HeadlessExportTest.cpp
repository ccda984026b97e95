/*
 * Tests the headless export command. It checks argument parsing for each export format, a small
 * sqlite table exported to CSV and text files in a temporary program folder, and failures that
 * must leave an existing output file alone. A full-size run compares the demo program's export,
 * read back through LibreOffice, with what sqlite3 returns for the same statement. SameValue
 * accepts the differences that display masks bring, such as dates shown to the minute and amounts
 * with separators.
 */
#include "AppFixture.h"

#include "../gridprint/export/ExportFixture.h"
#include "app/HeadlessReport.h"
#include "app/QueryWorkflow.h"
#include "base/Error.h"
#include "db/Query.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {

TEST(HeadlessExportArgs, ReadsTheExportCommand)
{
    const auto r = ParseHeadlessArgs({"--export", "明细", "--param", "0=2026-01-01", "--xlsx", "a.xlsx"});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Command, THeadlessCommand::Export);
    EXPECT_EQ(r->Query, "明细");
    EXPECT_EQ(r->Format, TExportFormat::Xlsx);
    EXPECT_EQ(r->ExportFile, "a.xlsx");
    ASSERT_EQ(r->Params.size(), 1u);

    // "--rtf=x.rtf" carries its file in the option, so no separate file argument follows it.
    const std::pair<const char*, TExportFormat> formats[] = {{"--xls", TExportFormat::Xls}, {"--csv", TExportFormat::Csv},
                                                             {"--txt", TExportFormat::Txt}, {"--rtf=x.rtf", TExportFormat::Rtf}};
    for (auto [option, format] : formats) {
        std::vector<std::string> args = {"--export=明细", option};
        if (std::string(option).find('=') == std::string::npos)
            args.push_back("f");
        // "--export=明细" gives the query in the "=" form as well.
        EXPECT_EQ(ParseHeadlessArgs(args)->Format, format) << option;
    }
}

class HeadlessExport : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        Exec(db, "create table 门诊 (编号 integer, 日期 datetime, 名称 varchar(20), 金额 float);"
                 "insert into 门诊 values (1, '2003-10-12 08:30:00', '张三', 12.5),"
                 " (2, '2003-10-13 09:00:00', '说\"好\"', 30), (3, '2003-11-02 10:00:00', '王五', null);");
        sqlite3_close(db);
        WriteGb(folder / "查询库" / "明细.qry",
                "select 编号, 日期, 名称, 金额 from 门诊 where 1=1\r\n"
                "{and 日期>=<0|开始|RQ|2003-10-01 00:00:00|B>}\r\n"
                "order by 编号\r\n");
    }
    THeadlessRequest Request(TExportFormat format, const std::string& file)
    {
        THeadlessRequest r;
        r.Command = THeadlessCommand::Export;
        r.Query = "明细";
        r.Format = format;
        r.ExportFile = (folder / file).string();
        return r;
    }
    std::ostringstream log;
};

TEST_F(HeadlessExport, WritesEveryRowWithTitlesAndTheFooterSumsRow)
{
    auto r = Request(TExportFormat::Csv, "out.csv");
    // Parameter 0 replaces the default start date 2003-10-01, which drops row 1 (2003-10-12) and
    // leaves 2.
    r.Params = {{0, "2003-10-13"}};
    EXPECT_EQ(RunHeadlessExport(folder.string(), r, log).Rows, 2);
    // Dates in the configuration's DateMask, as the window's grid shows them.
    EXPECT_EQ(ReadBytes(r.ExportFile), "\xEF\xBB\xBF\"编号\";\"日期\";\"名称\";\"金额\"\r\n"
                                       "\"2\";\"2003-10-13\";\"说\"\"好\"\"\";\"30\"\r\n"
                                       "\"3\";\"2003-11-02\";\"王五\";\"\"");

    // FooterSums=1 adds a totals row: 12.5 + 30 + null gives 42.5 under 金额, with 合计 in the first
    // cell and the date and name cells empty.
    WriteGb(folder / "vantaro.ini", "[system]\r\nFooterSums=1\r\n");
    r = Request(TExportFormat::Txt, "out.txt");
    const auto result = RunHeadlessExport(folder.string(), r, log);
    EXPECT_EQ(result.Rows, 3);
    EXPECT_EQ(result.FooterRows, 1);
    const std::string text = ReadBytes(r.ExportFile);
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "合计\t\t\t42.5");
}

TEST_F(HeadlessExport, FailsClearlyAndLeavesTheEarlierFile)
{
    auto r = Request(TExportFormat::Xls, "out.xls");
    // The earlier contents must survive both failures: an unknown query and an output path in a
    // missing folder.
    WriteGb(r.ExportFile, "earlier");
    r.Query = "没有";
    EXPECT_THROW(RunHeadlessExport(folder.string(), r, log), Error);
    r.Query = "明细";
    r.ExportFile = (folder / "no-such-folder" / "out.xls").string();
    EXPECT_THROW(RunHeadlessExport(folder.string(), r, log), Error);
    EXPECT_EQ(ReadBytes(folder / "out.xls"), "earlier");
}

// Date-times that a format shows to the minute are the same when within a minute; amounts that a
// format shows with thousands separators and two decimals are the same when within half a cent.
bool SameValue(const std::string& expected, std::string got)
{
    // got is taken by value because its commas may be erased below.
    if (expected == got)
        return true;
    const std::size_t dot = got.find('.');
    // Two digits after the dot mark a value shown with cents, for example "1,234.50". This is
    // checked before the commas are removed.
    const bool cents = dot != std::string::npos && got.size() - dot == 3;
    // Commas are thousands separators only when the text is not a time.
    if (got.find(',') != std::string::npos && got.find(':') == std::string::npos)
        got.erase(std::remove(got.begin(), got.end(), ','), got.end());
    auto number = [](const std::string& s, double& v) {
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    double a, b;
    if (number(expected, a) && number(got, b))
        return std::fabs(a - b) <= (cents ? 0.005 : 1e-9 * std::max(1.0, std::fabs(a)));
    auto seconds = [](const std::string& s, long long& v) {
        int y, mo, d, h, mi, sec = 0;
        // At least year to minute must be present; seconds default to 0.
        if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &sec) < 5)
            return false;
        // A key for comparing nearby times, not a real count of seconds: "2003-10-12 08:30" and
        // "2003-10-12 08:30:45" differ by 45 and count as the same.
        v = (((y * 400LL + mo * 31LL + d) * 24 + h) * 60 + mi) * 60 + sec;
        return true;
    };
    long long x, y;
    return seconds(expected, x) && seconds(got, y) && std::llabs(x - y) < 60;
}

// The demo's largest query, every row, through the command: LibreOffice reads back what sqlite3
// returns for the statement the program ran.
TEST(HeadlessExportCommand, DemoQueryToXlsxReadsBackEqualToSqlite)
{
    App();
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../program");
    // Skipped, not failed, when the demo program folder or soffice is not available.
    if (!QFileInfo::exists(dir + QStringLiteral("/vantaro")))
        GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
    if (!SofficeAvailable())
        GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    const std::string folder = QFileInfo(dir).canonicalFilePath().toStdString();

    // The statement the command runs, with the panel's default values.
    std::string sql;
    {
        // The workflow runs with its panel defaults only to get the exact statement. The block
        // ends it before the export process starts.
        TQueryWorkflow workflow(folder);
        workflow.Start();
        ASSERT_TRUE(workflow.SelectQuery("门诊就诊明细"));
        ASSERT_FALSE(workflow.Run([&](int i) { return workflow.PanelValue(i); }).Failure);
        sql = workflow.WorkingSql();
    }
    TempFolder work;
    const std::string sqlFile = work / "q.sql";
    std::FILE* f = std::fopen(sqlFile.c_str(), "wb");
    std::fputs(sql.c_str(), f);
    std::fclose(f);
    // sqlite3's first row is the column headers, so expected[0] holds the names.
    const auto expected = ParseCsv(ShellOutput("sqlite3 -csv -header '" + folder + "/hospital.db' < '" + sqlFile + "'"));
    ASSERT_GT(expected.size(), 130000u);

    const std::string xlsx = work / "demo.xlsx";
    QProcess run;
    run.start(dir + QStringLiteral("/vantaro"), {QStringLiteral("--export"), QStringLiteral("门诊就诊明细"),
                                                 QStringLiteral("--xlsx"), QString::fromStdString(xlsx)});
    // Waits up to 300000 ms for the export of more than 130000 rows.
    ASSERT_TRUE(run.waitForFinished(300000));
    ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();

    auto got = CalcCells(xlsx);
    // The demo folder has FooterSums on: the last row holds the totals of the numeric columns.
    ASSERT_EQ(got.size(), expected.size() + 1);
    const std::vector<std::string> totals = got.back();
    got.pop_back();
    ASSERT_EQ(totals.size(), expected[0].size());
    for (std::size_t c = 10; c < totals.size(); ++c) { // 挂号费 ... 个人支付
        double sum = 0;
        for (std::size_t r = 1; r < expected.size(); ++r)
            sum += expected[r][c].empty() ? 0.0 : std::stod(expected[r][c]);
        // Shown through FloatMask "#,##0.00".
        std::string shown = totals[c];
        shown.erase(std::remove(shown.begin(), shown.end(), ','), shown.end());
        EXPECT_NEAR(std::stod(shown), sum, 0.005) << expected[0][c];
    }
    int mismatches = 0;
    // The header row is compared as well. After ten failures no more are reported, but every
    // mismatch is still counted.
    for (std::size_t r = 0; r < expected.size(); ++r) {
        ASSERT_EQ(got[r].size(), expected[r].size()) << "row " << r;
        for (std::size_t c = 0; c < expected[r].size(); ++c)
            if (!SameValue(expected[r][c], got[r][c]) && ++mismatches <= 10)
                ADD_FAILURE() << "row " << r << " column " << c << ": sqlite3 \"" << expected[r][c] << "\", read back \""
                              << got[r][c] << "\"";
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
