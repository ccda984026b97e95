// The report command writing the report through the export filters (--xlsx, --csv, --html, --txt)
// beside --pdf and --frp: the arguments, and all files put in place together or none.
#include "AppFixture.h"

#include "app/HeadlessReport.h"
#include "base/Error.h"
#include "support/Shell.h"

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
        {"--report", "q", "--pdf", "a.pdf", "--xlsx-page-breaks"}, // an option of a file not given
        {"--report", "q", "--xlsx", "a.xlsx", "--csv-page-headers"},
        {"--export", "q", "--xlsx", "a.xlsx", "--xlsx-page-breaks"},
    };
    for (const auto& args : bad)
        EXPECT_THROW(ParseHeadlessArgs(args), Error) << args[2] << " " << args.back();
}

// The export options: each flag alone is a command's (the window does not start), and takes no value.
TEST(HeadlessReportExportArgs, PageBreakAndPageHeaderOptions)
{
    struct Case {
        std::vector<std::string> args;
        bool breaks, headers;
    };
    for (const Case& c : {Case{{"--report", "q", "--xlsx", "a.xlsx", "--csv", "b.csv"}, false, false},
                          Case{{"--report", "q", "--xlsx-page-breaks", "--xlsx", "a.xlsx"}, true, false},
                          Case{{"--report", "q", "--csv", "b.csv", "--csv-page-headers", "--xlsx", "a.xlsx"}, false, true}}) {
        const auto r = ParseHeadlessArgs(c.args);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->XlsxPageBreaks, c.breaks);
        EXPECT_EQ(r->CsvPageHeaders, c.headers);
    }
    EXPECT_THROW(ParseHeadlessArgs({"--xlsx-page-breaks"}), Error);  // asks for the command, which lacks its parts
    EXPECT_FALSE(IsHeadlessValueOption("--xlsx-page-breaks"));
    EXPECT_FALSE(IsHeadlessValueOption("--csv-page-headers"));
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

// Asked for, the workbook breaks its printed pages where the report's pages begin, and the CSV keeps
// the column titles every page repeats (else it has them once, at the top).
TEST_F(HeadlessReportExport, PageBreakAndPageHeaderOptionsReachTheFiles)
{
    if (std::system("command -v unzip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unzip is not installed";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
    Exec(db, "with recursive c(i) as (select 1 union all select i + 1 from c where i < 300) "
             "insert into 收入 select '科' || i, i from c;");
    sqlite3_close(db);
    auto count = [](const std::string& text, const std::string& piece) {
        std::size_t n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
        return n;
    };
    std::size_t pages = 0;
    for (bool asked : {false, true}) {
        THeadlessRequest r = Request();
        r.PdfFile.clear();
        r.HtmlFile.clear();
        r.TxtFile.clear();
        r.XlsxPageBreaks = r.CsvPageHeaders = asked;
        pages = static_cast<std::size_t>(RunHeadlessReport(Folder(), r, log).Pages);
        ASSERT_GT(pages, 2u);
        const std::string sheet = ShellOutput("unzip -p '" + r.XlsxFile + "' xl/worksheets/sheet1.xml");
        EXPECT_EQ(count(sheet, "<brk id="), asked ? pages - 1 : 0u);
        // The column title "科室" on every page, or once at the top.
        EXPECT_EQ(count(ReadBytes(folder / "out.csv"), "\"科室\""), asked ? pages : 1u);
    }
}

// Every file of one command is one target however it is spelled, whether or not it exists yet: a
// second spelling is refused naming both before the query runs, so no output silently overwrites
// another.
TEST_F(HeadlessReportExport, OneFileSpelledTwoWaysIsRefusedNamingBoth)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder / "o" / "sub");
    WriteGb(folder / "o" / "there.x", "old");
    fs::create_symlink(folder / "o" / "there.x", folder / "o" / "link.x");
    const fs::path cwd = fs::current_path();
    fs::current_path(folder);
    struct Case {
        std::string THeadlessRequest::*first;
        std::string a;
        std::string THeadlessRequest::*second;
        std::string b;
    } cases[] = {
        {&THeadlessRequest::PdfFile, "o/a.x", &THeadlessRequest::XlsxFile, "o/./a.x"},
        {&THeadlessRequest::CsvFile, "o/a.x", &THeadlessRequest::TxtFile, "o/sub/../a.x"},
        {&THeadlessRequest::FrpFile, (folder / "o" / "a.x").string(), &THeadlessRequest::HtmlFile, "o/a.x"},
        {&THeadlessRequest::XlsxFile, "o/there.x", &THeadlessRequest::CsvFile, "o/link.x"},
        {&THeadlessRequest::PdfFile, "o//a.x", &THeadlessRequest::TxtFile, "./o/a.x"},
    };
    for (const Case& c : cases) {
        THeadlessRequest r;
        r.Query = "收入";
        r.*c.first = c.a;
        r.*c.second = c.b;
        try {
            RunHeadlessReport(Folder(), r, log);
            ADD_FAILURE() << "no error for " << c.a << " and " << c.b;
        } catch (const Error& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find("不能是同一个文件"), std::string::npos) << said;
            EXPECT_NE(said.find("“" + c.a + "”"), std::string::npos) << said;
            EXPECT_NE(said.find("“" + c.b + "”"), std::string::npos) << said;
        }
    }
    fs::current_path(cwd);
    EXPECT_EQ(log.str(), "") << "nothing ran";
    EXPECT_FALSE(fs::exists(folder / "o" / "a.x"));
    EXPECT_EQ(ReadBytes(folder / "o" / "there.x"), "old");
}

} // namespace
