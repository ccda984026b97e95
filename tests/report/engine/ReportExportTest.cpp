// The report export filters (Excel workbook, CSV, web page, text) on prepared pages made by hand, read
// back by LibreOffice where it is installed: the cell grid, merged cells, numbers kept as numbers,
// page headers and footers once, overlapping objects, a report without pages.
#include "ReportFixtures.h"
#include "support/Openpyxl.h"
#include "support/ReportHooks.h"
#include "support/Shell.h"
#include "support/Soffice.h"
#include "support/TempFolder.h"

#include "base/DateTime.h"
#include "base/File.h"
#include "report/engine/BandEngine.h"
#include "report/engine/EMFPages.h"
#include "report/engine/ExportFilter.h"
#include "report/engine/MemoFormat.h"
#include "report/engine/export/CellValue.h"
#include "report/engine/export/ReportExports.h"
#include "report/engine/export/XlsxExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>

using namespace vantaro;
using namespace vantaro::test;

namespace {

struct Text {
    int l, t, w, h;
    std::string text;
    int frame = 0;
    int align = frtaLeft;
    std::uint8_t band = frpbUnknown;  // which band printed it, as the engine marks it
    double value = NAN;               // the number behind the text, when it shows one
};

// Appends a prepared page holding the given text objects, in this order.
void AddPage(TfrReport& report, const std::vector<Text>& texts) {
    TfrPage& design = report.Pages.Count() ? report.Pages[0] : report.Pages.Add();
    report.EMFPages.Add(design);
    for (const Text& t : texts) {
        TfrMemoView m;
        m.SetBounds(t.l, t.t, t.w, t.h);
        m.Memo = {t.text};
        m.FrameTyp = static_cast<std::uint16_t>(t.frame);
        m.Alignment = t.align;
        m.MemoFont.name = "宋体";
        m.MemoFont.size = 9;
        m.PageBand = t.band;
        m.HasShownValue = !std::isnan(t.value);
        m.ShownValue = m.HasShownValue ? t.value : 0;
        report.EMFPages.AddObject(report.EMFPages.Count() - 1, m);
    }
}

// Two pages as the automatic report prints them: title over the three columns on the first page, the
// column titles and the page number on every page, amounts with thousands separators.
void TwoPageReport(TfrReport& r) {
    const std::vector<Text> header = {{40, 80, 100, 20, "科室", 15, frtaCenter}, {140, 80, 80, 20, "人次", 15, frtaCenter},
                                      {220, 80, 100, 20, "金额", 15, frtaCenter}};
    auto row = [](int top, const std::string& dept, const std::string& n, const std::string& amount) {
        return std::vector<Text>{{40, top, 100, 20, dept, 15}, {140, top, 80, 20, n, 15, frtaRight}, {220, top, 100, 20, amount, 15, frtaRight}};
    };
    auto footer = [](int page) { return Text{40, 1000, 280, 20, "第 " + std::to_string(page) + " 页 共 2 页", 0, frtaCenter}; };
    std::vector<Text> p1 = {{40, 40, 280, 30, "门诊收入日报", 0, frtaCenter}};
    p1.insert(p1.end(), header.begin(), header.end());
    for (const auto& t : row(100, "内科", "12", "1,234.50")) p1.push_back(t);
    for (const auto& t : row(120, "外科", "7", "980.00")) p1.push_back(t);
    p1.push_back(footer(1));
    std::vector<Text> p2 = header;
    for (const auto& t : row(100, "儿科", "3", "12,000.25")) p2.push_back(t);
    for (const auto& t : row(120, "合计", "22", "14,214.75")) p2.push_back(t);
    p2.push_back(footer(2));
    AddPage(r, p1);
    AddPage(r, p2);
}

std::string Export(TfrReport& r, const TempFolder& dir, const std::string& name) {
    InstallReportExportFilters();
    const std::string file = dir / name;
    frExportToFile(r.EMFPages, file);
    return file;
}

class ReportExport : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApp(); }
    TempFolder dir_;
};

