// The band engine's less travelled paths, each prepared on real pages from rows of a real SQLite file:
// column headers and footers, the overlay band, the sub-detail level, new pages after a band, child
// bands of hidden bands, page footer page rules, scripts that stop the report or break the column,
// and the aggregates over hidden rows. Expectations come from what the pages show.
#include "ReportFixtures.h"
#include "db/Database.h"
#include "db/Query.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Session.h"
#include "support/PreparedText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Names the band so that other parts of the report can refer to it, as the aggregates (SUM(...,
// Data1)), COUNT(Sub1) and ChildBand = "Child1" do below.
TfrBandView* Band(TfrPage& page, int kind, int top, int height, const std::string& name)
{
    TfrBandView* b = AddBand(page, kind, top, height);
    b->Name = name;
    return b;
}

// Reads the integer that starts at offset from. std::stoi stops at the first non-digit, so
// Number("R12", 1) is 12 and Number("V 10", 2) is 10. It throws if no digit stands there.
int Number(const std::string& text, std::size_t from) { return std::stoi(text.substr(from)); }

// A dataset over a query that runs again for the current record of its master, the way a detail
// query with parameters follows its master.
class FollowingDataset : public TfrDBDataSet {
public:
    // Built anew on every First, so it reads whatever record the master query is on at that
    // moment.
    std::function<std::string()> Sql;
    // The query is closed before its text changes, reopened with the new text, and only then does
    // the base First move to its first record. Without the reopen, the detail would keep the rows
    // of the previous master record.
    void First() override
    {
        TQuery& q = GetDataSet();
        q.Close();
        q.SQL().SetText(Sql());
        q.Open();
        TfrDBDataSet::First();
    }
};

class BandPaths : public ::testing::Test {
protected:
    // SetUp saves the Prepare hook before InstallBandEngine replaces it, so that TearDown can put
    // the saved hook back.
    void SetUp() override
    {
        EnsureGuiApp();
        savedHook_ = frEngineHooks().Prepare;
        InstallBandEngine();
        // Creates an empty file in the temporary folder before the connection's alias, database
        // name and ini file are set.
        std::ofstream(folder_ / "hospital.db");
        db_.AliasName = "OVRA";
        db_.DatabaseName = "his";
        db_.IniFileName = folder_ / "vantaro.ini";
        db_.ExecSQL("create table p(id integer, dept text, name text, amount integer)");
        // The main query and dataset that most designs below name as Query1 and frDBDataSet1. Fill
        // later gives the query its select text.
        query_ = Register("Query1", "frDBDataSet1");
        errors_.clear();
        // Error boxes are recorded as "title: text" instead of being shown. Tests can then require
        // that there are none, or look for the one expected message.
        frEngineHooks().ErrorBox = [this](const std::string& title, const std::string& text) {
            errors_.push_back(title + ": " + text);
        };
    }
    // Restores the Prepare hook saved in SetUp.
    void TearDown() override { frEngineHooks().Prepare = savedHook_; }

    // Binds a new query to db_, links the dataset to it, and adds both to the session's components
    // so that report expressions can find them by name. The pair is kept in registered_ so that
    // both live until the fixture is destroyed. Callers pass a FollowingDataset when the query
    // must follow a master.
    TQuery* Register(const std::string& query, const std::string& dataset,
                     std::unique_ptr<TfrDBDataSet> ds = std::make_unique<TfrDBDataSet>())
    {
        auto q = std::make_unique<TQuery>(&db_);
        q->Name = query;
        ds->Name = dataset;
        ds->SetDataSet(q.get());
        session_.Components.Add(q.get());
        session_.Components.Add(ds.get());
        TQuery* raw = q.get();
        registered_.emplace_back(std::move(q), std::move(ds));
        return raw;
    }

    // Rows 1..n: amount = id, the first third in 内科, the second in 外科, the rest in 儿科.
    void Fill(int rows, const std::string& select = "select * from p order by id")
    {
        // All inserts run in one transaction.
        std::string sql = "begin;";
        const char* depts[] = {"内科", "外科", "儿科"};
        // The department index is (i - 1) * 3 / rows. With 9 rows, ids 1-3 get index 0, ids 4-6
        // get 1 and ids 7-9 get 2. With 130 rows, id 44 still gets 0 (129 * 3 / 130 = 2... in
        // integer terms 387 / 130 = 2 is for id 130, while 129 / 130 = 0 is for id 44), and id 45
        // gets 1 (132 / 130 = 1).
        for (int i = 1; i <= rows; ++i)
            sql += "insert into p values(" + std::to_string(i) + ",'" + depts[(i - 1) * 3 / rows] + "','病人" +
                   std::to_string(i) + "'," + std::to_string(i) + ");";
        db_.ExecSQL(sql + "commit;");
        // Only the select text is set here; preparing the report works with the query from there.
        query_->SQL().SetText(select);
    }

