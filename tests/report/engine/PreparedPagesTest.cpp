#include "ReportFixtures.h"
#include "support/Shell.h"
#include "support/TempFolder.h"
#include "platform/Metafile.h"
#include "platform/qt/QtCanvas.h"
#include "report/engine/EMFPages.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/StreamIO.h"
#include "report/engine/PdfExport.h"
#include "report/engine/ui/PreviewLayout.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <cstdlib>
#include <iterator>
#include <fstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {

std::string TempFile(const std::string& name) { return test::RunFolder() / name; }

template <typename T>
std::unique_ptr<T> Made(int l, int t, int w, int h) {
    auto v = std::make_unique<T>();
    v->SetBounds(l, t, w, h);
    return v;
}

// A prepared page made by hand: wrapped Chinese and Latin text, justified, rotated and underlined
// text, an expression with an inline format, frames and a line.
void PreparePage(TfrReport& report, TfrEMFPages& pages) {
    TfrPage& design = report.Pages.Count() ? report.Pages[0] : report.Pages.Add();
    pages.Add(design);
    std::size_t idx = pages.Count() - 1;
    auto add = [&](TfrView& v) { pages.AddObject(idx, v); };

    auto title = Made<TfrMemoView>(40, 30, 420, 36);
    title->Memo = {"门诊收入日报表"};
    title->MemoFont.name = "黑体";
    title->MemoFont.size = 18;
    title->Alignment = frtaCenter | frtaMiddle;
    title->FrameTyp = 15;
    title->FrameWidth = 2;
    add(*title);

    auto chinese = Made<TfrMemoView>(40, 80, 150, 120);
    chinese->Memo = {"本院门诊部今日共接诊患者三百二十六人次，其中急诊四十一人次，收入合计见下表。"};
    chinese->MemoFont.name = "宋体";
    chinese->FrameTyp = 15;
    add(*chinese);

    auto latin = Made<TfrMemoView>(210, 80, 180, 120);
    latin->Memo = {"The quick brown fox jumps over the lazy dog and keeps running until the end of the line."};
    latin->Alignment = 3;
    latin->FrameTyp = 15;
    latin->FillColor = 0xF0F0F0;
    add(*latin);

    auto rotated = Made<TfrMemoView>(410, 80, 50, 120);
    rotated->Memo = {"竖排文字 Rotated"};
    rotated->MemoFont.name = "宋体";
    rotated->Alignment = frtaVertical | frtaCenter;
    rotated->FrameTyp = 15;
    add(*rotated);

    auto underlined = Made<TfrMemoView>(40, 215, 200, 60);
    underlined->Memo = {"签名：", "日期："};
    underlined->Flags |= flUnderlines;
    underlined->FrameColor = 0x808080;
    add(*underlined);

    auto expr = Made<TfrMemoView>(260, 215, 200, 24);
    expr->Memo = {"合计 [1234.5 #N#,##0.00] 元"};
    expr->Alignment = frtaRight;
    expr->FrameTyp = frftBottom;
    add(*expr);

    auto line = Made<TfrLineView>(40, 290, 420, 0);
    line->FrameWidth = 2;
    add(*line);
}

bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

int DarkInside(const QImage& img, int l, int t, int r, int b) {
    int n = 0;
    for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) n += Dark(img, x, y);
    return n;
}

// One page entry of the oldest prepared-report layout: its end, A4 portrait paper, and the page as a
// metafile.
void PutOldestPage(FrWriter& w, const std::string& metafile) {
    const std::size_t at = w.Position();
    w.I32(0);
    w.U16(kPaperA4);
    w.I32(2100);
    w.I32(2970);
    w.U8(poPortrait);
    w.U8(1);
    w.Bytes(metafile);
    w.PatchI32(at, static_cast<std::int32_t>(w.Position()));
}

} // namespace

