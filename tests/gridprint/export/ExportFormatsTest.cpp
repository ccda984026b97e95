/*
 * Tests the grid's file and clipboard exports (text, CSV, BIFF worksheet, RTF and VCLDBIF), byte
 * for byte where the format allows. An ExportFormats fixture opens a three-row SQLite table in a
 * grid, and each test passes the export a row source, optionally with footers, and reads the bytes
 * back. The BIFF tests split the stream with Records and build expected bodies with Words; other
 * tests read VCLDBIF back with ReadVCLDBIF or read an XLSX through openpyxl. Further tests check
 * the limits: worksheet row counts, totals too large to show exactly, and large clipboard copies.
 */
#include "gridprint/export/ExportRTF.h"
#include "gridprint/export/GridClipboard.h"
#include "gridprint/export/ExportText.h"
#include "gridprint/export/ExportVCLDBIF.h"
#include "gridprint/export/ExportXLS.h"
#include "gridprint/export/ExportXLSX.h"

#include "base/BinaryStream.h"
#include "base/Codec.h"
#include "base/File.h"
#include "ExportFixture.h"
#include "support/Openpyxl.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vantaro {
namespace {

using test::TableFooters;

// Table 病人 with rows 12, 2 and 3 in that order, reading order fixed by rowid. Row 2 is null past
// its name. Row 1's note holds a quote and a semicolon for CSV quoting; row 3's holds braces and a
// backslash for RTF escaping.
class ExportFormats : public ::testing::Test {
protected:
    // The grid measures text on a fixed canvas, so widths taken from the grid do not depend on the
    // machine's fonts.
    void SetUp() override
    {
        data.Exec("create table 病人 (编号 integer, 姓名 varchar(10), 费用 float, 入院 datetime, 备注 varchar(20))");
        data.Exec("insert into 病人 values (12, '张三', 1.5, '2003-10-12 08:30:00', '说\"好\"的;a')");
        data.Exec("insert into 病人 values (2, '李四', null, null, null)");
        data.Exec("insert into 病人 values (3, '王五', 10, '2024-02-29 00:00:00', 'x{y}\\z')");
        grid.SetMeasureCanvas(&canvas);
        grid.SetDataSource(&data.source);
        data.Open("select * from 病人 order by rowid");
    }
    // Runs one export class over the given rows, and over the footers if any are given, into a
    // string, so each test compares raw bytes.
    template <typename T>
    std::string Export(const TExportRows& rows, const TExportFooters* footers = nullptr)
    {
        std::string out;
        ExportGridToStream<T>(grid, out, &rows, footers);
        return out;
    }

