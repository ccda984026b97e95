// The report designer's tasks, done as a user does them, on a copy of the demo program folder: mouse and
// keys through the window system only. A field of the field window is put on the data band, its font
// and display format are changed in the inspector, a band is inserted, the object is dragged,
// undone and redone, the template saved and read back, the designer closed without and with saving a
// further move, and the report previewed.
#include "AppFixture.h"
#include "support/WindowInput.h"

#include "app/TMain.h"
#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"
#include "report/designer/TfrInsFieldsForm.h"
#include "report/designer/TfrInspForm.h"
#include "report/engine/BandEngine.h"
#include "report/engine/MemoFormat.h"
#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreviewForm.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QListView>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <filesystem>

using namespace vantaro;
using namespace vantaro::test;

namespace {

namespace fs = std::filesystem;

const char* const kQuery = "科室门诊收入统计";

class DesignerScenario : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        if (!DemoFolderBuilt()) GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
        folder = temp.Path() / "program";
        fs::copy(DemoFolder(), folder, fs::copy_options::recursive);
        // The automatic report of the query, not a template of the demo.
        fs::remove(TemplatePath());
        SetErrorSink([this](const std::string& text) { errors.push_back(text); });
        savedPrepare = frEngineHooks().Prepare;
        InstallBandEngine();
        main = std::make_unique<TMain>(folder.string() + "/");
        main->resize(1100, 700);
        main->show();
        ASSERT_TRUE(WaitFor([&] { return main->windowHandle()->isExposed(); }));
        TfrDesigner::Instance()->SettingsPath = (folder / "designer-settings.ini").string();
    }
    void TearDown() override
    {
        main.reset();
        frEngineHooks().Prepare = savedPrepare;
        SetErrorSink({});
    }

    fs::path TemplatePath() const { return folder / "查询库" / (std::string(kQuery) + ".frf"); }

    // Picks the query in the tree, runs it (F5) and prepares its report (F8).
    void RunAndReport()
    {
        auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto items = tree->findItems(QString::fromUtf8(kQuery), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        tree->scrollToItem(items.first());
        Click(tree->viewport(), tree->visualItemRect(items.first()).center());
        Key(tree, Qt::Key_F5);
        Key(tree, Qt::Key_F8);
        ASSERT_TRUE(errors.empty()) << errors.front();
    }

    // Opens the designer from the main window's menu; `work` runs in it while it is open.
    void Design(std::function<void(TfrDesignerForm&)> work)
    {
        bool opened = false;
        WhenModal<TfrDesignerForm>([&](TfrDesignerForm& d) {
            opened = true;
            if (WaitFor([&] { return d.windowHandle() && d.windowHandle()->isExposed(); }))
                work(d);
            else
                ADD_FAILURE() << "the designer is not on show";
            // A step that failed leaves the designer open: closed without saving, so the test ends.
            if (d.isVisible()) {
                frDesignerAskHook() = [](const std::string&, const std::string&, TfrAskButtons) { return int(anNo); };
                CloseModal(&d);
                frDesignerAskHook() = nullptr;
            }
        });
        ChooseFromMenuBar(main->findChild<QMenuBar*>(QStringLiteral("MainMenu1")), QStringLiteral("查询"),
                          QStringLiteral("设计报表"));
        EXPECT_TRUE(opened);
    }

    TempFolder temp{"vantaro-designer-scenario"};
    fs::path folder;
    std::unique_ptr<TMain> main;
    std::vector<std::string> errors;
    std::function<bool(TfrReport&)> savedPrepare;
};

TfrBandView* BandOf(TfrPage& page, int kind)
{
    for (auto& o : page.Objects)
        if (auto* b = dynamic_cast<TfrBandView*>(o.get()); b && b->BandType() == kind) return b;
    return nullptr;
}

int BandCount(TfrPage& page)
{
    int n = 0;
    for (auto& o : page.Objects) n += dynamic_cast<TfrBandView*>(o.get()) != nullptr;
    return n;
}

TfrMemoView* MemoSaying(TfrPage& page, const std::string& text)
{
    for (auto& o : page.Objects)
        if (auto* m = dynamic_cast<TfrMemoView*>(o.get()); m && !m->Memo.empty() && m->Memo[0] == text) return m;
    return nullptr;
}

// The point of the page widget over a point of the page.
QPoint OnPage(TfrDesignerForm& d, int x, int y) { return d.PageView()->Origin() + QPoint(x, y); }

// The designer's toolbar button of the command.
QWidget* ToolButton(TfrDesignerForm& d, const char* action)
{
    for (QToolBar* bar : d.findChildren<QToolBar*>())
        if (QWidget* w = bar->widgetForAction(d.Action(action)); w && w->isVisible()) return w;
    throw std::runtime_error(std::string("no toolbar button for ") + action);
}

