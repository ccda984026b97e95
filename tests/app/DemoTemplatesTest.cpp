// The demo folder's report templates printed headless to PDF by the program itself: the PDF's text is
// read back and its group sums and totals compared with sqlite3's sums of the same rows, and the
// cross-tab's numbers are checked whole. Skipped when the demo program folder is not built.
#include "support/Shell.h"
#include "AppFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

using namespace vantaro;
using vantaro::test::DemoFolder;

using vantaro::test::ShellOutput;

namespace {


// "#,##0.00" as the templates show amounts.
std::string Money(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v));
    std::string digits(buf), out;
    const std::size_t dot = digits.find('.');
    for (std::size_t i = 0; i < dot; ++i) {
        if (i > 0 && (dot - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (v < 0 ? "-" : "") + out + digits.substr(dot);
}

// Rows of an SQL statement on the demo database, every value as text.
std::vector<std::vector<std::string>> Rows(const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((DemoFolder() / "hospital.db").string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open the demo database";
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << "\n" << sql;
        sqlite3_close(db);
        return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            row.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

// The whitespace-separated words of each line of the PDF's text.
std::vector<std::vector<std::string>> Lines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (!w.empty()) lines.push_back(w);
    }
    return lines;
}

// The words that follow `label` on the lines that have it.
std::vector<std::vector<std::string>> After(const std::vector<std::vector<std::string>>& lines, const std::string& label)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& l : lines)
        for (std::size_t i = 0; i < l.size(); ++i)
            if (l[i] == label) {
                out.emplace_back(l.begin() + static_cast<long>(i) + 1, l.end());
                break;
            }
    return out;
}

class DemoTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        program_ = DemoFolder() / "vantaro";
        if (!std::filesystem::exists(program_) || !std::filesystem::exists(DemoFolder() / "查询库" / "科室收入日报.frf"))
            GTEST_SKIP() << "demo program folder not built (ninja program_folder vantaro)";
    }

    // Prints the query's template headless to a PDF (also rendered to PNG beside it when
    // VANTARO_SNAPSHOTS names a folder) and returns the PDF's text laid out as on the page.
    std::string Print(const std::string& query, const QStringList& params = {}, bool fromTemplate = true)
    {
        const std::string pdf = (std::filesystem::temp_directory_path() /
                                 ("vantaro-demo-" + std::to_string(QCoreApplication::applicationPid()) + ".pdf")).string();
        QProcess run;
        run.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("--report"), QString::fromStdString(query), QStringLiteral("--pdf"),
                         QString::fromStdString(pdf)};
        for (const QString& p : params) args << QStringLiteral("--param") << p;
        run.start(QString::fromStdString(program_.string()), args);
        EXPECT_TRUE(run.waitForFinished(300000));
        const std::string log = run.readAll().toStdString();
        EXPECT_EQ(run.exitCode(), 0) << log;
        // The template was used, and nothing in it went unprinted.
        EXPECT_NE(log.find(fromTemplate ? "报表模板" : "自动报表"), std::string::npos) << log;
        EXPECT_EQ(log.find("错误"), std::string::npos) << log;
        const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
        if (!snapshots.isEmpty())
            ShellOutput("pdftoppm -r 60 -png '" + pdf + "' '" + QDir(snapshots).filePath(QString::fromStdString(query)).toStdString() + "'");
        std::string text = ShellOutput("pdftotext -layout " + crop_ + " '" + pdf + "' -");
        for (const std::string& crop : extraCrops_) extraTexts_.push_back(ShellOutput("pdftotext -layout " + crop + " '" + pdf + "' -"));
        if (!keep_.empty()) std::filesystem::copy_file(pdf, keep_, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(pdf);
        return text;
    }

    std::filesystem::path program_;
    // pdftotext's crop of the page for the text returned, and further crops read into extraTexts_.
    std::string crop_;
    std::vector<std::string> extraCrops_;
    std::vector<std::string> extraTexts_;
    std::string keep_;  // where Print keeps a copy of the PDF, when set
};

} // namespace