    test::SqliteData data;
    test::FixedCanvas canvas;
    TDBGridEh grid;
};

// ---- the BIFF records, byte for byte ----

struct BiffRecord {
    std::uint16_t type;
    std::string body;
};

// Splits a BIFF stream into records: a 16-bit type, a 16-bit length, then that many body bytes,
// until the reader reaches the end.
std::vector<BiffRecord> Records(const std::string& bytes)
{
    std::vector<BiffRecord> out;
    BinaryReader r(bytes);
    while (!r.AtEnd()) {
        BiffRecord rec;
        rec.type = r.ReadWord();
        rec.body = r.ReadBytes(r.ReadWord());
        out.push_back(rec);
    }
    return out;
}

// Packs 16-bit words with the same writer the exporter's record fields are compared against. Cell
// headers are row, column and format words.
std::string Words(std::initializer_list<std::uint16_t> words)
{
    BinaryWriter w;
    for (auto v : words)
        w.WriteWord(v);
    return w.Take();
}

// Columns are exported in the order 编号, 费用, 姓名, so column 1 holds the float and column 2 the name.
// The title row is row 0 and data rows are 1 to 3.
TEST_F(ExportFormats, XlsWritesExactlyTheRecordsOfEachCell)
{
    TExportColumns rows({&grid.Columns()[0], &grid.Columns()[2], &grid.Columns()[1]});
    const auto all = Records(Export<TDBGridEhExportAsXLS>(rows));
    // BOF, CODEPAGE, 3 titles, 3 x 3 cells, EOF.
    ASSERT_EQ(all.size(), 1u + 1 + 3 + 9 + 1);
    EXPECT_EQ(all.front().type, 0x0809);
    EXPECT_EQ(all.front().body, Words({0, 0x10, 0, 0}));
    // The code page of the labels, right after BOF.
    EXPECT_EQ(all[1].type, 0x0042);
    EXPECT_EQ(all[1].body, Words({936}));
    EXPECT_EQ(all.back().type, 0x000A);
    EXPECT_EQ(all.back().body, "");

    // The cells, counted from the title row (recs[1]).
    const std::vector<BiffRecord> recs(all.begin() + 1, all.end());
    // Title row: LABELs in the GB2312 code page.
    EXPECT_EQ(recs[1].type, 0x0204);
    // A LABEL body is row, column, format and byte length, then the GB bytes. 编号 is two characters
    // at two bytes each, hence length 4.
    EXPECT_EQ(recs[1].body, Words({0, 0, 0, 4}) + Utf8ToGb("编号"));
    EXPECT_EQ(recs[3].body, Words({0, 2, 0, 4}) + Utf8ToGb("姓名"));
    // 12 in an integer field: RK 12 << 2 | 2 = 50.
    EXPECT_EQ(recs[4].type, 0x027E);
    // The RK value is 32 bits, written as two words, low word first: 50 then 0.
    EXPECT_EQ(recs[4].body, Words({1, 0, 0, 50, 0}));
    // 1.5 in a float field: NUMBER with the double.
    EXPECT_EQ(recs[5].type, 0x0203);
    BinaryWriter d;
    d.WriteDouble(1.5);
    EXPECT_EQ(recs[5].body, Words({1, 1, 0}) + d.Data());
    EXPECT_EQ(recs[6].body, Words({1, 2, 0, 4}) + Utf8ToGb("张三"));
    // A null float: BLANK with format 0x17.
    EXPECT_EQ(recs[8].type, 0x0201);
    // The BLANK for row 2's null 费用 keeps format 0x17 and carries no value.
    EXPECT_EQ(recs[8].body, Words({2, 1, 0x17}));
    // recs[12] is row 3, column 2: one title record plus nine cells, counted from recs[1].
    EXPECT_EQ(recs[12].body, Words({3, 2, 0, 4}) + Utf8ToGb("王五"));
}

// Characters that code page 936 has no code for (GB18030 writes them in four bytes, which readers of
// the worksheet refuse) go out as "?", counted; the two-byte ones stay, and the euro sign is 0x80.
TEST_F(ExportFormats, XlsWritesWhatItsCodePageCannotHoldAsQuestionMarks)
{
    data.Exec("create table t (名称 varchar(20))");
    data.Exec("insert into t values ('镕😀𠀀a'), ('é'), ('€5')");
    data.Open("select * from t");
    TDBGridEhExportAsXLS xls;
    xls.SetDBGridEh(&grid);
    std::string out;
    TExportAllRows all;
    xls.ExportToStream(out, &all);
    const auto recs = Records(out);
    ASSERT_EQ(recs.size(), 1u + 1 + 1 + 3 + 1);
    EXPECT_EQ(recs[3].body, Words({1, 0, 0, 5}) + Utf8ToGb("镕") + "??a");
    // substr(8) skips the four header words to leave only the label's bytes.
    EXPECT_EQ(recs[4].body.substr(8), Utf8ToGb("é"));
    // The euro sign has the single byte 0x80 in code page 936 (not GB18030's A2 E3).
    EXPECT_EQ(recs[5].body, Words({3, 0, 0, 2}) + "\x80" "5");
    // Replaced() counts only the two characters written as "?", and the notice for that count
    // points at the xlsx option.
    EXPECT_EQ(xls.Replaced(), 2u);
    EXPECT_NE(ReplacedCharactersNotice(2).find("--xlsx"), std::string::npos);
}

// Footer layout: a count under 编号, a text under 姓名, a sum under 费用. After CODEPAGE is dropped:
// BOF, 3 titles, 9 cells, 3 footer cells and EOF.
TEST_F(ExportFormats, XlsFootersAreNumbersOfTheExportedRowsOnly)
{
    TableFooters footers;
    footers.Rows = 1;
    footers.Cells[{0, 0}] = {TExportFooterKind::Count, "", "", taLeftJustify, clWindow, {}};
    footers.Cells[{2, 0}] = {TExportFooterKind::Sum, "", "", taLeftJustify, clWindow, {}};
    footers.Cells[{1, 0}] = {TExportFooterKind::Text, "", "合计", taLeftJustify, clWindow, {}};
    TExportColumns rows({&grid.Columns()[0], &grid.Columns()[1], &grid.Columns()[2]});
    auto recs = Records(Export<TDBGridEhExportAsXLS>(rows, &footers));
    recs.erase(recs.begin() + 1); // CODEPAGE
    ASSERT_EQ(recs.size(), 1u + 3 + 9 + 3 + 1);
    // Reads the double of a NUMBER record, which follows the six bytes of row, column and format.
    auto number = [](const BiffRecord& r) {
        double v;
        std::memcpy(&v, r.body.data() + 6, 8);
        return v;
    };
    EXPECT_EQ(recs[13].type, 0x0203);
    // recs[13] is the first footer cell in row 4. The count takes all three rows, including the
    // row whose other fields are null.
    EXPECT_EQ(number(recs[13]), 3.0); // count: nulls counted too
    EXPECT_EQ(recs[14].body, Words({4, 1, 0, 4}) + Utf8ToGb("合计"));
    EXPECT_EQ(number(recs[15]), 11.5); // 1.5 + null + 10

    // Two bookmarked rows: the totals cover those rows alone.
    TExportBookmarkRows two({TBookmark{0, data.query.GetBookmark().Generation}, TBookmark{1, data.query.GetBookmark().Generation}});
    auto part = Records(Export<TDBGridEhExportAsXLS>(two, &footers));
    part.erase(part.begin() + 1);
    // A bookmark source exports every visible column, so the footer starts after BOF, one title
    // row and two data rows of cols cells each. Count 2; sum 1.5 + null = 1.5.
    const std::size_t cols = grid.VisibleColumns().size();
    EXPECT_EQ(number(part[1 + cols + 2 * cols + 0]), 2.0);
    EXPECT_EQ(number(part[1 + cols + 2 * cols + 2]), 1.5);
}

TEST_F(ExportFormats, XlsRefusesRowsItsCounterCannotNumber)
{
    // 65536 data rows plus a title row need row 65536, past the 16-bit row number, so the export
    // must throw TXlsLimitError.
    data.Exec("create table big (n integer)");
    data.Exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 65536) "
              "insert into big select i from c");
    data.Open("select n from big");
    const std::string file = data.folder / "temp.xls";
    WriteFileAtomic(file, "earlier");
    TExportAllRows all;
    EXPECT_THROW(ExportGridToFile<TDBGridEhExportAsXLS>(grid, file, &all), TXlsLimitError);
    // The refused export leaves the file that was already there byte for byte.
    EXPECT_EQ(ReadFileBytes(file), "earlier");
    // Without the title row the 65536 rows fit (row numbers 0 to 65535).
    grid.SetOptions(TDBGridOptions{dgIndicator});
    ExportGridToFile<TDBGridEhExportAsXLS>(grid, file, &all);
    // BOF, CODEPAGE, 65536 cells and EOF. The last cell, recs[65537], starts with row 65535.
    const auto recs = Records(ReadFileBytes(file));
    ASSERT_EQ(recs.size(), 65536u + 3);
    EXPECT_EQ(recs[65537].body.substr(0, 2), Words({65535}));
}

