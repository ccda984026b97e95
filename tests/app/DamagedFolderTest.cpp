// Damaged program folders under the report command: each damage is refused with a message that says
// which file (and where in it) is at fault, the command exits with 1, and no file changes.
#include "AppFixture.h"
#include "support/Shell.h"

#include "app/HeadlessReport.h"
#include "app/QueryWorkflow.h"
#include "base/Error.h"
#include "base/TextOps.h"

#include <functional>
#include <map>
#include <sstream>

#include <sys/stat.h>

using namespace vantaro;
using namespace vantaro::test;

namespace {

class DamagedFolder : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        Exec(db, "create table 门诊 (编号 integer, 科室 varchar(4), 金额 float);"
                 "insert into 门诊 values (1, '01', 12.5), (2, '02', 30), (3, '01', 7.25);");
        sqlite3_close(db);
        WriteGb(folder / "vantaro.ini", kIni);
        WriteGb(folder / "查询库" / "收入.qry",
                "select 编号, 科室, 金额 from 门诊 where 1=1\r\n"
                "{and 科室=<0|科室|KS||>}\r\n"
                "order by 编号\r\n");
        // Files a failed run must leave as they are, the outputs among them.
        WriteGb(folder / "out.pdf", "old pdf");
        WriteGb(folder / "out.frp", "old frp");
    }

    // Every file of the folder with its bytes.
    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        std::error_code ec; // a link in a circle has no status
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file(ec))
                files[e.path().string()] = ReadBytes(e.path());
        return files;
    }

    // Runs the command as main does and returns its exit code; the console text lands in `output`.
    int Run(const std::string& query, std::vector<std::pair<int, std::string>> params = {})
    {
        THeadlessRequest r;
        r.Query = query;
        r.Params = std::move(params);
        r.PdfFile = (folder / "out.pdf").string();
        r.FrpFile = (folder / "out.frp").string();
        std::ostringstream captured;
        std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
        const int code = HeadlessMain(Folder(), r);
        std::cerr.rdbuf(saved);
        output = captured.str();
        return code;
    }

    static constexpr const char* kIni = "[system]\r\nDateMask=yyyy-mm-dd\r\nFloatMask=#,##0.00\r\n"
                                        "Left=20\r\nTop=20\r\nRight=20\r\nBottom=20\r\nBackcolor=clSilver\r\n";
    std::string output;
};

} // namespace

