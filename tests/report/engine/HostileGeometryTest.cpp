// Templates and prepared reports with absurd geometry, spacing and font values (as damaged or hostile
// files carry them): the readers clamp every size to what a page can hold, text layout and drawing
// compute what grows in 64 bits, and nothing overflows. Each case is an input the fuzz targets found;
// the sanitizer build of the suite (scripts/test.sh) turns any overflow left into a failure.
#include "ReportFixtures.h"
#include "platform/Metafile.h"
#include "report/engine/EMFPages.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/StreamIO.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace vantaro;
using namespace vantaro::test;

namespace {

constexpr int kHuge = 1073741824;  // 2^30

struct HostileCase {
    const char* what;
    int alignment;
    std::function<void(TfrMemoView&)> apply;
};

// One case per place where layout or drawing overflowed, with the value that did it.
const HostileCase kCases[] = {
    {"char spacing 2^30, left (text width)", frtaLeft, [](TfrMemoView& m) { m.CharSpacing = kHuge; }},
    {"char spacing 2^30, justified (run position)", 3, [](TfrMemoView& m) { m.CharSpacing = kHuge; }},
    {"char spacing -2^31, right (line start)", frtaRight, [](TfrMemoView& m) { m.CharSpacing = INT_MIN; }},
    {"char spacing 2^30, centred vertical", frtaVertical | frtaCenter, [](TfrMemoView& m) { m.CharSpacing = kHuge; }},
    {"line spacing 2^30, top (line step)", frtaLeft, [](TfrMemoView& m) { m.LineSpacing = kHuge; }},
    {"line spacing 2^30, bottom", frtaDown, [](TfrMemoView& m) { m.LineSpacing = kHuge; }},
    {"line spacing -2^31, middle (text height)", frtaMiddle, [](TfrMemoView& m) { m.LineSpacing = INT_MIN; }},
    {"line spacing 2^30, vertical (line step)", frtaVertical, [](TfrMemoView& m) { m.LineSpacing = kHuge; }},
    {"line spacing 2^30, vertical middle, width -2^31 (text height)", frtaVertical | frtaMiddle,
     [](TfrMemoView& m) {
         m.LineSpacing = kHuge;
         m.Width = INT_MIN;
     }},
    {"line spacing 2^30, vertical bottom", frtaVertical | frtaDown, [](TfrMemoView& m) { m.LineSpacing = kHuge; }},
    {"gap x -2^31, justified (free space)", 3, [](TfrMemoView& m) { m.GapX = INT_MIN; }},
    {"gap y 2^30, vertical justified", frtaVertical | 3, [](TfrMemoView& m) { m.GapY = kHuge; }},
    {"width -2^31, centred (wrap width)", frtaCenter, [](TfrMemoView& m) { m.Width = INT_MIN; }},
    {"height 2^30, vertical right", frtaVertical | frtaRight, [](TfrMemoView& m) { m.Height = kHuge; }},
    {"left and top 2^31-1", frtaRight, [](TfrMemoView& m) { m.Left = m.Top = INT_MAX; }},
    {"font size 2^30, bottom", frtaDown, [](TfrMemoView& m) { m.MemoFont.size = kHuge; }},
};

std::unique_ptr<TfrMemoView> HostileMemo(const HostileCase& c) {
    auto m = std::make_unique<TfrMemoView>();
    m->SetBounds(40, 40, 200, 60);
    m->Name = "Memo1";
    m->Memo = {"ab cd ef 门诊 收入", "gh ij", "kl", "mn"};
    m->Flags |= flWordWrap | flUnderlines;
    m->Alignment = c.alignment;
    c.apply(*m);
    return m;
}

// Every text lands at a position the canvas can take, however far off the sheet.
void ExpectDrawableTexts(const Metafile& rec) {
    for (const auto& cmd : rec.Commands())
        if (const auto* t = std::get_if<Metafile::TextCmd>(&cmd)) {
            EXPECT_LE(std::abs(static_cast<long long>(t->x)), 1LL << 26) << t->text;
            EXPECT_LE(std::abs(static_cast<long long>(t->y)), 1LL << 26) << t->text;
        }
}

void ExpectWithinPage(const TfrMemoView& m) {
    for (int v : {m.Left, m.Top, m.Width, m.Height, m.GapX, m.GapY, m.LineSpacing, m.CharSpacing, m.MemoFont.size}) {
        EXPECT_LE(v, kMaxPageExtent);
        EXPECT_GE(v, -kMaxPageExtent);
    }
}

class HostileGeometry : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override { EnsureGuiApp(); }
};

} // namespace

TEST_P(HostileGeometry, TemplateLoadsClampedPaintsAndSavesStably) {
    TfrReport made;
    TfrPage& page = made.Pages.Add();
    page.Add(HostileMemo(GetParam()));
    const std::string bytes = made.SaveToStream();  // the hostile values, as a file carries them

    TfrReport loaded;
    loaded.LoadFromStream(bytes);
    ASSERT_EQ(loaded.Pages.Count(), 1u);
    auto* memo = dynamic_cast<TfrMemoView*>(loaded.Pages[0].FindObject("Memo1"));
    ASSERT_NE(memo, nullptr);
    ExpectWithinPage(*memo);

    Metafile rec(&frMeasureCanvas());
    loaded.Pages[0].Draw(rec);
    ExpectDrawableTexts(rec);

    const std::string first = loaded.SaveToStream();
    TfrReport again;
    again.LoadFromStream(first);
    EXPECT_EQ(again.SaveToStream(), first);
}