// The refusal names the data rows that fit, which the title and the totals row take from.
TEST_F(ExportFormats, XlsRefusalSaysHowManyDataRowsFit)
{
    // 65535 data rows fill rows 1 to 65535 under the title. A totals row would need row 65536, so
    // the second export must fail, and its message gives 65534 as the data rows that fit.
    data.Exec("create table big (n integer)");
    data.Exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 65535) "
              "insert into big select i from c");
    data.Open("select n from big");
    TableFooters footers;
    footers.Rows = 1;
    footers.Cells[{0, 0}] = {TExportFooterKind::Sum, "", "", taLeftJustify, clWindow, {}};
    const std::string file = data.folder / "temp.xls";
    TExportAllRows all;
    // 65,535 rows fit under the title alone; with the totals row as well they do not.
    ExportGridToFile<TDBGridEhExportAsXLS>(grid, file, &all);
    try {
        ExportGridToFile<TDBGridEhExportAsXLS>(grid, file, &all, &footers);
        ADD_FAILURE() << "65,535 rows with a title and a totals row were written";
    } catch (const TXlsLimitError& e) {
        EXPECT_NE(std::string(e.what()).find("可放 65534 行数据，要导出的有 65535 行"), std::string::npos) << e.what();
    }
}

// The cursor is moved to record 2 first, so the checks show that each export puts it back and
// re-enables controls.
TEST_F(ExportFormats, NoRowsSourceWritesNothingAndLeavesTheCursorAlone)
{
    data.query.Next();
    std::string out;
    // A null row source exports nothing at all: not even a title row or a header.
    ExportGridToStream<TDBGridEhExportAsXLS>(grid, out, nullptr);
    EXPECT_EQ(out, "");
    TExportAllRows all;
    ExportGridToStream<TDBGridEhExportAsCSV>(grid, out, &all);
    EXPECT_EQ(data.query.RecNo(), 2);
    EXPECT_FALSE(data.query.ControlsDisabled());
}

