// The grid's commands in the main window: its pop-up menu opened by mouse and keyboard, copy, grid
// settings files and "传输到EXCEL", on a real query result.
#include "AppFixture.h"

#include "../gridprint/export/ExportFixture.h"
#include "app/ErrorReport.h"
#include "app/TMain.h"
#include "app/TSELECTFIELDS.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridEhWidget.h"
#include "gridprint/export/ExportVCLDBIF.h"
#include "platform/Desktop.h"
#include "support/RecordingDesktop.h"
#include "support/WindowInput.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QShortcutEvent>
#include <QTreeWidget>

using namespace vantaro;
using namespace vantaro::test;

namespace {

class GridCommands : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        previous = SetPlatformDesktop(&desktop);
        SetWarningSink([this](const std::string& text, const std::string& detail) { warnings.push_back(text + "|" + detail); });
        WriteGb(folder / "查询库" / "科室.qry", "select 编号, 名称 from 科室表 order by 编号\r\n");
        main = std::make_unique<TMain>(Folder());
        main->show();
        auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        main->SelectNode(tree->findItems(QStringLiteral("科室"), Qt::MatchExactly | Qt::MatchRecursive).first());
        main->RunQuery();
        ASSERT_TRUE(errors.empty()) << errors.front();
        grid = main->findChild<TDBGridEhWidget*>(QStringLiteral("DBGridEh1"));
        QApplication::setActiveWindow(main.get());
        grid->setFocus();
    }
    void TearDown() override
    {
        main.reset();
        SetWarningSink({});
        SetPlatformDesktop(previous);
        ProgramFolder::TearDown();
    }
    void Trigger(const char* name)
    {
        auto* a = main->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }

    // The pop-up menu on show, or null.
    static QMenu* ShownMenu()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible() ? menu : nullptr;
    }
    static QStringList Items(QMenu* menu)
    {
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }
    // The middle of a data cell of the grid, in its rows' coordinates.
    QPoint Cell(int visCol, int row) const
    {
        const TDBGridEh& g = grid->Grid();
        return {g.ColumnX(visCol) + 5, g.DataTop() + row * g.RowPitch() + g.RowPitch() / 2};
    }

    RecordingDesktop desktop;
    Desktop* previous = nullptr;
    std::vector<std::string> warnings;
    std::unique_ptr<TMain> main;
    TDBGridEhWidget* grid = nullptr;
};

TEST_F(GridCommands, PopupMenuOpensByMouseAndKeyboardAndItsItemsWork)
{
    const QStringList items = {QString::fromUtf8("全选"),     QString::fromUtf8("复制"),         QString::fromUtf8("设置"),
                               QString::fromUtf8("打印网格"), QString::fromUtf8("传输到EXCEL"),
                               QString::fromUtf8("保存网格设置"), QString::fromUtf8("载入网络设置")};
    // A right press on a cell.
    Click(grid->viewport(), Cell(1, 0), Qt::RightButton);
    QMenu* menu = ShownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Items(menu), items);
    Key(menu, Qt::Key_Escape);
    ASSERT_EQ(ShownMenu(), nullptr);

    // The Menu key; Down and Enter choose the first item, "全选".
    Key(grid, Qt::Key_Menu);
    menu = ShownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Items(menu), items);
    Key(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), items[0]);
    Key(menu, Qt::Key_Return);
    EXPECT_EQ(ShownMenu(), nullptr);
    EXPECT_EQ(grid->Grid().Selection().SelectionType(), gstAll);

    // Shift+F10, and "复制" clicked with the mouse.
    Key(grid, Qt::Key_F10, Qt::ShiftModifier);
    menu = ShownMenu();
    ASSERT_NE(menu, nullptr);
    QAction* copy = menu->actions().at(1);
    ASSERT_EQ(copy->text(), QString::fromUtf8("复制"));
    Click(menu, menu->actionGeometry(copy).center());
    EXPECT_EQ(ShownMenu(), nullptr);
    ASSERT_EQ(desktop.clipboard.size(), 4u);
    // No closing zero byte: a paste would show it as a control character.
    EXPECT_EQ(desktop.clipboard[0].Bytes, std::string("编号\t名称\r\n01\t内科\r\n02\t外科 "));
    // The window says what it copied.
    EXPECT_EQ(main->statusBar()->currentMessage(), QString::fromUtf8("已复制 2 行到剪贴板"));
}

