// The grid's text writers on texts a database hands over that no file holds as they are, read back by
// Python's readers (tests/support/read_back.py): CSV and TXT valid UTF-8 with U+FFFD, the workbook
// taken by openpyxl with the characters XML cannot hold as "_xHHHH_", formula-like CSV texts with an
// apostrophe and numbers without. Skipped without python3-openpyxl.
#include "gridprint/export/ExportText.h"
#include "gridprint/export/ExportXLSX.h"

#include "base/File.h"
#include "ExportFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantaro {
namespace {

// What the reader prints for the text column (2) of data row `row` (from 1, after the titles).
std::string Cell(const std::string& readBack, int row, int col)
{
    const std::string key = std::to_string(row + 1) + "\t" + std::to_string(col) + "\t";
    const std::size_t at = readBack.find("\n" + key);
    if (at == std::string::npos) return "<none>";
    const std::size_t from = readBack.find('\t', at + key.size() + 1) + 1;
    return readBack.substr(from, readBack.find('\n', from) - from);
}

TEST(HostileGridText, EveryTextWriterGivesWhatItsReaderTakes)
{
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/deps.sh installs it)";
    test::SqliteData data;
    test::FixedCanvas canvas;
    TDBGridEh grid;
    data.Exec("create table t (n integer, s text, f float)");
    data.Exec("insert into t values (1, CAST(X'41FF42FE80C0AF43' AS TEXT), -12.5), (2, CAST(X'41EFBFBF42' AS TEXT), -1),"
              " (3, CAST(X'41EDA08042' AS TEXT), 0), (4, '=HYPERLINK(\"http://example.invalid/\",\"x\")', 2)");
    grid.SetMeasureCanvas(&canvas);
    grid.SetDataSource(&data.source);
    data.Open("select * from t order by n");
    const test::TempFolder dir;
    const TExportAllRows all;
    TDBGridEhExportAsCSV csv;
    csv.SetDBGridEh(&grid);
    csv.ExportToFile(dir / "g.csv", &all);
    TDBGridEhExportAsText txt;
    txt.SetDBGridEh(&grid);
    txt.ExportToFile(dir / "g.txt", &all);
    TDBGridEhExportAsXLSX xlsx;
    xlsx.SetDBGridEh(&grid);
    xlsx.ExportToFile(dir / "g.xlsx", &all);
    EXPECT_EQ(csv.Replaced(), 6u);   // five stray bytes, one surrogate
    EXPECT_EQ(txt.Replaced(), 6u);
    EXPECT_EQ(xlsx.Replaced(), 5u);  // the workbook keeps the surrogate as an escape

    const std::string script = std::string(VANTARO_TEST_DATA) + "/../support/read_back.py";
    auto read = [&](const std::string& args) { return "\n" + test::ShellOutput("/usr/bin/python3 '" + script + "' " + args + " 2>&1; echo exit=$?"); };
    const std::string c = read("csv '" + dir / "g.csv" + "' ';'");
    const std::string t = read("csv '" + dir / "g.txt" + "' '\t'");
    const std::string x = read("xlsx '" + dir / "g.xlsx" + "'");
    for (const std::string* out : {&c, &t, &x}) EXPECT_NE(out->find("\nexit=0\n"), std::string::npos) << *out;
    const char* utf8[] = {R"("A\ufffdB\ufffd\ufffd\ufffd\ufffdC")", R"("A\uffffB")", R"("A\ufffdB")"};
    const char* ooxml[] = {R"("A\ufffdB\ufffd\ufffd\ufffd\ufffdC")", R"("A_xFFFF_B")", R"("A_xD800_B")"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Cell(c, i + 1, 2), utf8[i]) << i;
        EXPECT_EQ(Cell(t, i + 1, 2), utf8[i]) << i;
        EXPECT_EQ(Cell(x, i + 1, 2), ooxml[i]) << i;
    }
    EXPECT_EQ(Cell(c, 4, 2), R"j("'=HYPERLINK(\"http://example.invalid/\",\"x\")")j");
    EXPECT_EQ(Cell(t, 4, 2), R"j("=HYPERLINK(\"http://example.invalid/\",\"x\")")j");
    EXPECT_EQ(Cell(x, 4, 2), R"j("=HYPERLINK(\"http://example.invalid/\",\"x\")")j");
    EXPECT_EQ(Cell(c, 1, 3), R"("-12.5")");
    EXPECT_EQ(Cell(c, 2, 3), R"("-1")");
    EXPECT_NE(x.find("\n5\t2\ts\t"), std::string::npos) << x;  // a text cell, no formula
}

} // namespace
} // namespace vantaro
