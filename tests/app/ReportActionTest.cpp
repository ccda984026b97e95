/*
 * Tests what the main window does with a query result once F8 turns it into a report, and how the
 * dialogs that scripts ask for behave. The fixture builds a small sqlite database and query files
 * in the program folder, then writes the ini file and installs the band engine. It creates the
 * window last, so the window reads files that are already in place. A typical test selects a query
 * in the tree, presses F5 to run it and F8 to build the report. It then inspects the window's
 * frReport1 or the pages the preview tab took over. The engine hooks are saved before
 * InstallBandEngine or a test replaces them, and TearDown puts them back.
 */
#include "AppFixture.h"
#include "support/WindowInput.h"

#include "app/ScriptDialogs.h"
#include "app/TMain.h"
#include "db/Query.h"
#include "grid/ColumnFooterEh.h"
#include "grid/DBGridEhWidget.h"
#include "grid/DBGridEh.h"
#include "report/engine/BandEngine.h"
#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/Views.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "support/Leftovers.h"
#include "support/PreparedText.h"

#include <QAction>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QDialogButtonBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Builds a QString from a UTF-8 literal; the Chinese names in these tests would be garbled if read
// as Latin-1.
QString Q(const char* s) { return QString::fromUtf8(s); }

// Base [system] section; WriteIni appends extra keys after it, and one test edits its exact
// "DateMask=yyyy-mm-dd" text in place, so that substring must stay as written.
const char* const kIni = "[system]\r\nBackColoreEnable=1\r\nDateMask=yyyy-mm-dd\r\nFloatMask=#,##0.00\r\n"
                         "Left=20\r\nTop=20\r\nRight=20\r\nBottom=20\r\nBackcolor=clSilver\r\n";