    // A failed ASSERT here returns from this helper only, but gtest still marks the test as
    // failed.
    void Prepare(TfrReport& r)
    {
        ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
        ASSERT_EQ(frLastPrepareError(), "");
        // The streamed errors_.front() is evaluated only when the assertion fails, and then the
        // vector is not empty.
        ASSERT_TRUE(errors_.empty()) << errors_.front();
    }

    // The scoped session holds the components that Register adds.
    TfrScopedSession session_;
    TempFolder folder_{"vantaro-band-paths"};
    // The Prepare hook as it was before InstallBandEngine, put back by TearDown.
    std::function<bool(TfrReport&)> savedHook_;
    TDatabase db_;
    // Declared after db_, so these queries and datasets are destroyed before the database that
    // their queries were built on.
    std::vector<std::pair<std::unique_ptr<TQuery>, std::unique_ptr<TfrDBDataSet>>> registered_;
    // Points into registered_. It stays valid as long as the fixture does.
    TQuery* query_ = nullptr;
    std::vector<std::string> errors_;
};

// Rows of "R<id>" in the order written; every id 1..n exactly once and in order.
void ExpectEveryRowOnceInOrder(const std::vector<ShownText>& shown, int n)
{
    // Collects, in the order shown, the ids of all texts that start with "R". Any extra, missing
    // or repeated row makes the comparison with 1..n fail.
    std::vector<int> ids;
    for (const ShownText& s : StartingWith(shown, "R"))
        ids.push_back(Number(s.text, 1));
    std::vector<int> expected(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        expected[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(ids, expected);
}

} // namespace

TEST_F(BandPaths, ColumnHeaderAndFooterFrameEveryColumn)
{
    // 130 rows are more than one page holds, so the columns wrap over at least two pages.
    Fill(130);
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    page.ColumnCount = 2;
    page.ColumnGap = 20;
    Band(page, btPageHeader, 10, 30, "PageHeader1");
    Text(page, 0, 10, 100, 18, "PH");
    Band(page, btColumnHeader, 50, 20, "ColumnHeader1");
    Text(page, 0, 50, 100, 18, "CH[COLUMN#]");
    Band(page, btMasterData, 80, 20, "Data1")->FormatString = "frDBDataSet1";
    Text(page, 0, 80, 100, 18, "R[Query1.\"id\"]");
    Band(page, btColumnFooter, 110, 20, "ColumnFooter1");
    // The footer's SUM is tied to Data1. The loop below expects it to total only the rows of its
    // own column.
    Text(page, 0, 110, 150, 18, "CF [SUM([Query1.\"amount\"], Data1)]");
    Band(page, btPageFooter, 140, 20, "PageFooter1");
    Text(page, 0, 140, 100, 18, "PF");
    Prepare(r);
    // Preparing reloads the design: its pages are asked for again.
    const auto shown = PreparedTexts(r);
    ExpectEveryRowOnceInOrder(shown, 130);
    ASSERT_GE(r.EMFPages.Count(), 2u);

    // The rows of each column of each page, by where they stand.
    std::map<std::pair<int, int>, std::vector<ShownText>> columns;
    for (const ShownText& s : StartingWith(shown, "R"))
        columns[{s.page, s.left}].push_back(s);
    const auto headers = StartingWith(shown, "CH");
    const auto footers = StartingWith(shown, "CF");
    // One column header and one column footer per printed column, no more.
    ASSERT_EQ(headers.size(), columns.size());
    ASSERT_EQ(footers.size(), columns.size());
    std::set<int> lefts;
    for (const auto& [where, rows] : columns) {
        lefts.insert(where.second);
        const auto on = [&](const ShownText& s) { return s.page == where.first && s.left == where.second; };
        const auto header = std::find_if(headers.begin(), headers.end(), on);
        const auto footer = std::find_if(footers.begin(), footers.end(), on);
        ASSERT_NE(header, headers.end()) << where.first << "/" << where.second;
        ASSERT_NE(footer, footers.end()) << where.first << "/" << where.second;
        // The header right above the first row, the footer right below the last one.
        EXPECT_EQ(header->top + 20, rows.front().top);
        EXPECT_EQ(footer->top, rows.back().top + 20);
        // The footer sums the rows its column shows, and stays above the page footer.
        int sum = 0;
        for (const ShownText& row : rows)
            sum += Number(row.text, 1);
        EXPECT_EQ(footer->text, "CF " + std::to_string(sum));
        // The footer must end above the 20-high page footer at the page's bottom edge.
        EXPECT_LE(footer->top + 20, r.Pages[0].BottomEdge() - 20);
    }
    ASSERT_EQ(lefts.size(), 2u);
    // The right column starts one column width plus the gap to the right. For a printable width of
    // 700, that is (700 - 20) / 2 + 20 = 360.
    EXPECT_EQ(*lefts.rbegin() - *lefts.begin(), (r.Pages[0].RightEdge() - r.Pages[0].LeftEdge() - 20) / 2 + 20);
    for (const ShownText& h : headers)
        EXPECT_EQ(h.text, h.left == *lefts.begin() ? "CH1" : "CH2");
    // Both columns of a page start at the same height, below the page header.
    for (const ShownText& h : headers)
        EXPECT_EQ(h.top, r.Pages[0].TopEdge() + 30);
}

TEST_F(BandPaths, OverlayPrintsFirstOnEveryPageWhereItStandsAndMovesNothing)
{
    Fill(100);
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    // The overlay is added first and placed at 400, in the middle of where rows would run.
    Band(page, btOverlay, 400, 40, "Overlay1");
    Text(page, 100, 410, 200, 30, "机密");
    Band(page, btPageHeader, 20, 20, "PageHeader1");
    Text(page, 0, 20, 100, 18, "PH");
    Band(page, btMasterData, 50, 20, "Data1")->FormatString = "frDBDataSet1";
    Text(page, 0, 50, 100, 18, "R[Query1.\"id\"]");
    Prepare(r);
    // Preparing reloads the design: its pages are asked for again.
    const auto shown = PreparedTexts(r);
    ExpectEveryRowOnceInOrder(shown, 100);
    const int pages = static_cast<int>(r.EMFPages.Count());
    ASSERT_GE(pages, 2);
    const auto overlays = StartingWith(shown, "机密");
    // Exactly one overlay text per page. In order, the p-th of them stands on page p.
    ASSERT_EQ(overlays.size(), static_cast<std::size_t>(pages));
    for (int p = 0; p < pages; ++p) {
        const ShownText& o = overlays[static_cast<std::size_t>(p)];
        EXPECT_EQ(o.page, p);
        EXPECT_EQ(o.left, 100);
        // The overlay keeps its design coordinates, unlike the stacked bands.
        EXPECT_EQ(o.top, 410);
        // Written first, so everything else is drawn over it.
        const auto firstOnPage =
            std::find_if(shown.begin(), shown.end(), [&](const ShownText& s) { return s.page == p; });
        // The first text recorded for each page is the overlay.
        EXPECT_EQ(firstOnPage->text, "机密") << p;
    }
    // The rows run on below the page header as if the overlay were not there.
    const ShownText* first = FindText(shown, "R1");
    ASSERT_NE(first, nullptr);
    // R1 sits directly under the 20-high page header, so the overlay took no room.
    EXPECT_EQ(first->top, r.Pages[0].TopEdge() + 20);
    for (const ShownText& s : StartingWith(shown, "R")) {
        if (s.page == 0) {
            // The row with id k stands at R1's top plus 20 * (k - 1). Only page 0 is checked,
            // since rows on later pages start over below the header.
            EXPECT_EQ(s.top, first->top + 20 * (Number(s.text, 1) - 1)) << s.text;
        }
    }
}

TEST_F(BandPaths, SubDetailRecordsPrintUnderTheirDetailAndMaster)
{
    // Visits per patient are 1: 10 and 15, 3: 7, and 4: 3, 4 and 5. Their total is 44.
    db_.ExecSQL("create table dept(id integer, name text);"
                "create table visit(id integer, patient integer, fee integer);"
                "insert into dept values(1,'内科'),(2,'外科'),(3,'儿科');"
                "insert into p values(1,'内科','张三',0),(2,'内科','李四',0),(3,'外科','王五',0),"
                "(4,'外科','赵六',0),(5,'儿科','孙七',0);"
                // 李四 has no visit; 儿科 has no patient with a visit.
                "insert into visit values(1,1,10),(2,1,15),(3,3,7),(4,4,3),(5,4,4),(6,4,5);");
    TQuery* depts = Register("Depts", "frDepts");
    // The detail queries follow their master from its first record on; until then they select nothing.
    depts->SQL().SetText("select * from dept order by id");
    auto patients = std::make_unique<FollowingDataset>();
    FollowingDataset* patientsDs = patients.get();
    TQuery* patientQuery = Register("Patients", "frPatients", std::move(patients));
    // "where 0" selects nothing until First reruns the query for the current master record.
    patientQuery->SQL().SetText("select * from p where 0");
    // Patients follow Depts by department name, and visits follow Patients by patient id.
    patientsDs->Sql = [depts] {
        return "select * from p where dept = '" + depts->FieldByName("name").AsString() + "' order by id";
    };
    auto visits = std::make_unique<FollowingDataset>();
    FollowingDataset* visitsDs = visits.get();
    Register("Visits", "frVisits", std::move(visits))->SQL().SetText("select * from visit where 0");
    visitsDs->Sql = [patientQuery] {
        return "select * from visit where patient = " + patientQuery->FieldByName("id").AsString() + " order by id";
    };

    TfrReport r;
    TfrPage& page = r.Pages.Add();
    Band(page, btMasterData, 20, 20, "Master1")->FormatString = "frDepts";
    Text(page, 0, 20, 200, 18, "D [Depts.\"name\"]");
    Band(page, btDetailData, 50, 20, "Detail1")->FormatString = "frPatients";
    Text(page, 0, 50, 200, 18, "P [Patients.\"name\"] [LINE#]");
    Band(page, btSubDetailData, 80, 20, "Sub1")->FormatString = "frVisits";
    Text(page, 0, 80, 200, 18, "V [Visits.\"fee\"]");
    Band(page, btSubDetailFooter, 110, 20, "SubFooter1");
    // The plain SUM and COUNT(Sub1) cover only the visits of the current patient, as the recount
    // below confirms.
    Text(page, 0, 110, 200, 18, "VF [SUM([Visits.\"fee\"])] [COUNT(Sub1)]");
    Band(page, btReportSummary, 140, 20, "Summary1");
    // Tied to Sub1 in the summary, the SUM adds up every visit in the report: 10 + 15 + 7 + 3 + 4
    // + 5 = 44.
    Text(page, 0, 140, 200, 18, "T [SUM([Visits.\"fee\"], Sub1)]");
    Prepare(r);
    // Patients without visits and departments with none are left out entirely. LINE# counts only
    // the patients that print, so 赵六 is 2 in 外科.
    const std::vector<std::string> expected{
        "D 内科", "P 张三 1", "V 10", "V 15", "VF 25 2",
        "D 外科", "P 王五 1", "V 7", "VF 7 1", "P 赵六 2", "V 3", "V 4", "V 5", "VF 12 3",
        "T 44"};
    EXPECT_EQ(PreparedLines(r), expected);

    // Each footer's figures, recomputed from the visits printed above it.
    int sum = 0, count = 0;
    for (const std::string& line : PreparedLines(r)) {
        if (line.rfind("V ", 0) == 0) {
            sum += Number(line, 2);
            ++count;
        } else if (line.rfind("VF ", 0) == 0) {
            EXPECT_EQ(line, "VF " + std::to_string(sum) + " " + std::to_string(count));
            sum = count = 0;
        }
    }
}

TEST_F(BandPaths, NewPageAfterEachRecordButNotAfterTheLast)
{
    Fill(4);
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    TfrBandView* data = Band(page, btMasterData, 20, 20, "Data1");
    data->FormatString = "frDBDataSet1";
    // FormNewPage starts a new page after each record. The expectations below show that the last
    // record starts none.
    data->SetProperty("FormNewPage", true);
    Text(page, 0, 20, 100, 18, "R[Query1.\"id\"]");
    Band(page, btReportSummary, 50, 20, "Summary1");
    Text(page, 0, 50, 100, 18, "T [SUM([Query1.\"amount\"])]");
    Band(page, btPageFooter, 80, 20, "PageFooter1");
    Text(page, 0, 80, 100, 18, "PF[PAGE#]");
    Prepare(r);
    // Preparing reloads the design: its pages are asked for again.
    ASSERT_EQ(r.EMFPages.Count(), 4u);
    const auto shown = PreparedTexts(r);
    ExpectEveryRowOnceInOrder(shown, 4);
    for (const ShownText& s : StartingWith(shown, "R")) {
        EXPECT_EQ(s.page, Number(s.text, 1) - 1) << s.text;
        // There is no page header, so each row opens its page at the top edge.
        EXPECT_EQ(s.top, r.Pages[0].TopEdge()) << s.text;
    }
    // The summary prints on the last page, after the last row: 1 + 2 + 3 + 4 = 10.
    ASSERT_NE(FindText(shown, "T 10"), nullptr);
    EXPECT_EQ(FindText(shown, "T 10")->page, 3);
    const auto footers = StartingWith(shown, "PF");
    ASSERT_EQ(footers.size(), 4u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(footers[static_cast<std::size_t>(p)].page, p);
        // PAGE# counts from 1, one page footer per page.
        EXPECT_EQ(footers[static_cast<std::size_t>(p)].text, "PF" + std::to_string(p + 1));
    }
}

TEST_F(BandPaths, ChildOfAHiddenBandPrintsOnlyWhenAskedTo)
{
    Fill(6);
    for (const bool printChild : {false, true}) {
        SCOPED_TRACE(printChild);
        TfrReport r;
        TfrPage& page = r.Pages.Add();
        TfrBandView* data = Band(page, btMasterData, 20, 20, "Data1");
        data->FormatString = "frDBDataSet1";
        data->ChildBand = "Child1";
        // The script hides the rows with amount 1, 2 and 3, which are ids 1 to 3.
        data->Memo = {"if [Query1.\"amount\"] <= 3 then Visible := False else Visible := True"};
        data->SetProperty("PrintChildIfInvisible", printChild);
        Text(page, 0, 20, 100, 18, "R[Query1.\"id\"]");
        Band(page, btChild, 50, 20, "Child1");
        Text(page, 0, 50, 100, 18, "C[Query1.\"id\"]");
        Prepare(r);
        const std::vector<std::string> expected =
            printChild ? std::vector<std::string>{"C1", "C2", "C3", "R4", "C4", "R5", "C5", "R6", "C6"}
                       : std::vector<std::string>{"R4", "C4", "R5", "C5", "R6", "C6"};
        EXPECT_EQ(PreparedLines(r), expected);
        // Whatever prints stands in one unbroken column of 20-pixel rows.
        const auto shown = PreparedTexts(r);
        // Hidden bands take no height: each printed text stands exactly 20 below the one before
        // it.
        for (std::size_t i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].top, shown[i - 1].top + 20) << shown[i].text;
    }
}

