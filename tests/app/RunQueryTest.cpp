#include "AppFixture.h"
#include "support/WindowInput.h"

#include "app/ColumnFit.h"
#include "app/QtTranslations.h"
#include "app/TMain.h"
#include "app/TcustomParam.h"
#include "base/IniFile.h"
#include "base/Rounding.h"
#include "db/Query.h"
#include "grid/DBGridEhWidget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTranslator>
#include <QTreeWidget>

#include <utility>

using namespace vantaro;
using namespace vantaro::test;

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

using Rows = std::vector<std::vector<std::string>>;

// A visits table, a detail query over it, a cross-tab over it and a query that cannot run.
class RunQuery : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        Exec(db, "create table 门诊 (编号 integer, 日期 datetime, 科室 varchar(4), 名称 varchar(20), 金额 decimal(10,2));"
                 "insert into 门诊 values (1, '2003-10-12 08:30:00', '01', '张三', 12.5),"
                 " (2, '2003-10-12 09:00:00', '02', 'O''Brien', 30), (3, '2003-11-02 10:00:00', '01', '李四', 7.25),"
                 " (4, '2003-11-03 11:00:00', '02', '王五', 100), (5, '2003-09-30 11:00:00', '02', '早', 1);");
        sqlite3_close(db);
        WriteGb(folder / "查询库" / "明细.qry",
                "select 编号, 日期, 科室, 名称, 金额 from 门诊 where 1=1\r\n"
                "{and 日期>=<0|开始|RQ|2003-10-01 00:00:00|B>}\r\n"
                "{and <1|结束|RQ|2003-12-31 23:59:59|E> >= 日期}\r\n"
                "{and 名称 = <2|名称|MC||>}\r\n"
                "order by 编号\r\n");
        WriteGb(folder / "查询库" / "交叉.qry",
                "CROSS 门诊\r\nGROUPBY 科室\r\nCASE MONTH(日期)\r\nSUM 金额\r\n"
                "WHERE 1=1 {and 日期 >= <0|开始|RQ|2003-10-01 00:00:00|B>}\r\n");
        WriteGb(folder / "查询库" / "坏.qry", "select * from 不存在的表\r\n");
        SetWarningSink([this](const std::string& text, const std::string& detail) { warnings.emplace_back(text, detail); });
        main = std::make_unique<TMain>(Folder());
        main->show();
    }

    void TearDown() override
    {
        main.reset();
        SetWarningSink({});
        ProgramFolder::TearDown();
    }

    void Select(const char* name)
    {
        auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto items = tree->findItems(Q(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << name;
        Click(tree->viewport(), tree->visualItemRect(items.first()).center());
    }

    // F5 where the query's text has the focus.
    void PressF5()
    {
        auto* memo = main->findChild<QWidget*>(QStringLiteral("Memo1"));
        memo->setFocus();
        Key(memo, Qt::Key_F5);
    }

    TDBGridEh& Grid() { return main->Grid()->Grid(); }

    // What the grid shows: column titles, then each row's cell texts.
    Rows Shown()
    {
        Rows rows;
        TDBGridEh& grid = Grid();
        std::vector<std::string> titles;
        for (TColumnEh* c : grid.VisibleColumns())
            titles.push_back(c->Title().Caption());
        rows.push_back(titles);
        TQuery& q = main->Query1();
        for (int r = 0; r < grid.RecordCount(); ++r) {
            TRecordReader reader(q, r);
            std::vector<std::string> cells;
            for (TColumnEh* c : grid.VisibleColumns())
                cells.push_back(c->DisplayText());
            rows.push_back(cells);
        }
        return rows;
    }

    QString Memo2() { return main->findChild<QPlainTextEdit*>(QStringLiteral("Memo2"))->toPlainText(); }
    int CurrentTab() { return main->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentIndex(); }

    std::unique_ptr<TMain> main;
    std::vector<std::pair<std::string, std::string>> warnings;
};

} // namespace