TEST_F(DemoTemplates, DailyReportGroupSumsAndGrandTotalEqualTheDatabase)
{
    const auto lines = Lines(Print("科室收入日报"));
    const std::string where = "where v.就诊时间 >= '2026-10-01 00:00:00' and v.就诊时间 <= '2026-10-07 23:59:59'";
    const auto depts = Rows("select k.科室名称, count(*), sum(case when v.初复诊 = '初诊' then 1 else 0 end), "
                            "sum(v.药品费), sum(v.总金额) from 门诊就诊 v join 科室 k on k.科室编码 = v.科室编码 " +
                            where + " group by k.科室编码 order by k.科室编码");
    ASSERT_GT(depts.size(), 10u);
    const auto groups = After(lines, "小计");
    ASSERT_EQ(groups.size(), depts.size());
    for (std::size_t i = 0; i < depts.size(); ++i) {
        const auto& d = depts[i];
        EXPECT_EQ(groups[i], (std::vector<std::string>{d[1], d[2], Money(std::stod(d[3])), Money(std::stod(d[4]))}))
            << d[0];
    }
    const auto total = Rows("select count(*), sum(case when v.初复诊 = '初诊' then 1 else 0 end), sum(v.药品费), "
                            "sum(v.总金额) from 门诊就诊 v " + where)[0];
    EXPECT_EQ(After(lines, "总计"), (std::vector<std::vector<std::string>>{
                                        {total[0], total[1], Money(std::stod(total[2])), Money(std::stod(total[3]))}}));
}

TEST_F(DemoTemplates, DepartmentsDoctorsVisitsCountAndSumLikeTheDatabase)
{
    const std::string text = Print("科室医生就诊明细");
    const auto lines = Lines(text);
    const std::string where = "where v.就诊时间 >= '2026-10-08 00:00:00' and v.就诊时间 <= '2026-10-08 23:59:59'";
    // Departments: "<name> 共 N 人次 amount"; doctors the same one level down.
    for (const char* level : {"k.科室名称", "d.姓名"}) {
        const auto expected =
            Rows(std::string("select ") + level + ", count(*), sum(v.总金额) from 门诊就诊 v join 科室 k on k.科室编码 = "
                 "v.科室编码 join 医生 d on d.医生编码 = v.医生编码 " + where +
                 " group by k.科室编码, " + (std::string(level) == "d.姓名" ? "d.医生编码" : "k.科室编码") +
                 " order by k.科室编码, d.医生编码");
        ASSERT_GT(expected.size(), 5u);
        std::vector<std::vector<std::string>> want, got;
        for (const auto& e : expected) want.push_back({e[0], e[1], Money(std::stod(e[2]))});
        for (const auto& l : lines)
            if (l.size() == 5 && l[1] == "共" && l[3] == "人次") {
                const bool dept = std::string(level) == "k.科室名称";
                // Department names end in 科; doctors' names do not.
                const bool isDept = l[0].size() >= 3 && l[0].compare(l[0].size() - 3, 3, "科") == 0;
                if (dept == isDept) got.push_back({l[0], l[2], l[4]});
            }
        EXPECT_EQ(got, want) << level;
    }
    const auto total = Rows("select count(*), sum(v.总金额) from 门诊就诊 v " + where)[0];
    const auto summary = After(lines, "总计");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0], (std::vector<std::string>{total[0], "人次", Money(std::stod(total[1]))}));
}