TEST(ReportExportValues, PrintedTextsBecomeNumbersInTheirFormat) {
    struct Case {
        const char* text;
        bool number;
        double value;
        const char* format;
    };
    const Case cases[] = {
        {"1,234.50", true, 1234.5, "#,##0.00"},
        {"-12", true, -12, "0"},
        {"12,000", true, 12000, "#,##0"},
        {"3.0", true, 3, "0.0"},
        {"12.5%", true, 0.125, "0.0%"},
        {"2026-10-01", true, EncodeDate(2026, 10, 1), "yyyy-mm-dd"},
        {"2026.10.01", true, EncodeDate(2026, 10, 1), "yyyy.mm.dd"},
        {"2026年10月1日", true, EncodeDate(2026, 10, 1), "yyyy\"年\"mm\"月\"d\"日\""},
        {"2026-10-01 08:30", true, EncodeDateTime(2026, 10, 1, 8, 30, 0), "yyyy-mm-dd hh:mm"},
        {"08:30:15", true, EncodeTime(8, 30, 15), "hh:mm:ss"},
        {"007", false, 0, ""},              // a code keeps its zeros
        {"110101199001011234", false, 0, ""},  // an identity number is longer than a double holds
        {"1,23", false, 0, ""},
        {"12,3456.00", false, 0, ""},
        {"1.", false, 0, ""},
        {"2026-13-01", false, 0, ""},
        {"第 1 页", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        const TCellValue v = ReadCellValue(c.text);
        EXPECT_EQ(v.IsNumber, c.number) << c.text;
        if (!c.number) continue;
        EXPECT_NEAR(v.Number, c.value, 1e-9) << c.text;
        EXPECT_EQ(v.NumberFormat, c.format) << c.text;
    }
}

TEST_F(ReportExport, WorkbookKeepsNumbersMergesTheTitleAndShowsHeadersOnce) {
    if (!SofficeAvailable()) GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    TfrReport r;
    TwoPageReport(r);
    const std::string xlsx = Export(r, dir_, "report.xlsx");

    // As shown: every text where the report printed it, column titles and page number once.
    std::vector<std::vector<std::string>> shown;
    for (auto row : CalcCells(xlsx)) {
        while (!row.empty() && row.back().empty()) row.pop_back();
        if (std::any_of(row.begin(), row.end(), [](const std::string& s) { return !s.empty(); })) shown.push_back(row);
    }
    // The columns are the objects' distinct edges 40, 140, 220 and 320.
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                         {"门诊收入日报"}, {"科室", "人次", "金额"}, {"内科", "12", "1,234.50"}, {"外科", "7", "980.00"},
                         {"儿科", "3", "12,000.25"}, {"合计", "22", "14,214.75"}, {"第 2 页 共 2 页"}}));

    // The stored values are numbers: read back raw, the amounts sum to the total printed.
    const auto raw = ParseCsv(SofficeConvert(xlsx, "csv", "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false"));
    double sum = 0;
    std::string total;
    for (const auto& row : raw) {
        if (row.size() < 3 || row[0] == "科室" || row[2].empty()) continue;
        if (row[0] == "合计") total = row[2];
        else sum += std::stod(row[2]);
    }
    EXPECT_EQ(total, "14214.75");
    EXPECT_NEAR(sum, 14214.75, 1e-9);

    // The title is one cell over the three columns: LibreOffice's web page of the sheet says so.
    const std::string html = SofficeConvert(xlsx, "html", "html");
    EXPECT_TRUE(std::regex_search(html, std::regex("colspan=\"?3\"?[^>]*>(<[^>]*>)*门诊收入日报"))) << html.substr(0, 4000);
}

TEST_F(ReportExport, CsvHasOneLinePerBandRowWithPageHeadersAndFootersOnce) {
    TfrReport r;
    TwoPageReport(r);
    // A row read left to right whatever order it was drawn in; quotes doubled.
    for (const Text& t : {Text{140, 140, 180, 20, "说明 \"急诊\"", 15}, Text{40, 140, 100, 20, "备注", 15}}) {
        TfrMemoView m;
        m.SetBounds(t.l, t.t, t.w, t.h);
        m.Memo = {t.text};
        r.EMFPages.AddObject(1, m);
    }
    const std::string csv = ReadFileBytes(Export(r, dir_, "report.csv"));
    // The column titles once at the top, as the workbook has them; the page footer once at the end.
    EXPECT_EQ(csv, "\xEF\xBB\xBF\"门诊收入日报\"\r\n\"科室\";\"人次\";\"金额\"\r\n"
                   "\"内科\";\"12\";\"1,234.50\"\r\n\"外科\";\"7\";\"980.00\"\r\n"
                   "\"儿科\";\"3\";\"12,000.25\"\r\n\"合计\";\"22\";\"14,214.75\"\r\n"
                   "\"备注\";\"说明 \"\"急诊\"\"\"\r\n\"第 2 页 共 2 页\"");
    if (!SofficeAvailable()) GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    const auto read = ParseCsv(SofficeConvert(dir_ / "report.csv", "csv", "csv:Text - txt - csv (StarCalc):44,34,76",
                                              "Text - txt - csv (StarCalc):59,34,76"));
    ASSERT_EQ(read.size(), 8u);
    // LibreOffice takes the amounts for numbers and shows them in its general format.
    EXPECT_EQ(read[5], (std::vector<std::string>{"合计", "22", "14214.75"}));
    EXPECT_EQ(read[6], (std::vector<std::string>{"备注", "说明 \"急诊\"", ""}));
}