// The handler throws while the walk is on 王五, the third row, which is part way through the export.
TEST_F(ExportFormats, AnErrorInTheWalkLeavesControlsAndCursorAsTheyWere)
{
    data.query.Next();
    grid.OnGetCellParams = [](TDBGridEh&, TColumnEh&, TColCellParamsEh& p) {
        if (p.Text == "王五")
            throw Error("stop");
    };
    const std::string file = data.folder / "out.csv";
    WriteFileAtomic(file, "earlier");
    TExportAllRows all;
    EXPECT_THROW(ExportGridToFile<TDBGridEhExportAsCSV>(grid, file, &all), Error);
    EXPECT_EQ(data.query.RecNo(), 2);
    EXPECT_FALSE(data.query.ControlsDisabled());
    // The failed file export leaves the earlier content in place instead of a partial CSV.
    EXPECT_EQ(ReadFileBytes(file), "earlier");
}

TEST_F(ExportFormats, TextAndCsv)
{
    // The rectangle's corners are given as column 3 to 1 and bookmark 2 to 0, yet the output runs
    // 姓名 to 入院 and row 12 to row 3. A midnight time prints as the date alone.
    TExportCellRect rect(3, 1, TBookmark{2, data.query.GetBookmark().Generation},
                         TBookmark{0, data.query.GetBookmark().Generation});
    EXPECT_EQ(Export<TDBGridEhExportAsText>(rect),
              "姓名\t费用\t入院\r\n张三\t1.5\t2003-10-12 08:30:00\r\n李四\t\t\r\n王五\t10\t2024-02-29");
    TExportColumns cols({&grid.Columns()[4], &grid.Columns()[0]});
    // Every CSV field is quoted and separated by ";". Inner quotes are doubled, the semicolon
    // stays inside its quotes, a null is "", and no CR LF follows the last row.
    EXPECT_EQ(Export<TDBGridEhExportAsCSV>(cols),
              "\"备注\";\"编号\"\r\n\"说\"\"好\"\"的;a\";\"12\"\r\n\"\";\"2\"\r\n\"x{y}\\z\";\"3\"");
}

TEST_F(ExportFormats, CellParametersComeFromTheGridsHandlers)
{
    // The column's handler rewrites data cells only; the title 姓名 is exported unchanged.
    grid.Columns()[1].OnGetCellParams = [](TColumnEh&, TColCellParamsEh& p) { p.Text = "[" + p.Text + "]"; };
    TExportColumns cols({&grid.Columns()[1]});
    EXPECT_EQ(Export<TDBGridEhExportAsText>(cols), "姓名\r\n[张三]\r\n[李四]\r\n[王五]");
}

// Two footer rows: column 0 has sum 12.5 and count 3. Column 1's second row is a Sum naming field
// v, so it shows v's total 12.5 and not n's 40003.
TEST_F(ExportFormats, FooterSumAndCountTexts)
{
    // 10, null and 2.5 in a float field: sum 12.5 (null ignored), count 3.
    data.Exec("create table t (v float, n integer)");
    data.Exec("insert into t values (10, 1), (null, 2), (2.5, 40000)");
    data.Open("select * from t");
    TableFooters footers;
    footers.Rows = 2;
    footers.Cells[{0, 0}] = {TExportFooterKind::Sum, "", "", taRightJustify, clWindow, {}};
    footers.Cells[{0, 1}] = {TExportFooterKind::Count, "", "", taRightJustify, clWindow, {}};
    footers.Cells[{1, 0}] = {TExportFooterKind::Sum, "", "", taRightJustify, clWindow, {}};
    footers.Cells[{1, 1}] = {TExportFooterKind::Sum, "v", "", taRightJustify, clWindow, {}};
    TExportAllRows all;
    EXPECT_EQ(Export<TDBGridEhExportAsText>(all, &footers), "v\tn\r\n10\t1\r\n\t2\r\n2.5\t40000\r\n12.5\t40003\r\n3\t12.5");
}

