// Sub-report pages printed inside a band, side by side, continuing together on new pages; checked on
// the prepared pages.
#include "ReportFixtures.h"
#include "report/engine/BandEngine.h"
#include "report/engine/MemoLayout.h"

#include <gtest/gtest.h>

#include <map>

using namespace vantaro;
using namespace vantaro::test;

namespace {

struct Cell {
    int page;
    int left;
    int top;
    std::string text;
};

std::vector<Cell> Cells(TfrReport& r)
{
    std::vector<Cell> out;
    for (std::size_t i = 0; i < r.EMFPages.Count(); ++i) {
        TfrPage& p = r.EMFPages.LoadObjects(i);
        for (const auto& v : p.Objects) {
            std::string t;
            for (const std::string& l : v->Memo)
                for (char c : l)
                    if (c != kParagraphEnd) t += c;
            out.push_back({static_cast<int>(i), v->Left, v->Top, t});
        }
        r.EMFPages.FreeObjects(i);
    }
    return out;
}

std::vector<Cell> Starting(const std::vector<Cell>& cells, const std::string& prefix)
{
    std::vector<Cell> out;
    for (const Cell& c : cells)
        if (c.text.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
}

// A page printed as a sub-report: a header, `records` rows 50 high and a footer with their sum.
void SubPage(TfrReport& r, const std::string& tag, int records)
{
    TfrPage& page = r.Pages.Add();
    page.Name = "Sub" + tag;
    AddBand(page, btMasterHeader, 10, 20);
    Text(page, 0, 10, 100, 18, tag + "头");
    AddBand(page, btMasterData, 40, 50)->FormatString = std::to_string(records);
    Text(page, 0, 40, 100, 18, tag + "[LINE#]");
    AddBand(page, btMasterFooter, 100, 20);
    Text(page, 0, 100, 100, 18, tag + "计[SUM([LINE#])]");
}

class SubReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureGuiApp();
        saved_ = frEngineHooks().Prepare;
        InstallBandEngine();
    }
    void TearDown() override { frEngineHooks().Prepare = saved_; }
    std::function<bool(TfrReport&)> saved_;
};

} // namespace

TEST_F(SubReportTest, TwoSideBySideContinueTogetherAndPrintingResumesBelowTheLonger)
{
    TfrReport r;
    TfrPage& main = r.Pages.Add();
    AddBand(main, btReportTitle, 20, 30);
    Text(main, 0, 20, 200, 18, "标题");
    AddBand(main, btMasterData, 60, 40)->FormatString = "1";
    Text(main, 0, 60, 100, 18, "带区");
    AddView<TfrSubReportView>(main, 20, 80, 200, 20)->SubPage = 1;
    AddView<TfrSubReportView>(main, 320, 80, 200, 20)->SubPage = 2;
    AddBand(main, btReportSummary, 120, 20);
    Text(main, 0, 120, 100, 18, "总结");
    SubPage(r, "A", 3);
    SubPage(r, "B", 30);
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    // Preparing reloads the design: its pages are asked for again.
    EXPECT_EQ(frLastUnprinted(), "");

    const auto cells = Cells(r);
    const int top = r.Pages[0].TopEdge(), left = r.Pages[0].LeftEdge();
    const int bandTop = top + 30;
    // The sub-report pages print inside the band, each at its object's place.
    const auto a = Starting(cells, "A"), b = Starting(cells, "B");
    ASSERT_EQ(a.size(), 5u);   // header, 3 rows, footer
    ASSERT_EQ(b.size(), 32u);  // header, 30 rows, footer
    EXPECT_EQ(a[0].text, "A头");
    EXPECT_EQ(a[0].top, bandTop + 20);
    EXPECT_EQ(a[0].left, 20 + 0);
    EXPECT_EQ(b[0].top, bandTop + 20);
    EXPECT_EQ(b[0].left, 320 + 0);
    EXPECT_EQ(a[0].page, 0);
    EXPECT_EQ(a[4].text, "A计6");
    EXPECT_EQ(a[4].page, 0);
    (void)left;
    // The longer one goes on at the top of the next pages, record after record.
    ASSERT_GE(r.EMFPages.Count(), 2u);
    int page = 0, lastTop = 0;
    for (int i = 1; i <= 30; ++i) {
        const Cell& c = b[static_cast<std::size_t>(i)];
        EXPECT_EQ(c.text, "B" + std::to_string(i));
        if (c.page != page) {
            EXPECT_EQ(c.page, page + 1);
            EXPECT_EQ(c.top, top) << i;
            page = c.page;
        } else if (i > 1) {
            EXPECT_EQ(c.top, lastTop + 50) << i;
        }
        lastTop = c.top;
    }
    EXPECT_EQ(b.back().text, "B计465");
    // Printing resumes below the lower of the two; the band's own text printed once.
    const auto summary = Starting(cells, "总结");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].page, b.back().page);
    EXPECT_EQ(summary[0].top, b.back().top + 20);
    EXPECT_EQ(Starting(cells, "带区").size(), 1u);
    EXPECT_EQ(static_cast<int>(r.EMFPages.Count()), b.back().page + 1);
}