TEST_F(BandPaths, AggregatesCountHiddenRowsOnlyWithTheFlag)
{
    // Rows 1, 4 and 7, the first of each department, are hidden by the data band's script.
    Fill(9, "select *, id % 3 = 1 as hide from p order by id");
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    Band(page, btGroupHeader, 20, 20, "Group1")->FormatString = "[Query1.\"dept\"]";
    Text(page, 0, 20, 100, 18, "H [Query1.\"dept\"]");
    TfrBandView* data = Band(page, btMasterData, 50, 20, "Data1");
    data->FormatString = "frDBDataSet1";
    data->Memo = {"if [Query1.\"hide\"] = 1 then Visible := False else Visible := True"};
    Text(page, 0, 50, 100, 18, "R[Query1.\"id\"]");
    // Each aggregate appears with and without a trailing 1. The recomputation below treats the
    // forms with 1 as covering hidden rows as well. COUNT(Data1) counts only the shown rows.
    const std::string figures = "[SUM([Query1.\"amount\"])] [SUM([Query1.\"amount\"], Data1, 1)] "
                                "[AVG([Query1.\"amount\"])] [AVG([Query1.\"amount\"], Data1, 1)] "
                                "[MIN([Query1.\"amount\"])] [MIN([Query1.\"amount\"], Data1, 1)] "
                                "[MAX([Query1.\"amount\"])] [COUNT(Data1)]";
    Band(page, btGroupFooter, 80, 20, "GroupFooter1");
    Text(page, 0, 80, 400, 18, "F " + figures);
    Band(page, btReportSummary, 110, 20, "Summary1");
    Text(page, 0, 110, 400, 18, "T " + figures);
    Prepare(r);

    // The figures recomputed from the rows: the shown ones, and all of them (the hidden ones are
    // those of the query's flag).
    struct Figures {
        // shown holds the printed ids, and all holds the printed ids plus the hidden ones. Amount
        // equals id, so ids stand in for amounts.
        std::vector<int> shown, all;
        std::string Text() const
        {
            auto sum = [](const std::vector<int>& v) {
                int s = 0;
                for (int x : v)
                    s += x;
                return s;
            };
            // Formatting through Variant writes the averages the way the report does, so 2.5 reads
            // "2.5" and 2.0 reads "2".
            auto avg = [&](const std::vector<int>& v) { return Variant(double(sum(v)) / double(v.size())).ToString(); };
            return std::to_string(sum(shown)) + " " + std::to_string(sum(all)) + " " + avg(shown) + " " + avg(all) +
                   " " + std::to_string(*std::min_element(shown.begin(), shown.end())) + " " +
                   std::to_string(*std::min_element(all.begin(), all.end())) + " " +
                   std::to_string(*std::max_element(shown.begin(), shown.end())) + " " +
                   std::to_string(shown.size());
        }
    };
    Figures group, report;
    std::vector<std::string> expected;
    int lastId = 0;
    for (const std::string& line : PreparedLines(r)) {
        if (line[0] == 'R') {
            const int id = Number(line, 1);
            // The ids skipped between two printed rows are the hidden ones. They count only in
            // all. This works because each hidden id (1, 4, 7) comes just before a printed row of
            // its own group.
            for (int hidden = lastId + 1; hidden < id; ++hidden) {
                group.all.push_back(hidden);
                report.all.push_back(hidden);
            }
            lastId = id;
            for (Figures* f : {&group, &report}) {
                f->shown.push_back(id);
                f->all.push_back(id);
            }
        } else if (line[0] == 'F') {
            EXPECT_EQ(line, "F " + group.Text());
            // The group's figures start over after each group footer, while the report's figures
            // keep adding up.
            group = {};
        } else if (line[0] == 'T') {
            EXPECT_EQ(line, "T " + report.Text());
        }
    }
    const std::vector<std::string> rows{"R2", "R3", "R5", "R6", "R8", "R9"};
    std::vector<std::string> printed;
    for (const std::string& line : PreparedLines(r))
        if (line[0] == 'R')
            printed.push_back(line);
    EXPECT_EQ(printed, rows);
    EXPECT_EQ(PreparedLines(r).front(), "H 内科");
    // 内科 has rows 1-3, of which 2 and 3 are shown. Sums are 5 and 6, averages 2.5 and 2, minimums
    // 2 and 1, maximum 3, count 2.
    EXPECT_EQ(PreparedLines(r)[3], "F 5 6 2.5 2 2 1 3 2");
    // Over all nine rows, the shown ids 2, 3, 5, 6, 8 and 9 sum to 33, against 45 for all ids. The
    // averages are 5.5 and 5, the minimums 2 and 1, the maximum 9 and the count 6.
    EXPECT_EQ(PreparedLines(r).back(), "T 33 45 5.5 5 2 1 9 6");
}

