// The demo folder's report templates and an automatic report written by the report command to PDF,
// Excel, CSV, web page and text together, each read back by LibreOffice: the workbook shows every
// amount the PDF prints (page headers and footers once), its cells hold numbers that sum like the
// database, and the web page's cells are the ones LibreOffice's web import finds. Skipped without
// the demo program folder or LibreOffice.
#include "AppFixture.h"

#include "../gridprint/export/ExportFixture.h"
#include "base/File.h"
#include "support/Shell.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Amounts as the templates print them ("#,##0.00"), counted.
std::map<std::string, int> Amounts(const std::string& text)
{
    std::map<std::string, int> out;
    static const std::regex amount("-?\\d{1,3}(,\\d{3})*\\.\\d\\d");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), amount); it != std::sregex_iterator(); ++it) ++out[it->str()];
    return out;
}

std::string Joined(const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    for (const auto& row : rows)
        for (const auto& cell : row) out += cell + "\n";
    return out;
}

double SqlNumber(const std::string& sql)
{
    const std::string out = ShellOutput("sqlite3 '" + (DemoFolder() / "hospital.db").string() + "' \"" + sql + "\"");
    return out.empty() ? NAN : std::stod(out);
}

struct Exported {
    std::string log, pdfText;
    std::vector<std::vector<std::string>> shown, raw;  // the workbook as shown, and its stored values
    std::string csv, html;
    std::vector<std::vector<std::string>> htmlCells;    // LibreOffice's web import of the page
    std::string text;
};

class DemoReportExport : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        App();
        if (!std::filesystem::exists(DemoFolder() / "vantaro") || !std::filesystem::exists(DemoFolder() / "查询库" / "科室收入日报.frf"))
            GTEST_SKIP() << "demo program folder not built (ninja program_folder vantaro)";
        if (!SofficeAvailable())
            GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    }

    Exported Run(const std::string& query, const QStringList& params = {})
    {
        Exported e;
        QStringList args{QStringLiteral("--report"), QString::fromStdString(query)};
        for (const char* ext : {"pdf", "xlsx", "csv", "html", "txt"})
            args << QStringLiteral("--") + ext << QString::fromStdString(dir_ / (std::string("r.") + ext));
        for (const QString& p : params) args << QStringLiteral("--param") << p;
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QString::fromStdString((DemoFolder() / "vantaro").string()), args);
        EXPECT_TRUE(run.waitForFinished(300000));
        e.log = run.readAll().toStdString();
        EXPECT_EQ(run.exitCode(), 0) << e.log;
        e.pdfText = ShellOutput("pdftotext -layout '" + (dir_ / "r.pdf") + "' -");
        e.shown = CalcCells(dir_ / "r.xlsx");
        e.raw = ParseCsv(SofficeConvert(dir_ / "r.xlsx", "csv", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"));
        e.csv = ReadFileBytes(dir_ / "r.csv");
        e.html = ReadFileBytes(dir_ / "r.html");
        e.htmlCells = CalcCells(dir_ / "r.html", "HTML (StarCalc)");
        e.text = ReadFileBytes(dir_ / "r.txt");
        return e;
    }

    // What every export of the report must show.
    void ExpectSameFigures(const Exported& e)
    {
        const auto printed = Amounts(e.pdfText);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(Amounts(Joined(e.shown)), printed);
        EXPECT_EQ(Amounts(e.text), printed);
        // The CSV has the page headers and footers once; amounts are not in them.
        EXPECT_EQ(Amounts(e.csv), printed);
        // Every cell that shows an amount alone stores it as a number (amounts inside a text stay text).
        static const std::regex amount("-?\\d{1,3}(,\\d{3})*\\.\\d\\d"), number("-?\\d+(\\.\\d+)?");
        std::size_t amountCells = 0;
        ASSERT_EQ(e.raw.size(), e.shown.size());
        for (std::size_t r = 0; r < e.shown.size(); ++r)
            for (std::size_t c = 0; c < e.shown[r].size(); ++c)
                if (std::regex_match(e.shown[r][c], amount)) {
                    ++amountCells;
                    EXPECT_TRUE(c < e.raw[r].size() && std::regex_match(e.raw[r][c], number)) << e.shown[r][c];
                }
        EXPECT_GT(amountCells, 0u);
        // The web page: as many filled cells as LibreOffice finds.
        std::size_t filled = 0;
        for (const auto& row : e.htmlCells)
            filled += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](const std::string& c) { return !c.empty(); }));
        static const std::regex cell("<td[^>]*class=\"s\\d+\">[^<]");
        const auto written = static_cast<std::size_t>(std::distance(std::sregex_iterator(e.html.begin(), e.html.end(), cell), std::sregex_iterator()));
        EXPECT_EQ(filled, written);
        EXPECT_GT(written, 10u);
    }

    // The stored values of the row that begins with `label`.
    std::vector<double> RawRow(const Exported& e, const std::string& label)
    {
        for (const auto& row : e.raw) {
            auto it = std::find(row.begin(), row.end(), label);
            if (it == row.end()) continue;
            std::vector<double> out;
            for (++it; it != row.end(); ++it)
                if (!it->empty() && std::regex_match(*it, std::regex("-?\\d+(\\.\\d+)?"))) out.push_back(std::stod(*it));
            return out;
        }
        return {};
    }

    TempFolder dir_;
};

