// A composite report prepares its reports one after another into its own pages; a report whose first
// page continues the previous sheet prints below where the report before ended.
#include "ReportFixtures.h"
#include "report/engine/BandEngine.h"
#include "report/engine/MemoLayout.h"

#include <gtest/gtest.h>

using namespace vantaro;
using namespace vantaro::test;

namespace {

struct Cell {
    int page;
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
            out.push_back({static_cast<int>(i), v->Top, t});
        }
        r.EMFPages.FreeObjects(i);
    }
    return out;
}

// A title and `rows` rows of 20 pixels, each text starting with `tag`.
void Build(TfrReport& r, const std::string& tag, int rows, bool continues)
{
    TfrPage& page = r.Pages.Add();
    page.PrintToPrevPage = continues;
    AddBand(page, btReportTitle, 20, 30);
    AddView<TfrMemoView>(page, 0, 20, 200, 20)->Memo = {tag + "标题"};
    AddBand(page, btMasterData, 60, 20)->FormatString = std::to_string(rows);
    AddView<TfrMemoView>(page, 0, 60, 200, 18)->Memo = {tag + "[LINE#]"};
}

class CompositeReportTest : public ::testing::Test {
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

TEST_F(CompositeReportTest, ReportsFollowOneAnotherAndContinueTheLastSheetWhenAsked)
{
    TfrReport a, b, c;
    Build(a, "A", 60, false);   // more than a page
    Build(b, "B", 3, true);     // continues A's last sheet
    Build(c, "C", 2, false);    // a sheet of its own
    TfrCompositeReport all;
    all.Reports = {&a, &b, &c};
    ASSERT_TRUE(all.PrepareReport()) << frLastPrepareError();
    // The reports keep no pages of their own; the composite has them all.
    EXPECT_EQ(a.EMFPages.Count(), 0u);
    EXPECT_EQ(b.EMFPages.Count(), 0u);
    const auto cells = Cells(all);
    ASSERT_EQ(all.EMFPages.Count(), 3u);
    auto find = [&](const std::string& text) {
        for (const Cell& x : cells)
            if (x.text == text) return x;
        ADD_FAILURE() << text;
        return Cell{};
    };
    const Cell lastA = find("A60"), titleB = find("B标题"), titleC = find("C标题");
    EXPECT_EQ(lastA.page, 1);
    EXPECT_EQ(titleB.page, 1);
    EXPECT_EQ(titleB.top, lastA.top + 20);
    EXPECT_EQ(find("B3").top, titleB.top + 30 + 40);
    EXPECT_EQ(titleC.page, 2);
    EXPECT_EQ(titleC.top, c.Pages[0].TopEdge());
    // The designs are as they were.
    EXPECT_EQ(b.Pages[0].Objects.size(), 4u);
}

TEST_F(CompositeReportTest, RepeatsTheListForEachRecordOfItsDataset)
{
    TfrUserDataset people;
    people.RangeEnd = reCount;
    people.RangeEndCount = 2;
    TfrReport a, b;
    Build(a, "A", 1, false);
    Build(b, "B", 1, false);
    TfrCompositeReport all;
    all.Dataset = &people;
    all.Reports = {&a, &b};
    ASSERT_TRUE(all.PrepareReport());
    std::vector<std::string> titles;
    for (const Cell& x : Cells(all))
        if (x.text.find("标题") != std::string::npos) titles.push_back(x.text);
    EXPECT_EQ(titles, (std::vector<std::string>{"A标题", "B标题", "A标题", "B标题"}));
    EXPECT_EQ(all.EMFPages.Count(), 4u);
}