// Double-clicks the value of the inspector's row for the property.
void DoubleClickProperty(TfrInspForm& inspector, const char* name)
{
    QTableWidget* table = inspector.Table();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0) && table->item(row, 0)->text() == QLatin1String(name)) {
            table->scrollToItem(table->item(row, 1));
            DoubleClick(table->viewport(), table->visualItemRect(table->item(row, 1)).center());
            return;
        }
    ADD_FAILURE() << "the inspector has no row " << name;
}

// Clicks the dialog's accepting button (确定); without one the test fails and the dialog is closed.
void ClickOk(QWidget& dialog)
{
    for (auto* box : dialog.findChildren<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                Click(b);
                return;
            }
    ADD_FAILURE() << "no OK button in " << dialog.objectName().toStdString();
    CloseModal(&dialog);
}

// Clicks the entry with the text in whichever list view of the dialog shows it.
void ClickListEntry(QWidget& dialog, const QString& text)
{
    for (auto* list : dialog.findChildren<QListView*>()) {
        if (!list->isVisible() || !list->model()) continue;
        const auto found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly);
        if (found.isEmpty()) continue;
        list->scrollTo(found.first());
        Click(list->viewport(), list->visualRect(found.first()).center());
        return;
    }
    ADD_FAILURE() << "no list shows " << text.toStdString();
}