// A total reads as the grid shows it: the footer's own display format. One past the 64-bit x 10000
// range is exact; one beyond any exact sum refuses the export, naming the column.
TEST_F(ExportFormats, TotalsInTheFootersFormatNeverClamped)
{
    data.Exec("create table t (金额 float)");
    data.Exec("insert into t values (500000000000000), (500000000000000), (0.25)");
    data.Open("select * from t");
    grid.SetFooterRowCount(1);
    grid.Columns()[0].Footer().SetValueType(TFooterValueType::fvtSum);
    grid.Columns()[0].Footer().SetDisplayFormat("#,##0");
    const TGridExportFooters footers(grid);
    TExportAllRows all;
    std::string out;
    ExportGridToStream<TDBGridEhExportAsText>(grid, out, &all, &footers);
    EXPECT_EQ(out.substr(out.rfind("\r\n") + 2), "1,000,000,000,000,000");

    // Beyond what the format can show exactly (its 15 digits), or beyond any exact sum: refused.
    for (const char* more : {"insert into t values (7)", "insert into t values (1e300)"}) {
        data.Exec(more);
        data.Open("select * from t");
        grid.Columns()[0].Footer().SetValueType(TFooterValueType::fvtSum);
        grid.Columns()[0].Footer().SetDisplayFormat("#,##0");
        out.clear();
        try {
            ExportGridToStream<TDBGridEhExportAsText>(grid, out, &all, &footers);
            ADD_FAILURE() << "exported " << out;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("“金额”"), std::string::npos) << e.what();
        }
        // The grid's footer says so in place of a figure.
        grid.SumList().SetActive(true);
        // With the sum list active, the grid's own footer value for the same column is
        // kTotalOutOfRange, and it is turned off again before the next pass.
        EXPECT_EQ(GetFooterValue(grid.Columns()[0], 0), kTotalOutOfRange) << more;
        grid.SumList().SetActive(false);
    }
}

// A total adds each value as round(total + value x 10000), halves to the even total: 0.0001 then
// 259.76875 (2597687.5 units) gives 2597688, not 2597689, and 275.36875 on top 5351376.
TEST_F(ExportFormats, FooterTotalsRoundTiesToTheEvenTotal)
{
    data.Exec("create table t (v float)");
    data.Exec("insert into t values (0.0001), (259.76875), (275.36875)");
    data.Open("select * from t order by rowid");
    TableFooters footers;
    footers.Rows = 1;
    footers.Cells[{0, 0}] = {TExportFooterKind::Sum, "", "", taRightJustify, clWindow, {}};
    TExportAllRows all;
    const std::string text = Export<TDBGridEhExportAsText>(all, &footers);
    // The next step of the trace: 2597688 + 2753687.5 = 5351375.5, which goes to the even 5351376,
    // read as 535.1376. A plain left-to-right double sum would not be checked this way.
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "535.1376");
    const auto recs = Records(Export<TDBGridEhExportAsXLS>(all, &footers));
    ASSERT_GE(recs.size(), 3u);
    // The total is the last record before EOF, a NUMBER whose double starts at offset 6.
    const BiffRecord& total = recs[recs.size() - 2];
    ASSERT_EQ(total.type, 0x0203);
    double v;
    std::memcpy(&v, total.body.data() + 6, 8);
    EXPECT_EQ(v, 535.1376);
}

// A CR LF inside a text reads the same in every format: the workbook keeps the CR too.
TEST_F(ExportFormats, CrLfInsideATextIsKeptByEveryFormat)
{
    data.Exec("create table t (备注 varchar(20))");
    data.Exec("insert into t values ('甲' || char(13) || char(10) || '乙')");
    data.Open("select * from t");
    TExportAllRows all;
    EXPECT_NE(Export<TDBGridEhExportAsText>(all).find("甲\r\n乙"), std::string::npos);
    EXPECT_NE(Export<TDBGridEhExportAsCSV>(all).find("\"甲\r\n乙\""), std::string::npos);
    // In the worksheet the text stays one LABEL, with CR LF among its GB bytes.
    EXPECT_NE(Export<TDBGridEhExportAsXLS>(all).find(Utf8ToGb("甲\r\n乙")), std::string::npos);
    const std::string file = data.folder / "crlf.xlsx";
    TDBGridEhExportAsXLSX xlsx;
    xlsx.SetDBGridEh(&grid);
    // The XLSX is written before the openpyxl check, so a failing export still fails when the
    // reader is missing.
    xlsx.ExportToFile(file, &all);
    if (!test::OpenpyxlAvailable())
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/deps.sh installs it)";
    const auto cells = test::WorkbookCells(file);
    // Two cells: the 备注 title and the single data cell.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1].Text, "甲\r\n乙");
}