TEST_P(DemoReportExport, EveryFormatShowsThePrintedFigures)
{
    ExpectSameFigures(Run(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Templates, DemoReportExport,
                         ::testing::Values("科室收入日报", "科室医生就诊明细", "科室月收入横表", "科室诊断汇总", "科室收入对照"));

// The grand total of the daily report, stored as numbers, equals sqlite3's sums.
TEST_F(DemoReportExport, DailyReportTotalsAreTheDatabaseSums)
{
    const Exported e = Run("科室收入日报");
    const std::string where = "where 就诊时间 >= '2026-10-01 00:00:00' and 就诊时间 <= '2026-10-07 23:59:59'";
    const std::vector<double> total = RawRow(e, "总计");
    ASSERT_EQ(total.size(), 4u) << e.log;
    EXPECT_EQ(total[0], SqlNumber("select count(*) from 门诊就诊 " + where));
    EXPECT_NEAR(total[2], SqlNumber("select round(sum(药品费), 2) from 门诊就诊 " + where), 0.005);
    EXPECT_NEAR(total[3], SqlNumber("select round(sum(总金额), 2) from 门诊就诊 " + where), 0.005);
    // The report's title is one cell over the columns below it.
    const std::string sheet = SofficeConvert(dir_ / "r.xlsx", "html", "html");
    EXPECT_TRUE(std::regex_search(sheet, std::regex("colspan=\"?[2-9]\"?"))) << sheet.substr(0, 2000);
}

// The automatic report of the cross-tab query: its total row holds the database's month sums.
TEST_F(DemoReportExport, AutomaticReportTotalsAreTheDatabaseSums)
{
    const Exported e = Run("科室月收入交叉表", {QStringLiteral("0=2026-01-01"), QStringLiteral("1=2026-12-31 23:59:59")});
    EXPECT_NE(e.log.find("自动报表"), std::string::npos) << e.log;
    ExpectSameFigures(e);
    const std::vector<double> total = RawRow(e, "合计");
    ASSERT_EQ(total.size(), 13u) << e.log;
    const std::string where = "where 就诊时间 >= '2026-01-01 00:00:00' and 就诊时间 <= '2026-12-31 23:59:59'";
    for (int m = 1; m <= 12; ++m)
        EXPECT_NEAR(total[static_cast<std::size_t>(m - 1)],
                    SqlNumber("select round(sum(总金额), 2) from 门诊就诊 " + where + " and cast(substr(就诊时间, 6, 2) as integer) = " +
                              std::to_string(m)),
                    0.005)
            << m;
    EXPECT_NEAR(total[12], SqlNumber("select round(sum(总金额), 2) from 门诊就诊 " + where), 0.005);
}

} // namespace
