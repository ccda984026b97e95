/*
 * Checks the band engine, which turns a report design into prepared pages: each test builds a page
 * of bands and text objects, runs PrepareReport, and compares the texts that come out with their
 * page, position and order. The fixture makes a SQLite table of patients, read through Query1 and
 * the dataset frDBDataSet1, and registers both in a scoped session so that names in the design
 * find them. InstallBandEngine runs after the current Prepare hook is saved, and TearDown puts
 * that hook back. A band takes its records from frDBDataSet1, from a user dataset, or from a plain
 * number written as its FormatString (for example "5" gives five rows).
 */
#include "ReportFixtures.h"
#include "base/Error.h"
#include "db/Database.h"
#include "db/Query.h"
#include "platform/qt/QtCanvas.h"
#include "report/engine/BandEngine.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Session.h"
#include "support/PreparedText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// What the prepared pages show: every text object with its page, place and text.
using Shown = ShownText;
// The texts are returned in prepared order, which the order checks below rely on.
std::vector<Shown> Collect(TfrReport& r) { return PreparedTexts(r); }

// rfind(prefix, 0) == 0 tests whether the text starts with prefix; matches keep prepared order.
std::vector<std::string> TextsStartingWith(const std::vector<Shown>& s, const std::string& prefix) {
    std::vector<std::string> out;
    for (const Shown& x : s)
        if (x.text.rfind(prefix, 0) == 0) out.push_back(x.text);
    return out;
}

// Returns the first text that matches exactly, or null when none does.
const Shown* Find(const std::vector<Shown>& s, const std::string& text) {
    for (const Shown& x : s)
        if (x.text == text) return &x;
    return nullptr;
}

// A SQLite table of patients: 3 departments, amounts 1..n.
class BandEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApp();
        savedHook_ = frEngineHooks().Prepare;
        InstallBandEngine();
        std::ofstream((dir_ / "hospital.db").string());
        db_.AliasName = "OVRA";
        db_.DatabaseName = "his";
        db_.IniFileName = (dir_ / "vantaro.ini").string();
        db_.ExecSQL("create table p(id integer, dept text, name text, amount integer)");
        query_ = std::make_unique<TQuery>(&db_);
        query_->Name = "Query1";
        ds_.Name = "frDBDataSet1";
        ds_.SetDataSet(query_.get());
        // Both are added by name, so a band's FormatString "frDBDataSet1" and the expressions on
        // Query1 resolve to them.
        session_.Components.Add(query_.get());
        session_.Components.Add(&ds_);
    }
    void TearDown() override { frEngineHooks().Prepare = savedHook_; }
    // Rows are split over the three departments by (i - 1) * 3 / rows. With 9 rows, ids 1-3 go to
    // the first, 4-6 to the second and 7-9 to the third; with 100 rows, ids 1-34, 35-67 and
    // 68-100. Amount equals id, so with 100 rows the total is 5050.
    void Fill(int rows) {
        std::string sql = "begin;";
        const char* depts[] = {"内科", "外科", "儿科"};
        for (int i = 1; i <= rows; ++i)
            sql += "insert into p values(" + std::to_string(i) + ",'" + depts[(i - 1) * 3 / rows] + "','病人" +
                   std::to_string(i) + "'," + std::to_string(i) + ");";
        db_.ExecSQL(sql + "commit;");
        // The query is set after the rows exist and is ordered by id, so records arrive 1..n.
        query_->SQL().SetText("select * from p order by id");
    }

    // Components, hooks and script state of one test: gone with it, whatever it left set.
    TfrScopedSession session_;
    std::function<bool(TfrReport&)> savedHook_;
    const TempFolder folder_{"vantaro-band-engine"};
    const std::filesystem::path dir_ = folder_.Path();
    TDatabase db_;
    std::unique_ptr<TQuery> query_;
    TfrDBDataSet ds_;
};

// Title, page header, master header/data, page footer with TOTALPAGES, summary with SUM.
void BuildList(TfrReport& r) {
    // The report is cleared first because some tests build the list again into a report already
    // used. Objects are named in the order made, so the name cell is Memo4, the master header
    // Band3 and the page footer Band6; later tests look them up by these names. Each text lies
    // within the span of the band added just before it.
    r.Clear();
    TfrPage& page = r.Pages.Add();
    AddBand(page, btReportTitle, 20, 40);
    Text(page, 20, 20, 300, 30, "患者费用清单");
    AddBand(page, btPageHeader, 70, 20);
    Text(page, 20, 70, 200, 18, "页眉");
    AddBand(page, btMasterHeader, 100, 20);
    Text(page, 20, 100, 100, 18, "姓名");
    auto* data = AddBand(page, btMasterData, 130, 20);
    data->FormatString = "frDBDataSet1";
    Text(page, 20, 130, 100, 18, "[Query1.\"name\"]");
    Text(page, 130, 130, 60, 18, "#[LINE#]");
    AddBand(page, btReportSummary, 160, 20);
    Text(page, 20, 160, 200, 18, "合计 [SUM([Query1.\"amount\"])]");
    AddBand(page, btPageFooter, 200, 20);
    Text(page, 20, 200, 200, 18, "第[PAGE#]页 共[TOTALPAGES]页");
    Text(page, 250, 200, 200, 18, "小计 [SUM([Query1.\"amount\"])]");
}

} // namespace