TEST_F(ReportExport, WebPageIsOneTablePerPageWithMergedCellsAndEmbeddedPictures) {
    TfrReport r;
    TwoPageReport(r);
    {
        TfrPictureView pic;
        pic.SetBounds(400, 40, 64, 48);
        pic.Picture.SetJpeg(Gradient(64, 48), 85);
        r.EMFPages.AddObject(0, pic);
    }
    const std::string html = ReadFileBytes(Export(r, dir_, "report.html"));
    const auto count = [&](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<table"), 2u);
    EXPECT_EQ(count("<hr class=\"page\">"), 1u);
    EXPECT_EQ(count("data:image/jpeg;base64,/9j/"), 1u);
    EXPECT_NE(html.find("colspan=\"3\""), std::string::npos);
    // Every text object is one cell with its text: 6 on each page, title and picture on the first.
    for (const char* text : {">门诊收入日报<", ">1,234.50<", ">12,000.25<", ">第 1 页 共 2 页<", ">第 2 页 共 2 页<"})
        EXPECT_EQ(count(text), 1u) << text;
    EXPECT_EQ(count(">科室<"), 2u);
    if (!SofficeAvailable()) GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    // A browser engine's reading: LibreOffice's web import gives the same texts in the same rows.
    std::vector<std::vector<std::string>> shown;
    for (auto row : CalcCells(dir_ / "report.html", "HTML (StarCalc)")) {
        row.erase(std::remove(row.begin(), row.end(), std::string()), row.end());
        if (!row.empty()) shown.push_back(row);
    }
    // The web import takes the amounts for numbers and shows them in its general format.
    EXPECT_EQ(shown, (std::vector<std::vector<std::string>>{
                         {"门诊收入日报"}, {"科室", "人次", "金额"}, {"内科", "12", "1234.5"}, {"外科", "7", "980"},
                         {"第 1 页 共 2 页"}, {"科室", "人次", "金额"}, {"儿科", "3", "12000.25"},
                         {"合计", "22", "14214.75"}, {"第 2 页 共 2 页"}}));
}

TEST_F(ReportExport, TextLaysLinesOutByPositionWithChineseTwoColumnsWide) {
    TfrReport r;
    // 0-100-200 pixels; the right-aligned amount ends where its object ends.
    AddPage(r, {{0, 0, 100, 20, "科室"}, {100, 0, 100, 20, "金额", 0, frtaRight}});
    AddPage(r, {{0, 0, 100, 20, "内科"}, {100, 0, 100, 20, "1,234.50", 0, frtaRight}});
    const std::string text = ReadFileBytes(Export(r, dir_, "report.txt"));
    const std::size_t ff = text.find('\f');
    ASSERT_NE(ff, std::string::npos);
    const std::string first = text.substr(0, ff), second = text.substr(ff + 1);
    EXPECT_EQ(first.find("科室"), 0u);
    EXPECT_EQ(second.find("内科"), 0u);
    // Both lines end at the same column: the amount and its title are right-aligned alike.
    EXPECT_EQ(GbLength(first), GbLength(second)) << first << "|" << second;
    EXPECT_EQ(text.find('\f', ff + 1), std::string::npos);
}

TEST_F(ReportExport, OverlappingObjectsEachKeepTheirOwnCells) {
    TfrReport r;
    // Two objects in one place, and a third across both.
    AddPage(r, {{0, 0, 100, 20, "甲", 15}, {0, 0, 100, 20, "乙", 15}, {0, 0, 200, 20, "丙", 15}, {100, 0, 100, 20, "丁", 15}});
    const std::string csv = ReadFileBytes(Export(r, dir_, "overlap.csv"));
    for (const char* t : {"甲", "乙", "丙", "丁"}) EXPECT_NE(csv.find(t), std::string::npos) << t;
    const std::string html = ReadFileBytes(Export(r, dir_, "overlap.html"));
    for (const char* t : {">甲<", ">乙<", ">丙<", ">丁<"}) EXPECT_NE(html.find(t), std::string::npos) << t;
    const std::string xlsx = Export(r, dir_, "overlap.xlsx");
    if (!SofficeAvailable()) GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    std::vector<std::string> cells;
    for (const auto& row : CalcCells(xlsx))
        for (const auto& c : row)
            if (!c.empty()) cells.push_back(c);
    // In drawing order, each in a cell of its own.
    EXPECT_EQ(cells, (std::vector<std::string>{"甲", "丙", "乙", "丁"}));
}

TEST_F(ReportExport, ReportWithoutPagesGivesValidEmptyFiles) {
    TfrReport r;
    EXPECT_EQ(ReadFileBytes(Export(r, dir_, "empty.csv")), "\xEF\xBB\xBF");
    EXPECT_EQ(ReadFileBytes(Export(r, dir_, "empty.txt")), "");
    const std::string html = ReadFileBytes(Export(r, dir_, "empty.html"));
    EXPECT_NE(html.find("报表没有页"), std::string::npos);
    EXPECT_NE(html.find("</html>"), std::string::npos);
    const std::string xlsx = Export(r, dir_, "empty.xlsx");
    if (!SofficeAvailable()) GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    // LibreOffice opens it: the conversion succeeds with nothing in it.
    const std::string back = SofficeConvert(xlsx, "csv", "csv:Text - txt - csv (StarCalc):44,34,76");
    EXPECT_TRUE(ShellOutput("test -s '" + xlsx + "' && echo yes") == "yes\n");
    EXPECT_EQ(back.find_first_not_of("\r\n"), std::string::npos) << back;
}

// Asked for, each report page after the first begins a printed page of the sheet.
TEST_F(ReportExport, WorkbookCanKeepThePageBreaks) {
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    TfrReport r;
    TwoPageReport(r);
    const std::string file = dir_ / "breaks.xlsx";
    for (bool breaks : {false, true}) {
        AtomicFile out(file);
        TReportXlsxExport xlsx(out);
        xlsx.PageBreaks = breaks;
        frExportPages(r.EMFPages, xlsx);
        out.Commit();
        const std::string sheet = ShellOutput("unzip -p '" + file + "' xl/worksheets/sheet1.xml");
        // One break, where the second page begins.
        std::size_t count = 0;
        for (std::size_t at = sheet.find("<brk id=\""); at != std::string::npos; at = sheet.find("<brk id=\"", at + 1)) ++count;
        EXPECT_EQ(count, breaks ? 1u : 0u) << sheet.substr(0, 300);
    }
}

// Past a worksheet's rows the report goes on in a further sheet, which begins with the page header's
// rows (the column titles) as the first sheet does.
TEST_F(ReportExport, AFurtherWorksheetBeginsWithTheColumnTitles) {
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    TfrReport r;
    TwoPageReport(r);
    const std::string file = dir_ / "sheets.xlsx";
    AtomicFile out(file);
    TReportXlsxExport xlsx(out);
    xlsx.SheetRows = 5;  // the first page's rows: the title, a gap, the titles and two rows
    frExportPages(r.EMFPages, xlsx);
    out.Commit();
    const std::string first = ShellOutput("unzip -p '" + file + "' xl/worksheets/sheet1.xml");
    const std::string second = ShellOutput("unzip -p '" + file + "' xl/worksheets/sheet2.xml");
    for (const char* title : {"科室", "人次", "金额"}) {
        EXPECT_NE(first.find(title), std::string::npos) << title;
        EXPECT_NE(second.find(title), std::string::npos) << title;
    }
    EXPECT_EQ(first.find("儿科"), std::string::npos);
    // The titles come before the rows of the second page.
    ASSERT_NE(second.find("儿科"), std::string::npos);
    EXPECT_LT(second.find("科室"), second.find("儿科"));
    EXPECT_LT(second.find("金额"), second.find("儿科"));
}

// A picture goes into the workbook over the cells its rectangle covers, and LibreOffice keeps it.
TEST_F(ReportExport, WorkbookHoldsPicturesAnchoredAtTheirCells) {
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip is not installed";
    TfrReport r;
    // Columns at 40, 140, 220, 320; rows at 80, 100, 120, 140. The picture covers columns 2 and 3 of
    // the second and third rows.
    AddPage(r, {{40, 80, 100, 20, "科室", 15}, {140, 80, 80, 20, "人次", 15}, {220, 80, 100, 20, "金额", 15},
                {40, 100, 100, 20, "内科", 15}, {40, 120, 100, 20, "外科", 15}});
    TfrPictureView pic;
    pic.SetBounds(140, 100, 180, 40);
    pic.Picture.SetJpeg(Gradient(180, 40), 85);
    r.EMFPages.AddObject(0, pic);
    const std::string file = Export(r, dir_, "picture.xlsx");
    auto part = [&](const std::string& name) { return ShellOutput("unzip -p '" + file + "' '" + name + "'"); };
    EXPECT_EQ(part("xl/media/image1.jpeg").compare(0, 2, "\xFF\xD8"), 0);
    const std::string drawing = part("xl/drawings/drawing1.xml");
    EXPECT_NE(drawing.find("<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"), std::string::npos) << drawing;
    EXPECT_NE(drawing.find("<xdr:to><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>3</xdr:row>"), std::string::npos) << drawing;
    EXPECT_NE(part("xl/worksheets/sheet1.xml").find("<drawing r:id=\"rId1\"/>"), std::string::npos);
    if (!SofficeAvailable()) GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    const std::string ods = SofficeConvert(file, "ods", "ods");
    ASSERT_FALSE(ods.empty());
    WriteFileAtomic(dir_ / "back.ods", ods);
    EXPECT_NE(ShellOutput("unzip -l '" + (dir_ / "back.ods") + "'").find("Pictures/"), std::string::npos);
    EXPECT_EQ(CalcCells(file)[2][0], "外科");
}

// Page headers and footers are what the page header and footer bands printed, as the prepared pages
// say, whatever their texts: a page header holding a page's number (here "2") is still one, and a
// row that merely repeats is not. The marks survive the prepared-report file.
TEST_F(ReportExport, PageHeadersAndFootersAreTheBandsThatPrintedThem) {
    TfrReport made;
    for (int page = 1; page <= 3; ++page) {
        std::vector<Text> texts = {{40, 40, 280, 20, "门诊就诊明细 第 2 组", 0, frtaCenter, frpbHeader},
                                   {40, 60, 100, 20, "科室", 15, frtaLeft, frpbHeader},
                                   {140, 60, 180, 20, "金额", 15, frtaLeft, frpbHeader},
                                   // Repeats on every page, but the body printed it.
                                   {40, 80, 100, 20, "内科", 15, frtaLeft, frpbBody},
                                   {140, 80, 180, 20, std::to_string(page) + ".00", 15, frtaRight, frpbBody},
                                   {40, 1000, 280, 20, "第 " + std::to_string(page) + " 页", 0, frtaCenter, frpbFooter}};
        AddPage(made, texts);
    }
    TfrReport r;
    r.EMFPages.LoadFromStream(made.EMFPages.SaveToStream());
    const std::string csv = ReadFileBytes(Export(r, dir_, "bands.csv"));
    EXPECT_EQ(csv, "\xEF\xBB\xBF\"门诊就诊明细 第 2 组\"\r\n\"科室\";\"金额\"\r\n\"内科\";\"1.00\"\r\n\"内科\";\"2.00\"\r\n"
                   "\"内科\";\"3.00\"\r\n\"第 3 页\"");
    // Kept on every page when asked for.
    TfrExportOptions every;
    every.KeepPageHeaders = true;
    frExportToFile(r.EMFPages, dir_ / "every.csv", {}, nullptr, every);
    const std::string all = ReadFileBytes(dir_ / "every.csv");
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3 * 4 - 1) << all;
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3-openpyxl is not installed (scripts/deps.sh installs it)";
    std::vector<std::string> texts;
    for (const TWorkbookCell& c : WorkbookCells(Export(r, dir_, "bands.xlsx")))
        texts.push_back(c.Number ? std::to_string(static_cast<int>(c.Value)) : c.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"门诊就诊明细 第 2 组", "科室", "金额", "内科", "1", "内科", "2", "内科", "3", "第 3 页"}));
}

