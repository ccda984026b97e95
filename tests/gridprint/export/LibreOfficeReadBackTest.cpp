// LibreOffice reads back what the exports write, and every value equals what the sqlite3 tool
// returns for the same query: Chinese text, integers, decimals, dates and empty cells.
#include "gridprint/export/ExportRTF.h"
#include "gridprint/export/ExportText.h"
#include "gridprint/export/ExportXLS.h"
#include "gridprint/export/ExportXLSX.h"
#include "gridprint/export/GridClipboard.h"

#include "base/File.h"

#include "ExportFixture.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>

namespace vantaro {
namespace {

using test::CalcCells;
using test::ParseCsv;
using test::ShellOutput;

constexpr const char* kQuery = "select 编号, 姓名, 费用, 入院, 备注 from 病人 order by 编号";

// Two values are the same when their texts are, or both read as the same number; a date-time that
// a format shows without its zero seconds, or a midnight shown as its date alone, counts as the same.
bool SameValue(const std::string& expected, const std::string& got)
{
    if (expected == got)
        return true;
    auto number = [](const std::string& s, double& v) {
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    double a, b;
    if (number(expected, a) && number(got, b))
        return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
    if (expected.size() == 19 && expected.compare(10, 9, " 00:00:00") == 0 && got == expected.substr(0, 10))
        return true;
    return expected.size() == 19 && expected.compare(16, 3, ":00") == 0 && got == expected.substr(0, 16);
}

class LibreOfficeReadBack : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::SofficeAvailable())
            GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
        data.Exec("create table 病人 (编号 integer, 姓名 varchar(10), 费用 float, 入院 datetime, 备注 varchar(40))");
        data.Exec("insert into 病人 values (1, '张三', 1.5, '2003-10-12 08:30:00', '说\"好\"的; a,b')");
        data.Exec("insert into 病人 values (2, '李四', null, null, null)");
        data.Exec("insert into 病人 values (3, '欧阳·王五', 123456.75, '2024-02-29 23:59:00', 'x{y}\\z')");
        data.Exec("insert into 病人 values (4, '', -0.25, '1999-12-31 00:00:00', '腹痛待查')");
        grid.SetDataSource(&data.source);
        data.Open(kQuery);
        expected = ParseCsv(ShellOutput("sqlite3 -csv -header '" + (data.folder / "hospital.db") + "' '" + kQuery + "'"));
        ASSERT_EQ(expected.size(), 5u);
    }
    void ExpectSameCells(const std::vector<std::vector<std::string>>& got, const std::string& what)
    {
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (std::size_t r = 0; r < expected.size(); ++r) {
            ASSERT_GE(got[r].size(), expected[r].size()) << what << " row " << r;
            for (std::size_t c = 0; c < expected[r].size(); ++c)
                EXPECT_TRUE(SameValue(expected[r][c], got[r][c]))
                    << what << " row " << r << " column " << c << ": sqlite3 \"" << expected[r][c] << "\", read back \""
                    << got[r][c] << "\"";
        }
    }

    test::SqliteData data;
    TDBGridEh grid;
    TExportAllRows all;
    std::vector<std::vector<std::string>> expected;
};

TEST_F(LibreOfficeReadBack, Xls)
{
    const std::string file = data.folder / "temp.xls";
    ExportGridToFile<TDBGridEhExportAsXLS>(grid, file, &all);
    ExpectSameCells(CalcCells(file), "xls");
}

// The worksheet names its code page: a desktop in any language reads its Chinese.
TEST_F(LibreOfficeReadBack, XlsUnderAnyLocale)
{
    const std::string file = data.folder / "temp.xls";
    ExportGridToFile<TDBGridEhExportAsXLS>(grid, file, &all);
    ExpectSameCells(CalcCells(file, {}, "C"), "xls under LANG=C");
}

// The euro sign is 0x80 in code page 936: LibreOffice reads it back as the euro sign.
TEST_F(LibreOfficeReadBack, XlsEuroSign)
{
    data.Exec("create table t (金额 varchar(20))");
    data.Exec("insert into t values ('€5'), ('5 €')");
    data.Open("select * from t");
    const std::string file = data.folder / "euro.xls";
    ExportGridToFile<TDBGridEhExportAsXLS>(grid, file, &all);
    const auto got = CalcCells(file, {}, "C");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1][0], "€5");
    EXPECT_EQ(got[2][0], "5 €");
}