TEST_F(DemoTemplates, MonthsAcrossShowEveryNumberWholeAndTotalLikeTheDatabase)
{
    const auto lines = Lines(Print("科室月收入横表"));
    const std::string where = "where 就诊时间 >= '2026-01-01 00:00:00' and 就诊时间 <= '2026-12-31 23:59:59'";
    // Each department's row: its twelve months and the year, every number whole on its line.
    const auto rows = Rows("select k.科室名称, " + [] {
        std::string cols;
        for (int m = 1; m <= 12; ++m)
            cols += "sum(case when cast(substr(v.就诊时间, 6, 2) as integer) = " + std::to_string(m) +
                    " then v.总金额 else 0 end), ";
        return cols;
    }() + "sum(v.总金额) from 门诊就诊 v join 科室 k on k.科室编码 = v.科室编码 " + std::string("where v.") +
                               where.substr(6, where.find(" and ") - 6) + " and v." + where.substr(where.find(" and ") + 5) +
                               " group by k.科室编码 order by k.科室编码");
    ASSERT_GT(rows.size(), 10u);
    for (const auto& r : rows) {
        const auto got = After(lines, r[0]);
        ASSERT_EQ(got.size(), 1u) << r[0];
        std::vector<std::string> want;
        for (std::size_t i = 1; i < r.size(); ++i) want.push_back(Money(std::stod(r[i])));
        EXPECT_EQ(got[0], want) << r[0];
    }
    const auto months = Rows("select cast(substr(就诊时间, 6, 2) as integer) m, sum(总金额) from 门诊就诊 " + where +
                             " group by m order by m");
    ASSERT_EQ(months.size(), 12u);
    std::vector<std::string> want;
    double year = 0;
    for (const auto& m : months) {
        want.push_back(Money(std::stod(m[1])));
        year += std::stod(m[1]);
    }
    EXPECT_EQ(After(lines, "合计"), (std::vector<std::vector<std::string>>{want}));
    EXPECT_EQ(want[9], "1,072,091.03");
    const auto total = Rows("select sum(总金额) from 门诊就诊 " + where)[0];
    bool found = false;
    for (const auto& l : lines)
        found = found || (l.size() == 1 && l[0] == "全年合计：" + Money(std::stod(total[0])));
    EXPECT_TRUE(found) << Money(year);
}

TEST_F(DemoTemplates, DiagnosesSplitAcrossPagesPrintEveryVisitOnce)
{
    const std::string text = Print("科室诊断汇总");
    const auto lines = Lines(text);
    const std::string where = "where 就诊时间 >= '2026-10-01 00:00:00' and 就诊时间 <= '2026-10-07 23:59:59'";
    // One line per visit: "mm-dd hh:nn name diagnosis"; none lost or doubled at a page end.
    const auto visits = Rows("select substr(v.就诊时间, 6, 11), p.姓名, v.诊断 from 门诊就诊 v join 病人 p on p.病人ID = "
                             "v.病人ID " + std::string("where v.") + where.substr(6, where.find(" and ") - 6) + " and v." +
                             where.substr(where.find(" and ") + 5) + " order by v.科室编码, v.就诊时间, v.就诊ID");
    ASSERT_GT(visits.size(), 500u);
    std::vector<std::vector<std::string>> want, got;
    for (const auto& v : visits) {
        const std::string when = v[0];
        want.push_back({when.substr(0, 5), when.substr(6, 5), v[1], v[2]});
    }
    const std::regex stamp("^\\d\\d-\\d\\d$");
    for (const auto& l : lines)
        if (l.size() == 4 && std::regex_match(l[0], stamp)) got.push_back(l);
    EXPECT_EQ(got, want);
    const auto total = Rows("select count(*), sum(总金额) from 门诊就诊 " + where)[0];
    bool found = false;
    for (const auto& l : lines)
        found = found || (l.size() == 4 && l[0] == "共" && l[1] == total[0] && l[3] == Money(std::stod(total[1])));
    EXPECT_TRUE(found) << total[0] << " " << total[1];
    // Several pages, one split band continuing on the next.
    EXPECT_NE(text.find("\f"), std::string::npos);
}

// The automatic report of the cross-tab query for 2026: every number of its total row is shown whole,
// the October total (the widest) included, and equals the database's sums.
TEST_F(DemoTemplates, AutomaticCrossTabShowsEveryTotalWhole)
{
    const auto lines = Lines(Print("科室月收入交叉表", {QStringLiteral("0=2026-01-01"), QStringLiteral("1=2026-12-31 23:59:59")},
                                   false));
    const std::string where = "where 就诊时间 >= '2026-01-01 00:00:00' and 就诊时间 <= '2026-12-31 23:59:59'";
    const auto months = Rows("select cast(substr(就诊时间, 6, 2) as integer) m, sum(总金额) from 门诊就诊 " + where +
                             " group by m order by m");
    ASSERT_EQ(months.size(), 12u);
    std::vector<std::string> want;
    for (const auto& m : months) want.push_back(Money(std::stod(m[1])));
    want.push_back(Money(std::stod(Rows("select sum(总金额) from 门诊就诊 " + where)[0][0])));
    EXPECT_EQ(want[9], "1,072,091.03");
    EXPECT_EQ(After(lines, "合计"), (std::vector<std::vector<std::string>>{want}));
}