// A visits table, a query over it with start, end and a flagged parameter, and a query whose only
// column is a date.
class ReportAction : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        // Opens, and so creates, hospital.db in the program folder; both rows fall inside the
        // default date range and carry 科室 '01', so the query's defaults keep both.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        Exec(db, "create table 门诊 (编号 integer, 日期 datetime, 科室 varchar(4), 名称 varchar(20), 金额 float);"
                 "insert into 门诊 values (1, '2003-10-12 08:30:00', '01', '张三', 12.5),"
                 " (2, '2003-10-12 09:00:00', '01', '李四', 30);");
        sqlite3_close(db);
        WriteIni("");
        // The defaults inside the angle brackets (2003-10-01 00:00:00, 2003-12-31 23:59:59 and 01)
        // are what later appear as the report's 开始时间, 结束时间 and 科室 lines and in the window's
        // variables.
        WriteGb(folder / "查询库" / "明细.qry",
                "select 编号, 日期, 科室, 名称, 金额 from 门诊 where 1=1\r\n"
                "{and 日期>=<0|开始|RQ|2003-10-01 00:00:00|B>}\r\n"
                "{and <1|结束|RQ|2003-12-31 23:59:59|E> >= 日期}\r\n"
                "{and 科室 = <2|科室|MC|01|科室>}\r\n"
                "order by 编号\r\n");
        // A query with a single date column, used where a result has no figures to total or no
        // width to lay out.
        WriteGb(folder / "查询库" / "日期.qry", "select 日期 from 门诊\r\n");
        // Kept so TearDown can restore the hooks; a test that installs a lambda capturing its
        // locals would otherwise leave it behind for the next test.
        savedPrepare = frEngineHooks().Prepare;
        savedShow = frEngineHooks().ShowPrepared;
        // As the program does at start: reports are prepared by the band engine and shown in the
        // preview tab.
        InstallBandEngine();
        main = std::make_unique<TMain>(Folder());
        main->show();
    }

    void TearDown() override
    {
        // The window is destroyed before the hooks are restored, so it never runs under hooks
        // other than those it was created with.
        main.reset();
        frEngineHooks().Prepare = savedPrepare;
        frEngineHooks().ShowPrepared = savedShow;
        ProgramFolder::TearDown();
    }

    // Extra keys are appended after kIni's [system] lines, so they belong to that section; an
    // empty string gives the base file.
    void WriteIni(const std::string& extra) { WriteGb(folder / "vantaro.ini", kIni + extra); }

    // Clicks the centre of the item's rectangle instead of setting the current item, so the
    // window's own click handling loads the query; the ASSERT only returns from this helper.
    void Select(const char* name)
    {
        auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto items = tree->findItems(Q(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << name;
        Click(tree->viewport(), tree->visualItemRect(items.first()).center());
    }

    // A key where the query's text has the focus.
    void Press(Qt::Key key)
    {
        // Focus is moved first because the keys are sent where the query's text has focus, which
        // is where the window handles F5 and F8.
        auto* memo = main->findChild<QWidget*>(QStringLiteral("Memo1"));
        memo->setFocus();
        Key(memo, key);
    }

    // Looks the action up by object name and triggers it as a menu click would.
    void Trigger(const char* action) { main->findChild<QAction*>(QString::fromLatin1(action))->trigger(); }

    QTabWidget* Tabs() { return main->findChild<QTabWidget*>(QStringLiteral("PageControl1")); }

    // What the preview tab shows: the prepared pages it took over from the report.
    std::vector<ShownText> Previewed()
    {
        auto* preview = main->findChild<TfrPreview*>(QStringLiteral("frPreview1"));
        // Empty when there is no preview or it holds no pages yet, so callers can assert that
        // something was prepared.
        if (!preview || !preview->Window().ShownPages())
            return {};
        return PreparedTexts(*preview->Window().ShownPages());
    }

    // The texts of the report's text objects, one line each.
    std::vector<std::string> Texts(const TfrReport& report)
    {
        std::vector<std::string> texts;
        // Visits every page's objects, keeps only text objects and joins their lines with "/":
        // lines {"a", "b"} become "a/b".
        for (std::size_t p = 0; p < report.Pages.Count(); ++p)
            for (const auto& o : report.Pages[p].Objects)
                if (const auto* m = dynamic_cast<const TfrMemoView*>(o.get())) {
                    std::string text;
                    for (const std::string& line : m->Memo)
                        text += (text.empty() ? "" : "/") + line;
                    texts.push_back(text);
                }
        return texts;
    }

    bool Has(const std::vector<std::string>& texts, const std::string& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // A template of one page with one text object.
    void WriteTemplate(const std::string& text)
    {
        // Saved as 明细.frf beside 明细.qry, the file the template and designer tests read back.
        TfrReport report;
        TfrPage& page = report.Pages.Add();
        auto* memo = page.Add<TfrMemoView>();
        memo->Name = "Memo1";
        memo->Memo = {text};
        report.SaveToFile((folder / "查询库" / "明细.frf").string());
    }

    std::unique_ptr<TMain> main;
    std::function<bool(TfrReport&)> savedPrepare;
    std::function<void(TfrReport&)> savedShow;
};

bool Mentions(const std::vector<std::string>& errors, const std::string& text)
{
    // True only when exactly one error was reported and it contains the text; zero or two errors
    // both fail.
    return errors.size() == 1 && errors.front().find(text) != std::string::npos;
}

TEST_F(ReportAction, F8AfterF5BuildsTheAutomaticReportAndShowsItPrepared)
{
    Select("明细");
    Press(Qt::Key_F5);
    ASSERT_TRUE(errors.empty()) << errors.front();
    Press(Qt::Key_F8);
    EXPECT_TRUE(errors.empty()) << errors.front();

    // After F8 the automatic report lives in the window's frReport1, one page.
    TfrReport& report = main->frReport1();
    ASSERT_EQ(report.Pages.Count(), 1u);
    const std::vector<std::string> texts = Texts(report);
    EXPECT_TRUE(Has(texts, "明细"));
    EXPECT_TRUE(Has(texts, "开始时间:2003-10-01 00:00:00"));
    EXPECT_TRUE(Has(texts, "结束时间:2003-12-31 23:59:59"));
    EXPECT_TRUE(Has(texts, "科室:01"));
    for (const char* field : {"编号", "日期", "科室", "名称", "金额"}) {
        EXPECT_TRUE(Has(texts, field)) << field;
        // Each field appears twice: once as a column title and once as the expression
        // [Query1."field"] that the engine fills per row.
        EXPECT_TRUE(Has(texts, std::string("[Query1.\"") + field + "\"]")) << field;
    }
    EXPECT_TRUE(Has(texts, "[单位名称]"));
    const TfrView* detail = report.FindObject("bdetail");
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->TypeCode, gtBand);
    EXPECT_NE(report.FindObject("bfooter"), nullptr);
    // The query's controls are enabled again once the report is built.
    EXPECT_FALSE(main->Query1().ControlsDisabled());

    // Prepared from the result: both rows with their values, under the parameter lines, and the
    // preview tab in front.
    const std::vector<ShownText> shown = Previewed();
    ASSERT_FALSE(shown.empty()) << frLastPrepareError();
    for (const char* text : {"明细", "开始时间:2003-10-01 00:00:00", "科室:01", "示范人民医院", "张三", "李四"})
        EXPECT_NE(FindText(shown, text), nullptr) << text;
    // Positions on the prepared page: the parameter line sits above the first row, and the first
    // row above the second.
    EXPECT_LT(FindText(shown, "科室:01")->top, FindText(shown, "张三")->top);
    EXPECT_LT(FindText(shown, "张三")->top, FindText(shown, "李四")->top);
    EXPECT_EQ(FindText(shown, "张三")->page, 0);
    // Index 1 is the preview tab; 0 is where the window stays when nothing is shown.
    EXPECT_EQ(Tabs()->currentIndex(), 1);
}

TEST_F(ReportAction, ShownReportOpensThePreviewTab)
{
    int shown = 0;
    // Prepare always succeeds here, and ShowPrepared counts calls and checks that the query's
    // controls are disabled while the report is shown.
    frEngineHooks().Prepare = [](TfrReport&) { return true; };
    frEngineHooks().ShowPrepared = [&](TfrReport& r) {
        ++shown;
        EXPECT_EQ(&r, &main->frReport1());
        EXPECT_TRUE(main->Query1().ControlsDisabled());
    };
    Select("明细");
    Press(Qt::Key_F5);
    Press(Qt::Key_F8);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    EXPECT_FALSE(main->Query1().ControlsDisabled());

    // Without a result F8 asks to run the query first; 取消 builds nothing and changes no tab.
    main.reset();
    main = std::make_unique<TMain>(Folder());
    main->show();
    Select("明细");
    bool asked = false;
    // The handler answers the box named "AskRun" with Escape, which picks 取消.
    WhenModal<QMessageBox>(
        [&](QMessageBox& box) {
            asked = true;
            Key(&box, Qt::Key_Escape);
        },
        "AskRun");
    Press(Qt::Key_F8);
    EXPECT_TRUE(asked);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(main->frReport1().Pages.Count(), 0u);
    EXPECT_EQ(Tabs()->currentIndex(), 0);
}

TEST_F(ReportAction, RestoreCaptionOnlyRestores)
{
    Select("明细");
    Press(Qt::Key_F5);
    auto* button = main->findChild<QPushButton*>(QStringLiteral("B_Report"));
    // Puts the button into its restore caption; the click only switches the caption back and
    // builds no report.
    button->setText(Q("恢复(ESC)"));
    button->click();
    EXPECT_EQ(button->text(), Q("报表(F8)"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(main->frReport1().Pages.Count(), 0u);
}

// With the grid's totals row on, the automatic report ends its table with one too: "合计" under the
// first column, the sums of the others, an amount in the float format and a count as a whole number.
TEST_F(ReportAction, AutomaticReportHasTheTotalsRowTheGridShows)
{
    WriteGb(folder / "查询库" / "按人.qry", "select 名称, 编号, 金额 from 门诊 order by 编号\r\n");
    // FooterSums turns on the grid's totals row; the test's comments tie AutoAddSpaceGrid to the
    // empty rows that fill the rest of the page.
    WriteIni("FooterSums=1\r\nAutoAddSpaceGrid=1\r\n");
    main = std::make_unique<TMain>(Folder());
    main->show();
    Select("按人");
    Press(Qt::Key_F5);
    // The grid's own totals: the count as a whole number.
    TDBGridEh& grid = main->Grid()->Grid();
    ASSERT_EQ(grid.FooterRowCount(), 1);
    EXPECT_EQ(GetFooterValue(grid.Columns()[0], 0), "合计");
    // 编号 sums 1+2 = 3, shown whole; 金额 sums 12.5+30 = 42.50, shown with FloatMask #,##0.00.
    EXPECT_EQ(GetFooterValue(grid.Columns()[1], 0), "3");
    EXPECT_EQ(GetFooterValue(grid.Columns()[2], 0), "42.50");
    Press(Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::vector<ShownText> shown = Previewed();
    ASSERT_FALSE(shown.empty()) << frLastPrepareError();
    Snapshot(main.get(), "report-totals.png");
    const ShownText* label = FindText(shown, "合计");
    ASSERT_NE(label, nullptr);
    const ShownText* amount = FindText(shown, "42.50");
    const ShownText* count = FindText(shown, "3");
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(count, nullptr);
    // One row, under the last record, before the empty rows that fill the page.
    EXPECT_EQ(amount->top, label->top);
    EXPECT_EQ(count->top, label->top);
    EXPECT_GT(label->top, FindText(shown, "李四")->top);
    EXPECT_EQ(label->page, FindText(shown, "李四")->page);
    int emptyBelow = 0;
    // Counts framed cells with no text below the totals row, which are the filler rows.
    for (const ShownText& s : shown)
        emptyBelow += s.text.empty() && s.frame != 0 && s.top > label->top;
    EXPECT_GT(emptyBelow, 0);

    // A list of names has nothing to add up: no totals row of only its label, in the grid or report.
    Select("日期");
    Press(Qt::Key_F5);
    // With only a date column there is nothing to sum, so no footer row appears.
    EXPECT_EQ(grid.FooterRowCount(), 0);
}

// A field in the page header shows the first record, wherever the grid's cursor stood; the cursor
// stays where the clerk left it.
TEST_F(ReportAction, TheReportStartsAtTheFirstRecordNotAtTheGridsCursor)
{
    // The template has a page-header band with a field and a master-data band bound to
    // frDBDataSet1; the header must show 张三, the first record.
    TfrReport report;
    TfrPage& page = report.Pages.Add();
    auto* header = page.Add<TfrBandView>();
    header->SetBandType(btPageHeader);
    header->SetBounds(0, 20, 0, 40);
    auto* first = page.Add<TfrMemoView>();
    first->Name = "Memo1";
    first->SetBounds(20, 20, 200, 18);
    first->Memo = {"首行 [Query1.\"名称\"]"};
    auto* data = page.Add<TfrBandView>();
    data->SetBandType(btMasterData);
    data->SetBounds(0, 100, 0, 20);
    data->FormatString = "frDBDataSet1";
    auto* row = page.Add<TfrMemoView>();
    row->Name = "Memo2";
    row->SetBounds(20, 100, 200, 18);
    row->Memo = {"行 [Query1.\"名称\"]"};
    report.SaveToFile((folder / "查询库" / "明细.frf").string());
    WriteIni("AutoUseTemplate=1\r\n");
    main = std::make_unique<TMain>(Folder());
    main->show();
    Select("明细");
    Press(Qt::Key_F5);
    // The second row clicked in the grid.
    TDBGridEh& grid = main->Grid()->Grid();
    // Clicks the second data row: DataTop plus one and a half row pitches lands in that row's
    // middle.
    Click(main->Grid()->viewport(), QPoint(grid.ColumnX(0) + 5, grid.DataTop() + grid.RowPitch() * 3 / 2));
    ASSERT_EQ(main->Query1().RecNo(), 2);
    Key(main->Grid(), Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::vector<ShownText> shown = Previewed();
    EXPECT_NE(FindText(shown, "首行 张三"), nullptr);
    EXPECT_EQ(FindText(shown, "首行 李四"), nullptr);
    EXPECT_NE(FindText(shown, "行 张三"), nullptr);
    EXPECT_NE(FindText(shown, "行 李四"), nullptr);
    // Building the report must leave the grid's cursor on record 2.
    EXPECT_EQ(main->Query1().RecNo(), 2);
}

// 页面设置 → 纵向 on an automatic report laid out sideways: the report is laid out again for the
// upright paper, every column on it; nothing is left beyond the paper's edge.
TEST_F(ReportAction, PageSetupUprightLaysTheAutomaticReportOutAgain)
{
    std::string columns;
    // Twelve columns (six padded names and six amounts) make the layout wide enough that
    // AutoSetPageOrientation picks landscape.
    for (int i = 0; i < 6; ++i)
        columns += std::string(i ? ", " : "") + "名称 || '一二三四五六' as 列" + std::to_string(i) + ", 金额 as 额" + std::to_string(i);
    WriteGb(folder / "查询库" / "宽.qry", "select " + columns + " from 门诊\r\n");
    WriteIni("AutoSetPageOrientation=1\r\n");
    main = std::make_unique<TMain>(Folder());
    main->show();
    Select("宽");
    Press(Qt::Key_F5);
    Press(Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    TfrReport& report = main->frReport1();
    ASSERT_EQ(report.Pages.Count(), 1u);
    ASSERT_EQ(report.Pages[0].Orientation, poLandscape);

    auto* preview = main->findChild<TfrPreview*>(QStringLiteral("frPreview1"));
    std::string told;
    // TellCut catches any message about content cut off at the paper's edge; the test expects
    // none.
    preview->Window().TellCut = [&](const std::string& text) { told = text; };
    bool shown = false;
    WhenModal<QDialog>([&](QDialog& setup) {
        shown = true;
        auto* portrait = setup.findChild<QRadioButton*>(QStringLiteral("portrait"));
        ASSERT_NE(portrait, nullptr);
        // The click lands near the radio button's left edge at mid height, where its indicator is.
        Click(portrait, QPoint(6, portrait->height() / 2));
        EXPECT_TRUE(portrait->isChecked());
        auto* buttons = setup.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        Click(buttons->button(QDialogButtonBox::Ok));
    });
    auto* button = preview->findChild<QToolButton*>(QStringLiteral("PageSetupBtn"));
    ASSERT_NE(button, nullptr);
    Click(button);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(report.Pages[0].Orientation, poPortrait);
    Snapshot(main.get(), "page-setup-upright.png");
    // CutByPaper returns an empty string when no object lies beyond the paper.
    EXPECT_EQ(CutByPaper(report), "");
    EXPECT_EQ(told, "");
    const std::vector<ShownText> pages = Previewed();
    ASSERT_FALSE(pages.empty());
    for (const char* text : {"列0", "额5", "张三一二三四五六"})
        EXPECT_NE(FindText(pages, text), nullptr) << text;
    EXPECT_EQ(preview->Window().ShownPages()->operator[](0).Orientation, poPortrait);
}

TEST_F(ReportAction, TemplateBesideTheQueryIsUsedWhenConfigured)
{
    WriteTemplate("模板的文字");
    // Runs once with the template turned on and once with it off; the window is rebuilt each time
    // and old errors are cleared.
    for (const bool autoUse : {true, false}) {
        SCOPED_TRACE(autoUse);
        WriteIni(autoUse ? "AutoUseTemplate=1\r\n" : "AutoUseTemplate=0\r\n");
        main = std::make_unique<TMain>(Folder());
        main->show();
        errors.clear();
        Select("明细");
        Press(Qt::Key_F5);
        Press(Qt::Key_F8);
        EXPECT_TRUE(errors.empty()) << errors.front();
        const std::vector<std::string> texts = Texts(main->frReport1());
        EXPECT_EQ(Has(texts, "模板的文字"), autoUse);
        EXPECT_EQ(Has(texts, "开始时间:2003-10-01 00:00:00"), !autoUse);
        // What the preview shows is what was prepared from that report.
        const std::vector<ShownText> shown = Previewed();
        EXPECT_EQ(FindText(shown, "模板的文字") != nullptr, autoUse);
        EXPECT_EQ(FindText(shown, "张三") != nullptr, !autoUse);
        // The preview tab is in front once the report is ready, from the template or not.
        EXPECT_EQ(Tabs()->currentIndex(), 1);
        EXPECT_FALSE(main->Query1().ControlsDisabled());
    }
}

TEST_F(ReportAction, SavedReportLoadsBackAsTheQuerysTemplate)
{
    Select("明细");
    // Nothing built yet: an empty report must not replace a template.
    Trigger("N24");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "查询库" / "明细.frf"));

    Press(Qt::Key_F5);
    Press(Qt::Key_F8);
    errors.clear();
    Trigger("N24");
    ASSERT_TRUE(errors.empty()) << errors.front();
    TfrReport loaded;
    ASSERT_TRUE(loaded.LoadFromFile((folder / "查询库" / "明细.frf").string()));
    // The saved file must match the held report byte for byte and text for text.
    EXPECT_EQ(loaded.SaveToStream(), main->frReport1().SaveToStream());
    EXPECT_EQ(Texts(loaded), Texts(main->frReport1()));
    // Written beside and renamed over: none of the writer's temporaries is left in the library.
    EXPECT_EQ(test::WriterLeftovers(folder / "查询库"), std::vector<std::string>{});
}

TEST_F(ReportAction, DesignerEditsTheHeldReportAndSavesTheQuerysTemplate)
{
    // The designer is a single shared instance; its settings file is pointed into the test folder.
    TfrDesigner* designer = TfrDesigner::Instance();
    ASSERT_NE(designer, nullptr);
    designer->SettingsPath = (folder / "designer.ini").string();
    WriteTemplate("模板的文字");
    Select("明细");
    Press(Qt::Key_F5);
    Press(Qt::Key_F8);
    errors.clear();
    // "设计" works on the report F8 made, not on the template beside the query.
    std::vector<std::string> seen;
    std::string fileName;
    // Runs when the designer form appears: it records what the form holds, deletes every object,
    // triggers N20 (whose saved file the end of the test loads back) and closes.
    designer->OnShow = [&](TfrDesignerForm& form) {
        seen = Texts(form.Report());
        fileName = form.Report().FileName;
        form.Model().SelectAll();
        form.Model().Delete();
        form.Action("N20")->trigger();
        form.close();
    };
    Trigger("design1");
    // Cleared so the lambda, which captures this test's locals, cannot run later.
    designer->OnShow = nullptr;
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(Has(seen, "[Query1.\"金额\"]"));
    EXPECT_FALSE(Has(seen, "模板的文字"));
    EXPECT_EQ(fileName, (folder / "查询库" / "明细.frf").string());
    // Saved from the designer as the query's template.
    TfrReport loaded;
    ASSERT_TRUE(loaded.LoadFromFile((folder / "查询库" / "明细.frf").string()));
    EXPECT_TRUE(loaded.Pages[0].Objects.empty());
}

TEST_F(ReportAction, VariablesTheWindowServes)
{
    Select("明细");
    Press(Qt::Key_F5);
    ASSERT_TRUE(errors.empty()) << errors.front();
    TfrReport& report = main->frReport1();
    // F5 alone installs the value callback; no report has to be built for it.
    ASSERT_TRUE(report.OnGetValue);
    struct Case {
        const char* name;
        Variant expected;
    };
    for (const Case& c : {Case{"backcoloreenable", Variant(true)}, Case{"单位名称", Variant("示范人民医院")},
                          Case{"科室", Variant("01")}, Case{"开始时间", Variant("2003-10-01 00:00:00")},
                          Case{"结束时间", Variant("2003-12-31 23:59:59")}, Case{"别的", Variant(42)}}) {
        // Each lookup starts at 42, so an unknown name such as 别的 leaves 42 as a non-string; the
        // comparison checks both the text and whether the value is a string.
        Variant value(42);
        report.OnGetValue(c.name, value);
        EXPECT_EQ(value.ToString(), c.expected.ToString()) << c.name;
        EXPECT_EQ(value.IsString(), c.expected.IsString()) << c.name;
    }
}

TEST_F(ReportAction, NoColumnsToLayOutGivesTheMessageAndNoReport)
{
    // Date columns take the date format's length less two: a one-letter format leaves no width.
    std::string ini = kIni;
    // 19 is the length of "DateMask=yyyy-mm-dd"; "y" has length 1, and one less two leaves the
    // date column no width.
    ini.replace(ini.find("DateMask=yyyy-mm-dd"), 19, "DateMask=y");
    WriteGb(folder / "vantaro.ini", ini);
    main = std::make_unique<TMain>(Folder());
    main->show();
    Select("日期");
    Press(Qt::Key_F5);
    ASSERT_TRUE(errors.empty()) << errors.front();
    Press(Qt::Key_F8);
    EXPECT_TRUE(Mentions(errors, "没有可以排版的列")) << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(main->frReport1().Pages.Count(), 0u);
    EXPECT_FALSE(main->Query1().ControlsDisabled());
    EXPECT_EQ(Tabs()->currentIndex(), 0);
}

// ---- the script dialogs ----

TEST(ScriptDialogs, MessageBoxButtonsAndIconsFollowTheFlags)
{
    App();
    using B = QMessageBox;
    struct Case {
        int flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
    };
    // Each case pairs a flags value, written as an or of two parts, with the buttons and icon
    // expected for it.
    for (const Case& c : {Case{0, B::Ok, B::NoIcon}, Case{1 | 32, B::Ok | B::Cancel, B::Question},
                          Case{3 | 16, B::Yes | B::No | B::Cancel, B::Critical}, Case{4 | 48, B::Yes | B::No, B::Warning},
                          Case{2 | 64, B::Abort | B::Retry | B::Ignore, B::Information},
                          Case{5, B::Retry | B::Cancel, B::NoIcon}}) {
        const auto box = TScriptDialogs::MakeMessageBox("正文", "标题", c.flags);
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.flags;
        EXPECT_EQ(box->icon(), c.icon) << c.flags;
        EXPECT_EQ(box->windowTitle(), Q("标题"));
        EXPECT_EQ(box->text(), Q("正文"));
    }
}

TEST(ScriptDialogs, MessageBoxAnswersWithThePressedButtonsCode)
{
    App();
    TScriptDialogs dialogs;
    struct Case {
        int flags;
        QMessageBox::StandardButton press; // NoButton: Esc
        int code;
    };
    // Escape gives idCancel when the box has Cancel, and idOk for flags 0, whose only button is
    // Ok.
    for (const Case& c : {Case{4, QMessageBox::No, idNo}, Case{3, QMessageBox::Yes, idYes},
                          Case{1, QMessageBox::NoButton, idCancel}, Case{0, QMessageBox::NoButton, idOk},
                          Case{2, QMessageBox::Retry, idRetry}}) {
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            if (c.press == QMessageBox::NoButton)
                Key(&box, Qt::Key_Escape);
            else
                Click(box.button(c.press));
        });
        EXPECT_EQ(dialogs.MessageBox("正文", "", c.flags), c.code) << c.flags;
    }
}

TEST(ScriptDialogs, InputBoxGivesTheTypedTextOrReportsTheCancel)
{
    App();
    TScriptDialogs dialogs;
    std::string value = "默认";
    WhenModal<QInputDialog>([](QInputDialog& box) {
        EXPECT_TRUE(box.windowTitle().isEmpty());
        EXPECT_EQ(box.labelText(), Q("请输入科室"));
        EXPECT_EQ(box.textValue(), Q("默认"));
        // Ctrl+A selects the default text so the typed text replaces it.
        Key(&box, Qt::Key_A, Qt::ControlModifier);
        Type(Q("内科"));
        Key(&box, Qt::Key_Return);
    });
    EXPECT_TRUE(dialogs.InputQuery("", "请输入科室", value));
    EXPECT_EQ(value, "内科");

    WhenModal<QInputDialog>([](QInputDialog& box) { Key(&box, Qt::Key_Escape); });
    // Cancelling returns false and leaves value at the last accepted text.
    EXPECT_FALSE(dialogs.InputQuery("", "请输入科室", value));
    EXPECT_EQ(value, "内科");
}

// Once installed, what a script asks for comes up as a window the user answers.
TEST(ScriptDialogs, InstalledForTheScripts)
{
    App();
    // Restore puts the previous dialogs back when the scope ends, even when an assertion returns
    // early.
    struct Restore {
        TfrScriptDialogs* before = ScriptDialogs();
        ~Restore() { SetScriptDialogs(before); }
    } restore;
    InstallScriptDialogs();
    ASSERT_NE(ScriptDialogs(), nullptr);
    std::string value = "默认";
    WhenModal<QInputDialog>([](QInputDialog& box) {
        Key(&box, Qt::Key_A, Qt::ControlModifier);
        Type(Q("外科"));
        Key(&box, Qt::Key_Return);
    });
    EXPECT_TRUE(ScriptDialogs()->InputQuery("", "请输入科室", value));
    EXPECT_EQ(value, "外科");
}

} // namespace