// A text showing one number keeps the number in full in the workbook, formatted to show what was
// printed: the column sums as the database does. A text whose printed number is not the value
// rounded (a percentage, an edited page) keeps what it says.
TEST_F(ReportExport, WorkbookHoldsTheFullNumberBehindThePrintedDigits) {
    TfrReport made;
    AddPage(made, {{40, 40, 100, 20, "294.05", 15, frtaRight, frpbBody, 294.0454},
                   {40, 60, 100, 20, "21,167.42", 15, frtaRight, frpbBody, 21167.4247},
                   {40, 80, 100, 20, "12.5%", 15, frtaRight, frpbBody, 12.5},
                   {40, 100, 100, 20, "300.00", 15, frtaRight, frpbBody, 294.0454},
                   {40, 120, 100, 20, "-0.13", 15, frtaRight, frpbBody, -0.125},
                   {40, 140, 100, 20, "7", 15, frtaRight, frpbBody, 7.0}});
    TfrReport r;
    r.EMFPages.LoadFromStream(made.EMFPages.SaveToStream());
    const std::string file = Export(r, dir_, "values.xlsx");
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3-openpyxl is not installed (scripts/deps.sh installs it)";
    const auto cells = WorkbookCells(file);
    ASSERT_EQ(cells.size(), 6u);
    const std::pair<double, const char*> expected[] = {{294.0454, "0.00"}, {21167.4247, "#,##0.00"}, {0.125, "0.0%"},
                                                       {300, "0.00"},      {-0.125, "0.00"},         {7, "0"}};
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_TRUE(cells[i].Number) << i;
        EXPECT_EQ(cells[i].Value, expected[i].first) << i;
        EXPECT_EQ(cells[i].NumberFormat, expected[i].second) << i;
    }
    if (!SofficeAvailable()) GTEST_SKIP() << "soffice is not installed (scripts/deps.sh installs it)";
    // Shown as printed.
    std::vector<std::string> shown;
    for (const auto& row : CalcCells(file))
        for (const auto& c : row)
            if (!c.empty()) shown.push_back(c);
    EXPECT_EQ(shown, (std::vector<std::string>{"294.05", "21,167.42", "12.5%", "300.00", "-0.13", "7"}));
}

