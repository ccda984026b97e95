// The grid's commands in the main window: copy, grid settings files and "传输到EXCEL", driven through
// their actions on a real query result.
#include "AppFixture.h"

#include "../gridprint/ExportFixture.h"
#include "app/ErrorReport.h"
#include "app/TMain.h"
#include "app/TSELECTFIELDS.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridEhWidget.h"
#include "gridprint/ExportVCLDBIF.h"
#include "platform/Desktop.h"

#include <QAction>
#include <QListWidget>
#include <QTimer>
#include <QShortcutEvent>
#include <QTreeWidget>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Records what the window asks of the desktop.
class RecordingDesktop : public Desktop {
public:
    std::vector<ClipboardItem> clipboard;
    std::vector<std::string> opened;
    bool canOpen = true;
    void SetClipboard(const std::vector<ClipboardItem>& items) override { clipboard = items; }
    std::string ClipboardData(const std::string&) override { return {}; }
    bool OpenDocument(const std::string& path) override
    {
        opened.push_back(path);
        return canOpen;
    }
};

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

    RecordingDesktop desktop;
    Desktop* previous = nullptr;
    std::vector<std::string> warnings;
    std::unique_ptr<TMain> main;
    TDBGridEhWidget* grid = nullptr;
};

TEST_F(GridCommands, CopyPutsTheSelectionOnTheClipboard)
{
    // Nothing selected: nothing copied.
    Trigger("A_copy");
    EXPECT_TRUE(desktop.clipboard.empty());

    Trigger("A_SelAll");
    Trigger("A_copy");
    ASSERT_EQ(desktop.clipboard.size(), 4u);
    EXPECT_EQ(desktop.clipboard[0].MimeType, kMimePlainText);
    EXPECT_EQ(desktop.clipboard[0].Bytes, std::string("编号\t名称\r\n01\t内科\r\n02\t外科 ") + '\0');
    EXPECT_EQ(desktop.clipboard[1].MimeType, kMimeCsv);
    EXPECT_EQ(desktop.clipboard[2].MimeType, kMimeRtf);
    EXPECT_EQ(ReadVCLDBIF(desktop.clipboard[3].Bytes).Rows.size(), 2u);

    // One row picked with Ctrl+click in the indicator column, then Ctrl+C on the grid.
    desktop.clipboard.clear();
    TDBGridEh& g = grid->Grid();
    g.Selection().Clear();
    g.Selection().Rows().Select(g.DataSet()->BookmarkAt(1), true);
    // Ctrl+C is the copy action's shortcut on the grid alone, so the editors keep their own.
    auto* copy = main->findChild<QAction*>(QStringLiteral("A_copy"));
    EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    EXPECT_EQ(copy->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_TRUE(grid->actions().contains(copy));
    QShortcutEvent shortcut(copy->shortcut(), false);
    QApplication::sendEvent(copy, &shortcut);
    ASSERT_EQ(desktop.clipboard.size(), 4u);
    EXPECT_EQ(desktop.clipboard[0].Bytes, std::string("编号\t名称\r\n02\t外科 ") + '\0');
    // The selection and the current record are as they were.
    EXPECT_EQ(g.Selection().Rows().Count(), 1);
    EXPECT_EQ(g.DataSet()->RecNo(), 1);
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
    QTimer::singleShot(0, [this] {
        auto* dialog = main->findChild<TSELECTFIELDS*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Grid(), &grid->Grid());
        auto* checks = dialog->findChild<QListWidget*>(QStringLiteral("CheckListBox1"));
        EXPECT_EQ(checks->count(), 2);
        dialog->accept();
    });
    Trigger("A_set");
}

} // namespace