TEST(PreparedPages, SavedAndLoadedFileKeepsPagesPaperAndTexts) {
    EnsureGuiApp();
    TfrReport report;
    TfrEMFPages& pages = report.EMFPages;
    int begun = 0;
    report.OnBeginPage = [&](int) { ++begun; };
    PreparePage(report, pages);
    report.Pages[0].ChangePaper(kCustomPaper, 1480, 2100, poLandscape, -1);
    report.Pages[0].Margins = Rect{10, 20, 30, 40};
    PreparePage(report, pages);
    EXPECT_EQ(begun, 2);

    std::string file = TempFile("pages.frp");
    report.SavePreparedReport(file);
    TfrReport other;
    other.CanRebuild = true;
    other.LoadPreparedReport(file);
    TfrEMFPages& loaded = other.EMFPages;
    EXPECT_FALSE(other.CanRebuild);
    ASSERT_EQ(loaded.Count(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(loaded[i].Size, pages[i].Size);
        EXPECT_EQ(loaded[i].PaperWidth, pages[i].PaperWidth);
        EXPECT_EQ(loaded[i].PaperHeight, pages[i].PaperHeight);
        EXPECT_EQ(loaded[i].Orientation, pages[i].Orientation);
        EXPECT_EQ(loaded[i].Margins, pages[i].Margins);
        EXPECT_EQ(loaded[i].PrintAreaInfo, pages[i].PrintAreaInfo);
        EXPECT_EQ(loaded.StreamOf(i), pages.StreamOf(i));
    }
    EXPECT_EQ(loaded[1].Orientation, poLandscape);
    EXPECT_EQ(loaded[1].Margins, (Rect{10, 20, 30, 40}));
    TfrPage& page = loaded.LoadObjects(0);
    ASSERT_EQ(page.Objects.size(), 7u);
    // Texts are stored expanded; the expression is gone.
    EXPECT_EQ(page.Objects[5]->Memo, std::vector<std::string>{"合计 1,234.50 元"});
    EXPECT_EQ(page.Objects[0]->Memo, std::vector<std::string>{"门诊收入日报表"});
    EXPECT_EQ(page.Objects[6]->TypeCode, gtLine);
}

TEST(PreparedPages, DamagedFilesFailClearlyAndKeepThePagesThatWereThere) {
    EnsureGuiApp();
    TfrReport report;
    TfrEMFPages pages(&report);
    PreparePage(report, pages);
    std::string good = pages.SaveToStream();

    TfrEMFPages target(&report);
    target.LoadFromStream(good);
    const std::string before = target.SaveToStream();
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_THROW(target.LoadFromStream(std::string_view(good).substr(0, n)), Error) << n;
        ASSERT_EQ(target.SaveToStream(), before);
    }
    // Lying counts and end positions.
    std::string bad = good;
    bad[bad.size() - 1] = '\x7F';
    FrWriter count;
    count.I32(0x7FFFFFFF);
    std::string hugeCount = good;
    std::size_t countAt = 2 + 2 + report.PrinterName.size() + 1;
    hugeCount.replace(countAt, 4, count.Data());
    std::string endBack = good;
    endBack.replace(countAt + 4, 4, std::string(4, '\0'));
    for (const std::string& b : {hugeCount, endBack}) {
        EXPECT_THROW(target.LoadFromStream(b), Error);
        EXPECT_EQ(target.SaveToStream(), before);
    }
}

TEST(PreparedPages, OldestLayoutShowsEachPageAsOnePicture) {
    EnsureGuiApp();
    FrWriter w;
    w.Bytes("PrinterX\r");  // old line list: lines ended by 13, then 0
    w.U8(0);
    w.I32(1);
    PutOldestPage(w, std::string("\x01\0\0\0 EMF-bytes", 14));

    TfrReport report;
    TfrEMFPages pages(&report);
    pages.LoadFromStream(w.Data());
    ASSERT_EQ(pages.Count(), 1u);
    EXPECT_EQ(report.PrinterName, "PrinterX");
    EXPECT_EQ(pages[0].Bin, -1);
    TfrPage& page = pages.LoadObjects(0);
    ASSERT_EQ(page.Objects.size(), 1u);
    auto* pic = dynamic_cast<TfrPictureView*>(page.Objects[0].get());
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->Picture.Kind(), TfrGraphicKind::Metafile);
    EXPECT_EQ(pic->Width, pages[0].PrintAreaInfo.Pgw);
    EXPECT_EQ(pic->Height, pages[0].PrintAreaInfo.Pgh);
}