// A prepared report: the engine marks what its page header and footer print, and a text object that
// is one numeric expression keeps its value on the page.
TEST_F(ReportExport, PreparedPagesKnowTheirPageBandsAndShownNumbers) {
    BandEngineInstalled engine;
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btPageHeader, 20, 24)->Flags |= flBandOnFirstPage;
    vantaro::test::Text(page, 40, 20, 200, 20, "第 2 组 明细");
    AddBand(page, btReportTitle, 60, 24)->Flags |= flBandNewPageAfter;
    auto* shown = vantaro::test::Text(page, 40, 60, 200, 20, "[294.0454]");
    shown->Format = MakeFormatCode(fmtNumber, fmtCustom, 2, '.');
    shown->FormatString = "#,##0.00";
    vantaro::test::Text(page, 240, 60, 200, 20, "共 [294.0454] 元");
    AddBand(page, btReportSummary, 100, 24);
    vantaro::test::Text(page, 40, 100, 200, 20, "合计");
    AddBand(page, btPageFooter, 300, 24)->Flags |= flBandOnFirstPage;
    vantaro::test::Text(page, 40, 300, 200, 20, "第 [PAGE#] 页");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    ASSERT_EQ(r.EMFPages.Count(), 2u);
    TfrReport back;
    back.EMFPages.LoadFromStream(r.EMFPages.SaveToStream());
    std::map<std::string, std::uint8_t> bands;
    std::map<std::string, double> values;
    for (std::size_t p = 0; p < back.EMFPages.Count(); ++p)
        for (const auto& o : back.EMFPages.LoadObjects(p).Objects) {
            auto* m = dynamic_cast<TfrMemoView*>(o.get());
            if (!m || m->Memo.empty()) continue;
            bands[m->Memo[0]] = m->PageBand;
            if (m->HasShownValue) values[m->Memo[0]] = m->ShownValue;
        }
    EXPECT_EQ(bands["第 2 组 明细"], frpbHeader);
    EXPECT_EQ(bands["第 2 页"], frpbFooter);
    EXPECT_EQ(bands["294.05"], frpbBody);
    EXPECT_EQ(bands["合计"], frpbBody);
    EXPECT_EQ(values, (std::map<std::string, double>{{"294.05", 294.0454}}));
    const std::string csv = ReadFileBytes(Export(back, dir_, "prepared.csv"));
    // The title's new page comes before any page header (the first page has none); the header stays
    // where it first printed, the footer on the last page only.
    EXPECT_EQ(csv, "\xEF\xBB\xBF\"294.05\";\"共 294.0454 元\"\r\n\"第 2 组 明细\"\r\n\"合计\"\r\n\"第 2 页\"");
}