TEST_F(BandEngineTest, FinalPagesAreHandedOnWhileTheReportIsPrepared) {
    Fill(100);
    // With two passes the first only counts: the pages handed on carry the final page count.
    for (const bool twoPasses : {false, true}) {
        // The count handed on during preparation is compared with a separate, full preparation of
        // the same design.
        const std::size_t early = ExpectSamePagesHandedOn([&](TfrReport& r) {
            BuildList(r);
            // Both one and two passes must hand on the same pages.
            r.DoublePass = twoPasses;
        });
        TfrReport r;
        BuildList(r);
        r.DoublePass = twoPasses;
        ASSERT_TRUE(r.PrepareReport());
        ASSERT_GE(r.EMFPages.Count(), 3u);
        EXPECT_EQ(early, r.EMFPages.Count() - 1) << "all but the last, as the next one begins";
    }
}

TEST_F(BandEngineTest, ListBreaksPagesAndShowsTotalPagesAndSum) {
    Fill(100);
    TfrReport r;
    BuildList(r);
    r.DoublePass = true;
    // On failure the engine's last error is printed with the assertion.
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    EXPECT_EQ(frLastPrepareError(), "");
    auto shown = Collect(r);
    const int pages = static_cast<int>(r.EMFPages.Count());
    ASSERT_GE(pages, 2);

    // Every record exactly once, in order, and the line numbers run on across pages.
    auto names = TextsStartingWith(shown, "病人");
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "病人1");
    EXPECT_EQ(names.back(), "病人100");
    // LINE# keeps counting across pages, so the last row number is #100.
    EXPECT_EQ(TextsStartingWith(shown, "#").back(), "#100");

    // Title once; the page header from the first page on; each footer knows the final count.
    EXPECT_EQ(TextsStartingWith(shown, "患者费用清单").size(), 1u);
    // The page header appears once per page, the first page included.
    EXPECT_EQ(TextsStartingWith(shown, "页眉").size(), static_cast<std::size_t>(pages));
    auto footers = TextsStartingWith(shown, "第");
    ASSERT_EQ(footers.size(), static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i)
        EXPECT_EQ(footers[i], "第" + std::to_string(i + 1) + "页 共" + std::to_string(pages) + "页");
    // The summary prints once with the sum of amounts 1..100, which is 5050.
    EXPECT_EQ(TextsStartingWith(shown, "合计"), std::vector<std::string>{"合计 5050"});
    // Page footer totals cover the rows of their own page.
    std::vector<int> pageSums(static_cast<std::size_t>(pages));
    for (const Shown& s : shown)
        if (s.text.rfind("病人", 0) == 0) pageSums[static_cast<std::size_t>(s.page)] += std::stoi(s.text.substr(6));
    auto subtotals = TextsStartingWith(shown, "小计");
    ASSERT_EQ(subtotals.size(), static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i) EXPECT_EQ(subtotals[i], "小计 " + std::to_string(pageSums[i])) << i;

    // Positions: the title at the top edge, bands stacked below it; the footer at the bottom.
    const TfrPage& design = r.Pages[0];
    const int top = design.TopEdge();
    const Shown* title = Find(shown, "患者费用清单");
    const Shown* first = Find(shown, "病人1");
    ASSERT_TRUE(title && first);
    EXPECT_EQ(title->page, 0);
    EXPECT_EQ(title->top, top);
    // The first row sits below the title (40), the page header (20) and the master header (20):
    // top + 80.
    EXPECT_EQ(first->top, top + 40 + 20 + 20);
    // A page ends where the next row would not fit above the footer.
    for (const Shown& s : shown) {
        if (s.text.rfind("病人", 0) == 0) {
            // BottomEdge() - 20 is the footer's top, so every row must end at or above it.
            EXPECT_LE(s.top + 20, design.BottomEdge() - 20) << s.text;
        }
        if (s.text.rfind("第", 0) == 0) {
            EXPECT_EQ(s.top, design.BottomEdge() - 20);
        }
    }
    const Shown* secondPageFirst = nullptr;
    for (const Shown& s : shown)
        if (s.page == 1 && s.text.rfind("病人", 0) == 0) {
            secondPageFirst = &s;
            break;
        }
    ASSERT_TRUE(secondPageFirst);
    // On later pages only the page header precedes the rows, so the first row is 20 below the top
    // edge.
    EXPECT_EQ(secondPageFirst->top, top + 20);  // page header, no title, no master header repeat
}

TEST_F(BandEngineTest, DesignIsRestoredAfterScriptsChangedIt) {
    Fill(3);
    TfrReport r;
    BuildList(r);
    TfrView* cell = r.FindObject("Memo4");
    ASSERT_NE(cell, nullptr);
    // The script moves its own memo to 300 and the title to 5 while preparing; the saved design is
    // compared before and after to show both moves were undone.
    cell->Script = {"begin", "  Memo4.Left := 300;", "  Memo1.Left := 5;", "end"};
    const std::string before = r.SaveToStream();
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    EXPECT_EQ(r.SaveToStream(), before);
    auto shown = Collect(r);
    // The script ran before each row was written.
    EXPECT_EQ(Find(shown, "病人1")->left, 300);
}