// Two sub-reports side by side: department totals on the left (from groups over an invisible data
// band), every row on the right, continuing over the next pages; both equal the database's sums, and
// the report goes on below the longer one.
TEST_F(DemoTemplates, SideBySideSubReportsTotalLikeTheDatabase)
{
    // The left and right halves of the A4 pages (points), read apart.
    crop_ = "-x 0 -y 0 -W 259 -H 842";
    extraCrops_ = {"-x 259 -y 0 -W 336 -H 842"};
    const auto left = Lines(Print("科室收入对照"));
    ASSERT_EQ(extraTexts_.size(), 1u);
    const std::string rightText = extraTexts_[0];
    const auto right = Lines(rightText);
    const std::string where = "where v.就诊时间 >= '2026-10-01 00:00:00' and v.就诊时间 <= '2026-10-07 23:59:59'";
    const auto depts = Rows("select k.科室名称, count(*), sum(v.总金额) from 门诊就诊 v join 科室 k on k.科室编码 = "
                            "v.科室编码 " + where + " group by k.科室编码 order by k.科室编码");
    ASSERT_GT(depts.size(), 10u);
    std::vector<std::vector<std::string>> want, got;
    for (const auto& d : depts) want.push_back({d[0], d[1], Money(std::stod(d[2]))});
    for (const auto& l : left)
        if (l.size() == 3 && l[0] != "合计" && l[0] != "科室") got.push_back(l);
    EXPECT_EQ(got, want);
    const auto total = Rows("select count(*), sum(v.总金额) from 门诊就诊 v " + where)[0];
    const std::vector<std::string> totalLine{"合计", total[0], Money(std::stod(total[1]))};
    EXPECT_EQ(After(left, "合计").size(), 1u);
    EXPECT_EQ(After(right, "合计").size(), 1u);
    for (const auto* side : {&left, &right}) {
        for (const auto& l : *side) {
            if (!l.empty() && l[0] == "合计") {
                EXPECT_EQ(l, totalLine);
            }
        }
    }
    // Every row once on the right, in order, over more than one page.
    const auto rows = Rows("select k.科室名称, substr(v.就诊时间, 1, 10), count(*), sum(v.总金额) from 门诊就诊 v join 科室 k "
                           "on k.科室编码 = v.科室编码 " + where +
                           " group by k.科室编码, substr(v.就诊时间, 1, 10) order by k.科室编码, substr(v.就诊时间, 1, 10)");
    std::vector<std::vector<std::string>> wantRows, gotRows;
    for (const auto& r : rows) wantRows.push_back({r[0], r[1], r[2], Money(std::stod(r[3]))});
    for (const auto& l : right)
        if (l.size() == 4 && l[1].size() == 10 && l[1][4] == '-') gotRows.push_back(l);
    EXPECT_EQ(gotRows, wantRows);
    EXPECT_NE(rightText.find("\f"), std::string::npos);
}

// The daily report under the clinic's logo in every picture kind: each logo shows its red block, blue
// disc and green triangle on the page; the metafiles are drawings in the file, the others its images.
TEST_F(DemoTemplates, DailyReportShowsTheLogoInEveryPictureKind)
{
    const test::TempFolder folder("vantaro-demo-logos");
    keep_ = folder / "logos.pdf";
    const std::string text = Print("门诊日报");
    EXPECT_NE(text.find("门诊日报"), std::string::npos) << text;
    for (const char* label : {"位图（RLE8）", "PNG 图标", "JPEG", "增强型图元文件", "Windows图元文件"})
        EXPECT_NE(text.find(label), std::string::npos) << label;
    // Bitmap, icon, PNG icon and JPEG are images; the two metafiles are not.
    const std::string images = ShellOutput("pdfimages -list '" + keep_ + "'");
    int pictures = 0;
    std::istringstream rows(images);
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        std::string page, num, type;
        fields >> page >> num >> type;
        pictures += type == "image";  // an icon's mask is listed as its own row
    }
    EXPECT_EQ(pictures, 4) << images;

    ASSERT_EQ(std::system(("pdftoppm -r 96 -f 1 -l 1 -png -singlefile '" + keep_ + "' '" + (folder / "page") + "'").c_str()), 0);
    const QImage page(QString::fromStdString(folder / "page.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(test::LogosInColour(page), (std::vector<int>{6, 6, 6}));
}
