// The designer window on the offscreen platform: its parts, settings, file commands and questions.
#include "platform/UserSettings.h"
#include "support/WindowInput.h"
#include "report/designer/DesignerDialogs.h"
#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"
#include "report/designer/TfrInsFieldsForm.h"
#include "report/designer/TfrInspForm.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Dataset.h"
#include "report/engine/MemoFormat.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "support/WindowInput.h"

#include "support/QtApp.h"
#include "support/ReportHooks.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace vantaro {
namespace {

// Every test goes through this shared QApplication before it builds a widget, so that one
// application object exists for the whole run.
QApplication& App() { return test::QtApp<QApplication>(); }

// Converts UTF-8 literals, so the Chinese captions in the expectations compare equal to the
// QStrings that the widgets return.
QString Q(const char* s) { return QString::fromUtf8(s); }

// Each test gets its own temporary folder and a designer component whose settings file lives
// there. It also gets an ask hook that records every question, and a report with one page holding
// one memo.
class Designer : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // The folder name carries the process id and the test name, so concurrent runs and
        // separate tests never share settings or report files. remove_all clears whatever a
        // crashed earlier run left behind.
        folder = std::filesystem::temp_directory_path() /
                 ("vantaro_designer_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The component is created before any form, so every form in a test reads its settings
        // through it. A second instance is refused, as OnlyOneComponent shows.
        component = std::make_unique<TfrDesigner>();
        // Pointing the settings at the per-test file keeps values stored by one test, for example
        // on closing, from changing another test's defaults.
        component->SettingsPath = (folder / "settings.ini").string();
        // Stands in for the message box: it stores "title: text" in questions and returns answer.
        // A test sets answer before the call that will ask.
        frDesignerAskHook() = [this](const std::string& text, const std::string& title, TfrAskButtons) {
            questions.push_back(title + ": " + text);
            return answer;
        };
        TfrPage& page = report.Pages.Add();
        auto* memo = page.Add<TfrMemoView>();
        // The memo covers x 20..120 and y 20..38 in page coordinates; the clicks at
        // Origin()+(30,25) below rely on landing inside it.
        memo->SetBounds(20, 20, 100, 18);
        memo->Memo = {"正文"};
        memo->CreateUniqueName();
    }