TEST_F(BandEngineTest, GroupsPrintHeadersAndFootersWithTheirSums) {
    // Ids 1-3, 4-6 and 7-9 fall into three departments, and the group header's condition changes
    // at each boundary.
    Fill(9);  // 内科 1-3, 外科 4-6, 儿科 7-9
    query_->SQL().SetText("select * from p order by id");
    TfrReport r;
    r.Clear();
    TfrPage& page = r.Pages.Add();
    auto* gh = AddBand(page, btGroupHeader, 20, 20);
    gh->FormatString = "[Query1.\"dept\"]";
    Text(page, 20, 20, 200, 18, "H [Query1.\"dept\"]");
    auto* data = AddBand(page, btMasterData, 50, 20);
    data->FormatString = "frDBDataSet1";
    Text(page, 20, 50, 200, 18, "R [Query1.\"name\"] [LINE#]");
    AddBand(page, btGroupFooter, 80, 20);
    Text(page, 20, 80, 200, 18, "F [Query1.\"dept\"] [SUM([Query1.\"amount\"])] [COUNT()]");
    AddBand(page, btReportSummary, 110, 20);
    Text(page, 20, 110, 200, 18, "T [SUM([Query1.\"amount\"])]");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    std::vector<std::string> texts;
    for (const Shown& s : Collect(r)) texts.push_back(s.text);
    const std::vector<std::string> expected{
        "H 内科", "R 病人1 1", "R 病人2 2", "R 病人3 3", "F 内科 6 3",
        "H 外科", "R 病人4 1", "R 病人5 2", "R 病人6 3", "F 外科 15 3",
        "H 儿科", "R 病人7 1", "R 病人8 2", "R 病人9 3", "F 儿科 24 3",
        "T 45"};
    // LINE# restarts at 1 in each group. Group footers show each group's sum and count: 1+2+3 = 6,
    // 4+5+6 = 15 and 7+8+9 = 24, three rows each. The summary totals 45.
    EXPECT_EQ(texts, expected);
}

TEST_F(BandEngineTest, TwoGroupLevelsCloseInnerThenOuter) {
    // Rows (1, A, x), (2, A, y) and (3, B, y) go straight into the table, with no Fill.
    db_.ExecSQL("insert into p values(1,'A','x',1); insert into p values(2,'A','y',2);"
                "insert into p values(3,'B','y',3);");
    query_->SQL().SetText("select * from p order by id");
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    // A condition without brackets is accepted as well as the bracketed form used elsewhere.
    AddBand(page, btGroupHeader, 10, 20)->FormatString = "Query1.\"dept\"";
    Text(page, 0, 10, 100, 18, "H1 [Query1.\"dept\"]");
    AddBand(page, btGroupHeader, 40, 20)->FormatString = "Query1.\"name\"";
    Text(page, 0, 40, 100, 18, "H2 [Query1.\"name\"]");
    AddBand(page, btMasterData, 70, 20)->FormatString = "frDBDataSet1";
    Text(page, 0, 70, 100, 18, "R[Query1.\"id\"]");
    // The first footer added closes the inner group (name) and the second the outer group (dept).
    AddBand(page, btGroupFooter, 100, 20);
    Text(page, 0, 100, 100, 18, "F2 [SUM([Query1.\"amount\"])]");
    AddBand(page, btGroupFooter, 130, 20);
    Text(page, 0, 130, 100, 18, "F1 [SUM([Query1.\"amount\"])]");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    std::vector<std::string> texts;
    for (const Shown& s : Collect(r)) texts.push_back(s.text);
    const std::vector<std::string> expected{"H1 A", "H2 x", "R1", "F2 1", "H2 y", "R2", "F2 2", "F1 3",
                                            "H1 B", "H2 y", "R3", "F2 3", "F1 3"};
    // Row 3 opens a new inner group although its name is y like row 2, because the outer group
    // changed. Inner sums are 1, 2 and 3; outer sums are 1+2 = 3 and 3.
    EXPECT_EQ(texts, expected);
}

TEST_F(BandEngineTest, MultiColumnDataBandPrintsRecordsSideBySide) {
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    auto* data = AddBand(page, btMasterData, 20, 20);
    data->FormatString = "5";
    data->Columns = 3;
    data->ColumnWidth = 100;
    data->ColumnGap = 10;
    Text(page, 0, 20, 90, 18, "N[LINE#]");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    auto shown = Collect(r);
    ASSERT_EQ(shown.size(), 5u);
    const int x0 = shown[0].left, y0 = shown[0].top;
    const int expect[5][2] = {{0, 0}, {110, 0}, {220, 0}, {0, 20}, {110, 20}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[i].text, "N" + std::to_string(i + 1));
        EXPECT_EQ(shown[i].left - x0, expect[i][0]) << i;
        EXPECT_EQ(shown[i].top - y0, expect[i][1]) << i;
    }
}

TEST_F(BandEngineTest, StretchedBandGrowsWithItsTextAndPushesTheNextBand) {
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    auto* b1 = AddBand(page, btReportTitle, 20, 20);
    b1->Flags |= flStretched;
    // The long text is word-wrapped in 80 units, so it needs several lines and the stretched band
    // must grow.
    auto* long_ = Text(page, 0, 20, 80, 18,
                       "一段很长的说明文字，需要换行成好几行才能放下，所以这个带区应当被拉高以容纳全部内容。");
    long_->Flags |= flWordWrap;
    Text(page, 100, 20, 50, 18, "side");
    AddBand(page, btReportSummary, 60, 20);
    Text(page, 0, 60, 80, 18, "next");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    auto shown = Collect(r);
    ASSERT_EQ(shown.size(), 3u);
    const int grown = shown[0].height;
    EXPECT_GT(grown, 40);
    // The neighbour is stretched to the bottom of the grown band.
    EXPECT_EQ(shown[1].height, grown);              // the neighbour stretches to the band bottom
    // The next band begins right below the grown one.
    EXPECT_EQ(shown[2].top, shown[0].top + grown);  // the next band starts below the grown one
}

