// The designer from the main window, on a copy of the demo program folder: F5, F8, "设计报表", a new
// text object in the data band, saved as the query's template; F8 again prints the new column.
#include "support/Shell.h"
#include "support/WindowInput.h"
#include "AppFixture.h"

#include "app/TMain.h"
#include "db/Query.h"
#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"
#include "report/designer/TfrDictForm.h"
#include "report/designer/TfrEditorForm.h"
#include "report/designer/TfrExprForm.h"
#include "report/designer/TfrInsFieldsForm.h"
#include "report/designer/TfrInspForm.h"
#include "report/engine/BandEngine.h"
#include "report/engine/EMFPages.h"
#include "report/engine/PdfExport.h"
#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QTimer>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>

using namespace vantaro;
using vantaro::test::DemoFolder;
using vantaro::test::DemoFolderBuilt;
using vantaro::test::ShellOutput;
using vantaro::test::WhenModal;

namespace {

namespace fs = std::filesystem;

// Each test works on its own copy of the demo folder, named after the process id. Messages
// reported to the error sink are collected in errors, and a designer question is answered No and
// recorded in questions. Tests drive the designer through its OnShow callback, which runs while
// the designer form is open.
class DesignerWiring : public ::testing::Test {
protected:
    // The order matters: the application object comes first, and the skip comes before anything is
    // copied or shown. If the test is skipped, folder stays empty and designer stays null, and
    // TearDown relies on both.
    void SetUp() override
    {
        test::App();
        if (!DemoFolderBuilt())
            GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
        folder = fs::temp_directory_path() / ("vantaro_designer_wiring_" + std::to_string(::getpid()));
        // fs::copy with default options fails on a file that already exists, so a folder left by
        // an earlier run with the same pid is removed first.
        fs::remove_all(folder);
        fs::copy(DemoFolder(), folder, fs::copy_options::recursive);
        SetErrorSink([this](const std::string& text) { errors.push_back(text); });
        // The current Prepare hook is kept before InstallBandEngine replaces it, and TearDown puts
        // it back, so the band engine does not stay installed after the test.
        savedPrepare = frEngineHooks().Prepare;
        InstallBandEngine();
        main = std::make_unique<TMain>(folder.string() + "/");
        main->resize(1100, 700);
        main->show();
        // The designer is a process-wide instance, so its settings file is pointed into the copy
        // and its OnShow is cleared in TearDown.
        designer = TfrDesigner::Instance();
        ASSERT_NE(designer, nullptr);
        designer->SettingsPath = (folder / "designer-settings.ini").string();
        // Every question the designer asks is answered No. That includes "save changes?" on close,
        // so edits made after an explicit save are dropped when the form closes.
        frDesignerAskHook() = [this](const std::string& text, const std::string&, TfrAskButtons) {
            questions.push_back(text);
            return static_cast<int>(anNo);
        };
    }

    void TearDown() override
    {
        // OnShow is cleared first because the test's lambda captures locals of the test body,
        // which no longer exist at this point. The folder is removed last, after main, which was
        // opened on it.
        if (designer) designer->OnShow = nullptr;
        frDesignerAskHook() = nullptr;
        main.reset();
        frEngineHooks().Prepare = savedPrepare;
        SetErrorSink({});
        if (!folder.empty()) fs::remove_all(folder);
    }

    // The click is emitted as a signal rather than sent as mouse input. A failed ASSERT here
    // returns only from this helper, and the test goes on.
    void Select(const char* name)
    {
        auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto items = tree->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        emit tree->itemClicked(items.first(), 0);
    }

    // The key goes straight to the tree, and processEvents lets queued work finish before the next
    // step. F5 runs the selected query and F8 prepares its report.
    void Press(Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(main->findChild<QTreeWidget*>(QStringLiteral("TreeView1")), &event);
        QApplication::processEvents();
    }