// One character grid for the whole text: a column ends in the same place on every page and in every
// row, however wide the texts of a page are, and a row of wide figures does not drift to the right.
TEST_F(ReportExport, TextColumnsEndInOnePlaceOnEveryPage) {
    TfrReport r;
    std::vector<Text> titles, figures;
    for (int m = 0; m < 6; ++m) {
        titles.push_back({40 + m * 90, 40, 90, 20, std::to_string(m + 1) + "月", 0, frtaRight});
        figures.push_back({40 + m * 90, 60, 90, 20, "1,234,567.89", 0, frtaRight});
    }
    titles.push_back({0, 40, 40, 20, "科室"});
    AddPage(r, titles);
    figures.push_back({0, 60, 40, 20, "合计"});
    AddPage(r, figures);
    const std::string text = ReadFileBytes(Export(r, dir_, "grid.txt"));
    // Where each word of a line ends, in character columns.
    auto ends = [](const std::string& line) {
        std::vector<std::size_t> out;
        std::size_t col = 0;
        bool in = false;
        for (std::size_t i = 0; i < line.size();) {
            const auto c = static_cast<unsigned char>(line[i]);
            const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            if (c == ' ') {
                if (in) out.push_back(col);
                in = false;
            } else {
                in = true;
            }
            col += len == 1 ? 1 : 2;
            i += len;
        }
        if (in) out.push_back(col);
        return out;
    };
    const std::size_t ff = text.find('\f');
    ASSERT_NE(ff, std::string::npos);
    const auto first = ends(text.substr(0, ff)), second = ends(text.substr(ff + 1));
    ASSERT_EQ(first.size(), 7u) << text;
    // Every month's figure ends where its title ends; the left column's texts both start at 0.
    EXPECT_EQ(std::vector<std::size_t>(first.begin() + 1, first.end()), std::vector<std::size_t>(second.begin() + 1, second.end())) << text;
    EXPECT_EQ(text.find("科室"), 0u);
    EXPECT_EQ(text.find("合计"), ff + 1);
}