    void TearDown() override
    {
        // The hook captures this, so it is cleared before the fixture goes away and no later
        // question can reach a dead fixture.
        frDesignerAskHook() = nullptr;
        component.reset();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    std::unique_ptr<TfrDesigner> component;
    TfrReport report;
    std::vector<std::string> questions;
    // Defaults to No, so an unexpected save question discards changes instead of saving or keeping
    // the window open.
    int answer = anNo;
};

TEST_F(Designer, OnlyOneComponent)
{
    // Constructing a second designer component must throw Error with this exact message, and the
    // fixture's component must stay the registered instance.
    try {
        TfrDesigner second;
        FAIL() << "a second component was accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "You already have one TfrDesigner component");
    }
    EXPECT_EQ(TfrDesigner::Instance(), component.get());
}

TEST_F(Designer, FirstStartDefaultsAndStoredOddities)
{
    {
        // The settings file is still empty here, so every value checked in this block is a
        // built-in default.
        TfrDesignerForm form(report);
        const TfrDesignerSettings& s = form.Settings();
        EXPECT_EQ(s.GridSize, 4);
        EXPECT_TRUE(s.GridShow);
        EXPECT_TRUE(s.GridAlign);
        EXPECT_EQ(s.Units, 0);
        EXPECT_EQ(s.PagePosition, 5);
        EXPECT_TRUE(s.InspVisible);
        EXPECT_EQ(s.InspSplitPos, 75);
        EXPECT_EQ(form.findChild<QLabel*>("StatusPanel1")->text(), Q("象素"));
    }
    // The key strings mimic a registry path; the settings store takes a section plus a value name
    // under it.
    UserSettings store(component->SettingsPath);
    const std::string key = "Software\\Tarvo\\vantaro\\Form\\";
    // Stored values are not taken as they are: GridSize 0 falls back to the default 4, and an
    // inspector split of 5 is raised to 20. Units 1 is accepted and switches the unit caption in
    // StatusPanel1.
    store.WriteInteger(key + "TfrDesignerForm", "GridSize", 0);
    store.WriteInteger(key + "TfrDesignerForm", "Units", 1);
    store.WriteInteger(key + "TfrInspForm", "SplitPos", 5);
    TfrDesignerForm form(report);
    EXPECT_EQ(form.Settings().GridSize, 4);
    EXPECT_EQ(form.Settings().InspSplitPos, 20);
    EXPECT_EQ(form.Model().Units, 1);
    EXPECT_EQ(form.findChild<QLabel*>("StatusPanel1")->text(), Q("MM"));
}

TEST_F(Designer, ToolbarsMenusAndPageTabs)
{
    TfrDesignerForm form(report);
    const std::pair<const char*, const char*> bars[] = {{"Panel1", "矩形"}, {"Panel2", "标准"}, {"Panel3", "文本"},
                                                        {"Panel4", "对象"}, {"Panel5", "对齐方式"}, {"Panel6", "工具"}};
    // All six toolbars must exist under these object names with these captions, and each must be
    // floatable.
    for (const auto& [name, caption] : bars) {
        auto* bar = form.findChild<QToolBar*>(name);
        ASSERT_NE(bar, nullptr) << name;
        EXPECT_EQ(bar->windowTitle(), Q(caption));
        EXPECT_TRUE(bar->isFloatable());
    }
    // N20 is the save action, reached by Ctrl+S; N28 must be enabled from the start.
    EXPECT_EQ(form.Action("N20")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_EQ(form.Action("N20")->toolTip(), Q("保存报表"));
    EXPECT_TRUE(form.Action("N28")->isEnabled()) << "the data dictionary window";
    // Undo follows its buffer.
    EXPECT_FALSE(form.Action("N46")->isEnabled());
    // FrB5 applies a frame to the selection: the memo's FrameTyp becomes 15, and the change lands
    // in the undo buffer, which enables N46.
    form.Model().SelectAll();
    form.Action("FrB5")->trigger();
    EXPECT_TRUE(form.Action("N46")->isEnabled());
    EXPECT_EQ(report.Pages[0].Objects[0]->FrameTyp, 15);
    auto* tabs = form.findChild<QTabBar*>("Tab1");
    // Adding a dialog page appends a tab named Page2 and makes it the current tab.
    form.Model().AddDialogPage();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), "Page2");
    EXPECT_EQ(tabs->currentIndex(), 1);
}

TEST_F(Designer, CancelInTheSaveQuestionLeavesEverything)
{
    TfrDesignerForm form(report);
    // Deleting everything marks the report as modified, so the next check has something to ask
    // about.
    form.Model().SelectAll();
    form.Model().Delete();
    const std::string edited = report.SaveToStream();
    answer = anCancel;
    // With Cancel the check returns false after exactly one question, whose text names the
    // untitled file.
    EXPECT_FALSE(form.CheckModified());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions.front(), "确认: 保存变动 到 Untitled?");
    // A cancelled NewReport leaves both the serialized report and the undo history as they were.
    form.NewReport();
    EXPECT_EQ(report.SaveToStream(), edited);
    EXPECT_TRUE(form.Model().CanUndo());
    // No: the report is replaced by a blank one.
    answer = anNo;
    // With No, the edits are dropped and the report becomes one empty page with no undo history
    // and no modified flag.
    form.NewReport();
    EXPECT_EQ(report.Pages.Count(), 1u);
    EXPECT_TRUE(report.Pages[0].Objects.empty());
    EXPECT_FALSE(form.Model().CanUndo());
    EXPECT_FALSE(form.Model().Modified);
}

TEST_F(Designer, SavingAnUntitledReportGoesThroughSaveAs)
{
    std::vector<bool> saveAs;
    // The hook records the save-as flag it was called with. It then picks a file in the test
    // folder, writes the report there and reports success through saved.
    component->OnSaveReport = [&](TfrReport& r, std::string& name, bool as, bool& saved) {
        saveAs.push_back(as);
        name = (folder / "new.frf").string();
        r.SaveToFile(name);
        saved = true;
    };
    TfrDesignerForm form(report);
    form.Model().SelectAll();
    form.Model().Delete();
    // An untitled report goes through save-as (as = true). The name the hook returns becomes
    // report.FileName, and Modified is cleared.
    EXPECT_TRUE(form.SaveReport());
    EXPECT_EQ(saveAs, std::vector<bool>{true});
    EXPECT_EQ(report.FileName, (folder / "new.frf").string());
    EXPECT_FALSE(form.Model().Modified);
    // Once the report has a name, a plain save calls the hook again with as = false, even though
    // nothing changed since the last save.
    form.SaveReport();
    EXPECT_EQ(saveAs, (std::vector<bool>{true, false}));
}