// Found by the template fuzz target: drawing the design page aligns an object to the bottom of its band,
// and a band at the far edge of the page put the object beyond what a reader keeps, so the template
// saved after drawing did not reload as saved.
TEST(HostileGeometryDrawing, BandAlignedObjectStaysWithinWhatAReaderKeeps) {
    EnsureGuiApp();
    TfrReport made;
    TfrPage& page = made.Pages.Add();
    AddBand(page, btMasterData, kMaxPageExtent - 100, 300);
    auto memo = std::make_unique<TfrMemoView>();
    memo->SetBounds(20, kMaxPageExtent - 50, 100, 20);
    memo->Name = "Memo1";
    memo->BandAlign = baBottom;
    page.Add(std::move(memo));
    TfrReport loaded;
    loaded.LoadFromStream(made.SaveToStream());

    Metafile rec(&frMeasureCanvas());
    loaded.Pages[0].Draw(rec);
    ExpectWithinPage(dynamic_cast<const TfrMemoView&>(*loaded.Pages[0].FindObject("Memo1")));
    const std::string first = loaded.SaveToStream();
    TfrReport again;
    again.LoadFromStream(first);
    EXPECT_EQ(again.SaveToStream(), first);
}

TEST_P(HostileGeometry, PreparedPageWritesLoadsAndDraws) {
    TfrReport report;
    TfrEMFPages pages(&report);
    pages.Add(report.Pages.Add());
    // Writing into the prepared page wraps and measures the text with the values as they are.
    auto memo = HostileMemo(GetParam());
    pages.AddObject(0, *memo);
    const std::string bytes = pages.SaveToStream();

    TfrEMFPages loaded(&report);
    loaded.LoadFromStream(bytes);
    ASSERT_EQ(loaded.Count(), 1u);
    for (const auto& o : loaded.LoadObjects(0).Objects)
        if (auto* m = dynamic_cast<TfrMemoView*>(o.get())) ExpectWithinPage(*m);
    loaded.FreeObjects(0);
    loaded[0].Loaded = 1;
    Metafile rec(&frMeasureCanvas());
    loaded.Draw(0, rec, Rect{0, 0, 400, 560});
    ExpectDrawableTexts(rec);
}

// Values set in memory (a script, an object built in code) are drawn as they are: measuring and
// drawing saturate instead of overflowing.
TEST_P(HostileGeometry, ObjectPaintsAndMeasuresWithValuesAsTheyAre) {
    auto memo = HostileMemo(GetParam());
    memo->CalcHeight();
    memo->MinHeight();
    memo->RemainHeight();
    for (TfrDocMode mode : {TfrDocMode::dmPrinting, TfrDocMode::dmDesigning}) {
        frEngine().DocMode = mode;
        Metafile rec(&frMeasureCanvas());
        memo->Paint(rec);
        ExpectDrawableTexts(rec);
    }
}

INSTANTIATE_TEST_SUITE_P(Findings, HostileGeometry, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// Right-aligned text far wider than its object starts left of the object, not wrapped round to the
// right of the sheet.
TEST(HostileGeometryDrawing, OverwideRightAlignedTextStartsLeftOfTheObject) {
    EnsureGuiApp();
    TfrMemoView m;
    m.SetBounds(100, 10, 200, 20);
    m.Alignment = frtaRight;
    m.CharSpacing = kHuge;
    m.Memo = {"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"};
    frEngine().DocMode = TfrDocMode::dmPrinting;
    Metafile rec(&frMeasureCanvas());
    m.Paint(rec);
    frEngine().DocMode = TfrDocMode::dmDesigning;
    int texts = 0;
    for (const auto& cmd : rec.Commands())
        if (const auto* t = std::get_if<Metafile::TextCmd>(&cmd)) {
            ++texts;
            EXPECT_LT(t->x, 100) << t->text;
        }
    EXPECT_GT(texts, 0);
}

// A printer name longer than a counted string holds is cut between two characters, so a prepared
// report saves, loads and saves to the same bytes.
TEST(HostileGeometryDrawing, LongPrinterNameIsCutBetweenCharacters) {
    TfrReport report;
    TfrEMFPages pages(&report);
    pages.Add(report.Pages.Add());
    std::string name;
    for (int i = 0; i < 40000; ++i) name += "科";  // 80000 bytes in GB2312: the limit, 65535, falls mid-character
    report.PrinterName = name;
    const std::string first = pages.SaveToStream();

    TfrReport reloaded;
    TfrEMFPages again(&reloaded);
    again.LoadFromStream(first);
    EXPECT_EQ(reloaded.PrinterName.size(), 32767u * 3u);  // whole characters only, in UTF-8
    EXPECT_EQ(name.compare(0, reloaded.PrinterName.size(), reloaded.PrinterName), 0);
    EXPECT_EQ(again.SaveToStream(), first);
}
