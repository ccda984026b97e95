// Sessions: a preparation works in a session of its own, so two reports prepared at once on two threads
// give what each gives alone, and what one preparation's scripts leave behind is not seen by the next.
#include "ReportFixtures.h"
#include "platform/Metafile.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Dataset.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Session.h"
#include "support/PreparedText.h"
#include "support/TempFolder.h"
#include "support/ReportHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <variant>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Two passes (page count in the header), a band script keeping a running global, wrapped and stretched
// text measured on the session's surface, an aggregate in the summary.
void BuildRunningTotals(TfrReport& r, TfrDataset& rows)
{
    r.Clear();
    r.Dataset = &rows;
    r.DoublePass = true;
    TfrPage& page = r.Pages.Add();
    AddBand(page, btReportTitle, 0, 18)->Script = {"Seen := 0;"};
    AddBand(page, btPageHeader, 20, 24);
    Text(page, 20, 20, 300, 20, "第 [Page#] 页 / 共 [TotalPages] 页");
    auto* data = AddBand(page, btMasterData, 60, 36);
    data->Flags |= flStretched;
    data->Script = {"Seen := Seen + [Line#];"};
    Text(page, 20, 60, 60, 18, "[Line#]");
    auto* wrapped = Text(page, 90, 60, 150, 18,
                         "记录 [Line#]: a line long enough to wrap across several lines of the cell");
    wrapped->Flags |= flStretched | flWordWrap;
    wrapped->MemoFont.name = "宋体";
    wrapped->MemoFont.size = 11;
    Text(page, 260, 60, 100, 18, "累计 [Seen]");
    AddBand(page, btReportSummary, 120, 24);
    Text(page, 20, 120, 300, 20, "合计 [SUM([Line#])] / [Seen]");
}

// One pass, two columns, a script that colours every other row and a count in the summary.
void BuildStripedColumns(TfrReport& r, TfrDataset& rows)
{
    r.Clear();
    r.Dataset = &rows;
    TfrPage& page = r.Pages.Add();
    page.ColumnCount = 2;
    AddBand(page, btReportTitle, 20, 30);
    auto* title = Text(page, 20, 20, 400, 26, "分栏清单");
    title->MemoFont.size = 18;
    title->MemoFont.bold = true;
    AddBand(page, btMasterData, 60, 22);
    auto* cell = Text(page, 20, 60, 200, 20, "行 [Line#] [FormatFloat('0.00', [Line#] / 3)]");
    cell->Script = {"if [Line#] mod 2 = 0 then FillColor := clSilver else FillColor := clWhite;"};
    cell->FrameTyp = 15;
    AddBand(page, btReportSummary, 100, 24);
    Text(page, 20, 100, 300, 20, "共 [COUNT()] 行");
}

struct Outcome {
    bool prepared = false;
    std::string error;
    std::vector<std::string> pages;  // each prepared page's stream
    std::string pdf;
    std::vector<std::string> texts;
    bool operator==(const Outcome&) const = default;
};

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Prepares and writes the PDF in a session bound to the calling thread.
Outcome PrepareAndWrite(void (*build)(TfrReport&, TfrDataset&), int rowCount, const std::filesystem::path& pdf)
{
    TfrScopedSession session;
    TfrUserDataset rows;
    rows.RangeEnd = reCount;
    rows.RangeEndCount = rowCount;
    TfrReport r;
    build(r, rows);
    Outcome out;
    out.prepared = frPrepareReport(r, session);
    out.error = session.LastPrepareError;
    if (!out.prepared || r.EMFPages.Count() == 0) return out;
    for (std::size_t i = 0; i < r.EMFPages.Count(); ++i) out.pages.push_back(r.EMFPages.StreamOf(i));
    ExportReportPdf(r, pdf.string());
    out.pdf = ReadAll(pdf);
    for (const ShownText& s : PreparedTexts(r)) out.texts.push_back(std::to_string(s.page) + ":" + s.text);
    return out;
}

TEST(SessionTest, TwoReportsPreparedAtOnceOnTwoThreadsGiveWhatEachGivesAlone)
{
    QtApp<QGuiApplication>();
    const TempFolder dir;
    const Outcome totals = PrepareAndWrite(BuildRunningTotals, 90, dir.Path() / "totals.pdf");
    const Outcome striped = PrepareAndWrite(BuildStripedColumns, 130, dir.Path() / "striped.pdf");
    ASSERT_TRUE(totals.prepared) << totals.error;
    ASSERT_TRUE(striped.prepared) << striped.error;
    ASSERT_GT(totals.pages.size(), 1u);
    ASSERT_GT(striped.pages.size(), 1u);
    // What the reports show, so that equal outcomes mean something: the running global, the page
    // count of the first pass, the aggregate, the script's colours.
    const std::string pageCount = std::to_string(totals.pages.size());
    EXPECT_EQ(totals.texts.front(), "0:第 1 页 / 共 " + pageCount + " 页");
    EXPECT_EQ(totals.texts.back(), std::to_string(totals.pages.size() - 1) + ":合计 4095 / 4095");
    EXPECT_NE(std::find(striped.texts.begin(), striped.texts.end(), "0:行 3 1.00"), striped.texts.end());
    EXPECT_EQ(striped.texts.back(), std::to_string(striped.pages.size() - 1) + ":共 130 行");

    for (int round = 0; round < 3; ++round) {
        Outcome a, b;
        std::thread first([&] { a = PrepareAndWrite(BuildRunningTotals, 90, dir.Path() / "a.pdf"); });
        std::thread second([&] { b = PrepareAndWrite(BuildStripedColumns, 130, dir.Path() / "b.pdf"); });
        first.join();
        second.join();
        EXPECT_TRUE(a == totals) << "round " << round;
        EXPECT_TRUE(b == striped) << "round " << round;
    }
}