TEST_F(ExportFormats, VcldbifRoundTrip)
{
    TExportAllRows all;
    const std::string bytes = Export<TDBGridEhExportAsVCLDBIF>(all);
    // The stream starts with the 8 bytes "VCLDBIF" and \x01. Five columns follow, all visible,
    // with empty field names.
    ASSERT_EQ(bytes.substr(0, 8), std::string("VCLDBIF\x01", 8));
    const TVCLDBIFData back = ReadVCLDBIF(bytes);
    ASSERT_EQ(back.Columns.size(), 5u);
    EXPECT_TRUE(back.Columns[0].Visible);
    EXPECT_EQ(back.Columns[0].FieldName, "");
    ASSERT_EQ(back.Rows.size(), 3u);
    EXPECT_EQ(back.Rows[0][0], (TVCLDBIFCell{vdtInteger, 12, 0, ""}));
    EXPECT_EQ(back.Rows[0][1], (TVCLDBIFCell{vdtString, 0, 0, "张三"}));
    EXPECT_EQ(back.Rows[0][2], (TVCLDBIFCell{vdtFloat, 0, 1.5, ""}));
    EXPECT_EQ(back.Rows[0][3].Type, vdtFloat);
    // 入院 travels as a float day count; the fraction .3541666 is 8.5 of 24 hours.
    EXPECT_NEAR(back.Rows[0][3].Float, 37906.3541666, 1e-6); // 2003-10-12 08:30 as days
    EXPECT_EQ(back.Rows[1][2], (TVCLDBIFCell{vdtNull, 0, 0, ""}));
    EXPECT_EQ(back.Rows[2][4], (TVCLDBIFCell{vdtString, 0, 0, "x{y}\\z"}));
    // Strings travel in the GB2312 code page: two bytes per character.
    EXPECT_NE(bytes.find(std::string("\x04\x00\x00\x00", 4) + Utf8ToGb("张三")), std::string::npos);
}

// The good stream must read back the integer 7. A wrong prefix gives the exact ReadPrefix message,
// and each damaged stream below must throw Error instead of returning a partial result.
TEST(Vcldbif, ReaderRefusesDamagedStreams)
{
    const std::string good = std::string("VCLDBIF\x01\x01\x00\x00\x00\x01\x00", 14) + std::string("\x03\x07\x00\x00\x00\x00", 6);
    EXPECT_EQ(ReadVCLDBIF(good).Rows.at(0).at(0).Integer, 7);
    try {
        ReadVCLDBIF("VCLDBIX\x01");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "TDBGridEhImportAsVCLDBIF.ReadPrefix: Invalid VCLDBIF format");
    }
    const std::vector<std::string> bad = {
        std::string("VCLDBIF\x01\xFF\xFF\xFF\x7F", 12),                         // column count past the end
        std::string("VCLDBIF\x01\x01\x00\x00\x00\x01", 13),                     // name without its end
        std::string("VCLDBIF\x01\x01\x00\x00\x00\x01\x00\x05\xFF\xFF\x00\x00", 18), // string length past the end
        std::string("VCLDBIF\x01\x01\x00\x00\x00\x01\x00\x09\x00", 16),         // unknown type
        std::string("VCLDBIF\x01\x02\x00\x00\x00\x01\x00\x01\x00\x02\x00", 16), // incomplete row
        std::string("VCLDBIF\x01\x01\x00\x00\x00\x01\x00\x02", 15),             // no end byte
    };
    for (const std::string& b : bad)
        EXPECT_THROW(ReadVCLDBIF(b), Error) << testing::PrintToString(b);
}

