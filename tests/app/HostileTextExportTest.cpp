// Texts a database hands over that no file format holds as they are (bytes that are not UTF-8, U+FFFF,
// a lone surrogate in three bytes) and texts a spreadsheet would run as formulas, through every
// writer of the grid (CSV, TXT, XLSX, XLS, RTF) and of the report (XLSX, CSV, web page, TXT): each file
// is read back by Python's readers (openpyxl, csv, a strict UTF-8 decode) and by LibreOffice, and
// every reader takes it and finds the text. Skipped without python3-openpyxl; the LibreOffice
// readings without soffice.
#include "AppFixture.h"

#include "app/HeadlessReport.h"
#include "base/OutputText.h"
#include "support/Shell.h"
#include "support/Soffice.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// What a file reads back as: per cell (row, column, both from 1) its kind and its value as JSON
// (ASCII only: "\ufffd"), from tests/support/read_back.py.
struct TReadBack {
    bool Readable = false;
    std::string Error;
    std::map<std::pair<int, int>, std::string> Values, Kinds;
    std::multiset<std::string> All;
};

const char* const kPython = "/usr/bin/python3";

bool PythonReadersAvailable()
{
    return std::system((std::string(kPython) + " -c 'import openpyxl' >/dev/null 2>&1").c_str()) == 0;
}

TReadBack ReadBack(const std::string& kind, const std::filesystem::path& file, const std::string& separator = {})
{
    const std::string script = std::string(VANTARO_TEST_DATA) + "/../support/read_back.py";
    const std::string out = ShellOutput(std::string(kPython) + " '" + script + "' " + kind + " '" + file.string() + "' '" +
                                        separator + "' 2>&1; echo \"exit=$?\"");
    TReadBack r;
    r.Readable = out.size() >= 7 && out.compare(out.size() - 7, 7, "exit=0\n") == 0;
    if (!r.Readable)
        r.Error = out;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int row = 0, col = 0;
        char kindOf[4] = {};
        int used = 0;
        if (std::sscanf(line.c_str(), "%d\t%d\t%3s\t%n", &row, &col, kindOf, &used) < 3 || used == 0)
            continue;
        const std::string value = line.substr(static_cast<std::size_t>(used));
        r.Values[{row, col}] = value;
        r.Kinds[{row, col}] = kindOf;
        r.All.insert(value);
    }
    return r;
}

// One hostile text: how it is stored, and what each kind of file gives back for it.
struct THostile {
    const char* What;
    const char* Sql;
    const char* Utf8;   // JSON: CSV and TXT (U+FFFD for what UTF-8 cannot hold)
    const char* Csv;    // JSON: with the apostrophe a formula-like text gets
    const char* Xlsx;   // JSON: the cell as written (openpyxl keeps "_xHHHH_" escapes as they stand)
    const char* Xls;    // as LibreOffice shows the XLS cell: "?" for what code page 936 lacks
    const char* Shown;  // as LibreOffice shows the XLSX cell (UTF-8)
};

