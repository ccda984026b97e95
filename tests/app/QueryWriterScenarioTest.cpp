// The query writer's tasks, done as a user does them: mouse and keys through the window system only.
// A new query is typed with a parameter, saved, picked and run; a dictionary line is added and saved;
// a setting is changed and cancelled, then changed and kept. Each checks what the user gets: the file
// read back, the rows of the run, the dialog as it reopens.
#include "AppFixture.h"
#include "support/WindowInput.h"

#include "app/Dictionary.h"
#include "app/TDictEdit.h"
#include "app/TMain.h"
#include "app/TSetDialog.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "base/TextOps.h"
#include "db/Query.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <qpa/qwindowsysteminterface.h>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

using namespace vantaro;
using namespace vantaro::test;

namespace {

class QueryWriterScenario : public ProgramFolder {
protected:
    void SetUp() override
    {
        ProgramFolder::SetUp();
        main = std::make_unique<TMain>(Folder());
        main->resize(1100, 700);
        main->show();
        ASSERT_TRUE(WaitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
        bar = main->findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
    }
    void TearDown() override
    {
        main.reset();
        ProgramFolder::TearDown();
    }

    std::unique_ptr<TMain> main;
    QMenuBar* bar = nullptr;
};

TEST_F(QueryWriterScenario, NewQueryWithAParameterIsSavedShownAndRun)
{
    // 新建查询 asks where the query goes: the name typed in the file dialog.
    WhenModal<QFileDialog>([](QFileDialog& d) {
        Type(&d, QStringLiteral("编号查询"));
        Key(&d, Qt::Key_Return);
    });
    ChooseFromMenuBar(bar, QStringLiteral("查询"), QStringLiteral("新建查询"));
    auto* sql = main->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    EXPECT_TRUE(sql->toPlainText().isEmpty());

    Click(sql->viewport(), QPoint(20, 10));
    const QString text = QStringLiteral("select 编号, 名称 from 科室表 where 1=1\n{and 编号=<0|编号|MC|02|>}");
    Type(sql, text);
    ChooseFromMenuBar(bar, QStringLiteral("查询"), QStringLiteral("保存查询"));
    const auto path = folder / "查询库" / "编号查询.qry";
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ReadTextFile(path.string()).text, QString(text + QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdString());

    // The tree shows the new query; picked, its parameter shows its default, and F5 runs it.
    auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    const auto items = tree->findItems(QStringLiteral("编号查询"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(tree->currentItem(), items.first());
    tree->scrollToItem(items.first());
    Click(tree->viewport(), tree->visualItemRect(items.first()).center());
    Key(tree, Qt::Key_F5);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_TRUE(main->Query1().Active());
    EXPECT_EQ(main->Query1().RecordCount(), 1);
    main->Query1().First();
    EXPECT_EQ(main->Query1().FieldByName("名称").AsString(), "外科 ");
}

TEST_F(QueryWriterScenario, DictionaryLineAddedAndSavedIsInTheFile)
{
    WhenModal<TDictEdit>([](TDictEdit& d) {
        Click(d.findChild<QPushButton*>(QStringLiteral("Button1"))); // 打开
        auto* list = d.findChild<QTableWidget*>(QStringLiteral("ListBox1"));
        EXPECT_EQ(list->rowCount(), 6);
        Click(d.findChild<QPushButton*>(QStringLiteral("Button4"))); // 添加: the cursor goes to 标志
        Type(&d, QStringLiteral("XB"));
        Key(&d, Qt::Key_Tab);
        Key(&d, Qt::Key_Down); // 显示类型: from esDate to esString
        Click(d.findChild<QPushButton*>(QStringLiteral("Button3"))); // 保存
        Click(d.findChild<QPushButton*>(QStringLiteral("Button5"))); // 保存字典
        Key(&d, Qt::Key_Escape);
    });
    ChooseFromMenuBar(bar, QStringLiteral("字典"), QStringLiteral("编辑字典"));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    const std::vector<std::string> lines = SplitLines(ReadTextFile((folder / "dict.dat").string()).text);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "RQ;esDate;;");
    const TDictEntry added = ParseDictLine(lines[6]);
    EXPECT_EQ(added.Key, "XB");
    EXPECT_EQ(added.Style, "esString");
}

// A style changed and stored in the editor, then the window closed by its title bar's button and the
// change not saved: the reopened editor and the file show the entry as it was.
TEST_F(QueryWriterScenario, DictionaryEditsAbandonedAtTheCloseButtonAreDropped)
{
    const std::string before = ReadBytes(folder / "dict.dat");
    bool asked = false;
    WhenModal<TDictEdit>([&](TDictEdit& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("编辑字典"));
        Click(d.findChild<QPushButton*>(QStringLiteral("Button1"))); // 打开
        auto* table = d.findChild<QTableWidget*>(QStringLiteral("ListBox1"));
        ASSERT_NE(table, nullptr);
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers << table->horizontalHeaderItem(c)->text();
        EXPECT_EQ(headers, (QStringList{QStringLiteral("代码"), QStringLiteral("名称"), QStringLiteral("类型"), QStringLiteral("SQL")}));
        ASSERT_EQ(table->rowCount(), 6);
        // The columns, not the file's padded line: the key, the parameters using it, the style by name.
        EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("RQ"));
        EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("开始日期、结束日期"));
        EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("日期"));
        EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("select 编号,名称 from 科室表 order by 编号"));
        // MC (a text) becomes a number: its row clicked, the style chosen by the keys, stored.
        EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("MC"));
        Click(table->viewport(), table->visualItemRect(table->item(3, 0)).center());
        EXPECT_EQ(d.KeyEdit()->text(), QStringLiteral("MC"));
        Key(&d, Qt::Key_Tab);
        for (int i = 0; i < 3; ++i)
            Key(&d, Qt::Key_Down);
        EXPECT_EQ(d.StyleBox()->currentText(), QStringLiteral("数字"));
        Click(d.findChild<QPushButton*>(QStringLiteral("Button3"))); // 保存(&S)
        EXPECT_EQ(table->item(3, 2)->text(), QStringLiteral("数字"));
        Snapshot(&d, "dictionary-editor.png");
        // The title bar's close button: asked, and not saved.
        WhenModal<QMessageBox>(
            [&](QMessageBox& box) {
                asked = true;
                for (QAbstractButton* b : box.buttons())
                    if (b->text().startsWith(QStringLiteral("不保存")))
                        Click(b);
            },
            "AskSaveDictionary");
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(d.windowHandle());
    });
    ChooseFromMenuBar(bar, QStringLiteral("字典"), QStringLiteral("编辑字典"));
    EXPECT_TRUE(asked);
    EXPECT_FALSE(main->DictEdit()->isVisible());
    EXPECT_EQ(ReadBytes(folder / "dict.dat"), before);

    // Reopened: the entry as the file has it, and 保存字典 would write nothing else.
    WhenModal<TDictEdit>([&](TDictEdit& d) {
        auto* table = d.findChild<QTableWidget*>(QStringLiteral("ListBox1"));
        ASSERT_EQ(table->rowCount(), 6);
        EXPECT_EQ(table->item(3, 2)->text(), QStringLiteral("文本"));
        EXPECT_FALSE(d.Modified());
        Key(&d, Qt::Key_Escape);
    });
    ChooseFromMenuBar(bar, QStringLiteral("字典"), QStringLiteral("编辑字典"));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The queries run are listed in the 文件 menu, newest first, for this user: after the program starts