// Reading order is where texts print: the hospital's name, drawn second but printed at the left,
// comes before the page number centred across the line; a total beside its framed figure shares
// its row in the workbook and the web page.
TEST_F(ReportExport, ObjectsInReadingOrderAndTotalsOnTheirLabelsRow) {
    TfrReport r;
    AddPage(r, {{30, 250, 270, 22, "内科 共 3 人次", 0, frtaRight | frtaMiddle},
                {300, 250, 110, 22, "1,234.50", 15, frtaRight | frtaMiddle},
                {30, 304, 700, 18, "第1页", 0, frtaCenter},
                {30, 304, 300, 18, "人民医院", 0, frtaLeft}});
    const std::string csv = ReadFileBytes(Export(r, dir_, "order.csv"));
    EXPECT_EQ(csv, "\xEF\xBB\xBF\"内科 共 3 人次\";\"1,234.50\"\r\n\"人民医院\";\"第1页\"");
    const std::string html = ReadFileBytes(Export(r, dir_, "order.html"));
    const std::size_t label = html.find(">内科 共 3 人次<"), figure = html.find(">1,234.50<");
    ASSERT_NE(label, std::string::npos);
    ASSERT_NE(figure, std::string::npos);
    EXPECT_EQ(html.rfind("<tr", label), html.rfind("<tr", figure)) << html;
    if (!OpenpyxlAvailable()) GTEST_SKIP() << "python3-openpyxl is not installed (scripts/deps.sh installs it)";
    int labelRow = -1, figureRow = -2;
    for (const TWorkbookCell& c : WorkbookCells(Export(r, dir_, "order.xlsx"))) {
        if (c.Text == "内科 共 3 人次") labelRow = c.Row;
        if (c.Number && c.Value == 1234.5) figureRow = c.Row;
    }
    EXPECT_EQ(labelRow, figureRow);
}

} // namespace