const THostile kHostile[] = {
    {"invalid bytes", "CAST(X'41FF42FE80C0AF43' AS TEXT)", R"j("A\ufffdB\ufffd\ufffd\ufffd\ufffdC")j",
     R"j("A\ufffdB\ufffd\ufffd\ufffd\ufffdC")j", R"j("A\ufffdB\ufffd\ufffd\ufffd\ufffdC")j", "A?B????C",
     "A\xEF\xBF\xBD" "B\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "C"},
    {"U+FFFF", "CAST(X'41EFBFBF42' AS TEXT)", R"j("A\uffffB")j", R"j("A\uffffB")j", R"j("A_xFFFF_B")j", "A?B", nullptr},
    {"lone surrogate", "CAST(X'41EDA08042' AS TEXT)", R"j("A\ufffdB")j", R"j("A\ufffdB")j", R"j("A_xD800_B")j", "A???B", nullptr},
    {"formula", "'=HYPERLINK(\"http://example.invalid/\",\"点我\")'",
     R"j("=HYPERLINK(\"http://example.invalid/\",\"\u70b9\u6211\")")j",
     R"j("'=HYPERLINK(\"http://example.invalid/\",\"\u70b9\u6211\")")j",
     R"j("=HYPERLINK(\"http://example.invalid/\",\"\u70b9\u6211\")")j", "=HYPERLINK(\"http://example.invalid/\",\"点我\")",
     "=HYPERLINK(\"http://example.invalid/\",\"点我\")"},
    {"sum", "'-2+3'", R"j("-2+3")j", R"j("'-2+3")j", R"j("-2+3")j", "-2+3", "-2+3"},
    {"at", "'@SUM(1)'", R"j("@SUM(1)")j", R"j("'@SUM(1)")j", R"j("@SUM(1)")j", "@SUM(1)", "@SUM(1)"},
    {"literal escape", "'_x0041_'", R"j("_x0041_")j", R"j("_x0041_")j", R"j("_x005F_x0041_")j", "_x0041_", "_x0041_"},
};
constexpr int kCount = static_cast<int>(std::size(kHostile));

class HostileTextExport : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        if (!PythonReadersAvailable())
            GTEST_SKIP() << "python3-openpyxl is not installed (scripts/deps.sh installs it)";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        Exec(db, "create table 文字 (编号 integer, 内容 text, 金额 float)");
        for (int i = 0; i < kCount; ++i)
            Exec(db, ("insert into 文字 values (" + std::to_string(i + 1) + ", " + kHostile[i].Sql + ", -12.5)").c_str());
        sqlite3_close(db);
        WriteGb(folder / "查询库" / "文字.qry", "select 编号, 内容, 金额 from 文字 order by 编号\r\n");
    }

    std::filesystem::path Export(TExportFormat format, const std::string& name)
    {
        THeadlessRequest r;
        r.Command = THeadlessCommand::Export;
        r.Query = "文字";
        r.Format = format;
        r.ExportFile = (folder / name).string();
        RunHeadlessExport(folder.string(), r, log);
        return r.ExportFile;
    }

    std::ostringstream log;
};

// The text column of each data row (the title row first).
TEST_F(HostileTextExport, EveryGridWriterGivesFilesTheirReadersTakeWithTheTextKept)
{
    const auto csv = Export(TExportFormat::Csv, "g.csv");
    const auto txt = Export(TExportFormat::Txt, "g.txt");
    const auto xlsx = Export(TExportFormat::Xlsx, "g.xlsx");
    const auto xls = Export(TExportFormat::Xls, "g.xls");
    const auto rtf = Export(TExportFormat::Rtf, "g.rtf");
    // The CSV's count (5 stray bytes, one surrogate), the workbook's (the surrogate is kept there).
    EXPECT_NE(log.str().find(ReplacedTextNotice(6)), std::string::npos) << log.str();
    EXPECT_NE(log.str().find(ReplacedTextNotice(5)), std::string::npos) << log.str();

    const TReadBack c = ReadBack("csv", csv, ";"), t = ReadBack("csv", txt, "\t"), x = ReadBack("xlsx", xlsx);
    ASSERT_TRUE(c.Readable) << c.Error;
    ASSERT_TRUE(t.Readable) << t.Error;
    ASSERT_TRUE(x.Readable) << x.Error;
    for (int i = 0; i < kCount; ++i) {
        const THostile& h = kHostile[i];
        EXPECT_EQ(c.Values.at({i + 2, 2}), h.Csv) << h.What;
        EXPECT_EQ(t.Values.at({i + 2, 2}), h.Utf8) << h.What;
        EXPECT_EQ(x.Values.at({i + 2, 2}), h.Xlsx) << h.What;
        EXPECT_EQ(x.Kinds.at({i + 2, 2}), "s") << h.What;
        // Numbers keep their sign and no apostrophe.
        EXPECT_EQ(c.Values.at({i + 2, 3}), R"j("-12.5")j") << h.What;
        EXPECT_EQ(x.Values.at({i + 2, 3}), "-12.5") << h.What;
    }
    EXPECT_TRUE(ReadBack("rtf", rtf).Readable);

    if (!SofficeAvailable())
        GTEST_SKIP() << "soffice is not installed: the LibreOffice readings are left out";
    const auto shownXls = CalcCells(xls);
    const auto shownXlsx = CalcCells(xlsx);
    const auto shownCsv = CalcCells(csv, "Text - txt - csv (StarCalc):59,34,76");
    const std::string rtfText = SofficeConvert(rtf, "txt", "txt:Text (encoded):UTF8");
    ASSERT_EQ(shownXls.size(), static_cast<std::size_t>(kCount + 1));
    ASSERT_EQ(shownXlsx.size(), static_cast<std::size_t>(kCount + 1));
    ASSERT_EQ(shownCsv.size(), static_cast<std::size_t>(kCount + 1));
    for (int i = 0; i < kCount; ++i) {
        const THostile& h = kHostile[i];
        EXPECT_EQ(shownXls[i + 1].at(1), h.Xls) << h.What;
        if (h.Shown) {
            EXPECT_EQ(shownXlsx[i + 1].at(1), h.Shown) << h.What;
        }
        // The spreadsheet shows the text, not what a formula would give.
        EXPECT_EQ(shownCsv[i + 1].at(1).find("点我") != std::string::npos, std::string(h.What) == "formula") << h.What;
        EXPECT_NE(shownCsv[i + 1].at(1), "点我") << h.What;
    }
    EXPECT_EQ(shownXlsx[2].at(1), "A\xEF\xBF\xBF" "B");  // U+FFFF back from its escape
    EXPECT_NE(rtfText.find("A\xEF\xBF\xBD" "B\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "C"), std::string::npos) << rtfText;
    EXPECT_NE(rtfText.find("=HYPERLINK("), std::string::npos) << rtfText;
}

TEST_F(HostileTextExport, EveryReportWriterGivesFilesTheirReadersTakeWithTheTextKept)
{
    THeadlessRequest r;
    r.Command = THeadlessCommand::Report;
    r.Query = "文字";
    r.XlsxFile = (folder / "r.xlsx").string();
    r.CsvFile = (folder / "r.csv").string();
    r.HtmlFile = (folder / "r.html").string();
    r.TxtFile = (folder / "r.txt").string();
    // The report reads its text through the database driver, which already hands invalid bytes over
    // as U+FFFD: what the writers must still guarantee is files their readers take, and no formula.
    RunHeadlessReport(folder.string(), r, log);

    const TReadBack x = ReadBack("xlsx", r.XlsxFile), c = ReadBack("csv", r.CsvFile, ";");
    const TReadBack h = ReadBack("html", r.HtmlFile), t = ReadBack("txt", r.TxtFile);
    ASSERT_TRUE(x.Readable) << x.Error;
    ASSERT_TRUE(c.Readable) << c.Error;
    ASSERT_TRUE(h.Readable) << h.Error;
    ASSERT_TRUE(t.Readable) << t.Error;
    for (const THostile& e : kHostile) {
        if (std::string(e.What) != "formula")
            continue;
        EXPECT_EQ(x.All.count(e.Xlsx), 1u) << e.What;
        EXPECT_EQ(c.All.count(e.Csv), 1u) << e.What;
    }
    for (const auto& [cell, kind] : x.Kinds)
        EXPECT_NE(kind, "f") << x.Values.at(cell);
    // The amounts are numbers in the workbook and in the CSV as printed, without an apostrophe.
    EXPECT_EQ(x.All.count("-12.5"), static_cast<std::size_t>(kCount));
    for (const std::string& v : c.All)
        EXPECT_NE(v.rfind("\"'-1", 0), 0u) << v;
    // The web page has neither U+FFFF nor a surrogate; the text around them is there.
    const std::string& page = h.Values.begin()->second;
    EXPECT_EQ(page.find("\\uffff"), std::string::npos);
    EXPECT_EQ(page.find("\\ud800"), std::string::npos);
    EXPECT_NE(page.find("=HYPERLINK(&quot;http://example.invalid/&quot;"), std::string::npos);

    if (!SofficeAvailable())
        GTEST_SKIP() << "soffice is not installed: the LibreOffice readings are left out";
    std::string shown;
    for (const auto& row : CalcCells(r.XlsxFile))
        for (const std::string& cell : row) shown += cell + "\n";
    for (const THostile& e : kHostile) {
        if (e.Shown && std::string(e.What) == "formula") {
            EXPECT_NE(shown.find(std::string(e.Shown) + "\n"), std::string::npos) << e.What << "\n" << shown;
        }
    }
}

} // namespace