TEST_F(DesignerScenario, FieldPlacedFormattedMovedSavedPreviewedAndClosed)
{
    RunAndReport();
    std::string reference, savedBytes;
    Design([&](TfrDesignerForm& d) {
        // The page as it is now: undo and redo put fresh objects in place.
        auto page = [&d]() -> TfrPage& { return d.Report().Pages[0]; };
        TfrBandView* data = BandOf(page(), btMasterData);
        ASSERT_NE(data, nullptr);

        // The field window (Insert) names the fields; one goes onto the data band as a text object: the
        // text tool, a click on the band beside the field window, the field typed in the editor. (The
        // field window's own drag is carried by the platform's drag-and-drop, which takes the pointer
        // itself; input given through the window system does not reach it.)
        // It is on show as the designer opens; Insert hides it and shows it again.
        TfrInsFieldsForm* fields = d.InsFields();
        ASSERT_TRUE(WaitFor([&] { return fields->isVisible(); }));
        Click(d.PageView(), OnPage(d, 5, data->Top + data->Height / 2));
        Key(&d, Qt::Key_Insert);
        EXPECT_TRUE(WaitFor([&] { return !fields->isVisible(); }));
        Key(&d, Qt::Key_Insert);
        ASSERT_TRUE(WaitFor([&] { return fields->isVisible(); }));
        QListWidget* items = fields->Items();
        ASSERT_GT(items->count(), 0);
        Click(items->viewport(), items->visualItemRect(items->item(0)).center());
        reference = "[" + fields->Reference() + "]";
        const int y = data->Top + data->Height / 2;
        QPoint spot = d.PageView()->mapFromGlobal(QPoint(fields->frameGeometry().right() + 40, 0));
        spot.setY(OnPage(d, 0, y).y());
        ASSERT_TRUE(d.PageView()->visibleRegion().boundingRect().contains(spot)) << spot.x() << "," << spot.y();
        const int before = int(page().Objects.size());
        Click(ToolButton(d, "OB2"));
        WhenModal<QDialog>(
            [&](QDialog& editor) {
                Click(editor.findChild<QWidget*>("TextField"));
                Type(&editor, QString::fromStdString(reference));
                ClickOk(editor);
            },
            "TfrEditorForm");
        Click(d.PageView(), spot);
        ASSERT_EQ(int(page().Objects.size()), before + 1);
        TfrMemoView* memo = MemoSaying(page(), reference);
        ASSERT_NE(memo, nullptr) << reference;

        // The inspector (F11): the font through its dialog, then the display format.
        Click(d.PageView(), OnPage(d, memo->Left + 3, memo->Top + 3));
        // The inspector too is on show; F11 hides it and shows it again.
        ASSERT_TRUE(WaitFor([&] { return d.Inspector()->isVisible(); }));
        Key(&d, Qt::Key_F11);
        EXPECT_TRUE(WaitFor([&] { return !d.Inspector()->isVisible(); }));
        Key(&d, Qt::Key_F11);
        ASSERT_TRUE(WaitFor([&] { return d.Inspector()->isVisible(); }));
        WhenModal<QFontDialog>([](QFontDialog& f) {
            ClickListEntry(f, QStringLiteral("16"));
            ClickOk(f);
        });
        DoubleClickProperty(*d.Inspector(), "Font");
        memo = MemoSaying(page(), reference);
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->MemoFont.size, 16);
        WhenModal<QDialog>(
            [](QDialog& f) {
                ClickListEntry(f, QStringLiteral("数字"));
                ClickListEntry(f, QStringLiteral("1234.50"));
                ClickOk(f);
            },
            "TfrFmtForm");
        DoubleClickProperty(*d.Inspector(), "DisplayFormat");
        memo = MemoSaying(page(), reference);
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(FormatCategory(memo->Format), 1);
        EXPECT_EQ(FormatType(memo->Format), 1);

        // 插入 band: the tool, a click below the bands, the kind in its dialog.
        int bottom = 0;
        for (auto& o : page().Objects) bottom = std::max(bottom, o->Top + o->Height);
        const int bands = BandCount(page());
        Click(ToolButton(d, "OB3"));
        WhenModal<QDialog>(
            [](QDialog& f) {
                for (auto* rb : f.findChildren<QRadioButton*>())
                    if (rb->isEnabled()) {
                        Click(rb);
                        break;
                    }
                ClickOk(f);
            },
            "TfrBandTypesForm");
        Click(d.PageView(), OnPage(d, 20, bottom + 30));
        EXPECT_EQ(BandCount(page()), bands + 1);

        // The object dragged to the right; undone and redone.
        memo = MemoSaying(page(), reference);
        ASSERT_NE(memo, nullptr);
        // To the left, into the margin: to the right the next field would cover it, and a later drag
        // could no longer grab it.
        const int left = memo->Left;
        Drag(d.PageView(), OnPage(d, memo->Left + 3, memo->Top + 4), OnPage(d, memo->Left - 13, memo->Top + 4));
        memo = MemoSaying(page(), reference);
        ASSERT_NE(memo, nullptr);
        const int moved = memo->Left;
        EXPECT_LT(moved, left - 10);
        Key(&d, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_NE(MemoSaying(page(), reference), nullptr);
        EXPECT_EQ(MemoSaying(page(), reference)->Left, left);
        Key(&d, Qt::Key_Y, Qt::ControlModifier);
        ASSERT_NE(MemoSaying(page(), reference), nullptr);
        EXPECT_EQ(MemoSaying(page(), reference)->Left, moved);

        // Saved (Ctrl+S) beside the query.
        Key(&d, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(fs::exists(TemplatePath()));
        savedBytes = ReadBytes(TemplatePath());

        // A change (the field dragged on), and the designer closed without saving it (否).
        memo = MemoSaying(page(), reference);
        ASSERT_NE(memo, nullptr);
        const int unsaved = memo->Left;
        ASSERT_EQ(d.Model().ObjectAt({memo->Left + 3, memo->Top + 4}), memo) << "the field is covered";
        Drag(d.PageView(), OnPage(d, memo->Left + 3, memo->Top + 4), OnPage(d, memo->Left + 11, memo->Top + 4));
        ASSERT_NE(MemoSaying(page(), reference), nullptr);
        EXPECT_GT(MemoSaying(page(), reference)->Left, unsaved);
        WhenModal<QMessageBox>([](QMessageBox& box) { Click(box.button(QMessageBox::No)); });
        QWindowSystemInterface::handleCloseEvent(d.windowHandle());
        QWindowSystemInterface::flushWindowSystemEvents();
    });
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadBytes(TemplatePath()), savedBytes);

    // What was saved reads back: the field with its font and format.
    TfrReport saved;
    ASSERT_TRUE(saved.LoadFromFile(TemplatePath().string()));
    TfrMemoView* memo = MemoSaying(saved.Pages[0], reference);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->MemoFont.size, 16);
    EXPECT_EQ(FormatCategory(memo->Format), 1);

    // Opened again, the field dragged on and the designer closed with saving (是).
    int kept = 0;
    Design([&](TfrDesignerForm& d) {
        auto page = [&d]() -> TfrPage& { return d.Report().Pages[0]; };
        TfrMemoView* m = MemoSaying(page(), reference);
        ASSERT_NE(m, nullptr);
        const int from = m->Left;
        ASSERT_EQ(d.Model().ObjectAt({m->Left + 3, m->Top + 4}), m) << "the field is covered";
        Drag(d.PageView(), OnPage(d, m->Left + 3, m->Top + 4), OnPage(d, m->Left + 11, m->Top + 4));
        m = MemoSaying(page(), reference);
        ASSERT_NE(m, nullptr);
        kept = m->Left;
        EXPECT_GT(kept, from);
        // Previewed (Ctrl+P): the report's pages.
        std::size_t pages = 0;
        WhenModal<TfrPreviewForm>([&](TfrPreviewForm& p) {
            pages = p.PageCount();
            Key(&p, Qt::Key_Escape);
        });
        Key(&d, Qt::Key_P, Qt::ControlModifier);
        EXPECT_GE(pages, 1u);
        bool asked = false;
        WhenModal<QMessageBox>([&](QMessageBox& box) {
            asked = true;
            Click(box.button(QMessageBox::Yes));
        });
        QWindowSystemInterface::handleCloseEvent(d.windowHandle());
        QWindowSystemInterface::flushWindowSystemEvents();
        EXPECT_TRUE(asked);
    });
    TfrReport again;
    ASSERT_TRUE(again.LoadFromFile(TemplatePath().string()));
    ASSERT_NE(MemoSaying(again.Pages[0], reference), nullptr);
    EXPECT_EQ(MemoSaying(again.Pages[0], reference)->Left, kept);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