// again the list is there, and an entry chosen picks its query.
TEST_F(QueryWriterScenario, RecentFilesAreListedInTheFileMenuAcrossStarts)
{
    WriteGb(folder / "查询库" / "科室.qry", "select 编号, 名称 from 科室表\r\n");
    ChooseFromMenuBar(bar, QStringLiteral("操作"), QStringLiteral("刷新列表"));
    auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    auto run = [&](const char* name) {
        const auto items = tree->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        Click(tree->viewport(), tree->visualItemRect(items.first()).center());
        Key(tree, Qt::Key_F5);
    };
    run("无参数");
    run("科室");
    ASSERT_TRUE(errors.empty()) << errors.front();
    // Started again: the menu shows what was run, newest first.
    main = std::make_unique<TMain>(Folder());
    main->resize(1100, 700);
    main->show();
    ASSERT_TRUE(WaitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
    bar = main->findChild<QMenuBar*>(QStringLiteral("MainMenu1"));
    tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_TRUE(ChooseFromMenuBar(bar, QStringLiteral("文件"), QStringLiteral("最近打开的文件")));
    auto* recent = main->findChild<QMenu*>(QStringLiteral("RecentFiles"));
    ASSERT_NE(recent, nullptr);
    ASSERT_TRUE(WaitFor([&] { return recent->isVisible(); }));
    Snapshot(main.get(), "recent-files-window.png");
    Snapshot(recent, "recent-files-menu.png");
    QStringList entries;
    for (QAction* a : recent->actions())
        if (!a->isSeparator())
            entries << a->text();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries[0], QStringLiteral("&1 科室.qry"));
    EXPECT_EQ(entries[1], QStringLiteral("&2 无参数.qry"));
    EXPECT_EQ(recent->actions()[0]->toolTip(), QString::fromStdString((folder / "查询库" / "科室.qry").string()));
    // The second entry chosen: its query is the one picked.
    Click(recent, recent->actionGeometry(recent->actions()[1]).center());
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("无参数"));
    EXPECT_EQ(main->CurrentQueryPath(), (folder / "查询库" / "无参数.qry").string());
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(QueryWriterScenario, SettingsCancelledAreForgottenAndKeptOnesAreStored)
{
    const std::string ini = (folder / "vantaro.ini").string();
    QPoint firstPlace;
    auto typeMask = [](QDialog& d, const QString& mask) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("DateMask"));
        ClickTabOf(d.findChild<QTabWidget*>(QStringLiteral("PageControl1")), edit);
        Click(edit);
        Key(&d, Qt::Key_A, Qt::ControlModifier);
        Type(&d, mask);
        return edit;
    };
    // Changed, then Esc.
    WhenModal<TSetDialog>([&](TSetDialog& d) {
        firstPlace = d.pos();
        EXPECT_EQ(typeMask(d, QStringLiteral("yyyy/mm/dd"))->text(), QStringLiteral("yyyy/mm/dd"));
        Key(&d, Qt::Key_Escape);
    });
    ChooseFromMenuBar(bar, QStringLiteral("系统"), QStringLiteral("设置"));
    EXPECT_EQ(ReadIniString(ini, "system", "DateMask"), "yyyy-mm-dd");

    // Reopened in the same place, it shows what is stored; changed again and 确定 keeps the change.
    WhenModal<TSetDialog>([&](TSetDialog& d) {
        EXPECT_EQ(d.pos(), firstPlace);
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("DateMask"));
        EXPECT_EQ(edit->text(), QStringLiteral("yyyy-mm-dd"));
        typeMask(d, QStringLiteral("dd.mm.yyyy"));
        Click(d.findChild<QPushButton*>(QStringLiteral("B_OK")));
    });
    ChooseFromMenuBar(bar, QStringLiteral("系统"), QStringLiteral("设置"));
    EXPECT_EQ(ReadIniString(ini, "system", "DateMask"), "dd.mm.yyyy");
    // 取消 after a change: the stored value stays.
    WhenModal<TSetDialog>([&](TSetDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("DateMask"))->text(), QStringLiteral("dd.mm.yyyy"));
        typeMask(d, QStringLiteral("x"));
        Click(d.findChild<QPushButton*>(QStringLiteral("B_Cancel")));
    });
    ChooseFromMenuBar(bar, QStringLiteral("系统"), QStringLiteral("设置"));
    EXPECT_EQ(ReadIniString(ini, "system", "DateMask"), "dd.mm.yyyy");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
