/*
 * Tests for the grid print engine, which lays grid rows out into pages recorded in a preview
 * target. Checks are made on the texts found in each recorded page. They cover row order and
 * titles, header and footer macros, and totals. They also cover selections, wide grids, oversize
 * rows and titles, empty grids, margins, and aborting a job. PDF export is compared with the
 * recording by its text, by its rendered pixels, and by its bytes when pages are streamed during
 * the job. Last come macro substitution and margin parsing on their own.
 */
#include "PrintFixture.h"

#include "base/Error.h"
#include "db/Query.h"
#include "grid/ColumnFooterEh.h"
#include "base/File.h"
#include "gridprint/PreviewPdf.h"
#include "platform/qt/QtCanvas.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>

namespace vantaro {
namespace {

using test::CountText;
using test::HasText;
using test::PageText;
using test::TextsOf;

// Row names ("r<i>") in the order the pages show them.
std::vector<std::string> PrintedRows(const TPrinterPreview& p) {
    // Only whole texts such as r12 match, so titles and totals are not counted. Each row's name
    // appears once, in the name column.
    static const std::regex name("r[0-9]+");
    std::vector<std::string> out;
    for (int i = 0; i < p.PageCount(); ++i)
        for (const PageText& t : TextsOf(p.Page(i)))
            if (std::regex_match(t.text, name)) out.push_back(t.text);
    return out;
}

std::vector<std::string> Names(int from, int to) {
    std::vector<std::string> v;
    // Inclusive at both ends: Names(1, 3) gives r1, r2, r3.
    for (int i = from; i <= to; ++i) v.push_back("r" + std::to_string(i));
    return v;
}

class Engine : public test::PrintGrid {};

TEST_F(Engine, EveryRowOnceInOrderWithTitlesOnEveryPageAndTotalsOnTheLast) {
    // 150 rows span more than two pages.
    Fill(150);
    Open();
    print.PageHeader.CenterText = "门诊日报";
    print.PageFooter.CenterText = "第&[Page]页 共&[Pages]页";
    print.PrintTo(target);

    ASSERT_GT(target.PageCount(), 2);
    EXPECT_EQ(PrintedRows(target), Names(1, 150));
    const int pages = target.PageCount();
    for (int i = 0; i < pages; ++i) {
        const Metafile& page = target.Page(i);
        // The column titles repeat on every page, once each.
        EXPECT_EQ(CountText(page, "name"), 1) << "page " << i + 1;
        EXPECT_EQ(CountText(page, "amount"), 1) << "page " << i + 1;
        EXPECT_TRUE(HasText(page, "门诊日报"));
        // &[Page] and &[Pages] expand per page; on page 2 of 3 the footer reads 第2页 共3页.
        EXPECT_TRUE(HasText(page, "第" + std::to_string(i + 1) + "页 共" + std::to_string(pages) + "页"))
            << "page " << i + 1;
    }
    // The totals, computed from the rows printed: sum of i * 1.25 and the count.
    double sum = 0;
    // Row i holds i * 1.25, so the expected total is 1.25 * (150 * 151 / 2) = 14156.25.
    for (int i = 1; i <= 150; ++i) sum += i * 1.25;
    const Metafile& last = target.Page(pages - 1);
    TField& amount = data.query.FieldByName("amount");
    // FooterTotalText formats the total the way the footer does, so the test does not depend on
    // number formatting.
    EXPECT_TRUE(HasText(last, FooterTotalText(Column("amount").Footer(), amount, sum)));
    EXPECT_TRUE(HasText(last, "150"));
    // No earlier page carries the grand total.
    for (int i = 0; i + 1 < pages; ++i)
        EXPECT_FALSE(HasText(target.Page(i), FooterTotalText(Column("amount").Footer(), amount, sum)));
}

TEST_F(Engine, LeavesTheDatasetWhereItWas) {
    Fill(60);
    Open();
    data.query.SetRecNo(17);
    print.PrintTo(target);
    // The print moves through the records, yet afterwards the current record and enabled controls
    // are restored.
    EXPECT_EQ(data.query.RecNo(), 17);
    EXPECT_FALSE(data.query.ControlsDisabled());
}

TEST_F(Engine, SelectedRowsOnlyAndTheirTotals) {
    Fill(40);
    Open();
    grid.SetOptions(TDBGridOptions{dgTitles, dgMultiSelect, dgColLines, dgRowLines});
    grid.Selection().SetSelectionType(gstRecordBookmarks);
    // Bookmarks at positions 30, 4 and 11 print as r5, r12 and r31, in dataset order rather than
    // the order they were selected.
    for (int row : {30, 4, 11}) grid.Selection().Rows().Select(data.query.BookmarkAt(row), true);
    print.PrintTo(target);
    EXPECT_EQ(PrintedRows(target), (std::vector<std::string>{"r5", "r12", "r31"}));
    TField& amount = data.query.FieldByName("amount");
    // Only the selected rows are summed: 48 * 1.25 = 60, and the count is 3.
    const double sum = (5 + 12 + 31) * 1.25;
    EXPECT_TRUE(HasText(target.Page(target.PageCount() - 1), FooterTotalText(Column("amount").Footer(), amount, sum)));
    EXPECT_TRUE(HasText(target.Page(target.PageCount() - 1), "3"));
}

TEST_F(Engine, CellRectanglePrintsItsRowsAndColumns) {
    Fill(20);
    Open();
    grid.SetOptions(TDBGridOptions{dgTitles, dgMultiSelect, dgColLines, dgRowLines});
    grid.Selection().SetSelectionType(gstRectangle);
    // From column 1 at position 3 to column 2 at position 6; the second call extends the first,
    // giving rows r4 to r7.
    grid.Selection().Rect().Select(1, data.query.BookmarkAt(3), false);
    grid.Selection().Rect().Select(2, data.query.BookmarkAt(6), true);
    ASSERT_EQ(grid.Selection().SelectionType(), gstRectangle);
    print.PrintTo(target);
    EXPECT_EQ(PrintedRows(target), Names(4, 7));
    // Column 0 lies outside the rectangle, so its title id never prints.
    for (int i = 0; i < target.PageCount(); ++i) EXPECT_FALSE(HasText(target.Page(i), "id"));
    EXPECT_TRUE(HasText(target.Page(0), "amount"));
}

TEST_F(Engine, WideGridGoesAcrossPagesWithTheSameRowsOnEach) {
    Fill(10);
    Open();
    // At 500 each, only one column fits on a page across.
    for (const char* f : {"id", "name", "amount"}) Column(f).SetWidth(500);
    print.PrintTo(target);
    // One column per page across; each part shows its column's title and all rows' cells.
    ASSERT_EQ(target.PageCount(), 3);
    EXPECT_TRUE(HasText(target.Page(0), "id"));
    EXPECT_TRUE(HasText(target.Page(1), "name"));
    EXPECT_TRUE(HasText(target.Page(2), "amount"));
    // Each part repeats all rows, but the r names sit only in the name column, so each is counted
    // once.
    EXPECT_EQ(PrintedRows(target), Names(1, 10));

    // Fitted to the page width it is one page, drawn smaller.
    print.Options.Include(pghFitGridToPageWidth);
    print.PrintTo(target);
    ASSERT_EQ(target.PageCount(), 1);
    EXPECT_TRUE(HasText(target.Page(0), "id") && HasText(target.Page(0), "amount"));
    int nameHeight = 0;
    for (const PageText& t : TextsOf(target.Page(0)))
        if (t.text == "r1") nameHeight = t.fontHeight;
    EXPECT_GT(nameHeight, 0);
    EXPECT_LT(nameHeight, grid.Font().PixelHeight());
}

TEST_F(Engine, TableTitleSpansThePartsAndTextsBeforeAndAfter) {
    Fill(5);
    Open();
    print.Title = "表标题";
    print.BeforeGridText = "前面的文字";
    print.AfterGridText = "后面的文字";
    print.PrintTo(target);
    ASSERT_EQ(target.PageCount(), 1);
    const std::vector<PageText> texts = TextsOf(target.Page(0));
    // The first text equal to s gives its y; -1 means not found.
    auto yOf = [&](const std::string& s) {
        for (const PageText& t : texts)
            if (t.text == s) return t.y;
        return -1;
    };
    ASSERT_GE(yOf("前面的文字"), 0);
    EXPECT_LT(yOf("前面的文字"), yOf("表标题"));
    EXPECT_LT(yOf("表标题"), yOf("name"));
    EXPECT_LT(yOf("name"), yOf("r1"));
    EXPECT_LT(yOf("r5"), yOf("后面的文字"));
}

TEST_F(Engine, RowTallerThanAPageIsPrintedAloneAndTheRestFollow) {
    Fill(3);
    std::string tall;
    for (int i = 0; i < 300; ++i) tall += "line" + std::to_string(i) + "\n";
    // Row 2's name becomes 300 lines, so it no longer matches an r name and is absent from
    // PrintedRows.
    data.Exec("update t set name = '" + tall + "' where id = 2");
    Open();
    print.PrintTo(target);
    // The tall row fills a page of its own (cut at its foot); the rows before and after still print.
    EXPECT_EQ(PrintedRows(target), (std::vector<std::string>{"r1", "r3"}));
    // Row 2 takes page 2 alone, cut before its last line, and r3 follows on page 3.
    ASSERT_EQ(target.PageCount(), 3);
    EXPECT_TRUE(HasText(target.Page(1), "line0"));
    EXPECT_FALSE(HasText(target.Page(1), "r3"));
    EXPECT_FALSE(HasText(target.Page(1), "line299"));
    EXPECT_TRUE(HasText(target.Page(2), "r3"));
    EXPECT_TRUE(HasText(target.Page(2), "name"));  // titles again
}

TEST_F(Engine, TitleTallerThanAPageIsCutSoRowsStillFit) {
    Fill(30);
    Open();
    std::string title;
    // A 200-line title taller than a page, repeated on every page.
    for (int i = 0; i < 200; ++i) title += "标题行" + std::to_string(i) + "\n";
    print.Title = title;
    print.PrintTo(target);
    EXPECT_EQ(PrintedRows(target), Names(1, 30));
    // Each page holds at least one row (or the footer row): no page of titles alone.
    EXPECT_LE(target.PageCount(), 31);
    for (int i = 0; i < target.PageCount(); ++i) EXPECT_TRUE(HasText(target.Page(i), "标题行0"));
}

TEST_F(Engine, NoColumnsGivesOnePageWithHeaderAndTexts) {
    Fill(500);
    Open();
    // With every column hidden, 500 rows still give one page of header and texts only.
    for (int i = 0; i < grid.Columns().Count(); ++i) grid.Columns()[i].SetVisible(false);
    print.PageHeader.CenterText = "页眉";
    print.BeforeGridText = "前";
    print.PrintTo(target);
    ASSERT_EQ(target.PageCount(), 1);
    EXPECT_TRUE(HasText(target.Page(0), "页眉"));
    EXPECT_TRUE(HasText(target.Page(0), "前"));
    EXPECT_TRUE(PrintedRows(target).empty());
}

TEST_F(Engine, NoRowsPrintsTitlesAndFooterRows) {
    // No Fill, so the query opens with no rows.
    Open();
    print.PrintTo(target);
    ASSERT_EQ(target.PageCount(), 1);
    EXPECT_TRUE(HasText(target.Page(0), "name"));
    // The count footer prints 0; with no footer rows that text is gone.
    EXPECT_TRUE(HasText(target.Page(0), "0"));  // the count
    grid.SetFooterRowCount(0);
    print.PrintTo(target);
    ASSERT_EQ(target.PageCount(), 1);
    EXPECT_TRUE(HasText(target.Page(0), "name"));
    EXPECT_FALSE(HasText(target.Page(0), "0"));
}

TEST_F(Engine, MarginsThatLeaveNoRoomAreRefusedAndTheDatasetIsRestored) {
    Fill(5);
    Open();
    data.query.SetRecNo(3);
    print.Page.LeftMargin = 150000;  // 15 cm each side of an A4 sheet
    print.Page.RightMargin = 150000;
    // Margins wider than the sheet are refused with Error. No job is left running, and the record
    // position and controls are back.
    EXPECT_THROW(print.PrintTo(target), Error);
    EXPECT_FALSE(target.Printing());
    EXPECT_EQ(data.query.RecNo(), 3);
    EXPECT_FALSE(data.query.ControlsDisabled());
}

TEST_F(Engine, StopEndsTheJobKeepingThePagesSoFar) {
    Fill(400);
    Open();
    int pumps = 0;
    // An empty message pump, so events are not processed during the job. OnOpenPreviewer runs as
    // pages finish.
    target.OnProcessMessages = [&] {};
    target.OnOpenPreviewer = [&] {
        // Aborts at the second call during printing, after at least two pages.
        if (target.Printing() && ++pumps == 2) target.Abort();
    };
    print.PrintTo(target);
    EXPECT_FALSE(target.Printing());
    EXPECT_GE(target.PageCount(), 2);
    const std::vector<std::string> rows = PrintedRows(target);
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.size(), 400u);
    // The rows kept are an unbroken run from r1: no row is lost or doubled before the stop.
    EXPECT_EQ(rows, Names(1, static_cast<int>(rows.size())));
}

TEST_F(Engine, MarginsAreMeasuredFromThePaperEdge) {
    Fill(1);
    Open();
    print.PageHeader.LeftText = "L";
    print.PrintTo(target);
    int x = -1;
    for (const PageText& t : TextsOf(target.Page(0)))
        if (t.text == "L") x = t.x;
    // 2 cm from the sheet's edge, in the printable area's coordinates.
    EXPECT_EQ(x + target.OffsetX(), static_cast<int>(std::lround(96 * 2 / 2.54)));
    print.SetUnits(TMeasureUnits::Inches);
    // Switching units converts the margin; 0.7874 inch gives 7874, and 96 * 0.7874 rounds to the
    // same 76 pixels.
    EXPECT_EQ(print.Page.LeftMargin, 7874);
    print.PrintTo(target);
    for (const PageText& t : TextsOf(target.Page(0))) {
        if (t.text == "L") {
            EXPECT_EQ(t.x + target.OffsetX(), static_cast<int>(std::lround(96 * 0.7874)));
        }
    }
    print.SetUnits(TMeasureUnits::MM);
    // Switching back gives 20000 again.
    EXPECT_EQ(print.Page.LeftMargin, 20000);
}

TEST_F(Engine, PdfHasTheRecordedPages) {
    Fill(120);
    Open();
    print.PageFooter.CenterText = "第&[Page]页";
    print.PrintTo(target);
    const std::string file = data.folder / "grid.pdf";
    ExportPreviewPdf(target, file);
    const std::string txt = data.folder / "grid.txt";
    // Needs pdftotext on the path. -layout keeps each page's text, and form feeds separate the
    // pages.
    ASSERT_EQ(std::system(("pdftotext -layout '" + file + "' '" + txt + "'").c_str()), 0);
    const std::string text = ReadFileBytes(txt);
    for (int i = 1; i <= target.PageCount(); ++i) EXPECT_NE(text.find("第" + std::to_string(i) + "页"), std::string::npos);
    for (const char* row : {"r1", "r60", "r120"}) EXPECT_NE(text.find(row), std::string::npos) << row;
    // One PDF page per recorded page (form feeds separate them).
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), target.PageCount());
}

