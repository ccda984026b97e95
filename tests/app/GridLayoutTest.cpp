// The result grid's layout in the window: figures and totals are never cut by the column fit, and
// what the user sets with the mouse (a width, a column's place) survives resizes, Esc and F5, and
// with AutoSaveGrid the query's column-set file. Input goes through the window system.
#include "AppFixture.h"

#include "app/TMain.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridEhWidget.h"
#include "platform/Desktop.h"
#include "support/RecordingDesktop.h"
#include "support/WindowInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

using namespace vantaro;
using namespace vantaro::test;

namespace {

class GridLayout : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        previous = SetPlatformDesktop(&desktop);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
        Exec(db, "create table 收入 (科室 varchar(40), 诊断 varchar(200), 金额 float, 日期 datetime);"
                 "insert into 收入 values ('内科', '上呼吸道感染', 43123456.75, '2026-12-01 11:05:12'),"
                 " ('外科', '骨折', 91234567.5, '2026-12-02 08:00:00'), ('儿科', '发热', 0.5, null);");
        sqlite3_close(db);
        WriteGb(folder / "查询库" / "收入.qry", "select 科室, 诊断, 金额, 日期 from 收入 order by rowid\r\n");
        WriteIniString(Ini(), "system", "FloatMask", "#,##0.00");
        WriteIniString(Ini(), "system", "DateMask", "yyyy-mm-dd hh:nn");
        WriteIniBool(Ini(), "system", "FooterSums", true);
    }
    void TearDown() override
    {
        main.reset();
        SetPlatformDesktop(previous);
        ProgramFolder::TearDown();
    }
    std::string Ini() const { return (folder / "vantaro.ini").string(); }

    void OpenWindow(int width)
    {
        main = std::make_unique<TMain>(Folder());
        main->show();
        main->resize(width, 500);
        QApplication::processEvents();
        grid = main->findChild<TDBGridEhWidget*>(QStringLiteral("DBGridEh1"));
        auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        QTreeWidgetItem* item = tree->findItems(QStringLiteral("收入"), Qt::MatchExactly | Qt::MatchRecursive).first();
        Click(tree->viewport(), tree->visualItemRect(item).center());
        Run();
    }
    void Run()
    {
        Key(main.get(), Qt::Key_F5);
        ASSERT_TRUE(WaitFor([&] { return !main->Query1().Loading(); }, 60000)) << "still loading after a minute";
        ASSERT_TRUE(main->Query1().Active());
    }
    TColumnEh& Visible(int i) const { return *grid->Grid().VisibleColumns().at(static_cast<std::size_t>(i)); }
    int TitleY() const { return grid->Grid().TitleRowHeight() / 2; }
    // The right edge of visible column i in the rows' coordinates.
    int RightEdge(int i) const { return grid->Grid().ColumnX(i) + Visible(i).Width(); }
    void DragWidth(int i, int by) { Drag(grid->viewport(), QPoint(RightEdge(i), TitleY()), QPoint(RightEdge(i) + by, TitleY())); }
    // True once no save of the layout is pending: the window's own timers (the delayed save, the
    // slices of a load) have all run.
    bool NothingPending() const
    {
        for (const QTimer* t : main->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t->isActive())
                return false;
        return true;
    }

    RecordingDesktop desktop;
    Desktop* previous = nullptr;
    std::unique_ptr<TMain> main;
    TDBGridEhWidget* grid = nullptr;
};

// A narrow window: the amounts, the date and the total keep every character; the diagnosis (a text
// column) gives way down to its title.
TEST_F(GridLayout, TheFitNeverCutsAFigureOrATotal)
{
    for (int width : {520, 1400}) {
        SCOPED_TRACE(width);
        OpenWindow(width);
        TDBGridEh& g = grid->Grid();
        Canvas& canvas = g.MeasureCanvas();
        for (int c : {2, 3}) {
            TColumnEh& col = Visible(c);
            canvas.SetFont(col.Font());
            for (int row = 0; row < main->Query1().RecordCount(); ++row) {
                main->Query1().SetRecNo(row + 1);
                const std::string text = col.DisplayText();
                EXPECT_GE(col.Width(), canvas.TextWidth(text) + 5) << col.FieldName() << " \"" << text << "\"";
            }
        }
        const std::string total = GetFooterValue(Visible(2), 0);
        EXPECT_EQ(total, "134,358,024.75");
        canvas.SetFont(Visible(2).UsedFooter(0).Font());
        EXPECT_GE(Visible(2).Width(), canvas.TextWidth(total) + 5);
        canvas.SetFont(Visible(1).Title().Font());
        EXPECT_GE(Visible(1).Width(), canvas.TextWidth("诊断"));
        main.reset();
    }
}

TEST_F(GridLayout, ADraggedWidthSurvivesResizeEscAndF5)
{
    OpenWindow(900);
    const int before = Visible(1).Width();
    DragWidth(1, 57);
    const int dragged = Visible(1).Width();
    EXPECT_EQ(dragged, before + 57);
    main->resize(1100, 600);
    QApplication::processEvents();
    EXPECT_EQ(Visible(1).Width(), dragged) << "after a resize";
    Key(main.get(), Qt::Key_Escape);
    EXPECT_EQ(Visible(1).Width(), dragged) << "after Esc";
    Run();
    EXPECT_EQ(Visible(1).Width(), dragged) << "after F5";
}

