/*
 * Checks the main window, TMain, as its tests build it over the fixture's program folder: the
 * tree, captions, actions and configuration it starts with, and the parameter panel that selecting
 * a query builds from that query's placeholders. Other tests cover saving queries, the timed
 * double press on the tab row that maximises a tab, the focus colours, TcustomParam's edit-string
 * rules per style, and the pure placement functions FirstPlacement and FitOnScreen. Most tests
 * look up child widgets and actions by object name. Reported errors collect in the fixture's
 * errors vector, which the tests check for count and wording.
 */
#include "AppFixture.h"
#include "support/WaitFor.h"

#include "app/ParamLogic.h"
#include "app/TMain.h"
#include "app/TcustomParam.h"
#include "app/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTreeWidget>

#include <cstdio>

using namespace vantaro;
using namespace vantaro::test;

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

// Looks up a named child of type T. When the name is absent, it records a non-fatal failure and
// returns nullptr, so the test carries on and reports every missing name.
template <class T = QWidget>
T* Find(QWidget& w, const char* name)
{
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Returns the first exact match anywhere in TreeView1, or nullptr when there is none.
QTreeWidgetItem* Node(TMain& main, const char* text)
{
    auto* tree = Find<QTreeWidget>(main, "TreeView1");
    const auto items = tree->findItems(Q(text), Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

// Today as YYYY-MM-DD, for example 2003-10-01, the date part that the date parameters start with.
std::string TodayText()
{
    const TCalendarDate t = CurrentDate();
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
    return buf;
}

// Sends only a key press, straight to the widget through sendEvent. It is handled at once and
// needs no active window or key release.
void Key(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// MainWindowWithoutDatabase clears withDatabase before ProgramFolder::SetUp, which is where the
// folder is prepared, so its window starts with a failing connection.
class MainWindow : public ProgramFolder {};

class MainWindowWithoutDatabase : public ProgramFolder {
protected:
    void SetUp() override
    {
        withDatabase = false;
        ProgramFolder::SetUp();
    }
};

} // namespace

TEST_F(MainWindow, StartsWithTreeHospitalNameAndConfiguration)
{
    TMain main(Folder());
    main.show();
    // front() is reached only when there is an error.
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(main.windowTitle(), Q("报表"));
    EXPECT_EQ(main.HospitalName(), "示范人民医院");
    EXPECT_TRUE(main.ShadingFlag());
    EXPECT_TRUE(main.AutoFitWidthAtStart());

    auto* tree = Find<QTreeWidget>(main, "TreeView1");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), Q("所有报表"));
    QStringList names;
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->text(0);
    EXPECT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains(Q("门诊日报")));

    EXPECT_EQ(Find<QLabel>(main, "Panel13")->text(), Q("你还没有选择报表"));
    EXPECT_EQ(Find<QPushButton>(main, "B_Execute")->text(), Q("查询(F5)"));
    EXPECT_EQ(Find<QPushButton>(main, "B_Report")->text(), Q("报表(&F8)"));
    // Each name only has to exist; Find records any that is missing.
    for (const char* name : {"Panel12", "Panel14", "Panel4", "Panel5", "Panel9", "Panel10", "Panel11", "ScrollBox2",
                             "Memo1", "Memo2", "PageControl1", "TabSheet1", "TabSheet2", "TabSheet3", "DBGridEh1",
                             "frPreview1", "StatusBar1", "Splitter1", "Splitter2"})
        Find(main, name);
    const std::pair<const char*, const char*> captions[] = {
        {"A_Exec", "查询"}, {"A_report", "报表(&F8)"}, {"A_newQry", "新建查询(&N)"}, {"A_SelAll", "全选"},
        {"N11", "设置"}, {"N3", "退出"}, {"N19", "刷新列表"}, {"N6", "编辑字典"}, {"design1", "设计"},
        {"N21", "保存查询"}, {"N23", "设计报表"}, {"N24", "保存报表"}, {"A_print", "打印网格"}};
    for (const auto& [name, caption] : captions) {
        auto* a = main.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(), Q(caption)) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    // The grid's copy, settings, Excel and settings-file commands work.
    for (const char* name : {"A_copy", "A_set", "A_saveAsXLS", "N8", "N9"}) {
        auto* a = main.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    auto* popup = main.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    ASSERT_NE(popup, nullptr);
    QStringList order;
    // Separators are written as "|", so the menu's order and grouping compare as one string.
    for (QAction* a : popup->actions())
        order << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("A_SelAll A_copy | A_set | A_print | A_saveAsXLS | N8 N9"));
    EXPECT_EQ(main.findChild<QAction*>(QStringLiteral("A_SelAll"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
}

TEST_F(MainWindowWithoutDatabase, ConnectionFailureStillOpensTheWindow)
{
    TMain main(Folder());
    main.show();
    // The failed connection is reported once. The window still opens, and the query tree is filled
    // even though the later configuration steps are skipped.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(main.isVisible());
    // The steps after the failing one are skipped.
    EXPECT_FALSE(main.ShadingFlag());
    EXPECT_FALSE(main.AutoFitWidthAtStart());
    EXPECT_NE(Node(main, "门诊日报"), nullptr);
}

TEST_F(MainWindow, SelectingAQueryBuildsItsParameterPanel)
{
    TMain main(Folder());
    main.show();
    main.SelectNode(Node(main, "门诊日报"));
    ASSERT_TRUE(errors.empty()) << errors.front();

    EXPECT_EQ(Find<QLabel>(main, "Panel13")->text(), Q("门诊日报"));
    EXPECT_TRUE(Find<QPlainTextEdit>(main, "Memo1")->toPlainText().startsWith(Q("select * from 门诊 where 1=1\n{and")));
    // The memo keeps its newlines, but the text to run has its carriage returns removed.
    EXPECT_EQ(main.QueryText().find('\r'), std::string::npos);
    EXPECT_EQ(main.ParameterCount(), 6);
    EXPECT_EQ(Find(main, "Panel5")->height(), ParamPanelHeight(6));

    struct Expect {
        int slot;
        TEditStyle style;
        const char* tip;
        std::string value;
        int top;
    };
    const std::string today = TodayText();
    // Each slot lies 30 pixels below the previous one, so its top is slot × 30. The two date slots
    // start from today at 00:00:00 and 23:59:59.
    const Expect expected[] = {
        {0, TEditStyle::esDate, "开始日期", today + " 00:00:00", 0},
        {1, TEditStyle::esDate, "结束日期", today + " 23:59:59", 30},
        {2, TEditStyle::esString, "名称", "%", 60},
        {3, TEditStyle::esCombobox, "科室", "", 90},
        {4, TEditStyle::esCheckBox, "急诊", "1", 120},
        {5, TEditStyle::esStringList, "类型", "外科", 150},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.slot);
        TcustomParam* control = main.ParamControl(e.slot);
        EXPECT_TRUE(control->isVisible());
        EXPECT_EQ(control->Style(), e.style);
        EXPECT_EQ(control->Tip(), e.tip);
        EXPECT_EQ(control->EditString(), e.value);
        EXPECT_EQ(control->pos(), QPoint(0, e.top));
        EXPECT_EQ(control->size(), QSize(293, 30));
        EXPECT_EQ(control->Caption()->pos(), QPoint(5, 10));
        QWidget* editor = control->CurrentEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->pos(), QPoint(100, 5));
        // A check box editor is 20 wide; every other editor is 140.
        EXPECT_EQ(editor->width(), e.style == TEditStyle::esCheckBox ? 20 : 140);
    }
    // The query has six placeholders, so slots 0 to 5 are used and slot 6 stays hidden.
    EXPECT_FALSE(main.ParamControl(6)->isVisible());

    // Value lists come from the dictionary's SQL; a combo box list starts with an empty entry.
    QComboBox* combo = main.ParamControl(3)->ComboBox();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    // The combo box starts with an empty entry. CodeList runs parallel to it, with "" for that
    // entry, so index i gives item i's code: 内科 → 01, 外科 → 02.
    EXPECT_EQ(items, (QStringList{QString(), Q("内科"), Q("外科")}));
    EXPECT_EQ(main.Slots()[3].CodeList, (std::vector<std::string>{"", "01", "02"}));
    // A string list gets no empty entry, so only its two values are listed.
    EXPECT_EQ(main.ParamControl(5)->ComboBox()->count(), 2);
}

TEST_F(MainWindow, RememberedStartAndEndValuesOpenTheFlaggedParameters)
{
    TMain main(Folder());
    // Remembered values are set before selecting, and they replace the today-based defaults of the
    // two date slots.
    main.SetRemembered("2003-10-01 00:00:00", "2003-10-31 23:59:59");
    main.SelectNode(Node(main, "门诊日报"));
    EXPECT_EQ(main.ParamControl(0)->EditString(), "2003-10-01 00:00:00");
    EXPECT_EQ(main.ParamControl(1)->EditString(), "2003-10-31 23:59:59");
}

TEST_F(MainWindow, SelectingAnotherQueryHidesTheOldControls)
{
    TMain main(Folder());
    main.show();
    main.SelectNode(Node(main, "门诊日报"));
    main.SelectNode(Node(main, "无参数"));
    EXPECT_EQ(main.ParameterCount(), 0);
    // With no parameters the panel falls to 28 pixels, and every slot is hidden.
    EXPECT_EQ(Find(main, "Panel5")->height(), 28);
    for (int i = 0; i < kSlotCount; ++i)
        EXPECT_FALSE(main.ParamControl(i)->isVisible()) << i;

    // The root has no file: the title falls back, nothing else changes.
    main.SelectNode(Node(main, "门诊日报"));
    main.SelectNode(Node(main, "所有报表"));
    EXPECT_EQ(Find<QLabel>(main, "Panel13")->text(), Q("你还没有选择报表"));
    EXPECT_EQ(main.ParameterCount(), 6);
    EXPECT_TRUE(main.ParamControl(0)->isVisible());
}

TEST_F(MainWindow, PlaceholderIndexOutsideTheSlotsIsReportedAndOverwritesNothing)
{
    TMain main(Folder());
    main.show();
    main.SelectNode(Node(main, "门诊日报"));
    // Kept so the test can show that slot 5 is not overwritten by the bad placeholder.
    const std::string typeTip = main.Slots()[5].Tip;
    // Selection through the tree, so the error reaches the one handler.
    auto* tree = Find<QTreeWidget>(main, "TreeView1");
    // The query 越界 holds <8|乙|MC||>, whose index 8 is outside the slots. The error names both the
    // query and the placeholder, and no slot takes the tip 乙.
    emit tree->itemClicked(Node(main, "越界"), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("越界"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("<8|乙|MC||>"), std::string::npos) << errors[0];
    for (const TQryPack& slot : main.Slots())
        EXPECT_NE(slot.Tip, "乙");
    EXPECT_EQ(main.Slots()[5].Tip, typeTip);
    EXPECT_TRUE(main.isVisible());
}

// Example for 1920×1040: four fifths give 1536×832, and centring puts it at (1920−1536)/2 = 192
// and (1040−832)/2 = 104. The tree gets at least 161, and at most a third of the width, 1024/3 =
// 341 on a 1280×800 screen. On 800×600 the design size of 688×480 wins, centred at 56, 60.
TEST(WindowPlacement, FirstSizeFitsTheScreenAndTheTreeItsNames)
{
    struct Case {
        TScreenArea screen;
        int treeContent;
        int left, top, width, height, tree;
    } cases[] = {
        {{0, 0, 1920, 1040}, 150, 192, 104, 1536, 832, 161},   // four fifths, centred; tree at least 161
        {{0, 0, 1920, 1040}, 260, 192, 104, 1536, 832, 260},   // wide enough for the longest name
        {{0, 0, 1280, 800}, 900, 128, 80, 1024, 640, 341},     // but at most a third
        {{0, 0, 800, 600}, 100, 56, 60, 688, 480, 161},        // never below the design size
        {{100, 50, 640, 400}, 100, 100, 50, 640, 400, 161},    // nor beyond a small screen
    };
    for (const Case& c : cases) {
        const TWindowPlacement p = FirstPlacement(c.screen, c.treeContent);
        EXPECT_EQ((std::vector<int>{p.Left, p.Top, p.Width, p.Height}), (std::vector<int>{c.left, c.top, c.width, c.height}))
            << c.screen.Width;
        ASSERT_EQ(p.TreeSplit.size(), 2u);
        EXPECT_EQ(p.TreeSplit[0], c.tree) << c.screen.Width;
    }
    // A placement from a larger screen or a monitor now gone comes back onto this one.
    TWindowPlacement far;
    far.Left = 3000;
    far.Top = -200;
    far.Width = 2400;
    far.Height = 300;
    // Expected result: the window is narrowed to the screen's 1280 and brought to the screen's
    // origin, and its height of 300 comes back as 420.
    const TWindowPlacement fitted = FitOnScreen(far, {0, 0, 1280, 800});
    EXPECT_EQ((std::vector<int>{fitted.Left, fitted.Top, fitted.Width, fitted.Height}), (std::vector<int>{0, 0, 1280, 420}));
}

TEST_F(MainWindow, RemembersItsPlacementPerUser)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        TMain main(Folder());
        main.show();
        // The first time: the sensible size, the tree showing whole names.
        const TWindowPlacement first = FirstPlacement({screen.left(), screen.top(), screen.width(), screen.height()}, 0);
        EXPECT_EQ(main.size(), QSize(first.Width, first.Height));
        auto* tree = Find<QTreeWidget>(main, "TreeView1");
        // The tree is at least as wide as its column's size hint, so whole names show.
        EXPECT_GE(tree->width(), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0));
        main.setGeometry(screen.left() + 10, screen.top() + 20, 700, 450);
        Find<QSplitter>(main, "Splitter1")->setSizes({230, 462});
        // The second window below reads back what this one left on closing, and the user settings
        // file holds the same width and the non-maximised state.
        main.close();
    }
    TMain main(Folder());
    main.show();
    EXPECT_EQ(main.geometry().size(), QSize(700, 450));
    EXPECT_EQ(Find<QSplitter>(main, "Splitter1")->sizes().front(), 230);
    const auto saved = ReadWindowPlacement(UserSettings(UserSettings::DefaultPath()));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->Width, 700);
    EXPECT_FALSE(saved->Maximized);
}

