// "Breaked" bands split across pages, checked on the prepared pages: which lines each part shows,
// where each part stands, and what moves whole.
#include "ReportFixtures.h"
#include "support/ReportHooks.h"
#include "report/engine/BandEngine.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Session.h"

#include <gtest/gtest.h>

using namespace vantaro;
using namespace vantaro::test;

namespace {

class BandSplitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureGuiApp();
    }

    // A title 30 high, then a one-record "Breaked" band at design top 60 holding a text of `lines` lines.
    TfrMemoView* Build(TfrReport& r, int lines, bool stretched = true)
    {
        TfrPage& page = r.Pages.Add();
        AddBand(page, btReportTitle, 20, 30);
        AddView<TfrMemoView>(page, 0, 20, 100, 20)->Memo = {"标题"};
        auto* band = AddBand(page, btMasterData, 60, 40);
        band->FormatString = "1";
        band->SetProperty("Breaked", true);
        band->SetProperty("Stretched", stretched);
        auto* text = AddView<TfrMemoView>(page, 20, 60, 300, 40);
        for (int i = 1; i <= lines; ++i) text->Memo.push_back("诊断第" + std::to_string(i) + "行");
        return text;
    }

    TfrScopedSession session_;
    BandEngineInstalled engine_;  // in the test's own session
};

} // namespace

TEST_F(BandSplitTest, TextThreePagesLongContinuesLineByLine)
{
    TfrReport r;
    Build(r, 170);
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    EXPECT_EQ(frLastUnprinted(), "");
    const TfrPage& design = r.Pages[0];
    const int top = design.TopEdge(), bottom = design.BottomEdge();

    std::vector<ShownText> texts;
    for (ShownText& p : PreparedObjects(r))
        if (!p.lines.empty() && p.lines[0].rfind("诊断", 0) == 0) texts.push_back(p);
    ASSERT_EQ(r.EMFPages.Count(), 3u);
    ASSERT_EQ(texts.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(texts[static_cast<std::size_t>(i)].page, i);
    // The first part starts under the title, the others at the top of their page; the middle one
    // fills its page down to the usable end.
    EXPECT_EQ(texts[0].top, top + 30);
    EXPECT_EQ(texts[1].top, top);
    EXPECT_EQ(texts[2].top, top);
    EXPECT_EQ(texts[1].height, bottom - top - 2 + 1);
    EXPECT_LE(texts[0].top + texts[0].height, bottom);
    // Each part starts with the line after the last one printed: all lines once, in order.
    std::vector<std::string> all;
    for (const ShownText& p : texts) {
        EXPECT_GT(p.lines.size(), 10u);
        all.insert(all.end(), p.lines.begin(), p.lines.end());
    }
    ASSERT_EQ(all.size(), 170u);
    for (int i = 0; i < 170; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)], "诊断第" + std::to_string(i + 1) + "行");
    // The lines a part shows fit its height.
    for (const ShownText& p : texts) EXPECT_LE(static_cast<int>(p.lines.size()) * 15, p.height + 2) << p.page;
}

TEST_F(BandSplitTest, ObjectThatCannotBeCutMovesWholeToTheNextPage)
{
    TfrReport r;
    Build(r, 100);
    TfrPage& page = r.Pages[0];
    // Where the first page's usable height ends, relative to the band.
    const int usable = page.BottomEdge() - (page.TopEdge() + 30) - 2;
    page.FindObject("Band2")->Height = usable + 60;  // the pictures stand inside the band
    auto* pic = AddView<TfrPictureView>(page, 400, 60 + usable - 10, 80, 50);
    auto* below = AddView<TfrPictureView>(page, 400, 60 + 20, 80, 30);  // fits on the first page
    pic->Name = "Crossing";
    below->Name = "Fitting";
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    std::vector<ShownText> pictures;
    for (ShownText& p : PreparedObjects(r))
        if (p.cls == "TfrPictureView") pictures.push_back(p);
    ASSERT_EQ(pictures.size(), 2u);
    const int top = r.Pages[0].TopEdge();
    EXPECT_EQ(pictures[0].page, 0);
    EXPECT_EQ(pictures[0].top, top + 30 + 20);
    // Moved to the end of the usable height, it starts the part on the next page, whole.
    EXPECT_EQ(pictures[1].page, 1);
    EXPECT_EQ(pictures[1].top, top);
    EXPECT_EQ(pictures[1].height, 50);
}

TEST_F(BandSplitTest, BandThatFitsPrintsWholeAndTheNextBandFollowsIt)
{
    TfrReport r;
    Build(r, 5);
    TfrPage& page = r.Pages[0];
    AddBand(page, btReportSummary, 200, 20);
    AddView<TfrMemoView>(page, 0, 200, 100, 20)->Memo = {"合计"};
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    ASSERT_EQ(r.EMFPages.Count(), 1u);
    auto parts = PreparedObjects(r);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].lines.size(), 5u);
    EXPECT_EQ(parts[2].top, parts[1].top + parts[1].height);
}

TEST_F(BandSplitTest, SplitBandFollowedByMoreBandsOnTheLastPage)
{
    TfrReport r;
    Build(r, 120);
    TfrPage& page = r.Pages[0];
    AddBand(page, btReportSummary, 200, 20);
    AddView<TfrMemoView>(page, 0, 200, 100, 20)->Memo = {"合计"};
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    auto parts = PreparedObjects(r);
    ASSERT_EQ(r.EMFPages.Count(), 2u);
    const ShownText& last = parts[parts.size() - 2];
    const ShownText& summary = parts.back();
    EXPECT_EQ(summary.lines, std::vector<std::string>{"合计"});
    EXPECT_EQ(summary.page, 1);
    EXPECT_EQ(last.page, 1);
    EXPECT_EQ(summary.top, last.top + last.height);
    EXPECT_EQ(last.lines.back(), "诊断第120行");
}

TEST_F(BandSplitTest, BandTallerThanAPageWithoutBreakedIsNamedAsCut)
{
    TfrReport r;
    Build(r, 170);
    r.Pages[0].FindObject("Band2")->SetProperty("Breaked", false);
    std::string told;
    frEngineHooks().Unprinted = [&](const std::string& text) { told = text; };
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    // What fits is kept; what does not is named.
    EXPECT_GE(r.EMFPages.Count(), 1u);
    EXPECT_NE(told.find("带区 Band2"), std::string::npos) << told;
    EXPECT_EQ(told, frLastUnprinted());
}