TEST_F(RunQuery, F5WithDefaultsShowsTheRowsOfTheDatabaseAndFitsTheColumns)
{
    Select("明细");
    main->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
    PressF5();
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_TRUE(warnings.empty()) << warnings.front().second;

    // The date column takes DateMask; the row of 2003-09-30 lies before the default start.
    EXPECT_EQ(Shown(), (Rows{{"编号", "日期", "科室", "名称", "金额"},
                             {"1", "2003-10-12", "01", "张三", "12.5"},
                             {"2", "2003-10-12", "02", "O'Brien", "30"},
                             {"3", "2003-11-02", "01", "李四", "7.25"},
                             {"4", "2003-11-03", "02", "王五", "100"}}));
    EXPECT_EQ(CurrentTab(), 0);
    EXPECT_EQ(Memo2().toStdString(), main->WorkingSql() + "\n");
    EXPECT_NE(main->WorkingSql().find("日期>='2003-10-01 00:00:00'"), std::string::npos) << main->WorkingSql();
    EXPECT_EQ(main->RunState().RememberedStart, "2003-10-01 00:00:00");
    EXPECT_EQ(main->RunState().EndTime, "2003-12-31 23:59:59");

    // The caption names the program and the query, the status bar the rows and the time taken: no
    // figures of the column fit.
    EXPECT_EQ(main->windowTitle(), Q("报表 - 明细"));
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("StatusPanel1"))->text(), Q("共 4 行"));
    const QString took = main->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text();
    EXPECT_TRUE(QRegularExpression(Q("^用时 \\d+\\.\\d\\d 秒$")).match(took).hasMatch()) << took.toStdString();

    // The figures and the date take what their texts need (the grid's layout tests hold them to it);
    // the two text columns share the rest of the width in proportion to their sizes: varchar(4) counts
    // 4+2, varchar(20) 20/2.
    int total = 0;
    for (int i = 0; i < 5; ++i)
        total += Grid().Columns()[i].Width();
    EXPECT_NEAR(total, main->Grid()->width() - 60, 5);
    EXPECT_NEAR(Grid().Columns()[2].Width() * 10.0 / (Grid().Columns()[3].Width() * 6.0), 1.0, 0.03);

    // Painting reads every row without moving the result's cursor or telling anyone.
    main->Query1().Next();
    int scrolls = 0;
    main->Query1().AfterScroll.Set([&](TQuery&) { ++scrolls; });
    main->Grid()->Snapshot();
    EXPECT_EQ(main->Query1().RecNo(), 2);
    EXPECT_EQ(scrolls, 0);
}

TEST_F(RunQuery, QuotesInAStringParameterStayInsideTheLiteral)
{
    Select("明细");
    auto* execute = main->findChild<QPushButton*>(QStringLiteral("B_Execute"));
    const std::pair<const char*, int> cases[] = {{"O'Brien", 1}, {"x' or '1'='1", 0}, {"张三", 1}};
    for (const auto& [value, rows] : cases) {
        SCOPED_TRACE(value);
        main->ParamControl(2)->SetEditString(value);
        execute->click();
        ASSERT_TRUE(warnings.empty()) << warnings.front().second;
        ASSERT_TRUE(main->Query1().Active());
        EXPECT_EQ(main->Query1().RecordCount(), rows);
        if (rows) {
            EXPECT_EQ(main->Query1().FieldByName("名称").AsString(), value);
        }
    }
}

TEST_F(RunQuery, AFailedQueryShowsTheErrorBoxWithTheEngineMessage)
{
    Select("明细");
    PressF5();
    ASSERT_GT(Grid().RecordCount(), 0);
    Select("坏");
    main->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(2);
    PressF5();
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].first, "Error");
    EXPECT_NE(warnings[0].second.find("不存在的表"), std::string::npos) << warnings[0].second;
    // The run goes on: the statement is shown, the grid is empty and its tab active.
    EXPECT_EQ(Memo2(), Q("select * from 不存在的表 \n"));
    EXPECT_FALSE(main->Query1().Active());
    EXPECT_EQ(Grid().RecordCount(), 0);
    EXPECT_EQ(CurrentTab(), 0);

    // As the program shows it: Qt's texts in Chinese.
    const auto qtTexts = InstallQtTranslations();
    const auto box = MakeWarningBox("Error", "no such table: 门诊表", main.get());
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), Q("Error"));
    // The engine's message stands in the box itself, not behind "Show Details...".
    EXPECT_EQ(box->informativeText(), Q("no such table: 门诊表"));
    EXPECT_TRUE(box->detailedText().isEmpty());
    box->show();
    QApplication::processEvents();
    box->grab().save(QString::fromStdString(::testing::TempDir() + "vantaro-error-box.png"));
    box->hide();
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