// A text holding "_x0041_" literally comes back as itself, not as "A"; a double that needs all 17
// digits comes back exact.
TEST_F(LibreOfficeReadBack, XlsxKeepsEscapeLookalikesAndEveryDigit)
{
    data.Exec("create table t (备注 varchar(20), 金额 float)");
    data.Exec("insert into t values ('a_x0041_b', 142060.69999999992), ('_x00e9__X', 0.1)");
    data.Open("select * from t");
    const std::string file = data.folder / "odd.xlsx";
    TDBGridEhExportAsXLSX exporter;
    exporter.SetDBGridEh(&grid);
    exporter.ExportToFile(file, &all);
    const auto got = CalcCells(file);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1][0], "a_x0041_b");
    EXPECT_EQ(got[2][0], "_x00e9__X");
    // The sheet holds the digits a reader needs for the very same double (Calc's text would show
    // the general format's rounding); the rebuilt archive still reads as a whole.
    const std::string sheet = ShellOutput("unzip -p '" + file + "' xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<v>142060.69999999992</v>"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>0.1</v>"), std::string::npos);
    EXPECT_EQ(ShellOutput("unzip -tq '" + file + "'").find("No errors"), 0u);
}

TEST_F(LibreOfficeReadBack, Xlsx)
{
    const std::string file = data.folder / "temp.xlsx";
    TDBGridEhExportAsXLSX exporter;
    exporter.SetDBGridEh(&grid);
    exporter.DateMask = "yyyy-mm-dd hh:nn:ss";
    exporter.ExportToFile(file, &all);
    ExpectSameCells(CalcCells(file), "xlsx");
}

TEST_F(LibreOfficeReadBack, Csv)
{
    const std::string file = data.folder / "out.csv";
    TDBGridEhExportAsCSV exporter;
    exporter.SetDBGridEh(&grid);
    exporter.ByteOrderMark = true;
    exporter.ExportToFile(file, &all);
    // Read as text: separator ";", double quotes, UTF-8, every column as text.
    ExpectSameCells(CalcCells(file, "Text - txt - csv (StarCalc):59,34,76,1,1/2/2/2/3/2/4/2/5/2"), "csv");
}

// The clipboard's plain text, pasted as a spreadsheet reads text with TAB between cells.
TEST_F(LibreOfficeReadBack, ClipboardTextGivesCells)
{
    const auto items = GridClipboardItems(grid, &all);
    const std::string file = data.folder / "paste.txt";
    // What a paste reads: the text as it is, no closing zero byte.
    ASSERT_NE(items.at(0).Bytes.back(), '\0');
    WriteFileAtomic(file, items.at(0).Bytes);
    ExpectSameCells(CalcCells(file, "Text - txt - csv (StarCalc):9,,76,1,1/2/2/2/3/2/4/2/5/2"), "clipboard text");
}

TEST_F(LibreOfficeReadBack, Rtf)
{
    const std::string file = data.folder / "out.rtf";
    ExportGridToFile<TDBGridEhExportAsRTF>(grid, file, &all);
    // Writer turns the table into HTML; its cells are read back in order.
    const std::string html = test::SofficeConvert(file, "html", "html:XHTML Writer File:UTF8");
    std::vector<std::vector<std::string>> rows;
    std::size_t pos = 0;
    while ((pos = html.find("<tr", pos)) != std::string::npos) {
        const std::size_t end = html.find("</tr>", pos);
        std::vector<std::string> row;
        std::size_t cell = pos;
        while ((cell = html.find("<td", cell)) != std::string::npos && cell < end) {
            const std::size_t close = html.find("</td>", cell);
            std::string text;
            bool tag = false;
            for (std::size_t i = html.find('>', cell) + 1; i < close; ++i) {
                if (html[i] == '<')
                    tag = true;
                else if (html[i] == '>')
                    tag = false;
                else if (!tag && html[i] != '\n' && html[i] != '\r')
                    text += html[i];
            }
            for (auto [from, to] : {std::pair<std::string, std::string>{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
                for (std::size_t at; (at = text.find(from)) != std::string::npos;)
                    text.replace(at, from.size(), to);
            // An empty paragraph comes out as one blank.
            if (text == " " || text == "\xC2\xA0" || text == "&#160;" || text == "&nbsp;")
                text.clear();
            row.push_back(text);
            cell = close;
        }
        rows.push_back(row);
        pos = end;
    }
    ExpectSameCells(rows, "rtf");
}

} // namespace
} // namespace vantaro
