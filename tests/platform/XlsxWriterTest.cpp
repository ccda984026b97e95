// The zip archive and workbook writers, read back by the system's unzip and by LibreOffice where they
// are installed.
#include "platform/XlsxWriter.h"
#include "platform/ZipWriter.h"

#include "base/Error.h"
#include "base/File.h"

#include "support/Shell.h"
#include "support/Soffice.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantaro {
namespace {

using test::ShellOutput;

// True when the shell finds unzip. Tests that read archives back skip without it.
bool HaveUnzip() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }

// An entry's bytes; unzip reads "[" in a name as a pattern.
std::string Part(const std::string& file, const std::string& name) {
    std::string pattern;
    // Each [ becomes [[], a bracket expression that matches the literal bracket, so
    // [Content_Types].xml is asked for as [[]Content_Types].xml.
    for (char c : name) pattern += c == '[' ? std::string("[[]") : std::string(1, c);
    // unzip -p writes the entry's bytes to standard output, which ShellOutput returns.
    return ShellOutput("unzip -p '" + file + "' '" + pattern + "'");
}

// A 2 x 1 PNG: one red and one blue pixel.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7B, 0x40, 0xE8, 0xDD, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0x00, 0x04, 0xFF, 0x01, 0x07, 0x00, 0x01, 0xFF,
    0xE2, 0x23, 0x9E, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