TEST_F(SubReportTest, ShortSubReportsLeaveTheBandItsOwnHeight)
{
    TfrReport r;
    TfrPage& main = r.Pages.Add();
    AddBand(main, btMasterData, 20, 300)->FormatString = "2";
    Text(main, 0, 20, 100, 18, "M[LINE#]");
    AddView<TfrSubReportView>(main, 100, 20, 200, 20)->SubPage = 1;
    SubPage(r, "A", 1);
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    const auto cells = Cells(r);
    const auto m = Starting(cells, "M");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].top - m[0].top, 300);
    // Each record of the outer band plays the sub-report page from its start again.
    const auto a = Starting(cells, "A");
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[3].text, "A头");
    EXPECT_EQ(a[3].top, m[1].top);
}

TEST_F(SubReportTest, SubReportInsideASubReportContinuesThroughThePendingBand)
{
    TfrReport r;
    TfrPage& main = r.Pages.Add();
    AddBand(main, btMasterData, 20, 30)->FormatString = "1";
    AddView<TfrSubReportView>(main, 0, 20, 300, 20)->SubPage = 1;
    AddBand(main, btReportSummary, 60, 20);
    Text(main, 0, 60, 100, 18, "总结");
    // Page 2: one row that holds page 3 as its own sub-report.
    TfrPage& middle = r.Pages.Add();
    AddBand(middle, btMasterData, 20, 30)->FormatString = "1";
    Text(middle, 0, 20, 100, 18, "中");
    AddView<TfrSubReportView>(middle, 150, 20, 200, 20)->SubPage = 2;
    SubPage(r, "C", 40);
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    // Preparing reloads the design: its pages are asked for again.
    const auto cells = Cells(r);
    const auto c = Starting(cells, "C");
    ASSERT_EQ(c.size(), 42u);
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(c[static_cast<std::size_t>(i)].text, "C" + std::to_string(i));
    // The inner page's rows run on over the next page at its top, and the outer text printed once.
    ASSERT_GE(r.EMFPages.Count(), 2u);
    EXPECT_EQ(c[1].page, 0);
    EXPECT_EQ(c[40].page, 1);
    for (int i = 2; i <= 40; ++i) {
        if (c[static_cast<std::size_t>(i)].page != c[static_cast<std::size_t>(i) - 1].page) {
            EXPECT_EQ(c[static_cast<std::size_t>(i)].top, r.Pages[0].TopEdge());
        }
    }
    EXPECT_EQ(Starting(cells, "中").size(), 1u);
    // The summary follows the inner footer: below it, or at the top of the next page when it does
    // not fit under it.
    const auto summary = Starting(cells, "总结");
    ASSERT_EQ(summary.size(), 1u);
    const Cell& footer = c.back();
    if (footer.top + 20 + 20 <= r.Pages[0].BottomEdge()) {
        EXPECT_EQ(summary[0].page, footer.page);
        EXPECT_EQ(summary[0].top, footer.top + 20);
    } else {
        EXPECT_EQ(summary[0].page, footer.page + 1);
        EXPECT_EQ(summary[0].top, r.Pages[0].TopEdge());
    }
}