TEST_F(Designer, DamagedFileKeepsTheReportAndDictionaryFileChangesOnlyTheDictionary)
{
    TfrDesignerForm form(report);
    const std::string before = report.SaveToStream();
    // Two byte strings, neither of them a valid template. Each open must throw Error and leave
    // both the report content and its Untitled name unchanged.
    for (const std::string& bytes : {std::string("\x18garbage", 8), std::string("PK\x03\x04 not a template")}) {
        std::ofstream((folder / "bad.frf"), std::ios::binary) << bytes;
        EXPECT_THROW(form.OpenFile((folder / "bad.frf").string()), Error);
        EXPECT_EQ(report.SaveToStream(), before);
        EXPECT_EQ(report.FileName, "Untitled");
    }
    TfrReport other;
    // A dictionary saved from another report. One variable name starts with a space and one value
    // is a bracketed expression; both are written as they are.
    other.Dictionary.VarList.SetVar(" 医院", Variant(""));
    other.Dictionary.VarList.SetVar("单位", Variant("[单位名称]"));
    other.Dictionary.SaveToFile((folder / "d.frd").string());
    form.Model().SelectAll();
    form.Model().SetFrameLines(15);
    // Opening a dictionary file replaces only the dictionary. The page keeps its single object,
    // the report stays Untitled, and the new variable can be found.
    form.OpenFile((folder / "d.frd").string());
    EXPECT_TRUE(form.Model().Modified);
    EXPECT_EQ(report.FileName, "Untitled");
    EXPECT_EQ(report.Pages[0].Objects.size(), 1u);
    EXPECT_TRUE(report.Dictionary.VarList.IndexOf("单位") >= 0);
}

TEST_F(Designer, CloseAsksAndNoGivesTheCancelResult)
{
    int result = -1;
    // OnShow runs while DesignReport has the designer on screen, so the whole close sequence
    // happens inside that call.
    component->OnShow = [&](TfrDesignerForm& form) {
        form.Model().SelectAll();
        form.Model().Delete();
        answer = anCancel;
        // With Cancel the close is refused and the window stays visible; the second close,
        // answered No, lets it go.
        form.close();  // stays open
        EXPECT_TRUE(form.isVisible());
        answer = anNo;
        form.close();
    };
    // Closing without saving still gives mrCancel. Two questions were asked, one for each close,
    // and the deletion stays in the report because the designer edits it directly.
    result = report.DesignReport();
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(report.Pages[0].Objects.empty());  // edited in place
    // Settings were written on closing.
    UserSettings store(component->SettingsPath);
    // Closing writes the form settings and the toolbar layout, here Panel2's DockName, into the
    // per-test settings file.
    EXPECT_TRUE(store.ValueExists("Software\\Tarvo\\vantaro\\Form\\TfrDesignerForm", "GridSize"));
    EXPECT_TRUE(store.ValueExists("Software\\Tarvo\\vantaro\\ToolBar\\Panel2", "DockName"));
}

// Closing as the user does (the window's close button, or 退出), answered 是 to the save question, with
// a save that fails: the error is shown and the window stays open with the edits.
TEST_F(Designer, AFailedSaveOnClosingKeepsTheWindowAndTheEdits)
{
    // The directory in this path does not exist, so saving to it fails.
    report.FileName = (folder / "没有的目录" / "r.frf").string();
    component->OnShow = [&](TfrDesignerForm& form) {
        form.Model().SelectAll();
        form.Model().Delete();
        answer = anYes;
        // Delivers the close as the window system would, synchronously. The designer handles the
        // whole request before the next line.
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(form.windowHandle());
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.Model().Modified);
        answer = anNo;
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(form.windowHandle());
    };
    EXPECT_EQ(report.DesignReport(), mrCancel);
    // Three questions in order: the save question naming r.frf, an error whose title prefix comes
    // first and whose text holds the full path, then the same save question again on the second
    // close.
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(questions[0], "确认: 保存变动 到 r.frf?");
    EXPECT_EQ(questions[1].rfind("错误: ", 0), 0u) << questions[1];
    EXPECT_NE(questions[1].find(report.FileName), std::string::npos) << questions[1];
    EXPECT_EQ(questions[2], questions[0]);
    EXPECT_TRUE(report.Pages[0].Objects.empty());
}

