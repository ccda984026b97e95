// The report command writing the report through the export filters (--xlsx, --csv, --html, --txt)
// beside --pdf and --frp: the arguments, and all files put in place together or none.
#include "AppFixture.h"

#include "app/HeadlessReport.h"
#include "base/Error.h"

#include <sstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {

TEST(HeadlessReportExportArgs, ReportTakesTheExportFormatsExportKeepsItsOwn)
{
    const auto r = ParseHeadlessArgs({"--report", "q", "--xlsx", "a.xlsx", "--csv=b.csv", "--html", "c.html", "--txt", "d.txt"});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Command, THeadlessCommand::Report);
    EXPECT_EQ(r->XlsxFile, "a.xlsx");
    EXPECT_EQ(r->CsvFile, "b.csv");
    EXPECT_EQ(r->HtmlFile, "c.html");
    EXPECT_EQ(r->TxtFile, "d.txt");
    EXPECT_TRUE(r->ExportFile.empty());

    const auto e = ParseHeadlessArgs({"--export", "q", "--xlsx", "a.xlsx"});
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->Command, THeadlessCommand::Export);
    EXPECT_EQ(e->ExportFile, "a.xlsx");
    EXPECT_TRUE(e->XlsxFile.empty());

    const std::vector<std::vector<std::string>> bad = {
        {"--report", "q", "--xls", "a.xls"},                      // the grid's formats only
        {"--report", "q", "--rtf", "a.rtf"},
        {"--report", "q", "--xlsx", "a.xlsx", "--xlsx", "b.xlsx"}, // given twice
        {"--export", "q", "--html", "a.html"},                    // the report's only
        {"--export", "q", "--xlsx", "a.xlsx", "--html", "a.html"},
        {"--grid-print", "q", "--pdf", "a.pdf", "--csv", "a.csv"},
        {"--report", "q", "--txt"},                               // no file
    };
    for (const auto& args : bad)
        EXPECT_THROW(ParseHeadlessArgs(args), Error) << args[2];
}

class HeadlessReportExport : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        Exec(db, "create table 收入 (科室 varchar(8), 金额 float);"
                 "insert into 收入 values ('内科', 1234.5), ('外科', 30), ('儿科', 7.25);");
        sqlite3_close(db);
        WriteGb(folder / "vantaro.ini", "[system]\r\nDateMask=yyyy-mm-dd\r\nFloatMask=#,##0.00\r\n");
        WriteGb(folder / "查询库" / "收入.qry", "select 科室, 金额 from 收入 order by 金额 desc\r\n");
    }

    THeadlessRequest Request()
    {
        THeadlessRequest r;
        r.Query = "收入";
        for (auto [file, name] : {std::pair{&r.PdfFile, "out.pdf"}, {&r.XlsxFile, "out.xlsx"}, {&r.CsvFile, "out.csv"},
                                  {&r.HtmlFile, "out.html"}, {&r.TxtFile, "out.txt"}})
            *file = (folder / name).string();
        return r;
    }

    std::ostringstream log;
};

TEST_F(HeadlessReportExport, WritesEveryFormatTogetherOrNone)
{
    // One target cannot be written: nothing is replaced.
    for (const char* name : {"out.pdf", "out.xlsx", "out.csv", "out.txt"}) WriteGb(folder / name, "old");
    std::filesystem::create_directory(folder / "out.html");
    EXPECT_THROW(RunHeadlessReport(Folder(), Request(), log), Error);
    for (const char* name : {"out.pdf", "out.xlsx", "out.csv", "out.txt"}) EXPECT_EQ(ReadBytes(folder / name), "old") << name;

    // The same file twice is refused before the query runs.
    THeadlessRequest same = Request();
    same.HtmlFile = same.CsvFile;
    EXPECT_THROW(RunHeadlessReport(Folder(), same, log), Error);

    std::filesystem::remove(folder / "out.html");
    RunHeadlessReport(Folder(), Request(), log);
    const std::string csv = ReadBytes(folder / "out.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(csv.find("\"内科\";\"1,234.50\""), std::string::npos) << csv;
    EXPECT_NE(ReadBytes(folder / "out.html").find(">1,234.50</td>"), std::string::npos);
    EXPECT_NE(ReadBytes(folder / "out.txt").find("1,234.50"), std::string::npos);
    EXPECT_EQ(ReadBytes(folder / "out.xlsx").rfind("PK", 0), 0u);
    EXPECT_NE(log.str().find("正在写入 xlsx"), std::string::npos) << log.str();
    std::size_t temporaries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) temporaries += e.path().filename().string().front() == '.';
    EXPECT_EQ(temporaries, 0u);
}

} // namespace