TEST_F(BandPaths, PageFooterFollowsItsFirstAndLastPageFlags)
{
    struct Case {
        bool onFirst, onLast;
        int rows;
    };
    // Every pair of flags is tried once on a one-page report (3 rows) and once on a report of
    // several pages (100 rows).
    for (const Case c : {Case{false, true, 3}, Case{false, false, 3}, Case{true, false, 3}, Case{true, true, 3},
                         Case{true, true, 100}, Case{false, true, 100}, Case{true, false, 100},
                         Case{false, false, 100}}) {
        SCOPED_TRACE(std::to_string(c.onFirst) + std::to_string(c.onLast) + " " + std::to_string(c.rows));
        // Clears the previous case's rows, so that Fill numbers from 1 again.
        db_.ExecSQL("delete from p");
        Fill(c.rows);
        TfrReport r;
        TfrPage& page = r.Pages.Add();
        Band(page, btMasterData, 20, 20, "Data1")->FormatString = "frDBDataSet1";
        Text(page, 0, 20, 100, 18, "R[Query1.\"id\"]");
        TfrBandView* footer = Band(page, btPageFooter, 50, 20, "PageFooter1");
        footer->SetProperty("OnFirstPage", c.onFirst);
        footer->SetProperty("OnLastPage", c.onLast);
        Text(page, 0, 50, 200, 18, "PF[PAGE#] [SUM([Query1.\"amount\"])]");
        Prepare(r);
        // Preparing reloads the design: its pages are asked for again.
        const auto shown = PreparedTexts(r);
        ExpectEveryRowOnceInOrder(shown, c.rows);
        const int pages = static_cast<int>(r.EMFPages.Count());
        // 3 rows fit on one page, and 100 rows need two or more.
        ASSERT_EQ(pages >= 2, c.rows == 100);
        // A one-page report is its first page: the footer shows there when either flag asks for it.
        std::vector<int> expected;
        for (int p = 0; p < pages; ++p) {
            const bool first = p == 0, last = p == pages - 1;
            // With several pages, a middle page always gets the footer, the first page only with
            // OnFirstPage, and the last page only with OnLastPage. For three pages with
            // OnFirstPage off and OnLastPage on, the footer is expected on pages 1 and 2.
            if (pages == 1 ? (c.onFirst || c.onLast) : ((!first || c.onFirst) && (!last || c.onLast)))
                expected.push_back(p);
        }
        std::vector<int> footers;
        std::map<int, int> sums;
        for (const ShownText& s : StartingWith(shown, "R"))
            sums[s.page] += Number(s.text, 1);
        for (const ShownText& s : StartingWith(shown, "PF")) {
            footers.push_back(s.page);
            // The page footer is pinned to the bottom edge minus its height of 20.
            EXPECT_EQ(s.top, r.Pages[0].BottomEdge() - 20);
            // The page's own subtotal, on the last page as on the others.
            EXPECT_EQ(s.text, "PF" + std::to_string(s.page + 1) + " " + std::to_string(sums[s.page]));
        }
        EXPECT_EQ(footers, expected);
    }
}