// A date the operator mistyped is refused by name; nothing runs and the last result stays.
TEST_F(RunQuery, DateThatIsNotADateIsRefusedNamingTheParameter)
{
    Select("明细");
    PressF5();
    ASSERT_TRUE(errors.empty()) << errors.front();
    const Rows before = Shown();
    const QString statement = Memo2();
    main->ParamControl(0)->DateEditor()->setText(Q("2026-13-45"));
    PressF5();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "参数“开始”的值“2026-13-45”不是日期（yyyy-mm-dd 或 yyyy-mm-dd hh:nn:ss）");
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Memo2(), statement);
    EXPECT_EQ(Shown(), before);

    // Cleared, the date drops its condition: the early row comes too.
    main->ParamControl(0)->DateEditor()->clear();
    PressF5();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Shown().size(), before.size() + 1);
}

TEST_F(RunQuery, CrossTabShowsAColumnPerMonthATotalRowAndARowTotal)
{
    Select("交叉");
    PressF5();
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_TRUE(warnings.empty()) << warnings.front().second;
    EXPECT_EQ(Shown(), (Rows{{"科室", "10月", "11月", "小计"},
                             {"01", "12.5", "7.25", "19.75"},
                             {"02", "30", "100", "130"},
                             {"合计", "42.5", "107.25", "149.75"}}));
}

TEST_F(RunQuery, TitleClickSortsAndLeavesTheCaptionAlone)
{
    Select("明细");
    PressF5();
    QWidget* rows = main->Grid()->viewport();
    TDBGridEh& grid = Grid();
    for (const int column : {0, 1, 3}) {
        const QPoint at(grid.ColumnX(column) + grid.VisibleColumns()[static_cast<std::size_t>(column)]->Width() / 2,
                        grid.DataTop() / 2);
        Click(rows, at);
        EXPECT_EQ(main->windowTitle(), Q("报表 - 明细")) << column;
    }
    // Each click also sorted by its column, the last by 名称, keeping the current record.
    EXPECT_EQ(main->Query1().Fields(0).AsString(), "1");
    EXPECT_EQ(main->Query1().Fields(3).AsStringAt(0), "O'Brien");
    EXPECT_EQ(main->Query1().Fields(3).AsStringAt(3), "张三");
    EXPECT_EQ(grid.VisibleColumns()[3]->Title().SortMarker(), TSortMarkerEh::smDownEh);
    EXPECT_EQ(grid.VisibleColumns()[0]->Title().SortMarker(), TSortMarkerEh::smNoneEh);
}

TEST_F(RunQuery, TheTotalsRowEqualsTheDatabaseSums)
{
    WriteGb(folder / "查询库" / "合计.qry", "select 名称, 编号, 日期, 金额 from 门诊 order by 编号\r\n");
    WriteIniString(main->IniPath(), "system", "FooterSums", "1");
    WriteIniString(main->IniPath(), "system", "FloatMask", "#,##0.00");
    main->FillTree();
    Select("合计");
    PressF5();
    ASSERT_TRUE(errors.empty()) << errors.front();
    TDBGridEh& grid = Grid();
    ASSERT_EQ(grid.FooterRowCount(), 1);
    const TColumnsEhList& cols = grid.VisibleColumns();
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(GetFooterValue(*cols[0], 0), "合计");
    EXPECT_EQ(GetFooterValue(*cols[2], 0), "");

    // The same statement summed by sqlite3 itself.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "select sum(编号), sum(金额) from (" + main->WorkingSql() + ")";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const double sums[] = {sqlite3_column_double(st, 0), sqlite3_column_double(st, 1)};
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(sums[1], 150.75);
    auto number = [](std::string text) {
        std::erase(text, ',');
        return std::stod(text);
    };
    EXPECT_EQ(GetFooterValue(*cols[1], 0), "15"); // a sum of whole numbers is shown whole
    EXPECT_EQ(number(GetFooterValue(*cols[1], 0)), sums[0]);
    EXPECT_EQ(number(GetFooterValue(*cols[3], 0)), sums[1]);

    // The totals row stays when the columns are fitted again, and goes with the key.
    main->GridColumnFit();
    EXPECT_EQ(GetFooterValue(*Grid().VisibleColumns()[3], 0), "150.75");
    WriteIniString(main->IniPath(), "system", "FooterSums", "0");
    main->GridColumnFit();
    EXPECT_EQ(Grid().FooterRowCount(), 0);
    EXPECT_FALSE(Grid().SumList().Active());
}