// Sends a mouse event straight to the widget. The changing button is none for a move, and the held
// buttons are none after a release, as Qt expects for each event type.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    const bool move = type == QEvent::MouseMove;
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), move ? Qt::NoButton : button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST_F(Designer, TheTextToolAndKeysThroughThePageView)
{
    TfrDesignerForm form(report);
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
    // Turns off editing after insert, so drawing the memo opens no editor dialog that would block
    // the test.
    form.Model().EditAfterInsert = false;
    TfrDesignerPage* view = form.PageView();
    const QPoint origin = view->Origin();
    // OB2 selects the text tool. The drag runs from the press point (201,101) to the release point
    // (301,131), both relative to the sheet origin.
    form.Action("OB2")->trigger();
    Mouse(view, QEvent::MouseButtonPress, origin + QPoint(201, 101), Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, origin + QPoint(301, 131), Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, origin + QPoint(301, 131), Qt::LeftButton);
    TfrView* v = form.Model().CurrentObject();
    ASSERT_NE(v, nullptr);
    // The new memo's left and top are 200 and 100, one pixel up and left of the press point. Its
    // width and height run to the release point: 301 - 200 = 101 and 131 - 100 = 31.
    EXPECT_EQ((Rect{v->Left, v->Top, v->Width, v->Height}), (Rect{200, 100, 101, 31}));
    EXPECT_EQ(form.findChild<QLabel*>("StatusPanel3")->text(), Q("Memo2: "));
    // Ctrl+arrow moves by one pixel; the arrows reach the model, not the scroll area.
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier);
    // Ctrl+Right moves the memo from 200 to 201.
    QApplication::sendEvent(view, &right);
    EXPECT_EQ(form.Model().CurrentObject()->Left, 201);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape clears the selection.
    QApplication::sendEvent(view, &escape);
    EXPECT_EQ(form.Model().SelNum(), 0);
    form.grab();  // paints without touching the design
    // Two undos reverse the move and then the insertion, which leaves only the fixture's memo.
    form.Action("N46")->trigger();
    form.Action("N46")->trigger();
    EXPECT_EQ(report.Pages[0].Objects.size(), 1u);
}

TEST_F(Designer, PreviewPreparesAndUndoStillFindsTheObjects)
{
    // Installs the band engine so the report can be prepared for preview.
    const test::BandEngineInstalled engine;
    TfrDesignerForm form(report);
    form.Model().EditAfterInsert = false;
    TfrBandView* band = form.Model().InsertBand(btMasterData, Rect{0, 100, 10, 120});
    band->FormatString = "3";
    // The memo lies inside the band's vertical range, so it becomes part of that band's output.
    TfrView* memo = form.Model().Insert(dtText, Rect{20, 100, 20, 100});
    memo->Memo = {"行"};
    const std::string before = report.SaveToStream();
    std::size_t pages = 0;
    report.ShowProgress = false;
    QTimer poll;
    // PreviewReport does not return while the preview window is open. This timer reads the page
    // count from inside that loop and closes the window so the call can return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* preview = qobject_cast<TfrPreviewForm*>(w); preview && preview->isVisible()) {
                pages = preview->PageCount();
                preview->close();
            }
    });
    poll.start(10);
    form.PreviewReport();
    poll.stop();
    EXPECT_EQ(pages, 1u);
    // Preparing the preview leaves the serialized design unchanged.
    EXPECT_EQ(report.SaveToStream(), before);
    // Preparation put fresh objects in place; the undo entries still find them.
    form.Model().Undo();
    // The two undos remove the memo and then the band, even though preparation replaced the
    // objects with fresh ones.
    form.Model().Undo();
    EXPECT_EQ(report.Pages[0].Objects.size(), 1u);
}

// Answers the next modal dialog of the given object name with `fill`, then OK.
void AnswerDialog(const char* name, std::function<void(QDialog&)> fill)
{
    // The handler goes in before the action that opens the dialog: it fills in the dialog and
    // accepts it when the dialog of that object name runs modally.
    test::WhenModal<QDialog>(
        [fill](QDialog& d) {
            fill(d);
            d.accept();
        },
        name);
}

