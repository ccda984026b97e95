// The main window's query and dictionary commands driven as an operator drives them: the menus
// clicked, the text typed, through the window system.
#include "AppFixture.h"

#include "app/TDictEdit.h"
#include "app/TMain.h"
#include "app/TcustomParam.h"
#include "support/WindowInput.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

using namespace vantaro;
using namespace vantaro::test;

namespace {

// Both overloads read their argument as UTF-8, so the Chinese literals in this file and folder
// paths compare equal to what the widgets show.
QString Q(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Each test gets its own shown, active TMain over the fixture's program folder. TearDown destroys
// the window before ProgramFolder::TearDown runs, so the window is gone before the base fixture's
// teardown.
class MainWindowInput : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        main = std::make_unique<TMain>(Folder());
        main->show();
        // The helpers below click and type through the window system, so the window is made active
        // before any input is sent.
        QApplication::setActiveWindow(main.get());
        tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    }
    void TearDown() override
    {
        main.reset();
        ProgramFolder::TearDown();
    }

    // Clicks a menu of the menu bar, then an item of it.
    void Choose(const char* menu, const char* item)
    {
        QMenuBar* bar = main->menuBar();
        QAction* top = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == Q(menu))
                top = a;
        ASSERT_NE(top, nullptr) << menu;
        Click(bar, bar->actionGeometry(top).center());
        QMenu* popup = top->menu();
        ASSERT_TRUE(popup->isVisible()) << menu;
        for (QAction* a : popup->actions())
            if (a->text() == Q(item)) {
                Click(popup, popup->actionGeometry(a).center());
                return;
            }
        // No item of the opened menu has that caption.
        FAIL() << item;
    }

    // Clicks the centre of the first item anywhere in the tree whose text matches exactly, so the
    // tree's own click handling does the selecting, as it would for an operator.
    void Select(const char* name)
    {
        const auto items = tree->findItems(Q(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << name;
        Click(tree->viewport(), tree->visualItemRect(items.first()).center());
    }

    QString Title() const { return main->findChild<QLabel*>(QStringLiteral("Panel13"))->text(); }
    int ShownParams() const
    {
        int n = 0;
        for (int i = 0; i < kSlotCount; ++i)
            n += main->ParamControl(i)->isVisible() ? 1 : 0;
        return n;
    }

    std::unique_ptr<TMain> main;
    QTreeWidget* tree = nullptr;
};

TEST_F(MainWindowInput, ANewQuerySavedIsChosenInTheTreeWithItsOwnPanel)
{
    Select("门诊日报");
    ASSERT_EQ(Title(), Q("门诊日报"));
    ASSERT_EQ(ShownParams(), 6);

    const std::filesystem::path path = folder / "查询库" / "新的.qry";
    // Stands in for the file dialog: the new query is given this path with no window opened.
    main->AskNewQueryPath = [&]() -> std::optional<std::string> { return path.string(); };
    Choose("查询", "新建查询(&N)");
    // The old title and parameters are gone: the new query has nothing yet.
    EXPECT_EQ(Title(), Q("新的"));
    EXPECT_EQ(main->windowTitle(), Q("报表 - 新的"));
    EXPECT_EQ(ShownParams(), 0);
    EXPECT_EQ(tree->currentItem(), nullptr);

    auto* memo = main->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    Click(memo, QPoint(10, 10));
    Type(memo, Q("select 名称 from 科室表 where 1=1 {and 名称 like <0|名称|MC|%|>}"));
    Choose("查询", "保存查询");
    ASSERT_TRUE(errors.empty()) << errors.front();
    // The typed text is written in the GB encoding and ends with a "\r\n".
    EXPECT_EQ(ReadBytes(path), EncodeText("select 名称 from 科室表 where 1=1 {and 名称 like <0|名称|MC|%|>}\r\n", TextEncoding::Gb));
    EXPECT_EQ(main->statusBar()->currentMessage(), Q("已写入 " + path.string()));
    // In the tree without 刷新列表, chosen, with the panel of what was saved.
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), Q("新的"));
    EXPECT_EQ(Title(), Q("新的"));
    EXPECT_EQ(ShownParams(), 1);
    // The typed text's one placeholder, <0|名称|MC|%|>, fills slot 0, and the "%" in it becomes that
    // control's starting value.
    EXPECT_EQ(main->ParamControl(0)->EditString(), "%");

    // Saving a query the tree has already says so too, and changes nothing else.
    Select("无参数");
    Choose("查询", "保存查询");
    EXPECT_EQ(main->statusBar()->currentMessage(), Q("已写入 " + (folder / "查询库" / "无参数.qry").string()));
    EXPECT_EQ(tree->currentItem()->text(0), Q("无参数"));
}

TEST_F(MainWindowInput, SavingTheDictionarySaysWhereItWasWritten)
{
    // The handler is registered before the menu is chosen, because opening the dictionary editor
    // modally blocks the Choose call until Escape closes it. Button1 loads 6 lines and Button5
    // writes dict.dat.
    WhenModal<TDictEdit>([&](TDictEdit& editor) {
        Click(editor.findChild<QPushButton*>(QStringLiteral("Button1")), QPoint(5, 5));
        EXPECT_EQ(editor.LineCount(), 6);
        Click(editor.findChild<QPushButton*>(QStringLiteral("Button5")), QPoint(5, 5));
        auto* bar = editor.findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
        EXPECT_EQ(bar ? bar->currentMessage() : QString(), Q("已写入 " + (folder / "dict.dat").string()));
        Key(&editor, Qt::Key_Escape);
    });
    Choose("字典", "编辑字典");
    EXPECT_FALSE(main->DictEdit()->isVisible());
}

} // namespace