TEST_F(MainWindow, SaveQueryWritesTheMemoAtomicallyInTheFileEncoding)
{
    TMain main(Folder());
    // With no query chosen yet there is nothing to save to: the operator is told so.
    main.findChild<QAction*>(QStringLiteral("N21"))->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("还没有选择查询"), std::string::npos) << errors[0];
    errors.clear();
    main.SelectNode(Node(main, "无参数"));
    Find<QPlainTextEdit>(main, "Memo1")->setPlainText(Q("select 名称\nfrom 科室表"));
    main.SaveQuery();
    // The memo's "\n" line breaks are written as "\r\n", a final "\r\n" is added, and the text is
    // encoded as GB.
    EXPECT_EQ(ReadBytes(folder / "查询库" / "无参数.qry"), EncodeText("select 名称\r\nfrom 科室表\r\n", TextEncoding::Gb));
    EXPECT_EQ(main.QueryText(), "select 1 "); // the run uses the text read at selection

    // The path from the dialog ends in .txt, and the query file is given the .qry extension
    // instead.
    main.AskNewQueryPath = [&]() -> std::optional<std::string> { return (folder / "查询库" / "新查询.txt").string(); };
    main.NewQuery();
    EXPECT_EQ(main.CurrentQueryPath(), (folder / "查询库" / "新查询.qry").string());
    EXPECT_TRUE(Find<QPlainTextEdit>(main, "Memo1")->toPlainText().isEmpty());

    // Cancel changes nothing: the new query keeps its file and what was typed, and saves.
    Find<QPlainTextEdit>(main, "Memo1")->setPlainText(Q("select 2"));
    // Returning nullopt stands for a cancelled dialog.
    main.AskNewQueryPath = [] { return std::nullopt; };
    main.NewQuery();
    EXPECT_EQ(main.CurrentQueryPath(), (folder / "查询库" / "新查询.qry").string());
    EXPECT_EQ(Find<QPlainTextEdit>(main, "Memo1")->toPlainText(), Q("select 2"));
    main.findChild<QAction*>(QStringLiteral("N21"))->trigger();
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadBytes(folder / "查询库" / "新查询.qry"), "select 2\r\n");
}