TEST_F(BandEngineTest, EmptyDatasetWithoutPrintIfEmptyGivesNoPages) {
    // The table is empty here because nothing was filled, so the data band has no records.
    query_->SQL().SetText("select * from p");
    TfrReport r;
    BuildList(r);
    r.PrintIfEmpty = false;
    ASSERT_TRUE(r.PrepareReport());
    // With PrintIfEmpty off, an empty dataset gives no pages at all.
    EXPECT_EQ(r.EMFPages.Count(), 0u);
    r.PrintIfEmpty = true;
    ASSERT_TRUE(r.PrepareReport());
    ASSERT_EQ(r.EMFPages.Count(), 1u);
    auto shown = Collect(r);
    EXPECT_TRUE(Find(shown, "患者费用清单"));
    // With it on, one page prints the title and a sum of 0.
    EXPECT_TRUE(Find(shown, "合计 0"));
}

TEST_F(BandEngineTest, ErrorInAnObjectStopsAndIsReportedInOneText) {
    Fill(3);
    TfrReport r;
    BuildList(r);
    TfrView* cell = r.FindObject("Memo4");
    cell->Memo = {"[NoSuchThing]"};
    std::string title, text;
    // The error box is caught through the hook, and the hook is cleared right after preparing so
    // it no longer refers to this test's locals.
    frEngineHooks().ErrorBox = [&](const std::string& t, const std::string& m) {
        title = t;
        text = m;
    };
    r.PrepareReport();
    frEngineHooks().ErrorBox = nullptr;
    // The error stops the report, so no pages are left.
    EXPECT_EQ(r.EMFPages.Count(), 0u);
    EXPECT_EQ(title, "错误");
    // The message starts with fixed lines separated by \r that name the expression, the report and
    // the object, and the expression also appears upper-cased. The same text is kept as the last
    // prepare error.
    EXPECT_EQ(text.rfind("计算时发生错误\r[NoSuchThing]\r\r报表: frReport1\r对象: Memo4\r\r", 0), 0u) << text;
    EXPECT_NE(text.find("NOSUCHTHING"), std::string::npos) << text;
    EXPECT_EQ(text, frLastPrepareError());
    // The design is back as it was.
    EXPECT_EQ(r.FindObject("Memo4")->Memo, std::vector<std::string>{"[NoSuchThing]"});
}

namespace {
// ProcessMessages returns true, meaning cancel, once it has been called more than n times: with n
// = 2, left goes 1, 0, -1 and the third call cancels. Every caption and line is recorded, with
// "done" at Finish.
struct CancelAfter : TfrProgress {
    int left;
    std::vector<std::string>* lines;
    CancelAfter(int n, std::vector<std::string>* l) : left(n), lines(l) {}
    void Start(const std::string& c) override { lines->push_back(c); }
    void SetLine(const std::string& t) override { lines->push_back(t); }
    bool ProcessMessages() override { return --left < 0; }
    void Finish() override { lines->push_back("done"); }
};
} // namespace

TEST_F(BandEngineTest, ProgressWindowCancelStopsPreparation) {
    Fill(200);
    TfrReport r;
    BuildList(r);
    r.Title = "清单";
    std::vector<std::string> lines;
    frEngineHooks().MakeProgress = [&] { return std::make_unique<CancelAfter>(2, &lines); };
    EXPECT_FALSE(r.PrepareReport());
    ASSERT_GE(lines.size(), 2u);
    // The first line is the caption given to Start, made from the report Title.
    EXPECT_EQ(lines.front(), "正在准备报表 - 清单");
    EXPECT_EQ(lines[1], "正在处理页:  1");
    EXPECT_EQ(lines.back(), "done");
    // Fewer than 200 rows came out, so preparation stopped early.
    EXPECT_LT(TextsStartingWith(Collect(r), "病人").size(), 200u);

    // Two passes: the first counts, the final one shows the total.
    lines.clear();
    BuildList(r);
    r.DoublePass = true;
    // A count this large is never used up, so this pass is not cancelled.
    frEngineHooks().MakeProgress = [&] { return std::make_unique<CancelAfter>(1000000, &lines); };
    EXPECT_TRUE(r.PrepareReport());
    const std::string total = std::to_string(r.EMFPages.Count());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "进行第一次处理:  1"), lines.end());
    // The first pass reports pages without a total; the final pass reports each page together with
    // the total page count.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "正在处理页:  2 从 " + total), lines.end());

    // A script that never ends is stopped by the same window.
    r.DoublePass = false;
    lines.clear();
    BuildList(r);
    // The loop never ends on its own. PrepareReport can return false only because the progress
    // window's cancel also stops a running script.
    r.FindObject("Memo4")->Script = {"begin", "  while 1 = 1 do i := 0;", "end"};
    frEngineHooks().MakeProgress = [&] { return std::make_unique<CancelAfter>(3, &lines); };
    EXPECT_FALSE(r.PrepareReport());
}

