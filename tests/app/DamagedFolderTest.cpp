// Damaged program folders under the report command: each damage is refused with a message that says
// which file (and where in it) is at fault, the command exits with 1, and no file changes.
#include "AppFixture.h"

#include "app/HeadlessReport.h"
#include "app/QueryWorkflow.h"
#include "base/Error.h"
#include "base/TextOps.h"

#include <functional>
#include <map>
#include <sstream>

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
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file())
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