TEST_F(MainWindow, QuickDoublePressMaximisesTheTabAndEscRestores)
{
    TMain main(Folder());
    main.show();
    QWidget* grid = Find(main, "DBGridEh1");
    QWidget* sheet1 = Find(main, "TabSheet1");
    auto* execute = Find<QPushButton>(main, "B_Execute");

    // TabPressed takes a time in milliseconds. Presses 180 ms apart count as a double press;
    // presses 300 ms apart do not, as the 9000/9300 pair below shows.
    main.TabPressed(5000);
    main.TabPressed(5180);
    // The caption keeps the program's name: the interval is nothing for the operator.
    EXPECT_EQ(main.windowTitle(), Q("报表"));
    EXPECT_EQ(execute->text(), Q("恢复(ESC)"));
    // Maximising moves the grid out of TabSheet1, keeps it visible, and hides Panel1.
    EXPECT_NE(grid->parentWidget(), sheet1);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(Find(main, "Panel1")->isVisible());

    // Escape sent to the memo restores the layout. B_Report then reads 报表(F8), without the "&" it
    // had at start.
    Key(Find(main, "Memo1"), Qt::Key_Escape);
    EXPECT_EQ(execute->text(), Q("查询(F5)"));
    EXPECT_EQ(Find<QPushButton>(main, "B_Report")->text(), Q("报表(F8)"));
    EXPECT_EQ(grid->parentWidget(), sheet1);
    EXPECT_TRUE(Find(main, "Panel1")->isVisible());

    // A slow second press does nothing.
    main.TabPressed(9000);
    main.TabPressed(9300);
    EXPECT_EQ(main.windowTitle(), Q("报表"));
    EXPECT_EQ(execute->text(), Q("查询(F5)"));
}