TEST_F(BandEngineTest, PreparedPageRendersToPng) {
    Fill(30);
    TfrReport r;
    BuildList(r);
    TfrPage& page = r.Pages[0];
    for (const auto& v : page.Objects)
        if (v->TypeCode == gtMemo) {
            v->FrameTyp = 15;
            static_cast<TfrMemoView*>(v.get())->MemoFont.name = "宋体";
        }
    r.DoublePass = true;
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    ASSERT_GE(r.EMFPages.Count(), 1u);
    TfrEMFPage& p = r.EMFPages[0];
    // Only pages marked as loaded are drawn.
    p.Loaded = 1;  // as the preview marks the pages it shows
    // The image takes the page's print area size, or 794 × 1123 where that is zero.
    QImage img(p.PrintAreaInfo.Pgw > 0 ? p.PrintAreaInfo.Pgw : 794, p.PrintAreaInfo.Pgh > 0 ? p.PrintAreaInfo.Pgh : 1123,
               QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        QtCanvas canvas(&img);
        r.EMFPages.Draw(0, canvas, Rect{0, 0, img.width(), img.height()});
    }
    const std::string file = (dir_ / "prepared-page.png").string();
    ASSERT_TRUE(img.save(QString::fromStdString(file), "PNG"));
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < 300; ++x) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
}

TEST_F(BandEngineTest, RepeatedHeaderAndFooterPageRules) {
    Fill(100);
    TfrReport r;
    BuildList(r);
    // The master header repeats on every page, and the page footer is left off the first page.
    r.FindObject("Band3")->SetProperty("RepeatHeader", true);       // master header
    r.FindObject("Band6")->SetProperty("OnFirstPage", false);       // page footer
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    auto shown = Collect(r);
    const std::size_t pages = r.EMFPages.Count();
    ASSERT_GE(pages, 2u);
    EXPECT_EQ(TextsStartingWith(shown, "姓名").size(), pages);
    auto footers = TextsStartingWith(shown, "第");
    ASSERT_EQ(footers.size(), pages - 1);
    // The first footer is on the second page, and with one pass the total is 0.
    EXPECT_EQ(footers.front(), "第2页 共0页");  // a single pass knows no total
    EXPECT_EQ(TextsStartingWith(shown, "病人").size(), 100u);
}

TEST_F(BandEngineTest, DetailRecordsPrintUnderEachMasterRecord) {
    TfrUserDataset master, detail;
    master.Name = "Masters";
    master.RangeEnd = reCount;
    master.RangeEndCount = 3;
    detail.Name = "Details";
    detail.RangeEnd = reCount;
    detail.RangeEndCount = 2;
    // The second master record has no details.
    detail.OnCheckEOF = [&](TfrDataset*, bool& eof) { eof = eof || master.RecNo == 1; };
    frComponents().Add(&master);
    frComponents().Add(&detail);
    for (bool subsetEmpty : {false, true}) {
        TfrReport r;
        TfrPage& page = r.Pages.Add();
        auto* m = AddBand(page, btMasterData, 20, 20);
        m->FormatString = "Masters";
        m->SetProperty("PrintIfSubsetEmpty", subsetEmpty);
        Text(page, 0, 20, 100, 18, "M[LINE#]");
        AddBand(page, btDetailData, 50, 20)->FormatString = "Details";
        Text(page, 20, 50, 100, 18, "D[LINE#]");
        AddBand(page, btDetailFooter, 80, 20);
        Text(page, 20, 80, 100, 18, "DF");
        ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
        std::vector<std::string> texts;
        for (const Shown& s : Collect(r)) texts.push_back(s.text);
        const std::vector<std::string> expected =
            subsetEmpty ? std::vector<std::string>{"M1", "D1", "D2", "DF", "M2", "DF", "M3", "D1", "D2", "DF"}
                        : std::vector<std::string>{"M1", "D1", "D2", "DF", "M2", "D1", "D2", "DF"};
        EXPECT_EQ(texts, expected) << subsetEmpty;
    }
    // The datasets were added to the global components, so they are taken out again.
    frComponents().Remove(&master);
    frComponents().Remove(&detail);
}

TEST_F(BandEngineTest, SecondPageContinuesOnTheLastSheet) {
    TfrReport r;
    TfrPage& p1 = r.Pages.Add();
    AddBand(p1, btReportTitle, 20, 30);
    Text(p1, 0, 20, 100, 18, "first");
    TfrPage& p2 = r.Pages.Add();
    // The second design page goes on the last sheet instead of a new one.
    p2.PrintToPrevPage = true;
    AddBand(p2, btReportTitle, 20, 30);
    Text(p2, 0, 20, 100, 18, "second");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    ASSERT_EQ(r.EMFPages.Count(), 1u);
    auto shown = Collect(r);
    ASSERT_EQ(shown.size(), 2u);
    // Its title starts right below the first page's title band, which is 30 high.
    EXPECT_EQ(shown[1].top, shown[0].top + 30);
}