// Column 1 is 100 px wide, bold red 宋体 9 pt on yellow; column 4 is 50 px. Widths map to twips at
// 15 per pixel.
TEST_F(ExportFormats, RtfTablesRowsAndRuns)
{
    TExportColumns cols({&grid.Columns()[1], &grid.Columns()[4]});
    grid.Columns()[1].SetWidth(100);
    grid.Columns()[4].SetWidth(50);
    Font f;
    f.name = "宋体";
    f.size = 9;
    f.bold = true;
    f.color = clRed;
    grid.Columns()[1].SetFont(f);
    grid.Columns()[1].SetColor(clYellow);
    const std::string rtf = Export<TDBGridEhExportAsRTF>(cols);
    // Colours: black, white, button face, then in first use (the cell's shading before its text).
    EXPECT_EQ(rtf.substr(0, rtf.find("\\trowd")),
              "{\\rtf0\\ansi\r\n{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red240\\green240\\blue240;"
              "\\red255\\green255\\blue0;\\red255\\green0\\blue0;}\r\n"
              "{\\fonttbl\\f0\\fnil MS Sans Serif;\\f1\\fnil \\u23435?\\u20307?;}\r\n");
    // A data row: borders, shading and the right edges in twips (100 px = 1500, + 50 px = 2250).
    const std::string row = "\\trowd\\trgaph40\r\n"
                            "\\clbrdrl\\brdrs\\brdrcf0\r\n\\clbrdrt\\brdrs\\brdrcf0\r\n\\clbrdrb\\brdrs\\brdrcf0\r\n\\clbrdrr\\brdrs\\brdrcf0\r\n"
                            "\\clshdng10000\\clcfpat3\\cellx1500\r\n";
    EXPECT_NE(rtf.find(row), std::string::npos) << rtf;
    // The run: size, bold, font, text and background colours, the text with Unicode escapes.
    EXPECT_NE(rtf.find("\\pard\\intbl{\\ql\\sb24\\sa24\\fs18\\b\\f1\\cf4\\cb3 \\u24352?\\u19977?\\cell}\r\n"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find(" x\\{y\\}\\\\z\\cell}"), std::string::npos);
    // The last row closes with \row, and the document closes with "}" after CR LF.
    EXPECT_EQ(rtf.substr(rtf.size() - 19), "\\pard\\intbl\\row}\r\n}");
}

TEST(Rtf, EscapesTextForAnyReader)
{
    EXPECT_EQ(RtfEscape("a\\b{c}"), "a\\\\b\\{c\\}");
    EXPECT_EQ(RtfEscape("张"), "\\u24352?");
    EXPECT_EQ(RtfEscape("\xEF\xBF\xBF"), "\\u-1?");
    EXPECT_EQ(RtfEscape("\xF0\x9F\x98\x80"), "\\u-10179?\\u-8704?");
    EXPECT_EQ(RtfEscape("1\r\n2\n3"), "1\\line 2\\line 3");
}

} // namespace
} // namespace vantaro

namespace vantaro {
namespace {

TEST_F(ExportFormats, CopyPutsTextCsvRtfAndVcldbifOfTheRowsOnly)
{
    // Bookmarks carry the query's present generation so that they resolve to records 0 and 2.
    const auto gen = data.query.GetBookmark().Generation;
    TExportBookmarkRows two({TBookmark{0, gen}, TBookmark{2, gen}});
    TExportColumns cols({&grid.Columns()[1], &grid.Columns()[2]});
    // A column source still covers all three rows. The items come in the order text, CSV, RTF,
    // VCLDBIF.
    const auto items = GridClipboardItems(grid, &cols);
    ASSERT_EQ(items.size(), 4u);
    // Rows separated by CR LF, nothing after the last character.
    EXPECT_EQ(items[0].MimeType, kMimePlainText);
    EXPECT_EQ(items[0].Bytes, std::string("姓名\t费用\r\n张三\t1.5\r\n李四\t\r\n王五\t10"));
    EXPECT_EQ(items[1].MimeType, kMimeCsv);
    EXPECT_EQ(items[1].Bytes, std::string("\"姓名\";\"费用\"\r\n\"张三\";\"1.5\"\r\n\"李四\";\"\"\r\n\"王五\";\"10\""));
    EXPECT_EQ(items[2].MimeType, kMimeRtf);
    EXPECT_EQ(items[2].Bytes.substr(0, 11), "{\\rtf0\\ansi");
    // The RTF bytes end at the closing brace, with no trailing NUL.
    EXPECT_NE(items[2].Bytes.back(), '\0');
    EXPECT_EQ(items[3].MimeType, kMimeVCLDBIF);
    EXPECT_EQ(ReadVCLDBIF(items[3].Bytes).Rows.size(), 3u);

    const auto rows = GridClipboardItems(grid, &two);
    EXPECT_EQ(ReadVCLDBIF(rows[3].Bytes).Rows.size(), 2u);
    // The title plus two rows, with no break after the last, give two LF characters.
    EXPECT_EQ(std::count(rows[0].Bytes.begin(), rows[0].Bytes.end(), '\n'), 2);
    EXPECT_TRUE(GridClipboardItems(grid, nullptr).empty());
}

} // namespace
} // namespace vantaro