TEST_F(BandPaths, StopReportFromAScriptKeepsThePagesSoFar)
{
    Fill(10);
    for (const bool twoPasses : {false, true}) {
        SCOPED_TRACE(twoPasses);
        TfrReport r;
        r.DoublePass = twoPasses;
        TfrPage& page = r.Pages.Add();
        TfrBandView* data = Band(page, btMasterData, 20, 20, "Data1");
        data->FormatString = "frDBDataSet1";
        // The script runs before its band prints, so R5 itself is not shown.
        data->Memo = {"if [Query1.\"id\"] = 5 then StopReport;"};
        Text(page, 0, 20, 100, 18, "R[Query1.\"id\"]");
        Band(page, btReportSummary, 50, 20, "Summary1");
        Text(page, 0, 50, 100, 18, "T [SUM([Query1.\"amount\"])]");
        // Without a progress window a stopped run counts as done, unless only the page count was known.
        EXPECT_EQ(r.PrepareReport(), !twoPasses);
        EXPECT_EQ(frLastPrepareError(), "");
        EXPECT_TRUE(errors_.empty());
        if (twoPasses) {
            // Stopped while counting pages: there is nothing sound to show.
            EXPECT_EQ(r.EMFPages.Count(), 0u);
        } else {
            EXPECT_EQ(PreparedLines(r), (std::vector<std::string>{"R1", "R2", "R3", "R4"}));
        }
    }
}