// The sheet as the preview window draws it, at 96 pixels per inch on white.
QImage SheetOnScreen(const TPrinterPreview& p, int index) {
    // The full sheet at one pixel per device unit, white like paper.
    QImage sheet(p.FullPageWidth(), p.FullPageHeight(), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    // Pages are recorded in printable-area coordinates, so the painter shifts by the offsets to
    // place them on the sheet.
    painter.translate(p.OffsetX(), p.OffsetY());
    {
        // The canvas goes out of scope before painter.end, so its drawing is finished first.
        QtCanvas canvas(&painter);
        p.DrawPage(index, canvas);
    }
    painter.end();
    return sheet;
}

// Grey levels of 4 x 4 pixel blocks: glyph edges may fall a pixel apart, shapes may not.
std::vector<int> Blocks(const QImage& img) {
    // Quarter size with smooth scaling, so each value averages a 4 x 4 block.
    const QImage small = img.convertToFormat(QImage::Format_Grayscale8)
                             .scaled(img.width() / 4, img.height() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<int> v;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) v.push_back(qGray(small.pixel(x, y)));
    return v;
}

TEST_F(Engine, PdfPagesLookAsThePreviewShowsThem) {
    Fill(120);
    Open();
    print.PageHeader.CenterText = "门诊日报";
    print.PageFooter.CenterText = "第&[Page]页";
    for (const int orientation : {0, 1}) {
        print.Orientation = orientation;
        // Each orientation is applied to both the print settings and the target's paper.
        target.SetPaper(target.PaperWidth(), target.PaperHeight(), orientation);
        print.PrintTo(target);
        const std::string file = data.folder / "look.pdf";
        ExportPreviewPdf(target, file);
        const std::string png = data.folder / "look";
        // Renders only the first page, at 96 dpi like the screen sheet, so the two images have the
        // same size.
        ASSERT_EQ(std::system(("pdftoppm -r 96 -f 1 -l 1 -png -singlefile '" + file + "' '" + png + "'").c_str()), 0);
        const QImage pdf(QString::fromStdString(png + ".png"));
        const QImage screen = SheetOnScreen(target, 0);
        ASSERT_EQ(pdf.size(), screen.size()) << "orientation " << orientation;
        const std::vector<int> a = Blocks(pdf), b = Blocks(screen);
        int dark = 0, apart = 0;
        long long total = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            // Counts dark blocks, blocks off by more than 60 grey levels, and the summed
            // difference.
            dark += b[i] < 200;
            apart += std::abs(a[i] - b[i]) > 60;
            total += std::abs(a[i] - b[i]);
        }
        EXPECT_GT(dark, 200) << "the page has rows to compare";
        // Fewer than 1 block in 200 may differ strongly, and the mean difference must stay under 3
        // levels.
        EXPECT_LT(apart, static_cast<int>(a.size()) / 200) << "orientation " << orientation;
        EXPECT_LT(static_cast<double>(total) / a.size(), 3.0) << "orientation " << orientation;
    }
}