namespace vantaro {
namespace {

// Without any selection ExportRowsOf(grid, false) gives null, and with true it gives all rows.
TEST_F(ExportFormats, SelectionKindsInThePresentRecordOrder)
{
    TDBGridEhSelection& sel = grid.Selection();
    EXPECT_EQ(ExportRowsOf(grid, false), nullptr);
    EXPECT_NE(dynamic_cast<TExportAllRows*>(ExportRowsOf(grid, true).get()), nullptr);

    // Sorted the other way round: rows go out in the order the grid shows them.
    data.query.SetRecordOrder({2, 1, 0});
    sel.Rows().Select(data.query.BookmarkAt(0), true);
    sel.Rows().Select(data.query.BookmarkAt(2), true);
    auto rows = ExportRowsOf(grid, false);
    ASSERT_NE(rows, nullptr);
    std::string out;
    ExportGridToStream<TDBGridEhExportAsText>(grid, out, rows.get());
    EXPECT_EQ(out.substr(out.find("\r\n") + 2, 2), "3\t");
    EXPECT_NE(out.find("\r\n12\t"), std::string::npos);
    EXPECT_EQ(out.find("李四"), std::string::npos);

    sel.Clear();
    // A rectangle over columns 1 to 2 and shown positions 1 to 2 exports 李四 before 张三, the
    // reversed order.
    sel.Rect().Select(1, data.query.BookmarkAt(1), false);
    sel.Rect().Select(2, data.query.BookmarkAt(2), true);
    rows = ExportRowsOf(grid, false);
    out.clear();
    ExportGridToStream<TDBGridEhExportAsText>(grid, out, rows.get());
    EXPECT_EQ(out, "姓名\t费用\r\n李四\t\r\n张三\t1.5");
}

TEST_F(ExportFormats, GridFootersWithTheirParamsHandler)
{
    // Footer row 0 gets a count under 编号, the static text 合计 under 姓名 and a sum under 费用.
    grid.SetFooterRowCount(2);
    grid.Columns()[0].Footer().SetValueType(TFooterValueType::fvtCount);
    grid.Columns()[2].Footer().SetValueType(TFooterValueType::fvtSum);
    grid.Columns()[1].Footers().Add().SetValueType(TFooterValueType::fvtStaticText);
    grid.Columns()[1].Footers()[0].SetValue("合计");
    // The handler marks footer row 1 only, so the output shows which cells come from that row.
    grid.OnGetFooterParams = [](TDBGridEh&, int, TColumnEh&, int row, TFooterCellParamsEh& p) {
        if (row == 1)
            p.Text = "<" + p.Text + ">";
    };
    const TGridExportFooters footers(grid);
    const auto gen = data.query.GetBookmark().Generation;
    TExportBookmarkRows two({TBookmark{0, gen}, TBookmark{2, gen}});
    std::string out;
    // Rows 12 and 3 are exported: count 2, sum 1.5 + 10 = 11.5. In footer row 1, 姓名 has no second
    // entry and prints "<>".
    ExportGridToStream<TDBGridEhExportAsText>(grid, out, &two, &footers);
    // Totals of the two exported rows only; the second footer row shows each column's Footer.
    EXPECT_EQ(out.substr(out.find("王五")), "王五\t10\t2024-02-29\tx{y}\\z\r\n2\t合计\t11.5\t\t\r\n<2>\t<>\t<11.5>\t<>\t<>");
}

} // namespace
} // namespace vantaro

namespace vantaro {
namespace {

TEST_F(ExportFormats, LargeCopiesLeaveRtfOut)
{
    data.Exec("create table big (n integer)");
    // 20001 rows pass the size past which the clipboard copy omits RTF; text, CSV and VCLDBIF
    // still carry every row.
    data.Exec("with recursive c(i) as (select 1 union all select i + 1 from c where i < 20001) "
              "insert into big select i from c");
    data.Open("select n from big");
    TExportAllRows all;
    const auto items = GridClipboardItems(grid, &all);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].MimeType, kMimePlainText);
    EXPECT_EQ(items[1].MimeType, kMimeCsv);
    EXPECT_EQ(items[2].MimeType, kMimeVCLDBIF);
    EXPECT_EQ(ReadVCLDBIF(items[2].Bytes).Rows.size(), 20001u);
}

} // namespace
} // namespace vantaro