TEST_F(GridLayout, DraggingATitleMovesItsColumnAndTheCopyFollows)
{
    OpenWindow(900);
    // 金额's title dropped on 科室's.
    const int from = grid->Grid().ColumnX(2) + Visible(2).Width() / 2;
    const int to = grid->Grid().ColumnX(0) + 10;
    Drag(grid->viewport(), QPoint(from, TitleY()), QPoint(to, TitleY()));
    ASSERT_EQ(Visible(0).FieldName(), "金额");
    EXPECT_EQ(Visible(1).FieldName(), "科室");
    Run();
    EXPECT_EQ(Visible(0).FieldName(), "金额") << "after F5";

    Click(grid->viewport(), QPoint(30, grid->Grid().DataTop() + 3));
    Key(grid, Qt::Key_A, Qt::ControlModifier);
    Key(grid, Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(desktop.clipboard.empty());
    EXPECT_EQ(desktop.clipboard[0].Bytes.substr(0, desktop.clipboard[0].Bytes.find("\r\n")), "金额\t科室\t诊断\t日期");
}

// What a figure column needs on the screen: its widest value, its total and its title, whole.
int FigureNeed(TDBGridEh& g, TColumnEh& col, TQuery& rows)
{
    Canvas& canvas = g.MeasureCanvas();
    int need = 0;
    canvas.SetFont(col.Font());
    for (int row = 0; row < rows.RecordCount(); ++row) {
        rows.SetRecNo(row + 1);
        need = std::max(need, canvas.TextWidth(col.DisplayText()) + 5);
    }
    canvas.SetFont(col.UsedFooter(0).Font());
    need = std::max(need, canvas.TextWidth(GetFooterValue(col, 0)) + 5);
    canvas.SetFont(col.Title().Font());
    need = std::max(need, canvas.TextWidth(col.Title().Caption()));
    return need;
}

// The user moved a column; F5 then brings amounts and a total far larger than before: the moved
// column is widened for them instead of keeping the width that suited the old ones.
TEST_F(GridLayout, AfterAColumnMoveANewResultsLargerFiguresAreWhole)
{
    OpenWindow(900);
    const int from = grid->Grid().ColumnX(2) + Visible(2).Width() / 2;
    Drag(grid->viewport(), QPoint(from, TitleY()), QPoint(grid->Grid().ColumnX(0) + 10, TitleY()));
    ASSERT_EQ(Visible(0).FieldName(), "金额");
    const int before = Visible(0).Width();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "hospital.db").string().c_str(), &db), SQLITE_OK);
    Exec(db, "insert into 收入 values ('内科', '肺炎', 98765432109.25, '2026-12-03 09:00:00'),"
             " ('外科', '扭伤', 87654321098.5, '2026-12-04 10:00:00');");
    sqlite3_close(db);
    Run();
    ASSERT_EQ(Visible(0).FieldName(), "金额") << "the move survives F5";
    EXPECT_GT(Visible(0).Width(), before);
    EXPECT_GE(Visible(0).Width(), FigureNeed(grid->Grid(), Visible(0), main->Query1()));
}

// Dragged narrower by hand, an amount column stops where its widest figure, its total and its title
// still show whole; a text column goes on narrowing.
TEST_F(GridLayout, AFigureColumnIsNeverDraggedNarrowerThanItsFigures)
{
    OpenWindow(1200);
    const int need = FigureNeed(grid->Grid(), Visible(2), main->Query1());
    DragWidth(2, -(Visible(2).Width() - 10));
    EXPECT_GE(Visible(2).Width(), need);
    EXPECT_LT(Visible(2).Width(), need + 12);
    const int text = Visible(1).Width();
    DragWidth(1, -(text - 30));
    EXPECT_LT(Visible(1).Width(), text);
    // And after F5 the same.
    Run();
    EXPECT_GE(Visible(2).Width(), need);
    if (!qEnvironmentVariable("VANTARO_SNAPSHOTS").isEmpty())
        main->grab().save(QDir(qEnvironmentVariable("VANTARO_SNAPSHOTS")).filePath(QStringLiteral("grid-narrowed.png")));
}

TEST_F(GridLayout, AutoSaveGridKeepsTheLayoutInTheQuerysColumnSetFile)
{
    WriteIniBool(Ini(), "system", "AutoSaveGrid", true);
    OpenWindow(900);
    DragWidth(0, 40);
    const int dragged = Visible(0).Width();
    const std::filesystem::path gs = folder / "查询库" / "收入.gs";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(gs); }));
    EXPECT_EQ(ReadBytes(gs).substr(0, 4), "TPF0");

    // A new window loads it with the query.
    main.reset();
    OpenWindow(700);
    EXPECT_EQ(Visible(0).Width(), dragged);

    // Switched off: a new window fits the columns again and writes nothing.
    main.reset();
    std::filesystem::remove(gs);
    WriteIniBool(Ini(), "system", "AutoSaveGrid", false);
    OpenWindow(700);
    DragWidth(0, 30);
    ASSERT_TRUE(WaitFor([&] { return NothingPending(); }));
    EXPECT_FALSE(std::filesystem::exists(gs));
}

} // namespace