// A prepared page is drawn in the session its drawer gives (a thread writing finished pages while
// another prepares gives its own), not in the report's or the thread's.
TEST(SessionTest, APreparedPageIsDrawnInTheSessionItsDrawerGives)
{
    QtApp<QGuiApplication>();
    TfrScopedSession session;
    TfrUserDataset rows;
    rows.RangeEnd = reCount;
    rows.RangeEndCount = 3;
    TfrReport r;
    BuildStripedColumns(r, rows);
    ASSERT_TRUE(frPrepareReport(r, session)) << session.LastPrepareError;
    auto texts = [&r](TfrSession* drawer) {
        Metafile page;
        TfrLoadedPage(r.EMFPages, 0, drawer).Draw(page, Rect{0, 0, 794, 1123});
        return std::count_if(page.Commands().begin(), page.Commands().end(), [](const Metafile::Command& c) {
            return std::holds_alternative<Metafile::TextCmd>(c);
        });
    };
    // A session in the first of two passes paints nothing: drawn in it, the page shows no text.
    TfrSession firstPass;
    firstPass.Engine.FirstPassActive = true;
    EXPECT_EQ(texts(&firstPass), 0);
    EXPECT_GT(texts(nullptr), 0);
}

// What a preparation's scripts leave (a global, the aggregates' current band) stays in its own session:
// the next preparation does not know the name. The caller's hooks and components reach the
// preparation, and the caller learns the error text.
TEST(SessionTest, EachPreparationStartsInAFreshSessionWithTheCallersSettings)
{
    TfrScopedSession caller;
    std::vector<std::string> boxes;
    caller.Hooks.ErrorBox = [&](const std::string&, const std::string& text) { boxes.push_back(text); };
    TfrUserDataset rows;
    rows.Name = "Rows";
    rows.RangeEnd = reCount;
    rows.RangeEndCount = 3;
    caller.Components.Add(&rows);

    TfrReport r;
    TfrPage& page = r.Pages.Add();
    auto* data = AddBand(page, btMasterData, 20, 20);
    data->FormatString = "Rows";
    data->Script = {"Kept := [Line#] * 10;"};
    Text(page, 20, 20, 200, 18, "[Line#]");
    TfrSession* preparingIn = nullptr;
    r.OnBeginDoc = [&] { preparingIn = r.Session; };
    const BandEngineInstalled engine;
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    EXPECT_NE(preparingIn, nullptr);
    EXPECT_NE(preparingIn, &caller);
    EXPECT_EQ(r.Session, nullptr);
    EXPECT_EQ(PreparedLines(r.EMFPages), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(caller.Script.Globals.Count(), 0);
    EXPECT_EQ(caller.Script.Aggregates.CurrentBand, nullptr);
    EXPECT_TRUE(boxes.empty());

    TfrReport next;
    AddBand(next.Pages.Add(), btReportTitle, 0, 20);
    Text(next.Pages[0], 0, 0, 100, 18, "[Kept]");
    EXPECT_FALSE(next.PrepareReport() && next.EMFPages.Count() > 0);
    EXPECT_NE(frLastPrepareError().find("\"KEPT\""), std::string::npos) << frLastPrepareError();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], frLastPrepareError());
}

// A scoped session undoes itself: what a test sets in it is gone for the next, even when the test
// stops half-way.
TEST(SessionTest, AScopedSessionLeavesNothingBehind)
{
    TfrEngineHooks& before = frEngineHooks();
    {
        TfrScopedSession session;
        EXPECT_EQ(&frEngineHooks(), &session.Hooks);
        EXPECT_EQ(&GlobalVariables(), &session.Script.Globals);
        frEngineHooks().ReportName = "elsewhere";
        GlobalVariables().SetVar("Left", 1);
        {
            TfrScopedSession inner;
            EXPECT_EQ(GlobalVariables().Count(), 0);
        }
        EXPECT_EQ(&GlobalVariables(), &session.Script.Globals);
    }
    EXPECT_EQ(&frEngineHooks(), &before);
    EXPECT_EQ(frEngineHooks().ReportName, "frReport1");
    EXPECT_FALSE(GlobalVariables().Find("Left"));
}

} // namespace