// A prepared report of the oldest layout, its pages metafiles (made by LibreOffice): each page shows
// its picture, its text is found, and it is written to PDF.
TEST(PreparedPages, OldestLayoutPagesShowTheirMetafilesAndTheirTextIsFound) {
    EnsureGuiApp();
    // The same page as an enhanced and as an old-style metafile.
    for (const char* file : {"page.emf", "page.wmf"}) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(VANTARO_TEST_DATA) + "/pictures/" + file, std::ios::binary);
        const std::string emf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(emf.empty());
        FrWriter w;
        w.Bytes("PrinterX\r");
        w.U8(0);
        w.I32(2);
        for (int i = 0; i < 2; ++i) PutOldestPage(w, emf);
        TfrReport report;
        TfrEMFPages& pages = report.EMFPages;
        pages.LoadFromStream(w.Data());
        ASSERT_EQ(pages.Count(), 2u);

        // On screen: the picture is stretched over the page keeping its proportions (the page width, here),
        // the red square at its top-left.
        const int pw = pages[0].PrintAreaInfo.Pgw, ph = pages[0].PrintAreaInfo.Pgh;
        const int drawnH = pw * 120 / 300;
        QImage img(pw, ph, QImage::Format_ARGB32);
        img.fill(Qt::white);
        {
            QtCanvas canvas(&img);
            pages[0].Loaded = 1;
            pages.Draw(0, canvas, Rect{0, 0, pw, ph});
        }
        auto red = [](QRgb p) { return qRed(p) > 170 && qGreen(p) < 90 && qBlue(p) < 90; };
        // The square covers x 10..70 and y 10..70 of the 300 x 120 drawing.
        EXPECT_TRUE(red(img.pixel(pw * 40 / 300, drawnH * 40 / 120)));
        EXPECT_FALSE(red(img.pixel(pw * 150 / 300, drawnH * 40 / 120)));

        // 查找 walks the texts the metafile writes: once per page, where the text stands.
        const auto found = FindTextOnPage(pages, 1, SearchForm("总计", false), false, 0);
        ASSERT_TRUE(found.has_value());
        EXPECT_GT(found->Bounds.left, pw * 80 / 300);
        EXPECT_LT(found->Bounds.left, pw * 100 / 300);
        EXPECT_GT(found->Bounds.top, drawnH * 10 / 120);
        EXPECT_LT(found->Bounds.bottom, drawnH * 80 / 120);
        EXPECT_FALSE(FindTextOnPage(pages, 1, SearchForm("总计", false), false, found->NextRecord).has_value());
        EXPECT_TRUE(FindTextOnPage(pages, 0, SearchForm("ward 7", false), false, 0).has_value());

        const TempFolder folder("vantaro-oldest-layout");
        const std::string pdf = (folder.Path() / "old.pdf").string();
        ExportPdf(pages, pdf);
        const std::string png = (folder.Path() / "old").string();
        if (std::system("command -v pdftoppm > /dev/null") != 0) GTEST_SKIP() << "pdftoppm is not installed";
        // The pages' text is text in the file, found and selected as any other.
        EXPECT_NE(ShellOutput("pdftotext -f 2 '" + pdf + "' -").find("Ward 7"), std::string::npos);
        ASSERT_EQ(std::system(("pdftoppm -r 48 -png -f 2 -singlefile '" + pdf + "' '" + png + "'").c_str()), 0);
        QImage paper(QString::fromStdString(png + ".png"));
        ASSERT_FALSE(paper.isNull());
        EXPECT_TRUE(red(paper.pixel(paper.width() * 40 / 300, paper.width() * 40 / 300)));
    }
}

TEST(PreparedPages, UnloadedPageFreesItsObjectsAndEditedPagesAreStoredBack) {
    EnsureGuiApp();
    TfrReport report;
    TfrEMFPages pages(&report);
    PreparePage(report, pages);
    QImage img(200, 300, QImage::Format_ARGB32);
    QtCanvas canvas(&img);
    pages.LoadObjects(0);
    pages.Draw(0, canvas, Rect{0, 0, 200, 300});
    EXPECT_EQ(pages[0].Page, nullptr);

    pages[0].Loaded = 1;
    pages.Draw(0, canvas, Rect{0, 0, 200, 300});
    ASSERT_NE(pages[0].Page, nullptr);
    pages[0].Page->Objects[1]->Memo = {"改过的文字"};
    pages.Delete(5);  // out of range: nothing happens
    pages.StoreObjects(0);
    pages.FreeObjects(0);
    EXPECT_EQ(pages.LoadObjects(0).Objects[1]->Memo, std::vector<std::string>{"改过的文字"});
}

// A page drawn with its objects loaded just for the draw: it paints whatever its flag said, its objects
// are there for a look after, and leaving the scope, also by an exception, puts the flag back and frees
// them.
TEST(PreparedPages, PageLoadedForADrawPaintsAndIsPutBackHoweverTheScopeEnds) {
    EnsureGuiApp();
    struct Case {
        std::uint8_t loadedBefore;
        bool throwInside;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << "loaded " << int(c.loadedBefore) << " throw " << c.throwInside);
        TfrReport report;
        TfrEMFPages pages(&report);
        PreparePage(report, pages);
        pages[0].Loaded = c.loadedBefore;
        Metafile mf(&frMeasureCanvas());
        try {
            TfrLoadedPage loaded(pages, 0);
            loaded.Draw(mf, Rect{0, 0, 200, 300});
            EXPECT_EQ(loaded.Objects().Objects.size(), pages[0].Page->Objects.size());
            EXPECT_FALSE(loaded.Objects().Objects.empty());
            if (c.throwInside) throw std::runtime_error("stopped");
        } catch (const std::runtime_error&) {
        }
        EXPECT_FALSE(mf.Commands().empty());
        EXPECT_EQ(pages[0].Loaded, c.loadedBefore);
        EXPECT_EQ(pages[0].Page, nullptr);
    }
}