TEST_F(Designer, HighlightDialogChangesTheSelectedTextAndUndoes)
{
    TfrDesignerForm form(report);
    const std::string before = report.SaveToStream();
    form.Model().SelectAll();
    AnswerDialog("TfrHilightForm", [](QDialog& d) {
        // Sets the condition, ticks CB2 and RB1 and leaves the fill unchanged. The result is font
        // style 3 with no fill colour, and one undo restores the report exactly.
        d.findChild<QLineEdit*>("Edit1")->setText("Value > 10");
        d.findChild<QCheckBox*>("CB2")->setChecked(true);
        d.findChild<QCheckBox*>("RB1")->setChecked(true);
    });
    form.Action("HlB1")->trigger();
    auto* memo = static_cast<TfrMemoView*>(report.Pages[0].Objects[0].get());
    EXPECT_EQ(memo->HighlightCondition, "Value > 10");
    EXPECT_EQ(memo->HighlightFontStyle, 3);  // bold kept, italic added
    EXPECT_EQ(memo->HighlightFillColor, clNone);
    form.Model().Undo();
    EXPECT_EQ(report.SaveToStream(), before);
}

TEST_F(Designer, DisplayFormatDialogSetsTheCodeAndPatternOfTheSelectedTexts)
{
    TfrDesignerForm form(report);
    auto* memo = static_cast<TfrMemoView*>(report.Pages[0].Objects[0].get());
    const std::string before = report.SaveToStream();
    struct Case {
        const char* category;
        const char* type;  // nullptr: none (text)
        int decimals;
        const char* separator;
        const char* custom;
        std::int32_t code;
        const char* text;
    } cases[] = {
        {"数字", "1234.50", 3, ",", "", MakeFormatCode(fmtNumber, 1, 3, ','), ""},
        {"日期", "自定义", 3, ",", "yyyy-mm-dd", MakeFormatCode(fmtDate, fmtCustom, 3, ','), "yyyy-mm-dd"},
        {"布尔", "否;是", 3, ",", "x", MakeFormatCode(fmtBoolean, 1, 3, ','), ""},
        {"文本", nullptr, 3, ",", "", MakeFormatCode(fmtText, 0, 3, ','), ""},
    };
    for (const Case& c : cases) {
        form.Model().SelectAll();
        // The index only numbers the optional snapshot files.
        const int index = static_cast<int>(&c - cases);
        AnswerDialog("TfrFmtForm", [&c, index](QDialog& d) {
            auto* categories = d.findChild<QListWidget*>("CategoryLB");
            // The category and format items are picked by their visible text. A missing item gives
            // a null item, which selects nothing.
            categories->setCurrentItem(categories->findItems(Q(c.category), Qt::MatchExactly).value(0));
            auto* types = d.findChild<QListWidget*>("FormatLB");
            if (c.type) types->setCurrentItem(types->findItems(Q(c.type), Qt::MatchExactly).value(0));
            else EXPECT_EQ(types->count(), 0);
            d.findChild<QSpinBox*>("DecimalsE")->setValue(c.decimals);
            d.findChild<QLineEdit*>("SeparatorE")->setText(Q(c.separator));
            d.findChild<QLineEdit*>("CustomE")->setText(Q(c.custom));
            // Only when VANTARO_SNAPSHOTS names a directory is an image of the filled dialog saved
            // there.
            if (const QString dir = qEnvironmentVariable("VANTARO_SNAPSHOTS"); !dir.isEmpty())
                d.grab().save(QDir(dir).filePath(QStringLiteral("display-format-%1.png").arg(index)));
        });
        ASSERT_TRUE(form.EditDisplayFormat()) << c.category;
        // The custom pattern is kept only for the custom date format. The boolean case with custom
        // text "x" still stores an empty pattern, and the text category lists no formats at all.
        EXPECT_EQ(memo->Format, c.code) << c.category;
        EXPECT_EQ(memo->FormatString, c.text) << c.category;
    }
    // Number format 1 with 3 decimals and ',' prints 1234.5 as "1234,500": the separator is the
    // decimal mark, and no grouping is added.
    EXPECT_EQ(FormatValue(Variant(1234.5), MakeFormatCode(fmtNumber, 1, 3, ','), ""), "1234,500");
    // One undo for each case returns the report to its state before the first dialog.
    for (std::size_t i = 0; i < std::size(cases); ++i) form.Model().Undo();
    EXPECT_EQ(report.SaveToStream(), before);
}