TEST_F(BandEngineTest, PageColumnsFillDownThenAcross) {
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    page.ColumnCount = 2;
    page.ColumnGap = 20;
    AddBand(page, btPageHeader, 10, 30);
    Text(page, 0, 10, 100, 18, "PH");
    // 80 rows are enough to fill the first column and start the second on the same page.
    AddBand(page, btMasterData, 50, 20)->FormatString = "80";
    Text(page, 0, 50, 100, 18, "R[LINE#]");
    std::vector<std::string> events;
    r.OnBeginPage = [&](int n) { events.push_back("BP" + std::to_string(n)); };
    r.OnEndPage = [&](int n) { events.push_back("EP" + std::to_string(n)); };
    int bands = 0;
    r.OnBeginBand = [&](TfrBand*) { ++bands; };
    r.OnEndBand = [&](TfrBand*) { --bands; };
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    // Each OnBeginBand is paired with an OnEndBand, so the counter returns to 0.
    EXPECT_EQ(bands, 0);  // every band that began also ended
    auto shown = Collect(r);
    ASSERT_EQ(TextsStartingWith(shown, "R").size(), 80u);
    const Shown* first = Find(shown, "R1");
    const Shown* other = nullptr;
    for (const Shown& s : shown)
        if (s.text[0] == 'R' && s.left != first->left) {
            other = &s;
            break;
        }
    ASSERT_TRUE(other);
    EXPECT_EQ(other->page, 0);
    // The first row found in another column is on the same page and at R1's height, so columns
    // fill downwards and then continue from the top of the next column.
    EXPECT_EQ(other->top, first->top);
    // Preparation reloads the design, so `page` is gone: the page is looked up again.
    const TfrPage& prepared = r.Pages[0];
    // Two columns share the printable width less one gap of 20; the second column starts one
    // column width plus the gap to the right.
    const int colWidth = (prepared.RightEdge() - prepared.LeftEdge() - 20) / 2;
    EXPECT_EQ(other->left - first->left, colWidth + 20);
    ASSERT_EQ(r.EMFPages.Count(), 1u);
    // One page, so begin page 0 and end page 0 come first.
    EXPECT_EQ(events.front(), "BP0");
    EXPECT_EQ(events[1], "EP0");
}

TEST_F(BandEngineTest, BandTallerThanAPagePrintsWithoutBlankPages) {
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btReportTitle, 10, 3000);
    Text(page, 0, 10, 100, 18, "tall");
    AddBand(page, btMasterData, 3020, 20)->FormatString = "3";
    Text(page, 0, 3020, 100, 18, "R[LINE#]");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    auto shown = Collect(r);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].page, 0);
    // The 3000-high title fills page 0, and the rows start on page 1 with no blank page in
    // between: two pages in all.
    EXPECT_EQ(shown[1].page, 1);  // the rows go on the next page
    EXPECT_EQ(r.EMFPages.Count(), 2u);
}

TEST_F(BandEngineTest, NewPageRequestsFromGroupsAndScripts) {
    Fill(9);
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    auto* gh = AddBand(page, btGroupHeader, 20, 20);
    gh->FormatString = "Query1.\"dept\"";
    // FormNewPage puts each group after the first on a new page: three departments give three
    // pages.
    gh->SetProperty("FormNewPage", true);
    Text(page, 0, 20, 100, 18, "H[Query1.\"dept\"]");
    auto* data = AddBand(page, btMasterData, 50, 20);
    data->FormatString = "frDBDataSet1";
    Text(page, 0, 50, 100, 18, "R[Query1.\"id\"]");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    auto shown = Collect(r);
    ASSERT_EQ(r.EMFPages.Count(), 3u);
    EXPECT_EQ(Find(shown, "H外科")->page, 1);
    EXPECT_EQ(Find(shown, "R4")->page, 1);
    EXPECT_EQ(Find(shown, "R9")->page, 2);

    // A band's script asks for a new page before the band prints. (The reloaded design has new objects.)
    r.FindObject("Band1")->SetProperty("FormNewPage", false);
    // Band2 is the data band in the reloaded design. LINE# restarts in each group, so it equals 2
    // at ids 2, 5 and 8; the new page before id 2 puts R2 on page 1 and the one before id 5 puts
    // R5 on page 2.
    r.FindObject("Band2")->Memo = {"if [LINE#] = 2 then NewPage;"};
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    shown = Collect(r);
    EXPECT_EQ(Find(shown, "R1")->page, 0);
    EXPECT_EQ(Find(shown, "R2")->page, 1);
    EXPECT_EQ(Find(shown, "R5")->page, 2);
}

TEST_F(BandEngineTest, BlobFieldsLoadIntoPicturesAndTexts) {
    const std::string jpeg = EncodeJpeg(Gradient(40, 30), 90);
    std::string hex;
    // Each byte is written as two hexadecimal digits, high nibble first (0xFF gives "FF"), for
    // SQLite's X'...' blob literal.
    for (unsigned char c : jpeg) {
        static const char* digits = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    db_.ExecSQL("create table photo(id integer, pic image, note memo);"
                "insert into photo values(1, X'" + hex + "', 'line one' || char(10) || 'line [two]');");
    query_->SQL().SetText("select * from photo");
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btMasterData, 20, 60)->FormatString = "frDBDataSet1";
    auto* pic = AddView<TfrPictureView>(page, 0, 20, 40, 30);
    pic->Memo = {"[Query1.\"pic\"]"};
    pic->BlobType = 1;
    Text(page, 50, 20, 200, 40, "[Query1.\"note\"]");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    // LoadObjects gives the objects of prepared page 0, so the picture's bytes can be checked
    // directly.
    TfrPage& out = r.EMFPages.LoadObjects(0);
    ASSERT_EQ(out.Objects.size(), 2u);
    auto* shownPic = dynamic_cast<TfrPictureView*>(out.Objects[0].get());
    ASSERT_NE(shownPic, nullptr);
    // The picture holds the JPEG bytes unchanged and keeps the image's width of 40.
    EXPECT_EQ(shownPic->Picture.Data(), jpeg);
    EXPECT_EQ(shownPic->Picture.Width(), 40);
    // The newline splits the text into two lines, and "[two]" from the field is not evaluated.
    EXPECT_EQ(out.Objects[1]->Memo, (std::vector<std::string>{"line one", "line [two]"}));
}