TEST_F(MainWindow, WithoutMaximisingTheButtonStillTurnsIntoRestore)
{
    // With DblClickMaxSize=0, a double press leaves the preview in TabSheet2, yet the current
    // tab's button still becomes restore, and clicking it only restores.
    WriteGb(folder / "vantaro.ini", "[system]\r\nDblClickMaxSize=0\r\n");
    TMain main(Folder());
    main.show();
    auto* pages = Find<QTabWidget>(main, "PageControl1");
    // Index 1 is the preview tab, whose button is B_Report.
    pages->setCurrentIndex(1);
    main.TabPressed(5000);
    main.TabPressed(5100);
    auto* report = Find<QPushButton>(main, "B_Report");
    EXPECT_EQ(report->text(), Q("恢复(ESC)"));
    EXPECT_EQ(Find(main, "frPreview1")->parentWidget(), Find(main, "TabSheet2"));
    report->click(); // restores instead of running the report
    EXPECT_EQ(report->text(), Q("报表(F8)"));
}

TEST_F(MainWindow, LeftPressesOnTheTabRowAreTimed)
{
    TMain main(Folder());
    main.show();
    // The presses are timed by a clock the test moves, so a loaded machine cannot slow them apart.
    std::uint32_t now = 70000;
    // The tab press timer reads this lambda, so the test sets each press's time through now.
    main.TabPresses().SetClock([&now] { return now; });
    QTabBar* bar = Find<QTabWidget>(main, "PageControl1")->tabBar();
    const QPoint at = bar->tabRect(0).center();
    // A full press and release with the left button, at the centre of tab 0, sent straight to the
    // tab bar.
    auto click = [&](std::uint32_t at_ms) {
        now = at_ms;
        QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(bar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(bar, &release);
    };
    auto* execute = Find<QPushButton>(main, "B_Execute");
    // Too slow: the second press does nothing.
    click(70000);
    // 300 ms after the first press is too slow. The next press, 120 ms after this one, pairs with
    // it instead.
    click(70300);
    EXPECT_NE(execute->text(), Q("恢复(ESC)"));
    // Quick enough: the tab is maximised.
    click(70420);
    EXPECT_EQ(execute->text(), Q("恢复(ESC)"));
    EXPECT_EQ(main.windowTitle(), Q("报表"));
}

TEST_F(MainWindow, EditorsTurnAquaWithTheFocusAndEnterMovesOn)
{
    TMain main(Folder());
    main.show();
    main.activateWindow();
    // Focus changes need an active window, so the test waits up to 2 s for it.
    ASSERT_TRUE(WaitFor([&] { return main.isActiveWindow(); }, 2000));
    main.SelectNode(Node(main, "门诊日报"));
    QLineEdit* first = main.ParamControl(0)->DateEditor();
    QLineEdit* second = main.ParamControl(1)->DateEditor();
    first->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(first->hasFocus());
    // The focused editor's base colour is aqua (0, 255, 255). Return moves focus to the next
    // slot's editor, which turns aqua while the previous one goes back to white.
    EXPECT_EQ(first->palette().color(QPalette::Base), QColor(0, 255, 255));
    Key(first, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(first->palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(second->palette().color(QPalette::Base), QColor(0, 255, 255));
}

TEST_F(MainWindow, DateEditorReadsBackWhatTheOperatorSees)
{
    TMain main(Folder());
    main.SelectNode(Node(main, "门诊日报"));
    TcustomParam* control = main.ParamControl(0);
    struct Case {
        const char* set;
        std::string value;
    } cases[] = {
        {"2003-10-11 ", "2003-10-11"},
        {"2003-10-12 08:30:00", "2003-10-12 08:30:00"},
        {"2000-01-01 00:00:00", ""},
        {"", ""},
        {"abc", ""},
    };
    // A trailing space leaves only the date; 2000-01-01 00:00:00, an empty text and text that is
    // not a date all read back as empty.
    for (const Case& c : cases) {
        control->SetEditString(c.set);
        EXPECT_EQ(control->EditString(), c.value) << c.set;
    }
}

TEST_F(MainWindow, EditStringFollowsTheStyle)
{
    TMain main(Folder());
    // No query is chosen, so slot 7 can be restyled freely.
    TcustomParam* control = main.ParamControl(7);
    control->SetStyle(TEditStyle::esStringList);
    control->SetComboboxString({"内科", "Abc"});
    // A string list matches case-insensitively and gives back the list's own spelling. A value not
    // in the list reads as empty.
    control->SetEditString("abc");
    EXPECT_EQ(control->EditString(), "Abc");
    control->SetEditString("none");
    EXPECT_EQ(control->EditString(), "");
    control->SetStyle(TEditStyle::esCheckBox);
    control->SetComboboxString({"x"}); // ignored for other styles
    control->SetEditString("1");
    EXPECT_EQ(control->EditString(), "1");
    control->SetEditString("yes");
    // A check box reads "1" only for "1"; anything else reads "0".
    EXPECT_EQ(control->EditString(), "0");
    control->SetStyle(TEditStyle::esNumber);
    control->SetEditString(" 12 ");
    EXPECT_EQ(control->EditString(), "12");
    control->SetStyle(TEditStyle::esError);
    EXPECT_EQ(control->CurrentEditor(), nullptr);
    EXPECT_EQ(control->EditString(), "");
    control->SetTip("");
    EXPECT_EQ(control->Tip(), "TiP");
}

// The root has no file, so saving creates 所有报表.qry. After 刷新列表 (N19) refills the tree, that file
// shows up as a fourth query under the root, which started with three.
TEST_F(MainWindow, SavingAfterSelectingTheRootCreatesItsFile)
{
    TMain main(Folder());
    main.SelectNode(Node(main, "所有报表"));
    Find<QPlainTextEdit>(main, "Memo1")->setPlainText(Q("select 2"));
    main.SaveQuery();
    EXPECT_EQ(ReadBytes(folder / "查询库" / "所有报表.qry"), "select 2\r\n");
    main.findChild<QAction*>(QStringLiteral("N19"))->trigger(); // refill the tree
    EXPECT_NE(Node(main, "所有报表") , nullptr);
    auto* tree = Find<QTreeWidget>(main, "TreeView1");
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 4);
}