TEST_F(Designer, BandDataSourceDialogOffersAliasesAndKeepsTheRealName)
{
    TfrDBDataSet patients, other;
    patients.Name = "frDBDataSet1";
    other.Name = "frDBDataSet2";
    // The scoped session makes both datasets visible as components only for the duration of this
    // test.
    TfrScopedSession session;
    session.Components.Add(&patients);
    session.Components.Add(&other);
    // Gives frDBDataSet1 an alias in the dictionary's band source list; frDBDataSet2 gets none.
    report.Dictionary.BandSourceList.Add("frDBDataSet1", Variant("病人数据"));
    TfrDesignerForm form(report);
    TfrBandView* band = form.Model().InsertBand(btMasterData, Rect{0, 100, 10, 120});
    QStringList offered;
    AnswerDialog("TfrVBandEditorForm", [&offered](QDialog& d) {
        auto* combo = d.findChild<QComboBox*>("DataSource");
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        combo->setCurrentText(Q("病人数据"));
    });
    form.Model().EditObject(band);
    // The combo offers an empty entry plus the alias only. Choosing the alias stores the dataset's
    // real name in the band's FormatString.
    EXPECT_EQ(offered, (QStringList{QString(), Q("病人数据")})) << "frDBDataSet2 is not listed";
    EXPECT_EQ(band->FormatString, "frDBDataSet1");
    // Shown again by its alias.
    QString shown;
    AnswerDialog("TfrVBandEditorForm", [&shown](QDialog& d) { shown = d.findChild<QComboBox*>("DataSource")->currentText(); });
    form.Model().EditObject(band);
    EXPECT_EQ(shown, Q("病人数据"));
    EXPECT_EQ(band->FormatString, "frDBDataSet1");
}

TEST_F(Designer, PageOptionsRules)
{
    TfrPage& page = report.Pages[0];
    // The options start from the page's current values and are passed as strings, the way the
    // dialog's edits supply them.
    TfrPageOptionsInput in = PageOptionsOf(page);
    in.MarginLeft = "10";
    in.MarginTop = "5";
    in.MarginRight = "0";
    in.MarginBottom = "0";
    in.ColumnGap = "2";
    // Margins are given in millimetres and stored at 3.6 units per millimetre: 10 becomes 36 and 5
    // becomes 18.
    ApplyPageOptions(page, in);
    EXPECT_EQ(page.Margins.left, 36);
    EXPECT_EQ(page.Margins.top, 18);
    // One margin that does not parse resets all four margins and the column gap to zero.
    in.MarginTop = "x";
    ApplyPageOptions(page, in);
    EXPECT_EQ(page.Margins, Rect{});
    EXPECT_EQ(page.ColumnGap, 0);
    // Paper size 256 with a width that does not parse ends as size 9.
    in.PaperSize = 256;
    in.PaperWidthMm = "abc";
    ApplyPageOptions(page, in);
    EXPECT_EQ(page.Size, 9);
    in.PaperWidthMm = "100";
    in.PaperHeightMm = "150";
    // Valid millimetre sizes are stored at ten times their value: 100 becomes 1000 and 150 becomes
    // 1500.
    ApplyPageOptions(page, in);
    EXPECT_EQ(page.PaperWidth, 1000);
    EXPECT_EQ(page.PaperHeight, 1500);
}


// ---- the window driven through the window system ----

using namespace vantaro::test;

TEST_F(Designer, ClickOnABandTitleAfterThePaintSelectsTheBand)
{
    TfrDesignerForm form(report);
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
    form.Model().EditAfterInsert = false;
    TfrBandView* band = form.Model().InsertBand(btMasterData, Rect{0, 200, 10, 220});
    ASSERT_NE(band, nullptr);
    form.Model().ClearSelection();
    TfrDesignerPage* view = form.PageView();
    // The sheet is painted and the canvas of that paint is gone when the click measures the title.
    view->repaint();
    // Band->Top - 9 is just above the band's top edge, in its title strip. A click there after a
    // full repaint must select the band itself.
    Click(view, view->Origin() + QPoint(band->Left + 20, band->Top - 9));
    EXPECT_EQ(form.Model().CurrentObject(), band);
    view->repaint();
    // The point (30,25) lies inside the fixture's memo, so the click selects that memo.
    Click(view, view->Origin() + QPoint(30, 25));
    ASSERT_NE(form.Model().CurrentObject(), nullptr);
    EXPECT_EQ(form.Model().CurrentObject()->TypeCode, gtMemo);
}