// Pages handed over as they are laid out and drawn on a second thread give the bytes of the same
// pages drawn one by one after the job.
// A job long enough that the recorder packs its older pages away: they come back as they were drawn.
TEST_F(Engine, PdfStreamedInTheBackgroundIsTheSameFile) {
    // 6000 rows give more than 80 pages.
    Fill(6000);
    Open();
    print.PageFooter.CenterText = "第&[Page]页 共&[Pages]页";
    print.PrintTo(target);
    const std::string recorded = data.folder / "recorded.pdf";
    ExportPreviewPdf(target, recorded);

    TPrinterPreview streaming;
    const std::string streamed = data.folder / "streamed.pdf";
    AtomicFile out(streamed);
    // The writer streams into an AtomicFile, whose content is only committed after Finish.
    TPreviewPdfWriter writer(out, streaming, true);
    int handed = 0;
    // Each finished page is moved into the writer as soon as it is done.
    streaming.OnPageDone = [&](std::unique_ptr<Metafile> page) {
        writer.Add(std::move(page));
        ++handed;
    };
    print.PrintTo(streaming);
    writer.Finish();
    out.Commit();
    ASSERT_GT(handed, 80) << "more pages than the recorder keeps unpacked";
    EXPECT_EQ(handed, target.PageCount());
    EXPECT_EQ(streaming.PageCount(), target.PageCount());
    // The streaming target still counts the pages but keeps no drawing commands for them.
    EXPECT_TRUE(streaming.Page(0).Commands().empty()) << "a handed-over page is not kept";
    // The streamed file must match the recorded one byte for byte.
    EXPECT_EQ(ReadFileBytes(streamed), ReadFileBytes(recorded));
}