TEST_F(BandPaths, NewColumnFromAScriptStartsTheNextColumnAtTheTop)
{
    Fill(6);
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    page.ColumnCount = 2;
    Band(page, btPageHeader, 10, 30, "PageHeader1");
    Text(page, 0, 10, 100, 18, "PH");
    TfrBandView* data = Band(page, btMasterData, 50, 20, "Data1");
    data->FormatString = "frDBDataSet1";
    // LINE# counts records from 1, so NewColumn fires on the fourth record and sends it to the
    // second column.
    data->Memo = {"if [LINE#] = 4 then NewColumn;"};
    Text(page, 0, 50, 100, 18, "R[Query1.\"id\"] [COLUMN#]");
    Prepare(r);
    // Preparing reloads the design: its pages are asked for again.
    ASSERT_EQ(r.EMFPages.Count(), 1u);
    const std::vector<std::string> expected{"PH", "R1 1", "R2 1", "R3 1", "R4 2", "R5 2", "R6 2"};
    EXPECT_EQ(PreparedLines(r), expected);
    const auto shown = PreparedTexts(r);
    const ShownText* r1 = FindText(shown, "R1 1");
    const ShownText* r4 = FindText(shown, "R4 2");
    ASSERT_TRUE(r1 && r4);
    // Rows start under the 30-high page header.
    EXPECT_EQ(r1->top, r.Pages[0].TopEdge() + 30);
    EXPECT_EQ(r4->top, r1->top);
    // The second column starts half the printable width to the right. No gap is set on this page.
    EXPECT_EQ(r4->left - r1->left, (r.Pages[0].RightEdge() - r.Pages[0].LeftEdge()) / 2);
    // R6 is two 20-high rows below R4, which stands level with R1.
    EXPECT_EQ(FindText(shown, "R6 2")->top, r1->top + 40);
}