TEST_F(Designer, ToolWindowsOpenAboveTheDesignerAndOneKeyTogglesThem)
{
    TfrDesignerForm form(report);
    form.showMaximized();
    TfrInspForm* insp = form.Inspector();
    TfrInsFieldsForm* fields = form.InsFields();
    ASSERT_NE(fields, nullptr);
    // A tool window counts as on top only when it is visible and the top-level widget at its
    // centre is the tool itself.
    auto onTop = [](QWidget* tool) {
        return tool->isVisible() && QApplication::topLevelAt(tool->mapToGlobal(tool->rect().center())) == tool;
    };
    EXPECT_TRUE(WaitFor([&] { return onTop(insp) && onTop(fields); }));
    // One press hides, one press shows, above the designer again.
    ASSERT_TRUE(Activate(&form));
    for (auto [tool, key] : {std::pair<QWidget*, int>{insp, Qt::Key_F11}, std::pair<QWidget*, int>{fields, Qt::Key_Insert}}) {
        Key(form.PageView(), key);
        EXPECT_TRUE(WaitFor([&] { return !tool->isVisible(); })) << key;
        Key(form.PageView(), key);
        EXPECT_TRUE(WaitFor([&] { return onTop(tool); })) << key;
    }
}

TEST_F(Designer, DoubleClickOnAnInspectorRowOpensItsEditorOnce)
{
    TfrDesignerForm form(report);
    form.resize(1000, 700);
    form.show();
    TfrDesignerPage* view = form.PageView();
    // The inspector appears after show; clicking the memo fills it with the memo's property rows.
    ASSERT_TRUE(WaitFor([&] { return form.Inspector()->isVisible(); }));
    Click(view, view->Origin() + QPoint(30, 25));
    ASSERT_NE(form.Model().CurrentObject(), nullptr);
    TfrInspForm* insp = form.Inspector();
    const auto& rows = insp->Content().Rows;
    const auto memo = std::find_if(rows.begin(), rows.end(), [](const TfrInspRow& r) { return r.Name == "Memo"; });
    ASSERT_NE(memo, rows.end());
    QTableWidget* table = insp->Table();
    // The row index in the table matches the row's position in the inspector content, so the cell
    // of the Memo row can be found that way.
    const QRect cell = table->visualItemRect(table->item(static_cast<int>(memo - rows.begin()), 0));
    // Every editor that opens is counted and closed.
    int opened = 0;
    QTimer poll;
    // Every 5 ms, any visible modal dialog is counted and rejected, so no editor can block the
    // test.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            ++opened;
            d->reject();
        }
    });
    poll.start(5);
    // Once an editor has shown, whatever else the input queued has run before the count is read: a
    // second editor would have been counted by then.
    const auto settled = [&](int editors) {
        const bool shown = WaitFor([&] { return opened >= editors; });
        // Flushes posted and queued events after the wait, so a duplicate editor caused by the
        // same input would already be counted.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return shown;
    };
    DoubleClick(table->viewport(), cell.center());
    ASSERT_TRUE(settled(1));
    EXPECT_EQ(opened, 1);
    // Enter on the row opens it too.
    Key(table, Qt::Key_Return);
    ASSERT_TRUE(settled(2));
    EXPECT_EQ(opened, 2);
}

TEST_F(Designer, CtrlSSaysInTheStatusBarWhatWasWritten)
{
    const std::string path = (folder / "报表.frf").string();
    // The report has a file name, so Ctrl+S writes straight to that path without asking.
    report.FileName = path;
    TfrDesignerForm form(report);
    form.resize(1000, 700);
    form.show();
    ASSERT_TRUE(Activate(&form));
    Key(form.PageView(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(path));
    // After a save the status bar shows the written path behind a fixed prefix.
    EXPECT_EQ(form.statusBar()->currentMessage(), QString::fromStdString("已写入 " + path));
}

} // namespace
} // namespace vantaro