TEST_F(DamagedFolder, EachDamageIsRefusedNamingWhereAndChangesNothing)
{
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
        std::vector<std::string> says;
    };
    // Each case has a folder of its own: the query file's full name is known once it is made.
    const std::string query = "<the query file>";
    const Case cases[] = {
        {"a block left open",
         [](const auto& f) { WriteGb(f / "查询库" / "收入.qry", "select * from 门诊 where 1=1\r\n  {and 科室=<0|科室|KS||>\r\n"); },
         {query, "第 2 行第 3 列", "“{”没有对应的“}”"}},
        {"a block opened inside another",
         [](const auto& f) { WriteGb(f / "查询库" / "收入.qry", "select * from 门诊 where 1=1 {and 科室=<0|科室|KS||> {and 1=1}\r\n"); },
         {query, "第 1 行第 28 列", "下一个“{”（第 1 行第 48 列）"}},
        {"a placeholder left open",
         [](const auto& f) { WriteGb(f / "查询库" / "收入.qry", "select * from 门诊 where 1=1\r\n{and 科室=<0|科室|KS||}\r\n"); },
         {query, "第 2 行第 9 列", "“<”", "没有对应的“>”"}},
        {"a block without placeholder",
         [](const auto& f) { WriteGb(f / "查询库" / "收入.qry", "select * from 门诊 where 1=1 {and 科室='01'}\r\n"); },
         {query, "第 1 行第 28 列", "没有参数"}},
        {"a placeholder index beyond the slots",
         [](const auto& f) { WriteGb(f / "查询库" / "收入.qry", "select * from 门诊 where 1=1 {and 科室=<9|科室|KS||>}\r\n"); },
         {query, "<9|科室|KS||>", "不是 0 到 7 之间的整数"}},
        {"a placeholder index that is no number",
         [](const auto& f) { WriteGb(f / "查询库" / "收入.qry", "select * from 门诊 where 1=1 {and 科室=<x|科室|KS||>}\r\n"); },
         {query, "<x|科室|KS||>", "“x”不是 0 到 7 之间的整数"}},
        {"a top margin that leaves no room on the page",
         [](const auto& f) { WriteGb(f / "vantaro.ini", ReplaceAll(kIni, "Top=20", "Top=1000")); },
         {"vantaro.ini", "Top=1000", "页边距太大"}},
        {"a bottom margin that leaves no room on the page",
         [](const auto& f) { WriteGb(f / "vantaro.ini", ReplaceAll(kIni, "Bottom=20", "Bottom=1100")); },
         {"vantaro.ini", "Bottom=1100", "页边距太大"}},
        {"side margins that leave no width",
         [](const auto& f) { WriteGb(f / "vantaro.ini", ReplaceAll(kIni, "Left=20", "Left=900")); },
         {"vantaro.ini", "Left=900", "页边距太大"}},
        // A negative margin puts rows off the paper: refused as one too large is.
        {"a negative top margin",
         [](const auto& f) { WriteGb(f / "vantaro.ini", ReplaceAll(kIni, "Top=20", "Top=-100")); },
         {"vantaro.ini", "Top=-100", "负数"}},
        {"a negative left margin",
         [](const auto& f) { WriteGb(f / "vantaro.ini", ReplaceAll(kIni, "Left=20", "Left=-100000")); },
         {"vantaro.ini", "Left=-100000", "负数"}},
        // Under the template's name stands something that is no template: the report it would give
        // is not silently replaced by the automatic one.
        {"a template that is a folder",
         [](const auto& f) {
             WriteGb(f / "vantaro.ini", std::string(kIni) + "AutoUseTemplate=1\r\n");
             std::filesystem::create_directory(f / "查询库" / "收入.frf");
         },
         {"收入.frf", "不是普通文件"}},
        {"a template that is a pipe",
         [](const auto& f) {
             WriteGb(f / "vantaro.ini", std::string(kIni) + "AutoUseTemplate=1\r\n");
             ASSERT_EQ(mkfifo((f / "查询库" / "收入.frf").c_str(), 0600), 0);
         },
         {"收入.frf", "不是普通文件"}},
        {"a template that links to a device",
         [](const auto& f) {
             WriteGb(f / "vantaro.ini", std::string(kIni) + "AutoUseTemplate=1\r\n");
             std::filesystem::create_symlink("/dev/zero", f / "查询库" / "收入.frf");
         },
         {"收入.frf", "不是普通文件"}},
        {"a template that links to itself",
         [](const auto& f) {
             WriteGb(f / "vantaro.ini", std::string(kIni) + "AutoUseTemplate=1\r\n");
             std::filesystem::create_symlink(f / "查询库" / "收入.frf", f / "查询库" / "收入.frf");
         },
         {"收入.frf", "不是普通文件"}},
        {"an empty template",
         [](const auto& f) {
             WriteGb(f / "vantaro.ini", std::string(kIni) + "AutoUseTemplate=1\r\n");
             WriteGb(f / "查询库" / "收入.frf", "");
         },
         {"收入.frf", "空文件"}},
        {"a list whose SQL is broken",
         [](const auto& f) { WriteGb(f / "dict.dat", "KS;esCombobox;select nope from 科室表;\r\n"); },
         {"dict.dat", "“KS”一项的取值 SQL 出错", "no such column: nope"}},
        // A reporting tool reads: a query that would write is refused by the database, and the file
        // that holds it is named. The database file stays as it was (the snapshot below).
        {"a query that deletes",
         [](const auto& f) { WriteGb(f / "查询库" / "收入.qry", "delete from 门诊 returning *\r\n"); },
         {query, "attempt to write a readonly database", "AllowWrites=1"}},
        {"a query that updates",
         [](const auto& f) { WriteGb(f / "查询库" / "收入.qry", "update 门诊 set 金额 = 0 returning *\r\n"); },
         {query, "attempt to write a readonly database"}},
        {"a database file that is no database",
         [](const auto& f) { WriteGb(f / "hospital.db", "this is not a database, just text"); },
         {"无法连接数据库文件", "hospital.db", "vantaro.ini", "file is not a database"}},
        {"an ODBC data source that does not exist",
         [](const auto& f) { WriteGb(f / "vantaro.ini", std::string(kIni) + "[OVRA]\r\nDriver=ODBC\r\nDatabase=无此数据源\r\n"); },
         {"无法连接ODBC 数据源 无此数据源", "vantaro.ini 的 [OVRA] 节", "Data source name not found"}},
        {"a port that is no number",
         [](const auto& f) { WriteGb(f / "vantaro.ini", std::string(kIni) + "[OVRA]\r\nDriver=PostgreSQL\r\nPort=54x\r\n"); },
         {"vantaro.ini 的 [OVRA] 节中 Port=54x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.damage(folder);
        const auto before = Snapshot();
        EXPECT_EQ(Run("收入"), 1);
        for (const std::string& said : c.says) {
            const std::string part = said == query ? (folder / "查询库" / "收入.qry").string() : said;
            EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output;
        }
        EXPECT_EQ(Snapshot(), before);
    }
}

// A configuration file that is not INI text still lets the program run, on its defaults, but the
// run warns naming the file.
TEST_F(DamagedFolder, AGarbledConfigurationIsNamedAsAWarning)
{
    std::ofstream(folder / "vantaro.ini", std::ios::binary) << std::string("\x7f" "ELF\x02\x01\x00\x00garbage\xff\xfe\n", 18)
                                                          << std::string(200, '\0') << "\nmore garbage\n";
    EXPECT_EQ(Run("收入", {{0, "内科"}}), 0) << output;
    EXPECT_NE(output.find("警告：配置文件“" + (folder / "vantaro.ini").string() + "”有 "), std::string::npos) << output;
    EXPECT_NE(output.find("没有 [system] 节"), std::string::npos) << output;

    // A sound one says nothing.
    WriteGb(folder / "vantaro.ini", std::string(kIni) + "; a comment\r\n# another\r\n\r\n");
    EXPECT_EQ(Run("收入", {{0, "内科"}}), 0) << output;
    EXPECT_EQ(output.find("配置文件"), std::string::npos) << output;
}

// Values the database keeps that their column's type cannot read: the report, the export and the
// grid print agree on each. A date column's text that is no date is printed and exported as it
// stands; 'NaN' or 'Infinity' in a number column stops every command naming the column and the row.
TEST_F(DamagedFolder, TheCommandsAgreeOnValuesTheirColumnCannotRead)
{
    struct Case {
        const char* what;
        const char* insert;
        const char* says; // empty: every command writes its file
    };
    const Case cases[] = {
        {"a date text that is no date", "insert into 坏值 values (2, '2026-13-45', 1.5)", ""},
        {"NaN in a number column", "insert into 坏值 values (2, '2026-01-02', 'NaN')", "字段“金额”第 2 行的值“NaN”不是有效的数字"},
        {"Infinity in a number column", "insert into 坏值 values (2, '2026-01-02', 'Infinity')",
         "字段“金额”第 2 行的值“Infinity”不是有效的数字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        Exec(db, "create table 坏值 (编号 integer, 日期 datetime, 金额 float);"
                 "insert into 坏值 values (1, '2026-01-01', 2.5);");
        Exec(db, c.insert);
        sqlite3_close(db);
        WriteGb(folder / "vantaro.ini", std::string(kIni) + "AutoFitWidth=1\r\n");
        WriteGb(folder / "查询库" / "坏值.qry", "select 编号, 日期, 金额 from 坏值 order by 编号\r\n");
        for (THeadlessCommand command : {THeadlessCommand::Report, THeadlessCommand::Export, THeadlessCommand::GridPrint}) {
            THeadlessRequest r;
            r.Command = command;
            r.Query = "坏值";
            const std::string file = (folder / (command == THeadlessCommand::Export ? "out.xlsx" : "out.pdf")).string();
            std::filesystem::remove(file);
            if (command == THeadlessCommand::Export) {
                r.Format = TExportFormat::Xlsx;
                r.ExportFile = file;
            } else {
                r.PdfFile = file;
            }
            std::ostringstream captured;
            std::streambuf* saved = std::cerr.rdbuf(captured.rdbuf());
            const int code = HeadlessMain(Folder(), r);
            std::cerr.rdbuf(saved);
            const std::string said = captured.str();
            if (*c.says) {
                EXPECT_EQ(code, 1) << static_cast<int>(command) << said;
                EXPECT_NE(said.find(c.says), std::string::npos) << static_cast<int>(command) << said;
            } else {
                EXPECT_EQ(code, 0) << static_cast<int>(command) << said;
                EXPECT_TRUE(std::filesystem::exists(file)) << static_cast<int>(command);
                if (command != THeadlessCommand::Export) {
                    const std::string text = ShellOutput("pdftotext '" + file + "' -");
                    EXPECT_NE(text.find("2026-13-45"), std::string::npos) << static_cast<int>(command) << text;
                }
            }
        }
    }
}

TEST_F(DamagedFolder, MissingOrUnreadableMarginsAndColourTakeTheirDefaults)
{
    WriteGb(folder / "vantaro.ini", "[system]\r\nTop=abc\r\nBackcolor=\r\n");
    EXPECT_EQ(Run("收入", {{0, "内科"}}), 0) << output;
    EXPECT_NE(ReadBytes(folder / "out.pdf").rfind("%PDF", 0), std::string::npos);
}

// In the window a damaged query is shown, to be mended and saved, but it does not run as it stands.
TEST_F(DamagedFolder, ADamagedQueryIsShownButDoesNotRun)
{
    const std::string text = "select * from 门诊 where 1=1\r\n{and 科室=<0|科室|KS||>\r\n";
    WriteGb(folder / "查询库" / "收入.qry", text);
    TQueryWorkflow workflow(Folder());
    workflow.Start();
    bool shown = false;
    EXPECT_THROW(workflow.SelectQuery("收入", [&] { shown = true; }), Error);
    EXPECT_TRUE(shown);
    EXPECT_EQ(workflow.QueryFileText(), text);
    EXPECT_EQ(workflow.ParameterCount(), 0);
    EXPECT_FALSE(workflow.Run([](int) { return std::string(); }).Executed);
}

// A dictionary line short of its fields reads as far as it goes; the lines after it count as ever and
// the run says where the short line is.
TEST_F(DamagedFolder, AShortDictionaryLineIsNamedAndTheOthersStillCount)
{
    WriteGb(folder / "dict.dat", "RQ;esDate;;\r\n\r\nKS esCombobox select 编号,名称 from 科室表\r\nKS;esString;;\r\n");
    EXPECT_EQ(Run("收入", {{0, "01"}}), 0) << output;
    EXPECT_NE(output.find("收入: 2 行"), std::string::npos) << output;
    EXPECT_NE(output.find("dict.dat”第 3 行不完整"), std::string::npos) << output;
    EXPECT_NE(output.find("KS esCombobox"), std::string::npos) << output;
}

// Query files as editors and accidents leave them: what would change the statement unseen is refused
// naming the file and the place; line ends, a byte-order mark and very long lines run as written.
TEST_F(DamagedFolder, QueryFileEncodings)
{
    const std::string query = "<the query file>";
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("select * from t"))
        utf16 += std::string(1, c) + '\0';
    const std::string longLine = "select 编号 from 门诊 /*" + std::string(1 << 20, 'x') + "*/ where 编号 > 1\r\n";
    struct Case {
        const char* what;
        std::string bytes;   // the file as it lies on disk
        int exitCode;
        std::vector<std::string> says;
    } cases[] = {
        {"a NUL in the middle", std::string("select 编号 from 门诊 where 编号 > 1") + '\0' + " and 编号 > 2\r\n", 1,
         {query, "第 1 行第 31 列", "空字符"}},
        {"a stray closing brace", "select 编号 from 门诊 where 1=1\r\n and 编号 > 1 }\r\n", 1,
         {query, "第 2 行第 13 列", "“}”前面没有对应的“{”"}},
        {"a closing brace after the blocks",
         "select 编号 from 门诊 where 1=1 {and 科室=<0|科室|KS||>} }\r\n", 1, {query, "第 1 行第 50 列", "“}”"}},
        {"UTF-16", utf16, 1, {query, "空字符"}},
        {"CR line ends", "select 编号\rfrom 门诊\rwhere 编号 > 1\r", 0, {"收入: 2 行"}},
        {"LF line ends", "select 编号\nfrom 门诊\nwhere 编号 > 1\n", 0, {"收入: 2 行"}},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBFselect 编号 from 门诊 where 编号 > 1\r\n", 0, {"收入: 2 行"}},
        {"a line of a megabyte", longLine, 0, {"收入: 2 行"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const bool utf8 = c.bytes.rfind("\xEF\xBB\xBF", 0) == 0;
        const std::string bytes = utf8 || c.bytes.rfind("\xFF\xFE", 0) == 0 ? c.bytes : EncodeText(c.bytes, TextEncoding::Gb);
        std::ofstream(folder / "查询库" / "收入.qry", std::ios::binary | std::ios::trunc) << bytes;
        const auto before = Snapshot();
        EXPECT_EQ(Run("收入"), c.exitCode) << output;
        for (const std::string& said : c.says) {
            const std::string part = said == query ? (folder / "查询库" / "收入.qry").string() : said;
            EXPECT_NE(output.find(part), std::string::npos) << part << "\n" << output.substr(0, 2000);
        }
        if (c.exitCode != 0) {
            EXPECT_EQ(Snapshot(), before);
        }
    }
}