TEST_F(GridCommands, CopyPutsTheSelectionOnTheClipboard)
{
    // Nothing selected: nothing copied.
    Key(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(desktop.clipboard.empty());

    Key(grid, Qt::Key_A, Qt::ControlModifier);
    Key(grid, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(desktop.clipboard.size(), 4u);
    EXPECT_EQ(desktop.clipboard[0].MimeType, kMimePlainText);
    EXPECT_EQ(desktop.clipboard[0].Bytes, std::string("编号\t名称\r\n01\t内科\r\n02\t外科 "));
    EXPECT_EQ(desktop.clipboard[1].MimeType, kMimeCsv);
    EXPECT_EQ(desktop.clipboard[2].MimeType, kMimeRtf);
    EXPECT_EQ(ReadVCLDBIF(desktop.clipboard[3].Bytes).Rows.size(), 2u);

    // One row picked with Ctrl+click in the indicator column, then Ctrl+C on the grid.
    desktop.clipboard.clear();
    TDBGridEh& g = grid->Grid();
    Click(grid->viewport(), Cell(0, 0));
    ASSERT_EQ(g.Selection().Rows().Count(), 0);
    Click(grid->viewport(), QPoint(TDBGridEh::IndicatorWidth / 2, Cell(0, 1).y()), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(g.Selection().Rows().Count(), 1);
    const int current = g.DataSet()->RecNo();
    // Ctrl+C is the copy action's shortcut on the grid alone, so the editors keep their own.
    Key(grid, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(desktop.clipboard.size(), 4u);
    EXPECT_EQ(desktop.clipboard[0].Bytes, std::string("编号\t名称\r\n02\t外科 "));
    // The selection and the current record are as they were.
    EXPECT_EQ(g.Selection().Rows().Count(), 1);
    EXPECT_EQ(g.DataSet()->RecNo(), current);
    // In the query's text box Ctrl+C is the editor's own.
    desktop.clipboard.clear();
    auto* memo = main->findChild<QWidget*>(QStringLiteral("Memo1"));
    Click(memo, QPoint(5, 5));
    Key(memo, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(desktop.clipboard.empty());
}

TEST_F(GridCommands, CtrlInsertCopiesAsCtrlCDoes)
{
    Key(grid, Qt::Key_A, Qt::ControlModifier);
    Key(grid, Qt::Key_C, Qt::ControlModifier);
    const auto byCtrlC = desktop.clipboard;
    ASSERT_FALSE(byCtrlC.empty());
    desktop.clipboard.clear();
    Key(grid, Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(desktop.clipboard.size(), byCtrlC.size());
    for (std::size_t i = 0; i < byCtrlC.size(); ++i) {
        EXPECT_EQ(desktop.clipboard[i].MimeType, byCtrlC[i].MimeType);
        EXPECT_EQ(desktop.clipboard[i].Bytes, byCtrlC[i].Bytes);
    }
    // In the query's text box the key stays the editor's own.
    desktop.clipboard.clear();
    auto* memo = main->findChild<QWidget*>(QStringLiteral("Memo1"));
    Click(memo, QPoint(5, 5));
    Key(memo, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_TRUE(desktop.clipboard.empty());
}

TEST_F(GridCommands, TransferToExcelWritesTheSelectionAndOpensIt)
{
    Trigger("A_saveAsXLS");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(desktop.opened.empty());

    Trigger("A_SelAll");
    Trigger("A_saveAsXLS");
    const std::string xls = (folder / "temp.xls").string();
    ASSERT_EQ(desktop.opened, std::vector<std::string>{xls});
    EXPECT_EQ(warnings.size(), 1u);
    if (SofficeAvailable()) {
        const auto cells = CalcCells(xls);
        EXPECT_EQ(cells, (std::vector<std::vector<std::string>>{{"编号", "名称"}, {"01", "内科"}, {"02", "外科 "}}));
    }

    // Nothing opens it: the window says where the file is.
    desktop.canOpen = false;
    Trigger("A_saveAsXLS");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings.back().find(xls), std::string::npos) << warnings.back();
}

TEST_F(GridCommands, WorkbookWhenChosen)
{
    WriteGb(folder / "vantaro.ini", "[system]\r\nExportXlsx=1\r\nDateMask=yyyy-mm-dd\r\n");
    Trigger("A_SelAll");
    Trigger("A_saveAsXLS");
    ASSERT_EQ(desktop.opened, std::vector<std::string>{(folder / "temp.xlsx").string()});
    EXPECT_FALSE(std::filesystem::exists(folder / "temp.xls"));
}

TEST_F(GridCommands, GridSettingsSaveAndLoadBesideTheQuery)
{
    TDBGridEh& g = grid->Grid();
    g.Columns().BeginUpdate();
    g.Columns()[1].SetWidth(123);
    g.Columns()[0].SetVisible(false);
    g.Columns().EndUpdate();
    Trigger("N8");
    const auto gs = folder / "查询库" / "科室.gs";
    ASSERT_TRUE(std::filesystem::exists(gs));

    g.Columns().Clear();
    ASSERT_TRUE(g.Columns()[0].Visible());
    Trigger("N9");
    ASSERT_EQ(g.Columns().Count(), 2);
    EXPECT_FALSE(g.Columns()[0].Visible());
    EXPECT_EQ(g.Columns()[1].Width(), 123);

    // Another query without a file of its own: the platform's file-open error, columns unchanged.
    WriteGb(folder / "查询库" / "另一个.qry", "select 名称 from 科室表\r\n");
    main->FillTree();
    auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    const auto other = tree->findItems(QStringLiteral("另一个"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(other.isEmpty());
    main->SelectNode(other.first());
    errors.clear();
    Trigger("N9");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(g.Columns().Count(), 2);
}

TEST_F(GridCommands, SettingsDialogOpensOnTheResultGrid)
{
    WhenModal<TSELECTFIELDS>([this](TSELECTFIELDS& dialog) {
        EXPECT_EQ(dialog.Grid(), &grid->Grid());
        auto* checks = dialog.findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
        EXPECT_EQ(checks->count(), 2);
        dialog.accept();
    });
    Trigger("A_set");
}

} // namespace