TEST(PrintMacros, ReplaceInAnyCaseButNotAfterADoubledAmpersand) {
    // Page 3 of 7. Each case maps a text to its expected result.
    TPrintMacroValues v{"2026-12-12", "2026年12月12日", "10:11:12", 7};
    struct Case { const char* in; const char* out; };
    // Macro names match in any case. A doubled ampersand leaves the macro as written, and brackets
    // without an ampersand are plain text.
    for (const Case& c : std::initializer_list<Case>{
             {"第&[Page]页", "第3页"},
             {"a&[page]b&[PAGE]c", "a3b3c"},
             {"&&[Page]", "&&[Page]"},
             {"&[Pages]", "7"},
             {"&[Page]/&[Pages]", "3/7"},
             {"&[Date] &[ShortDate]", "2026-12-12 2026-12-12"},
             {"&[LongDate] &[Time]", "2026年12月12日 10:11:12"},
             {"[Page]", "[Page]"},
         })
        EXPECT_EQ(ApplyPrintMacros(c.in, 3, v), c.out) << c.in;
}

TEST_F(Engine, PagesMacroInAnotherCaseDoesNotCount) {
    Fill(150);
    Open();
    // The footer holds only the macro, written in lower case.
    print.PageFooter.CenterText = "&[pages]";
    print.PrintTo(target);
    ASSERT_GT(target.PageCount(), 1);
    // Over several pages, the last one still carries the text 1.
    EXPECT_TRUE(HasText(target.Page(target.PageCount() - 1), "1"));
}

TEST(PrintMargins, ParseAndText) {
    // Margin text is scaled by 10000, so 1.5 gives 15000, and surrounding spaces are ignored.
    EXPECT_EQ(ParseMargin("1.5"), 15000);
    EXPECT_EQ(ParseMargin(" 2 "), 20000);
    EXPECT_EQ(MarginText(15000), "1.5");
    // Text that is not a number is refused with Error.
    EXPECT_THROW(ParseMargin("abc"), Error);
    EXPECT_THROW(ParseMargin(""), Error);
}

} // namespace
} // namespace vantaro