TEST_F(BandPaths, ScriptThatDoesNotCompileIsReportedWithItsObjectAndLine)
{
    Fill(3);
    struct Case {
        const char* owner;
        const char* line; // where the compiler stopped
        std::function<void(TfrBandView& band, TfrMemoView& cell)> set;
    };
    // Each case puts one script that does not compile on either the cell or the data band.
    const std::vector<Case> cases = {
        {"Cell1", "Line 3/3: ", [](TfrBandView&, TfrMemoView& cell) { cell.Script = {"begin", "  if Value = 0", "  Visible := False;", "end"}; }},
        {"Data1", "Line 3/3: ", [](TfrBandView& band, TfrMemoView&) { band.Memo = {"begin", "  x := 1", "  y := 2;", "end"}; }},
        {"Data1", "Line 1/28: ", [](TfrBandView& band, TfrMemoView&) { band.Script = {"if [LINE#] = 2 then NewPage"}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        errors_.clear();
        TfrReport r;
        TfrPage& page = r.Pages.Add();
        TfrBandView* data = Band(page, btMasterData, 20, 20, "Data1");
        data->FormatString = "frDBDataSet1";
        TfrMemoView* cell = Text(page, 0, 20, 100, 18, "R[Query1.\"id\"]");
        cell->Name = "Cell1";
        c.set(*data, *cell);
        // The result is not checked. What matters is that no pages are made and exactly one error
        // box is shown.
        r.PrepareReport();
        EXPECT_EQ(r.EMFPages.Count(), 0u);
        ASSERT_EQ(errors_.size(), 1u);
        const std::string& box = errors_.front();
        // The recorded box starts with its title, followed by the message's opening text.
        EXPECT_EQ(box.rfind("错误: 计算时发生错误", 0), 0u) << box;
        // The object that owns the script is named between carriage-return separators.
        EXPECT_NE(box.find("\r对象: " + std::string(c.owner) + "\r\r"), std::string::npos) << box;
        // The position where compilation stopped follows a blank line.
        EXPECT_NE(box.find("\r\r" + std::string(c.line)), std::string::npos) << box;
    }
}

// A band printed as a page starts that has no room even there would have every next page start the
// same way: the preparation stops with an error naming the band instead.
TEST_F(BandPaths, ABandThatCannotFitOnAnEmptyPageStopsThePreparation)
{
    Fill(3);
    struct Case {
        const char* band;
        std::function<void(TfrPage& page)> build;
    };
    const std::vector<Case> cases = {
        {"PageHeader1", [](TfrPage& page) { Band(page, btPageHeader, 0, 5000, "PageHeader1"); }},
        {"PageHeader1",
         [](TfrPage& page) {
             // Margins this large leave too little height for the 40-high page header.
             page.Margins = Rect{20, 1100, 20, 20};
             Band(page, btPageHeader, 1100, 40, "PageHeader1");
         }},
        {"ColumnHeader1",
         [](TfrPage& page) {
             Band(page, btPageHeader, 0, 30, "PageHeader1");
             Band(page, btColumnHeader, 40, 5000, "ColumnHeader1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.band);
        errors_.clear();
        TfrReport r;
        TfrPage& page = r.Pages.Add();
        c.build(page);
        // The data band's design top of 6000 sets only its order after the bands that each case
        // builds.
        TfrBandView* data = Band(page, btMasterData, 6000, 20, "Data1");
        data->FormatString = "frDBDataSet1";
        Text(page, 0, 6000, 100, 18, "R[Query1.\"id\"]");
        r.PrepareReport();
        EXPECT_EQ(r.EMFPages.Count(), 0u);
        ASSERT_EQ(errors_.size(), 1u);
        // The single error names the band that could not fit, along with the message that it does
        // not fit on a new page.
        EXPECT_NE(errors_.front().find("带区 " + std::string(c.band)), std::string::npos) << errors_.front();
        EXPECT_NE(errors_.front().find("在一个新页上也放不下"), std::string::npos) << errors_.front();
    }
}