TEST_F(RunQuery, SelectAllActsOnTheFocusedGrid)
{
    Select("明细");
    PressF5();
    QAction* selAll = main->findChild<QAction*>(QStringLiteral("A_SelAll"));
    main->findChild<QWidget*>(QStringLiteral("Memo1"))->setFocus();
    selAll->trigger();
    EXPECT_EQ(Grid().Selection().SelectionType(), gstNon);
    main->Grid()->setFocus();
    ASSERT_EQ(main->focusWidget(), main->Grid());
    selAll->trigger();
    EXPECT_EQ(Grid().Selection().SelectionType(), gstAll);
    EXPECT_EQ(Grid().Selection().SelectedRows(), (std::vector<int>{0, 1, 2, 3}));
    // An empty result has nothing to select (the end lies before the start).
    Grid().Selection().Clear();
    main->ParamControl(1)->SetEditString("2001-01-01 00:00:00");
    PressF5();
    ASSERT_EQ(main->Query1().RecordCount(), 0);
    main->Grid()->setFocus();
    selAll->trigger();
    EXPECT_EQ(Grid().Selection().SelectionType(), gstNon);
}

// A long result: the grid shows the first rows at once and the rest are read between events, with
// the totals waiting for the last row; Esc stops the reading and leaves what was read as the result.
TEST_F(RunQuery, ALongResultShowsItsFirstRowsAndReadsTheRestBehindThem)
{
    constexpr long long kRows = 20000;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
    Exec(db, "create table 长表 (编号 integer, 名称 varchar(20));"
             "with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000)"
             " insert into 长表 select i, '病人' || i from n;");
    sqlite3_close(db);
    WriteGb(folder / "查询库" / "长.qry", "select 名称, 编号 from 长表 order by 编号\r\n");
    WriteIniString(main->IniPath(), "system", "FooterSums", "1");
    WriteIniString(main->IniPath(), "system", "FloatMask", "#,##0");
    main->FillTree();
    Select("长");
    auto* status = main->findChild<QLabel*>(QStringLiteral("StatusPanel1"));
    auto total = [&] { return GetFooterValue(*Grid().VisibleColumns()[1], 0); };
    auto readToTheEnd = [&] {
        for (int turns = 0; main->Query1().Loading() && turns < 100000; ++turns)
            QApplication::processEvents();
    };

    PressF5();
    ASSERT_TRUE(errors.empty()) << errors.front();
    TQuery& q = main->Query1();
    ASSERT_TRUE(q.Loading());
    EXPECT_GT(Grid().RecordCount(), 0);
    EXPECT_LT(Grid().RecordCount(), kRows);
    EXPECT_TRUE(status->text().startsWith(Q("正在读取数据，已读 "))) << status->text().toStdString();
    EXPECT_EQ(total(), "");
    readToTheEnd();
    ASSERT_FALSE(q.Loading());
    EXPECT_EQ(Grid().RecordCount(), kRows);
    EXPECT_EQ(status->text(), Q("共 20000 行"));
    EXPECT_EQ(total(), "200,010,000");

    // Esc stops the reading; the totals are those of the rows read, and the status bar says so.
    PressF5();
    ASSERT_TRUE(q.Loading());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(main->Grid(), &esc);
    ASSERT_FALSE(q.Loading());
    EXPECT_TRUE(q.LoadStopped());
    const long long read = q.RecordCount();
    EXPECT_LT(read, kRows);
    EXPECT_EQ(status->text(), Q("已停止读取：只显示已读的 ") + QString::number(read) + Q(" 行，不是全部结果"));
    EXPECT_EQ(total(), QLocale(QLocale::English).toString(read * (read + 1) / 2).toStdString());

    // The last record is the result's last, read to it on the spot.
    PressF5();
    ASSERT_TRUE(q.Loading());
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(main->Grid(), &end);
    EXPECT_EQ(q.RecNo(), kRows);
    EXPECT_EQ(q.Fields(1).AsInteger(), kRows);
    QApplication::processEvents();
    EXPECT_EQ(status->text(), Q("共 20000 行"));
    EXPECT_EQ(total(), "200,010,000");
}