TEST_F(BandEngineTest, MultipleReportRepeatsThePagesForEachRecordOfItsDataset) {
    TfrUserDataset people;
    people.RangeEnd = reCount;
    people.RangeEndCount = 2;
    TfrReport r;
    r.ReportType = rtMultiple;
    r.Dataset = &people;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btReportTitle, 20, 20);
    Text(page, 0, 20, 100, 18, "T");
    std::vector<std::string> events;
    r.OnBeginDoc = [&] { events.push_back("begin"); };
    r.OnEndDoc = [&] { events.push_back("end"); };
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    // Each of the dataset's two records repeats the page, but the document begins and ends only
    // once.
    EXPECT_EQ(r.EMFPages.Count(), 2u);
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(BandEngineTest, SampleTemplateWithScriptsPrepares) {
    db_.ExecSQL("create table s(\"科室\" text, \"人次\" integer, \"金额\" real);"
                "insert into s values('内科', 10, 150.5); insert into s values('外科', 0, -20);");
    query_->SQL().SetText("select * from s");
    TfrReport r;
    BuildSampleReport(r, false);
    TfrPage& page = r.Pages[0];
    // The last object, the sub-report, is deleted so the page prepares on its own.
    page.Delete(page.Objects.size() - 1);  // the sub-report object
    // "Value" is the value of the text printed before, so the cells test their own field instead; and
    // what a script hides stays hidden until a script shows it again.
    for (const auto& v : page.Objects)
        if (!v->Script.empty()) v->Script = {"Visible := [Query1.\"人次\"] <> 0;"};
    const std::string before = r.SaveToStream();
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    // Scripts may hide objects while preparing, but the saved design must be the same afterwards.
    EXPECT_EQ(r.SaveToStream(), before);
    EXPECT_EQ(frLastPrepareError(), "");
    ASSERT_EQ(r.EMFPages.Count(), 1u);
    auto shown = Collect(r);
    EXPECT_TRUE(Find(shown, "门诊收入日报表"));
    EXPECT_TRUE(Find(shown, "内科"));
    // The row with 0 visits has its cells hidden by their scripts, so its department name does not
    // show.
    EXPECT_FALSE(Find(shown, "外科"));  // its row has no visits
    // The column header prints above the first data row.
    EXPECT_LT(Find(shown, "科室")->top, Find(shown, "内科")->top);
}

