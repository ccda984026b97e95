// A band object carries two scripts: the "OnBeforePrint" text in its memo and its own script (what the
// script editor and the automatic report builder write). Both run when the band prints.
#include "ReportFixtures.h"
#include "report/engine/BandEngine.h"
#include "support/PreparedText.h"
#include "support/ReportHooks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// The pages on which each text object was written, in order.
std::vector<std::pair<std::size_t, std::string>> Written(TfrReport& r)
{
    std::vector<std::pair<std::size_t, std::string>> out;
    for (const ShownText& s : PreparedTexts(r))
        out.push_back({static_cast<std::size_t>(s.page), s.text});
    return out;
}

TEST(BandScript, MemoScriptAndObjectScriptBothRunWhenTheBandPrints)
{
    EnsureGuiApp();
    const BandEngineInstalled engine;
    struct Case {
        const char* where;
        std::function<void(TfrBandView&)> set;
    };
    const std::vector<Case> cases = {
        {"memo", [](TfrBandView& b) { b.Memo = {"ShowBand(Child1)"}; }},
        {"object script", [](TfrBandView& b) { b.Script = {"ShowBand(Child1)"}; }},
    };
    for (const Case& c : cases) {
        TfrReport r;
        TfrPage& page = r.Pages.Add();
        auto* data = AddBand(page, btMasterData, 20, 20);
        data->FormatString = "2";
        AddView<TfrMemoView>(page, 0, 20, 100, 18)->Memo = {"R[LINE#]"};
        auto* footer = AddBand(page, btMasterFooter, 60, 0);
        c.set(*footer);
        auto* child = AddBand(page, btChild, 100, 20);
        child->Name = "Child1";
        AddView<TfrMemoView>(page, 0, 100, 100, 18)->Memo = {"filler"};
        ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
        const std::vector<std::pair<std::size_t, std::string>> expected = {{0, "R1"}, {0, "R2"}, {0, "filler"}};
        EXPECT_EQ(Written(r), expected) << c.where;
    }
}

// A text object's script may rewrite its text while the rows print: each row shows the text as it
// reads then, brackets and all.
TEST(BandScript, AScriptChangingItsTextBetweenRowsIsShownAsChanged)
{
    EnsureGuiApp();
    const BandEngineInstalled engine;
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btMasterData, 20, 20)->FormatString = "4";
    auto* m = AddView<TfrMemoView>(page, 0, 20, 100, 18);
    m->Memo = {"R[LINE#]"};
    m->Script = {"begin", "  if [LINE#] = 2 then Memo := 'No. ' + Memo;", "  if [LINE#] = 4 then Memo := 'last';", "end"};
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    const std::vector<std::pair<std::size_t, std::string>> expected = {{0, "R1"}, {0, "No. R2"}, {0, "No. R3"}, {0, "last"}};
    EXPECT_EQ(Written(r), expected);
}

} // namespace