TEST(ZipWriter, EntriesReadBackWholeHoweverTheyAreWritten) {
    if (!HaveUnzip()) GTEST_SKIP() << "unzip is not installed";
    // Bytes that deflate poorly, longer than the writer's buffers, given in uneven pieces.
    std::string big(3'000'000, '\0');
    unsigned x = 12345;
    for (char& c : big) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const struct {
        std::string name, bytes;
    } entries[] = {{"empty", ""}, {"xl/part.xml", "<a>门诊</a>"}, {"big.bin", big}, {"repeat.txt", std::string(2'000'000, 'x')}};
    test::TempFolder dir;
    const std::string file = dir / "t.zip";
    {
        AtomicFile out(file);
        TZipWriter zip([&out](std::string_view b) { out.Write(b); });
        for (const auto& e : entries) {
            zip.Begin(e.name);
            // Piece sizes grow as 1, 10, 37, 118, and so on (step * 3 + 7), so writes fall
            // unevenly across any internal buffer. substr clips the final piece to what is left.
            for (std::size_t at = 0, step = 1; at < e.bytes.size(); at += step, step = step * 3 + 7)
                zip.Write(std::string_view(e.bytes).substr(at, step));
            zip.End();
        }
        zip.Finish();
        // Commit comes after Finish, so the committed file holds the archive's end records.
        out.Commit();
    }
    // find returns 0 only when unzip's output begins with "No errors".
    EXPECT_EQ(ShellOutput("unzip -tq '" + file + "'").find("No errors"), 0u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
    for (const auto& e : entries) EXPECT_TRUE(Part(file, e.name) == e.bytes) << e.name;
}

// Past 65,534 entries the count no longer fits the classic end record: the large-archive records
// carry it, and unzip finds every entry.
TEST(ZipWriter, ManyEntriesTakeTheLargeArchiveEndRecords) {
    if (!HaveUnzip()) GTEST_SKIP() << "unzip is not installed";
    test::TempFolder dir;
    const std::string file = dir / "many.zip";
    constexpr int kEntries = 70000;
    {
        AtomicFile out(file);
        TZipWriter zip([&out](std::string_view b) { out.Write(b); });
        // Add writes a whole entry in one call. Each entry holds its own index as text, so any
        // entry can be checked by name.
        for (int i = 0; i < kEntries; ++i) zip.Add("e" + std::to_string(i), std::to_string(i));
        zip.Finish();
        out.Commit();
    }
    EXPECT_EQ(ShellOutput("unzip -tq '" + file + "'").find("No errors"), 0u);
    // The totals line that unzip -l prints last must count all 70,000 files.
    EXPECT_NE(ShellOutput("unzip -l '" + file + "' | tail -1").find(std::to_string(kEntries) + " files"), std::string::npos);
    // The very last entry is found and holds its own number.
    EXPECT_EQ(Part(file, "e69999"), "69999");
}

TEST(ZipWriter, RefusesEntriesOutOfOrder) {
    TZipWriter zip([](std::string_view) {});
    // Write before any Begin, a second Begin while an entry is open, and Finish with an entry
    // still open all throw Error.
    EXPECT_THROW(zip.Write("x"), Error);
    zip.Begin("a");
    EXPECT_THROW(zip.Begin("b"), Error);
    EXPECT_THROW(zip.Finish(), Error);
}

// A small workbook: texts that need escaping, numbers that need every digit, formats, a merged title,
// a frozen title row, a page break.
std::string WriteBook(const std::string& file) {
    AtomicFile out(file);
    TXlsxWriter book([&out](std::string_view b) { out.Write(b); });
    TXlsxStyle bold;
    bold.Bold = true;
    bold.HAlign = TXlsxStyle::THAlign::Center;
    bold.Border[TXlsxStyle::Bottom] = TXlsxStyle::TLine::Medium;
    TXlsxStyle money;
    money.NumberFormat = "#,##0.00";
    TXlsxStyle date;
    date.NumberFormat = "yyyy-mm-dd";
    // Style returns an index per style. Registering an equal style again returns the same index,
    // checked with bold.
    const int b = book.Style(bold), m = book.Style(money), d = book.Style(date);
    EXPECT_EQ(book.Style(bold), b);
    // The & in the name must be escaped in workbook.xml. The last width is converted from 80
    // pixels. The frozen pane, paper size 9 and landscape checked later can only come from this
    // description.
    TXlsxSheet sheet{"明细 & 合计", {10, 12, TXlsxWriter::ColumnWidthOfPixels(80)}, 1, 9, true, true};
    book.BeginSheet(sheet);
    book.Row(0, 20);
    // The < and > must be escaped. The styled blank B1 gives the merged title its bold style
    // across both cells.
    book.String(0, "门诊 <收入>", b);
    book.Blank(1, b);
    // Row 0, columns 0 to 1, which the sheet XML must show as A1:B1.
    book.Merge(0, 0, 0, 1);
    book.Row(1);
    // Text that looks like an escape: its underscore must be written as _x005F_ so that readers
    // keep the literal text.
    book.String(0, "a_x0041_b");
    // A double that needs 17 significant digits. The sheet must store it unrounded.
    book.Number(1, 142060.69999999992);
    book.Number(2, 1234.5, m);
    book.Row(3);  // row 3 left out: an empty line
    book.String(0, " 前后有空格 ");
    book.Number(1, 46000, d);
    // A control character, which XML cannot hold directly, so it is written as _x0001_.
    book.String(2, "x\x01y");
    // A break before row index 3, stored as brk id 3.
    book.PageBreakBefore(3);
    book.EndSheet();
    book.Finish();
    out.Commit();
    return file;
}

TEST(XlsxWriter, SheetHoldsExactDigitsEscapedTextsAndLayout) {
    if (!HaveUnzip()) GTEST_SKIP() << "unzip is not installed";
    test::TempFolder dir;
    const std::string file = WriteBook(dir / "book.xlsx");
    EXPECT_EQ(ShellOutput("unzip -tq '" + file + "'").find("No errors"), 0u);
    const std::string sheet = Part(file, "xl/worksheets/sheet1.xml");
    // Each piece proves one rule: full digits, underscore and control escapes, XML escapes, the
    // merge, the frozen pane, the break, paper size, orientation, the widths, and the fourth row
    // present.
    for (const char* piece : {"<v>142060.69999999992</v>", "_x005F_x0041_", "门诊 &lt;收入&gt;", "x_x0001_y",
                              "<mergeCell ref=\"A1:B1\"/>", "state=\"frozen\"", "<brk id=\"3\"", "paperSize=\"9\"",
                              "orientation=\"landscape\"", "<row r=\"4\"",
                              // 10 characters take 75 pixels; the 80-pixel column keeps its 80.
                              "width=\"10.7109375\"", "width=\"11.42578125\""})
        EXPECT_NE(sheet.find(piece), std::string::npos) << piece << "\n" << sheet;
    // Row index 2 was never started, so the sheet has no element with r="3".
    EXPECT_EQ(sheet.find("<row r=\"3\""), std::string::npos);
    EXPECT_NE(Part(file, "xl/workbook.xml").find("name=\"明细 &amp; 合计\""), std::string::npos);
}

TEST(XlsxWriter, LibreOfficeReadsTheCellsBack) {
    if (!test::SofficeAvailable()) GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    test::TempFolder dir;
    // The cells as LibreOffice shows them, as text, one vector per row.
    const auto rows = test::CalcCells(WriteBook(dir / "book.xlsx"));
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::vector<std::string>> expected = {
        {"门诊 <收入>", "", ""}, {"a_x0041_b", "142060.7", "1,234.50"}, {"", "", ""}, {" 前后有空格 ", "2025-12-09", "x\x01y"}};
    for (std::size_t r = 0; r < expected.size(); ++r)
        for (std::size_t c = 0; c < expected[r].size(); ++c) {
            // Stops before indexing past the end of a short row.
            ASSERT_LT(c, rows[r].size());
            EXPECT_EQ(rows[r][c], expected[r][c]) << r << "," << c;
        }
}

TEST(XlsxWriter, PicturesAreAnchoredOverTheirCells) {
    if (!HaveUnzip()) GTEST_SKIP() << "unzip is not installed";
    test::TempFolder dir;
    const std::string file = dir / "pictures.xlsx";
    const std::string png(reinterpret_cast<const char*>(kPng), sizeof kPng);
    {
        AtomicFile out(file);
        TXlsxWriter book([&out](std::string_view b) { out.Write(b); });
        book.BeginSheet({"一", {}, 0, 0, false, false});
        book.Row(0);
        book.String(0, "标志");
        // The anchor checked below runs from column 2, row 1 to column 5, row 4.
        book.Picture(1, 2, 3, 4, png, "png", 40, 30);
        book.EndSheet();
        // A second sheet without pictures must get no drawing element.
        book.BeginSheet({"二", {}, 0, 0, false, false});
        book.EndSheet();
        book.Finish();
        out.Commit();
    }
    // The image bytes are stored unchanged as image1.png.
    EXPECT_TRUE(Part(file, "xl/media/image1.png") == png);
    const std::string drawing = Part(file, "xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find("<xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("<xdr:to><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>"), std::string::npos) << drawing;
    // The sheet reaches the drawing and the drawing reaches the image through their relationship
    // parts, and png is declared in the content types.
    EXPECT_NE(Part(file, "xl/drawings/_rels/drawing1.xml.rels").find("Target=\"../media/image1.png\""), std::string::npos);
    EXPECT_NE(Part(file, "xl/worksheets/_rels/sheet1.xml.rels").find("Target=\"../drawings/drawing1.xml\""), std::string::npos);
    EXPECT_NE(Part(file, "xl/worksheets/sheet1.xml").find("<drawing r:id=\"rId1\"/>"), std::string::npos);
    EXPECT_EQ(Part(file, "xl/worksheets/sheet2.xml").find("<drawing"), std::string::npos);
    EXPECT_NE(Part(file, "[Content_Types].xml").find("Extension=\"png\""), std::string::npos);
    if (!test::SofficeAvailable()) return;
    // LibreOffice keeps the picture when it saves the workbook as its own.
    const std::string ods = test::SofficeConvert(file, "ods", "ods");
    ASSERT_FALSE(ods.empty());
    const std::string odsFile = dir / "back.ods";
    WriteFileAtomic(odsFile, ods);
    EXPECT_NE(ShellOutput("unzip -l '" + odsFile + "'").find("Pictures/"), std::string::npos);
}

TEST(XlsxWriter, RowsAndCellsGoForwardOnly) {
    TXlsxWriter book([](std::string_view) {});
    // Rows need an open sheet first.
    EXPECT_THROW(book.Row(0), Error);  // no sheet yet
    book.BeginSheet({"s", {}, 0, 0, false, false});
    book.Row(2);
    book.Number(3, 1);
    // Writing the same cell twice throws Error.
    EXPECT_THROW(book.Number(3, 2), Error);
    // Repeating a row, or going back to one, also throws Error.
    EXPECT_THROW(book.Row(2), Error);
    // Row index MaxRows, column MaxCols and text one longer than MaxText are already out of range.
    EXPECT_THROW(book.Row(TXlsxWriter::MaxRows), Error);
    book.Row(3);
    EXPECT_THROW(book.Blank(TXlsxWriter::MaxCols, 0), Error);
    EXPECT_THROW(book.String(0, std::string(TXlsxWriter::MaxText + 1, 'x')), Error);
}

} // namespace
} // namespace vantaro