// What a band object's script sets while the report prepares steers the band from then on: its height
// and place, its dataset (and moving through it), the "Breaked" flag, a group's condition; EOF reads
// the band dataset. Six patients: 内科 1-2, 外科 3-4, 儿科 5-6.
TEST_F(BandEngineTest, ScriptsSteerBandsThroughTheirProperties) {
    Fill(6);
    struct Case {
        const char* what;
        std::function<void(TfrPage&)> build;
        // Tops are measured from the first text's top, so page margins do not affect the expected
        // numbers.
        std::vector<std::string> expected;  // "page:text", or "page:text@top" relative to the first text
        bool withTop = false;
    };
    // The band is named MasterData1 so that scripts and expressions can refer to it; its text sits
    // at the band's top of 100.
    auto dataBand = [](TfrPage& page, const std::string& source, const std::string& text) {
        auto* d = AddBand(page, btMasterData, 100, 20);
        d->Name = "MasterData1";
        d->FormatString = source;
        Text(page, 0, 100, 300, 18, text);
        return d;
    };
    const std::vector<Case> cases = {
        {"Height, read as the band prints and set for the rows after; a row of height 0 prints nothing",
         [&](TfrPage& page) {
             dataBand(page, "frDBDataSet1", "R[Query1.\"id\"] [MasterData1.Height]")->Memo = {
                 "if [Query1.\"id\"] = 2 then Height := 0 else Height := 30"};
         },
         {"0:R1 30@0", "0:R3 30@30", "0:R4 30@60", "0:R5 30@90", "0:R6 30@120"},
         true},
        {"Height 0 hides empty rows and closes up the ones after",
         [&](TfrPage& page) {
             dataBand(page, "frDBDataSet1", "R[Query1.\"id\"]")->Memo = {
                 "if ([Query1.\"id\"] = 2) or ([Query1.\"id\"] = 5) then Height := 0 else Height := 20"};
         },
         {"0:R1@0", "0:R3@20", "0:R4@40", "0:R6@60"},
         true},
        {"Top of an overlay band",
         [&](TfrPage& page) {
             auto* o = AddBand(page, btOverlay, 500, 20);
             o->Memo = {"Top := 300"};
             Text(page, 0, 500, 100, 18, "O");
             Text(page, 0, 20, 100, 18, "origin");
         },
         {"0:O@0", "0:origin@-280"},
         true},
        {"Top reads where the band prints",
         [&](TfrPage& page) { dataBand(page, "2", "Y[MasterData1.Top]"); },
         {"0:Y{top}@0", "0:Y{top+20}@20"},
         true},
        {"DataSource set before the data loop starts",
         [&](TfrPage& page) {
             auto* t = AddBand(page, btReportTitle, 20, 20);
             // The title runs before the data loop, so its new DataSource of 2 records replaces
             // the band's 5.
             t->Memo = {"MasterData1.DataSource := '2'"};
             dataBand(page, "5", "V[LINE#]");
         },
         {"0:V1", "0:V2"}},
        {"DataSource from a record count to the query",
         [&](TfrPage& page) {
             AddBand(page, btReportTitle, 20, 20)->Memo = {"MasterData1.DataSource := 'frDBDataSet1'"};
             dataBand(page, "1", "R[Query1.\"id\"]");
         },
         {"0:R1", "0:R2", "0:R3", "0:R4", "0:R5", "0:R6"}},
        {"Condition of a group header",
         [&](TfrPage& page) {
             // From the second group on, the groups go by whether the id is above 5.
             auto* gh = AddBand(page, btGroupHeader, 40, 20);
             gh->FormatString = "[Query1.\"dept\"]";
             // From id 3 on, the group changes only when id > 5 changes: ids 3-5 stay in one group
             // and id 6 starts the next, whose header shows its own department.
             gh->Memo = {"if [Query1.\"id\"] = 3 then Condition := '[Query1.\"id\"] > 5'"};
             Text(page, 0, 40, 100, 18, "H [Query1.\"dept\"]");
             dataBand(page, "frDBDataSet1", "R[Query1.\"id\"]");
         },
         {"0:H 内科", "0:R1", "0:R2", "0:H 外科", "0:R3", "0:R4", "0:R5", "0:H 儿科", "0:R6"}},
        {"EOF of the band dataset",
         [&](TfrPage& page) {
             dataBand(page, "2", "R[LINE#] [MasterData1.EOF]");
             AddBand(page, btMasterFooter, 140, 20);
             Text(page, 0, 140, 100, 18, "F [MasterData1.EOF]");
         },
         {"0:R1 False", "0:R2 False", "0:F True"}},
        {"NEXT skips a record",
         [&](TfrPage& page) {
             dataBand(page, "frDBDataSet1", "R[Query1.\"id\"]")->Memo = {"if [LINE#] = 2 then MasterData1.Next;"};
         },
         {"0:R1", "0:R3", "0:R4", "0:R5", "0:R6"}},
        {"PRIOR prints a record again",
         [&](TfrPage& page) {
             dataBand(page, "frDBDataSet1", "R[Query1.\"id\"]")->Memo = {"if [LINE#] = 3 then MasterData1.Prior;"};
         },
         {"0:R1", "0:R2", "0:R2", "0:R3", "0:R4", "0:R5", "0:R6"}},
        {"FIRST starts the records again",
         [&](TfrPage& page) {
             dataBand(page, "frDBDataSet1", "R[Query1.\"id\"]")->Memo = {"if [LINE#] = 3 then MasterData1.First;"};
         },
         {"0:R1", "0:R2", "0:R1", "0:R2", "0:R3", "0:R4", "0:R5", "0:R6"}},
        {"Breaked set by the band's script splits it at the page end",
         [&](TfrPage& page) {
             // A 700-high title leaves too little room on page 0 for the 40 stretched lines.
             AddBand(page, btReportTitle, 20, 700);
             auto* d = AddBand(page, btMasterData, 740, 40);
             d->FormatString = "1";
             d->SetProperty("Stretched", true);
             d->Memo = {"Breaked := True"};
             auto* text = Text(page, 0, 740, 300, 40, "");
             text->Memo.clear();
             for (int i = 1; i <= 40; ++i) text->Memo.push_back("L" + std::to_string(i));
         },
         {"0:L1", "1:L40"}},
    };
    for (const Case& c : cases) {
        TfrReport r;
        TfrPage& page = r.Pages.Add();
        c.build(page);
        ASSERT_TRUE(r.PrepareReport()) << c.what << ": " << frLastPrepareError();
        const std::vector<Shown> shown = Collect(r);
        std::vector<std::string> got;
        // origin is the top of the first text, or 0 when nothing was printed.
        const int origin = shown.empty() ? 0 : shown.front().top;
        for (const Shown& s : shown) {
            std::string text = s.text;
            // A text whose first line is L1 is recorded as L1, and one whose last line is L40 as
            // L40; any other text that starts with L and holds '|' is a middle part and is
            // dropped. No other case prints a text that starts with L.
            if (text.rfind("L1|", 0) == 0) {
                // A split text: only where its first and last lines went.
                text = "L1";
            } else if (text.size() > 4 && text.substr(text.size() - 4) == "|L40") {
                text = "L40";
            } else if (text.rfind("L", 0) == 0 && text.find('|') != std::string::npos) {
                continue;
            }
            std::string item = std::to_string(s.page) + ":" + text;
            if (c.withTop) item += "@" + std::to_string(s.top - origin);
            got.push_back(item);
        }
        std::vector<std::string> expected = c.expected;
        for (std::string& e : expected) {
            // Placeholders become absolute tops, which the printed [MasterData1.Top] values must
            // equal.
            if (auto p = e.find("{top+20}"); p != std::string::npos) e.replace(p, 8, std::to_string(origin + 20));
            if (auto p = e.find("{top}"); p != std::string::npos) e.replace(p, 5, std::to_string(origin));
        }
        EXPECT_EQ(got, expected) << c.what << ": " << frLastPrepareError();
    }
}