    // Finds one of the main window's actions by object name and triggers it; with "N23" it opens
    // the designer, and the OnShow set beforehand runs inside.
    void Trigger(const char* name) { main->findChild<QAction*>(QString::fromLatin1(name))->trigger(); }

    // Exports the pages the preview widget currently shows to out.pdf, overwriting any earlier
    // one, and returns their text as pdftotext prints it to stdout. With no pages shown it returns
    // an empty string.
    std::string PreviewPdfText()
    {
        auto* preview = main->findChild<TfrPreview*>(QStringLiteral("frPreview1"));
        TfrEMFPages* pages = preview->Window().ShownPages();
        if (!pages || pages->Count() == 0) return {};
        const std::string pdf = (folder / "out.pdf").string();
        ExportPdf(*pages, pdf);
        return ShellOutput("pdftotext -layout '" + pdf + "' -");
    }

    fs::path folder;
    std::unique_ptr<TMain> main;
    TfrDesigner* designer = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> questions;
    std::function<bool(TfrReport&)> savedPrepare;
};

TEST_F(DesignerWiring, NewColumnFromTheDesignerPrintsAfterSavingTheTemplate)
{
    const char* const query = "科室门诊收入统计";
    const fs::path templatePath = folder / "查询库" / (std::string(query) + ".frf");
    // Without a template, F8 builds the automatic report of the query, so the first preview has no
    // added column.
    fs::remove(templatePath);
    Select(query);
    Press(Qt::Key_F5);
    Press(Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::string before = PreviewPdfText();
    // The text before the change, used at the end to show that the total was not printed already.
    ASSERT_FALSE(before.empty());

    std::string original, saved;
    bool undoneToOriginal = false, redoneToSaved = false;
    designer->OnShow = [&](TfrDesignerForm& form) {
        TfrDesignerModel& model = form.Model();
        // Turning off EditAfterInsert keeps the insertion from opening the text editor, which
        // would block as a modal.
        model.EditAfterInsert = false;
        // The report before any edit, compared with the result of undoing everything.
        original = form.Report().SaveToStream();
        TfrPage& page = model.Page();
        TfrView* band = nullptr;
        // The last master data band in the object list wins.
        for (const auto& o : page.Objects)
            if (o->TypeCode == gtBand && static_cast<TfrBandView&>(*o).BandType() == btMasterData) band = o.get();
        ASSERT_NE(band, nullptr);
        // The new column takes the right part of the row's last cell.
        TfrView* last = nullptr;
        // The rightmost memo whose top lies inside the band is taken as the row's last cell.
        for (const auto& o : page.Objects)
            if (o->TypeCode == gtMemo && o->Top >= band->Top && o->Top < band->Top + band->Height &&
                (!last || o->Left > last->Left))
                last = o.get();
        ASSERT_NE(last, nullptr);
        // w is the new column's width. For a cell 100 wide, w = 64 and the new object starts at
        // Left + 36; for a cell 50 wide, w = 42, leaving the cell 8. The cell is then shrunk by w,
        // so the new object fills exactly the freed space.
        const int w = std::min(64, last->Width - 8), x = last->Left + last->Width - w, y = last->Top, h = last->Height;
        model.SelectOnly(last);
        model.SetProperty("Width", Variant(last->Width - w));
        model.SetTool(dtText);
        const TfrKeyMods alt{false, false, true};  // off the grid: exactly beside the cell
        // Pressing, moving and releasing draws the text object over the rectangle from (x, y) to
        // (x + w, y + h).
        model.MouseDown(Point{x, y}, alt);
        model.MouseMove(Point{x + w, y + h}, alt);
        model.MouseUp(Point{x + w, y + h}, alt);
        ASSERT_NE(model.CurrentObject(), nullptr);
        EXPECT_EQ(model.CurrentObject()->TypeCode, gtMemo);
        // The object just drawn is the current selection, so its text becomes the total field.
        model.ChangeSelection([](TfrView& v) { v.Memo = {"[总金额]"}; });
        form.Action("N20")->trigger();  // save: the query's template
        saved = form.Report().SaveToStream();
        // steps is read before undoing, so that redo runs exactly as many times as undo did.
        const int steps = model.UndoCount();
        // Width, the automatic report put in band order before the insertion, insertion, text.
        EXPECT_EQ(steps, 4);
        while (model.CanUndo()) model.Undo();
        undoneToOriginal = form.Report().SaveToStream() == original;
        for (int i = 0; i < steps; ++i) model.Redo();
        // Both comparisons use SaveToStream, so they check the serialized report, not object
        // identity.
        redoneToSaved = form.Report().SaveToStream() == saved;
        // With VANTARO_SNAPSHOTS set: the window with a band added and the new object moved.
        const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
        // These extra edits come after the save, and are dropped when close is answered No. The
        // file compared after the designer closes must still equal saved.
        if (!snapshots.isEmpty()) {
            form.resize(1280, 800);
            form.grab().save(QDir(snapshots).filePath(QStringLiteral("designer-inserted.png")));
            TfrView* added = model.Page().Objects.back().get();
            model.SelectOnly(added);
            model.MouseDown(Point{added->Left + 5, added->Top + 5}, {});
            model.MouseMove(Point{added->Left + 5 - 40, added->Top + 5}, {});
            model.MouseUp(Point{added->Left + 5 - 40, added->Top + 5}, {});
            model.InsertBand(btReportSummary, Rect{0, band->Top + 200, 10, band->Top + 240});
            form.grab().save(QDir(snapshots).filePath(QStringLiteral("designer-moved.png")));
        }
        form.close();
    };
    // The designer opens, OnShow runs inside it, and the call returns once the form is closed.
    Trigger("N23");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(undoneToOriginal);
    EXPECT_TRUE(redoneToSaved);
    ASSERT_TRUE(fs::exists(templatePath));
    EXPECT_EQ(test::ReadBytes(templatePath), saved);

    // F8 again: the template is used (AutoUseTemplate=1 in the demo) and the new column prints.
    Press(Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::string after = PreviewPdfText();
    if (!qEnvironmentVariable("VANTARO_SNAPSHOTS").isEmpty())
        main->grab().save(QDir(qEnvironmentVariable("VANTARO_SNAPSHOTS")).filePath(QStringLiteral("designer-previewed.png")));
    // The first row's total must appear in the new preview but not in the old one; otherwise the
    // check proves nothing.
    main->Query1().First();
    const std::string total = main->Query1().FieldByName("总金额").AsString();
    ASSERT_FALSE(total.empty());
    EXPECT_NE(after.find(total), std::string::npos) << total << "\n" << after;
    EXPECT_EQ(before.find(total), std::string::npos) << "the automatic report already shows " << total;
}

// Returns the texts of the list's items, in order.
QStringList Texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Renders page 1 at 40 dpi into folder/page*.png and counts strongly red pixels in the first such
// image (red above 200, green and blue below 80). Returns -1 when no image is found; rfind(..., 0)
// == 0 is a prefix test on the file name.
int RedPixels(const std::string& pdf, const fs::path& folder)
{
    ShellOutput("pdftoppm -r 40 -png -f 1 -l 1 '" + pdf + "' '" + (folder / "page").string() + "'");
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("page", 0) == 0 && e.path().extension() == ".png") {
            QImage image(QString::fromStdString(e.path().string()));
            int red = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    QColor c = image.pixelColor(x, y);
                    if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
                }
            return red;
        }
    return -1;
}

// The inspector, the text editor with the expression builder and a band script on the demo's
// template: every change undoes and redoes, the template saves and prints the sum in red rows.
TEST_F(DesignerWiring, InspectorEditorsAndScriptPrintAfterSaving)
{
    const char* const query = "科室门诊收入统计";
    const fs::path templatePath = folder / "查询库" / (std::string(query) + ".frf");
    fs::remove(templatePath);
    Select(query);
    Press(Qt::Key_F5);
    Press(Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    double sum = 0, first = 0;
    // first is the first row's total, and sum adds the total of every row from the first to Eof.
    main->Query1().First();
    first = main->Query1().FieldByName("总金额").AsFloat();
    for (; !main->Query1().Eof(); main->Query1().Next()) sum += main->Query1().FieldByName("总金额").AsFloat();

    std::string original, saved, title;
    int fontSize = 0, frame = 0;
    bool undone = false, redone = false, inspectorShown = false;
    const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
    // Saves a picture of the widget only when VANTARO_SNAPSHOTS names a folder.
    auto snap = [&](QWidget& w, const char* name) {
        if (!snapshots.isEmpty()) w.grab().save(QDir(snapshots).filePath(QString::fromLatin1(name)));
    };
    designer->OnShow = [&](TfrDesignerForm& form) {
        TfrDesignerModel& model = form.Model();
        model.EditAfterInsert = false;
        original = form.Report().SaveToStream();
        TfrPage& page = model.Page();
        TfrView* data = nullptr;
        // bottom is the lowest edge of any object, so the summary band goes 20 below everything on
        // the page.
        int bottom = 0;
        for (const auto& o : page.Objects) {
            if (o->TypeCode == gtBand && static_cast<TfrBandView&>(*o).BandType() == btMasterData) data = o.get();
            bottom = std::max(bottom, o->Top + o->Height);
        }
        ASSERT_NE(data, nullptr);
        TfrView* cell = nullptr;
        for (const auto& o : page.Objects)
            if (o->TypeCode == gtMemo && o->Top >= data->Top && o->Top < data->Top + data->Height && !cell) cell = o.get();
        ASSERT_NE(cell, nullptr);
        const std::string cellName = cell->Name;
        // A summary band with a text object for the total.
        model.InsertBand(btReportSummary, Rect{0, bottom + 20, 10, bottom + 60});
        // The total's text object is placed inside the new summary band, 4 below its top.
        TfrView* total = model.Insert(dtText, Rect{20, bottom + 24, 220, bottom + 44});
        ASSERT_NE(total, nullptr);
        model.SetTool(dtSelect);
        model.SelectOnly(total);
        const std::string totalName = total->Name;

        TfrInspForm* insp = form.Inspector();
        ASSERT_NE(insp, nullptr);
        inspectorShown = !insp->isHidden();
        title = insp->Content().Title;
        // Font.Size through the inspector's font dialog, the frame typed into its rows.
        WhenModal<QFontDialog>([](QFontDialog& d) {
            QFont f = d.currentFont();
            f.setPointSize(14);
            d.setCurrentFont(f);
            d.accept();
        });
        for (int i = 0; i < static_cast<int>(insp->Content().Rows.size()); ++i)
            if (insp->Content().Rows[i].Name == "Font") insp->RowDoubleClicked(i);
        // The frame values are committed as typed text; the test later expects FrameTyp to read
        // back as 15.
        insp->CommitText("FrameTyp", "15");
        insp->CommitText("FrameWidth", "2");
        snap(*insp, "inspector.png");
        TfrMemoView* t = static_cast<TfrMemoView*>(form.Report().FindObject(totalName));
        fontSize = t->MemoFont.size;
        frame = t->FrameTyp;

        // Ctrl+Enter: the text editor; its expression button runs the builder.
        WhenModal<TfrEditorForm>([&](TfrEditorForm& editor) {
            editor.TextField()->setPlainText("");
            editor.TextField()->setFocus();
            WhenModal<TfrExprForm>([&](TfrExprForm& expr) {
                expr.Edit()->setText(QString::fromUtf8("SUM([总金额])"));
                snap(expr, "expression-builder.png");
                expr.accept();
            });
            editor.InsertExpression();
            snap(editor, "text-editor.png");
            editor.accept();
        });
        QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        // Ctrl+Enter on the page view opens the text editor for the selected object, here the
        // total.
        QApplication::sendEvent(form.PageView(), &ctrlEnter);

        // The data band's script colours its first cell by value.
        model.SelectOnly(form.Report().FindObject(data->Name));
        char script[256];
        std::snprintf(script, sizeof script,
                      "begin\n  if [总金额] >= %.2f then %s.FillColor := clRed\n  else %s.FillColor := clTransparent\nend",
                      first - 0.005, cellName.c_str(), cellName.c_str());
        WhenModal<TfrEditorForm>([&](TfrEditorForm& editor) {
            editor.ScriptField()->setPlainText(QString::fromUtf8(script));
            snap(editor, "script-editor.png");
            editor.accept();
        });
        QApplication::sendEvent(form.PageView(), &ctrlEnter);
        snap(form, "designer-with-inspector.png");

        // Saved with N20, then fully undone and redone, as in the previous test.
        form.Action("N20")->trigger();
        saved = form.Report().SaveToStream();
        const int steps = model.UndoCount();
        while (model.CanUndo()) model.Undo();
        undone = form.Report().SaveToStream() == original;
        for (int i = 0; i < steps; ++i) model.Redo();
        redone = form.Report().SaveToStream() == saved;
        form.close();
    };
    Trigger("N23");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(inspectorShown);
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(fontSize, 14);
    EXPECT_EQ(frame, 15);
    EXPECT_TRUE(undone);
    EXPECT_TRUE(redone);
    ASSERT_TRUE(fs::exists(templatePath));
    EXPECT_EQ(test::ReadBytes(templatePath), saved);

    Press(Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    auto* preview = main->findChild<TfrPreview*>(QStringLiteral("frPreview1"));
    TfrEMFPages* pages = preview->Window().ShownPages();
    ASSERT_TRUE(pages && pages->Count() > 0);
    const std::string pdf = (folder / "out.pdf").string();
    ExportPdf(*pages, pdf);
    std::string text;
    // Text is taken page by page and concatenated, so a total on a later page is found too.
    for (std::size_t i = 1; i <= pages->Count(); ++i)
        text += ShellOutput("pdftotext -layout -f " + std::to_string(i) + " -l " + std::to_string(i) + " '" + pdf + "' -");
    bool found = false;
    // Numbers may carry thousands commas, which are stripped before comparing: "12,345.60" becomes
    // 12345.60, and it matches if it lies within 0.01 of sum.
    std::regex number("-?[0-9][0-9,]*\\.?[0-9]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it) {
        std::string n = it->str();
        n.erase(std::remove(n.begin(), n.end(), ','), n.end());
        if (std::fabs(std::atof(n.c_str()) - sum) < 0.01) found = true;
    }
    EXPECT_EQ(frLastPrepareError(), "");
    EXPECT_TRUE(found) << "sum " << sum << " not in\n" << text;
    // Only page 1 is rendered; more than 20 red pixels means the script coloured at least part of
    // a row.
    EXPECT_GT(RedPixels(pdf, folder), 20) << "the band script colours the first row";
}

// The field window lists the query's fields outside a preparation; a field dropped on the page
// becomes a text object with its reference, placed like an insertion.
TEST_F(DesignerWiring, FieldsDragFromTheFieldWindowOntoThePage)
{
    Select("科室门诊收入统计");
    // Only F5: the query has run, but no report has been prepared.
    Press(Qt::Key_F5);
    std::string text;
    Rect outline;
    int left = -1, top = -1, undo = 0;
    bool selectTool = false;
    QStringList datasets, functions;
    const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
    auto snap = [&](QWidget& w, const char* name) {
        if (!snapshots.isEmpty()) w.grab().save(QDir(snapshots).filePath(QString::fromLatin1(name)));
    };
    designer->OnShow = [&](TfrDesignerForm& form) {
        TfrInsFieldsForm* fields = form.InsFields();
        ASSERT_NE(fields, nullptr);
        form.Action("InsFieldsBtn")->trigger();
        // The action toggles the window; if the first trigger hid it, a second one shows it again.
        if (fields->isHidden()) form.Action("InsFieldsBtn")->trigger();
        for (int i = 0; i < fields->Sources()->count(); ++i) datasets << fields->Sources()->item(i)->text();
        ASSERT_FALSE(datasets.isEmpty());
        fields->Sources()->setCurrentRow(0);
        auto found = fields->Items()->findItems(QString::fromUtf8("总金额"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        fields->Items()->setCurrentItem(found.first());
        snap(*fields, "field-window.png");
        TfrDesignerModel& model = form.Model();
        model.SetTool(dtText);
        // The undo count read later counts only what the drop adds.
        model.ClearUndo();
        // The drop is sent as synchronous events with the field's reference as the payload,
        // instead of a real drag. The mime data is deleted once both sendEvent calls have
        // returned.
        auto* data = new QMimeData;
        data->setData(kFieldMimeType, QByteArray::fromStdString(fields->Reference()));
        TfrDesignerPage* page = form.PageView();
        const QPoint at = page->Origin() + QPoint(303, 703);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        // The outline computed for the same page point (303, 703) must equal where the object
        // lands. The test expects 296 and 696, 7 up and left of the drop point.
        outline = model.FieldDropRect(Point{303, 703});
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &drop);
        delete data;
        if (TfrView* v = model.CurrentObject()) {
            text = v->Memo.empty() ? std::string() : v->Memo.front();
            left = v->Left;
            top = v->Top;
        }
        selectTool = model.Tool() == dtSelect;
        undo = model.UndoCount();
        // The function dialog and the argument dialog, looked at.
        TfrFuncForm funcs(&form);
        for (int i = 0; i < funcs.Items()->count(); ++i) functions << funcs.Items()->item(i)->text();
        funcs.Items()->setCurrentItem(funcs.Items()->findItems("COPY", Qt::MatchExactly).value(0));
        funcs.resize(560, 380);
        snap(funcs, "function-dialog.png");
        // COPY takes three arguments: the argument dialog has a field for each.
        TfrFuncArgForm args(form.Report(), "COPY", &form);
        args.Argument(0)->setText(QString::fromUtf8("[科室]"));
        args.Argument(1)->setText("1");
        args.Argument(2)->setText("2");
        EXPECT_EQ(args.Result(), "COPY([科室], 1, 2)");
        snap(args, "argument-dialog.png");
        // The field dialog lists the window's query and its fields.
        TfrFieldsForm fieldDialog(form.Report(), &form);
        const auto query1 = fieldDialog.Sources()->findItems("Query1", Qt::MatchExactly);
        EXPECT_EQ(query1.size(), 1);
        if (!query1.isEmpty()) fieldDialog.Sources()->setCurrentItem(query1.first());
        const auto amount = fieldDialog.Items()->findItems(QString::fromUtf8("总金额"), Qt::MatchExactly);
        EXPECT_EQ(amount.size(), 1);
        if (!amount.isEmpty()) fieldDialog.Items()->setCurrentItem(amount.first());
        EXPECT_EQ(fieldDialog.Result(), "Query1.\"总金额\"");
        snap(fieldDialog, "field-dialog.png");
        // The report's own variables, in their category, in the variable dialog and the dictionary.
        form.Report().Dictionary.VarList.Add(" 合计", Variant(""));
        form.Report().Dictionary.VarList.Add("总计", Variant("SUM([Query1.\"总金额\"])"));
        TfrVarForm vars(form.Report(), &form);
        EXPECT_EQ(Texts(vars.Categories()).value(0), QString::fromUtf8("合计"));
        vars.Categories()->setCurrentRow(0);
        EXPECT_EQ(Texts(vars.Items()), QStringList{QString::fromUtf8("总计")});
        snap(vars, "variable-dialog.png");
        TfrDictForm dict(form.Report(), &form);
        // The first category's first child is expected to be the variable added above, showing its
        // expression as its value.
        if (QTreeWidgetItem* category = dict.Tree()->topLevelItem(0)) dict.Tree()->setCurrentItem(category->child(0));
        EXPECT_EQ(dict.Tree()->currentItem() ? dict.Tree()->currentItem()->text(0) : QString(), QString::fromUtf8("总计"));
        EXPECT_EQ(dict.Value()->text(), QString::fromUtf8("SUM([Query1.\"总金额\"])"));
        snap(dict, "dictionary.png");
        // The editor is built over the dropped field. Its script has a comparison with no right
        // operand, and Apply is expected to refuse it.
        TfrEditorForm editor(model, *model.CurrentObject(), const_cast<TfrDesignerSettings&>(form.Settings()), &form);
        editor.ScriptField()->setPlainText(QString::fromUtf8("begin\n  if [总金额] > then\n    FillColor := clRed\nend"));
        EXPECT_FALSE(editor.Apply());
        editor.resize(560, 420);
        snap(editor, "script-error.png");
        form.close();
    };
    Trigger("N23");
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(datasets.contains("Query1")) << datasets.join(",").toStdString();
    EXPECT_EQ(text, "[Query1.\"总金额\"]");
    EXPECT_EQ(left, outline.left);
    EXPECT_EQ(top, outline.top);
    EXPECT_EQ(outline.left, 296) << "4 pixels up and left, on the grid";
    EXPECT_EQ(outline.top, 696);
    EXPECT_TRUE(selectTool);
    // The held automatic report's bands put in order first (one entry), then the field.
    EXPECT_EQ(undo, 2);
    EXPECT_TRUE(functions.contains("SUM"));
}

TEST_F(DesignerWiring, DesignReportTakesTheTemplateOrTheHeldReportAndDesignTheHeldOne)
{
    Select("门诊日报");
    const fs::path templatePath = folder / "查询库" / "门诊日报.frf";
    fs::remove(templatePath);
    Press(Qt::Key_F5);
    Press(Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    // The number of objects on the first page F8 built; comparing counts tells the held report
    // apart from the one-memo template.
    const std::size_t built = main->frReport1().Pages[0].Objects.size();
    ASSERT_GT(built, 1u);
    std::size_t objects = 0;
    std::string fileName;
    // OnShow only records the first page's object count and the report's file name, then closes.
    designer->OnShow = [&](TfrDesignerForm& form) {
        objects = form.Report().Pages[0].Objects.size();
        fileName = form.Report().FileName;
        form.close();
    };
    // Both values are reset before each menu choice, and the wait ends once OnShow has set the
    // file name.
    auto choose = [&](const char* menu, const char* item) {
        objects = 0;
        fileName.clear();
        ASSERT_TRUE(test::ChooseFromMenuBar(main->menuBar(), QString::fromUtf8(menu), QString::fromUtf8(item)));
        ASSERT_TRUE(test::WaitFor([&] { return !fileName.empty(); }));
    };
    // No template: both open the report F8 built, named after the query's template.
    choose("查询", "设计报表");
    EXPECT_EQ(objects, built);
    EXPECT_EQ(fileName, templatePath.string());
    choose("动态报表", "设计");
    EXPECT_EQ(objects, built);

    TfrReport made;
    // A template whose single page holds one memo, so a designer that loaded it sees exactly one
    // object.
    made.Pages.Add().Add<TfrMemoView>()->Memo = {"模板"};
    made.SaveToFile(templatePath.string());
    // "设计" keeps to the report held; "设计报表" loads the template first.
    choose("动态报表", "设计");
    EXPECT_EQ(objects, built);
    choose("查询", "设计报表");
    EXPECT_EQ(objects, 1u);
    EXPECT_EQ(fileName, templatePath.string());
    // None of these opens or closes made the designer ask a question.
    EXPECT_TRUE(questions.empty());
}

} // namespace
