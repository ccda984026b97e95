// Cross bands on prepared pages: cells per record of the cross dataset, rows continuing on the next
// sheet at the same height with the repeated cross header, and a master footer as wide as the widest row.
#include "ReportFixtures.h"
#include "support/ReportHooks.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Dataset.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Session.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vantaro;
using namespace vantaro::test;

namespace {

TfrBandView* CrossBand(TfrPage& page, int kind, int left, int width)
{
    auto* b = AddView<TfrBandView>(page, left, 0, width, 400);
    b->SetBandType(kind);
    return b;
}

class CrossBandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureGuiApp();
    }
    BandEngineInstalled engine_;
};

} // namespace

TEST_F(CrossBandTest, ColumnsThatDoNotFitContinueOnTheNextSheetWithTheHeaderRepeated)
{
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btPageHeader, 10, 30);
    Text(page, 300, 10, 100, 18, "页眉");
    AddBand(page, btMasterData, 50, 20)->FormatString = "3";
    auto* ch = CrossBand(page, btCrossHeader, 20, 80);
    ch->SetProperty("RepeatHeader", true);
    CrossBand(page, btCrossData, 100, 100)->FormatString = "12";
    Text(page, 20, 50, 80, 18, "头");
    Text(page, 100, 50, 100, 18, "C[LINE#]");
    Text(page, 100, 10, 100, 18, "月[LINE#]");  // the page header is a row of cells as well
    std::vector<int> begun;
    r.OnBeginColumn = [&](TfrBand*) { begun.push_back(1); };
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    // Preparing reloads the design: its pages are asked for again.
    EXPECT_EQ(frLastUnprinted(), "");
    EXPECT_EQ(begun.size(), 4u);  // the page header and the three rows

    const auto cells = PreparedObjects(r);
    ASSERT_EQ(r.EMFPages.Count(), 2u);
    const int right = r.Pages[0].RightEdge(), left = r.Pages[0].LeftEdge();
    // Per row: the columns in order, each row at one height on both sheets.
    std::map<int, std::vector<ShownText>> rows;  // top -> cells
    for (const ShownText& c : cells)
        if (c.text[0] == 'C' || c.text == "头") rows[c.top].push_back(c);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& [top, row] : rows) {
        std::vector<std::string> texts;
        int lastPage = 0, lastLeft = -1;
        for (const ShownText& c : row) {
            texts.push_back(c.text);
            EXPECT_LE(c.left + (c.text == "头" ? 80 : 100), right) << c.text;
            if (c.page == lastPage) {
                EXPECT_GT(c.left, lastLeft) << c.text;
            }
            lastPage = c.page;
            lastLeft = c.left;
        }
        ASSERT_GE(texts.size(), 14u) << top;
        EXPECT_EQ(texts[0], "头");
        // The sheet ends after the last column that fits; the next one repeats the header at the left edge.
        const int fit = (right - 100) / 100;
        for (int i = 1; i <= fit; ++i) EXPECT_EQ(texts[static_cast<std::size_t>(i)], "C" + std::to_string(i));
        EXPECT_EQ(texts[static_cast<std::size_t>(fit) + 1], "头");
        EXPECT_EQ(row[static_cast<std::size_t>(fit) + 1].page, 1);
        EXPECT_EQ(row[static_cast<std::size_t>(fit) + 1].left, left);
        EXPECT_EQ(row[static_cast<std::size_t>(fit) + 2].left, left + 80);
        for (int i = fit + 1; i <= 12; ++i) EXPECT_EQ(texts[static_cast<std::size_t>(i) + 1], "C" + std::to_string(i));
    }
    // The sheet made for the continued columns has its page header, whose own cells continue there too.
    int headers = 0;
    std::vector<std::pair<int, std::string>> months;
    for (const ShownText& c : cells) {
        headers += c.text == "页眉";
        if (c.text.rfind("月", 0) == 0) months.push_back({c.page, c.text});
    }
    EXPECT_EQ(headers, 2);
    ASSERT_EQ(months.size(), 12u);
    const int fit = (right - 100) / 100;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(months[static_cast<std::size_t>(i)].second, "月" + std::to_string(i + 1));
        EXPECT_EQ(months[static_cast<std::size_t>(i)].first, i < fit ? 0 : 1);
    }
}

TEST_F(CrossBandTest, SheetsOfAPageAreHandedOnTogetherOnceTheNextPageBegins)
{
    // Rows go back to the first sheet of their page after each continuation sheet: no sheet of a page
    // may go on before the page is done.
    const std::size_t early = ExpectSamePagesHandedOn([](TfrReport& r) {
        r.Clear();
        TfrPage& page = r.Pages.Add();
        AddBand(page, btPageHeader, 10, 30);
        Text(page, 300, 10, 100, 18, "页眉");
        AddBand(page, btMasterData, 50, 20)->FormatString = "150";
        CrossBand(page, btCrossHeader, 20, 80)->SetProperty("RepeatHeader", true);
        CrossBand(page, btCrossData, 100, 100)->FormatString = "12";
        Text(page, 20, 50, 80, 18, "头");
        Text(page, 100, 50, 100, 18, "C[LINE#]");
    });
    EXPECT_GE(early, 4u);
}

TEST_F(CrossBandTest, MasterFooterWithAnEmptyCrossDatasetIsAsWideAsTheWidestRow)
{
    TfrUserDataset rows, cols, none;
    rows.Name = "Rows";
    rows.RangeEnd = reCount;
    rows.RangeEndCount = 3;
    cols.Name = "Cols";
    cols.RangeEnd = reCount;
    // Row 1 has 2 columns, row 2 has 4, row 3 has 1.
    cols.OnCheckEOF = [&](TfrDataset* d, bool& eof) {
        const int widths[] = {2, 4, 1};
        eof = d->RecNo >= widths[std::min(rows.RecNo, 2)];
    };
    none.Name = "None";
    none.RangeEnd = reCount;
    none.RangeEndCount = 0;
    TfrScopedSession session;
    InstallBandEngine(session);
    for (TfrDataset* d : {&rows, &cols, &none}) session.Components.Add(d);

    TfrReport r;
    TfrPage& page = r.Pages.Add();
    auto* data = AddBand(page, btMasterData, 50, 20);
    data->FormatString = "Rows";
    data->Name = "Rows1";
    auto* footer = AddBand(page, btMasterFooter, 80, 20);
    footer->Name = "Total1";
    CrossBand(page, btCrossData, 100, 60)->FormatString = "Rows1=Cols;Total1=None;";
    Text(page, 100, 50, 60, 18, "C[LINE#]");
    Text(page, 100, 80, 60, 18, "F[LINE#]");
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    std::vector<std::string> texts;
    for (const ShownText& c : PreparedObjects(r)) texts.push_back(c.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"C1", "C2", "C1", "C2", "C3", "C4", "C1", "F1", "F2", "F3", "F4"}));
}