// A long report keeps only its newest pages in memory; the others go to a scratch file and read back
// the same: the saved file, the objects of any page, and a page written to after it went.
TEST(PreparedPages, OlderPagesOfALongReportLiveInAScratchFileAndReadBackTheSame) {
    EnsureGuiApp();
    TfrReport kept, spilled;
    spilled.EMFPages.KeptInMemory = 2;
    for (TfrReport* r : {&kept, &spilled})
        for (int i = 0; i < 9; ++i) {
            PreparePage(*r, r->EMFPages);
            auto number = Made<TfrMemoView>(40, 600, 100, 20);
            number->Memo = {"第 " + std::to_string(i + 1) + " 页"};
            r->EMFPages.AddObject(r->EMFPages.Count() - 1, *number);
        }
    TfrEMFPages& pages = spilled.EMFPages;
    ASSERT_EQ(pages.Count(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(pages[i].Spilled, i < 7) << i;
        EXPECT_EQ(pages.StreamOf(i), kept.EMFPages.StreamOf(i)) << i;
    }
    EXPECT_TRUE(pages[0].Stream.empty());
    EXPECT_EQ(pages.SaveToStream(), kept.EMFPages.SaveToStream());
    EXPECT_EQ(pages.LoadObjects(3).Objects.back()->Memo, std::vector<std::string>{"第 4 页"});

    // Written to, a page comes back into memory with what it had.
    auto late = Made<TfrMemoView>(40, 640, 100, 20);
    late->Memo = {"补记"};
    pages.AddObject(1, *late);
    kept.EMFPages.AddObject(1, *late);
    EXPECT_FALSE(pages[1].Spilled);
    EXPECT_EQ(pages.SaveToStream(), kept.EMFPages.SaveToStream());

    // A composite report lends its pages: the scratch file goes along.
    TfrEMFPages other(&spilled);
    other.Swap(pages);
    EXPECT_EQ(other.StreamOf(5), kept.EMFPages.StreamOf(5));
}

TEST(PreparedPages, PageClicksFindTheTopmostObject) {
    EnsureGuiApp();
    TfrReport report;
    TfrEMFPages pages(&report);
    PreparePage(report, pages);
    TfrView* clicked = nullptr;
    EXPECT_FALSE(pages.ObjectAt(0, Point{100, 100}, true));  // no handler
    report.OnObjectClick = [&](TfrView* v) { clicked = v; };
    EXPECT_TRUE(pages.ObjectAt(0, Point{100, 100}, true));
    ASSERT_NE(clicked, nullptr);
    EXPECT_EQ(clicked->Memo[0].substr(0, 6), "本院");
    EXPECT_FALSE(pages.ObjectAt(0, Point{700, 1000}, true));
}

// Renders a hand-made prepared page from a saved and reloaded ".frp" into a PNG.
TEST(PreparedPages, ReloadedPageRendersTextFramesAndLines) {
    EnsureGuiApp();
    TfrReport report;
    TfrEMFPages pages(&report);
    PreparePage(report, pages);
    std::string file = TempFile("render.frp");
    pages.SaveToFile(file);
    TfrEMFPages loaded(&report);
    loaded.LoadFromFile(file);
    loaded[0].Loaded = 1;

    const PrnInfo& pi = loaded[0].PrintAreaInfo;
    QImage img(pi.Pgw, pi.Pgh, QImage::Format_ARGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    {
        QtCanvas canvas(&img);
        loaded.Draw(0, canvas, Rect{0, 0, pi.Pgw, pi.Pgh});
    }
    QImage crop = img.copy(0, 0, 500, 310);
    ASSERT_TRUE(crop.save(QString::fromStdString(TempFile("prepared-page.png")), "PNG"));

    // Frames: the 2-pixel title frame, the Chinese text frame; the line at y 290.
    EXPECT_TRUE(Dark(img, 40, 50));
    EXPECT_TRUE(Dark(img, 41, 50));
    EXPECT_TRUE(Dark(img, 40, 150));
    EXPECT_TRUE(Dark(img, 300, 290));
    // Text is drawn inside every text object, and the Chinese text fills several lines.
    EXPECT_GT(DarkInside(img, 42, 82, 188, 95), 20);
    EXPECT_GT(DarkInside(img, 42, 130, 188, 145), 20);
    EXPECT_GT(DarkInside(img, 212, 82, 388, 150), 100);
    EXPECT_GT(DarkInside(img, 412, 82, 458, 198), 50);
    EXPECT_GT(DarkInside(img, 262, 217, 458, 238), 50);
    // The justified rows reach the right edge of their object; the last row does not.
    auto rowRight = [&](int top, int bottom) {
        int right = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 212; x < 388; ++x)
                if (Dark(img, x, y)) right = std::max(right, x);
        return right;
    };
    EXPECT_GT(rowRight(82, 95), 380);
}
