// Designer commands over real queries of a SQLite file, driven through the window system: inserting
// several fields at once ("插入字段"), the cross data-source dialog of cross-data bands, preview of a
// report repeated per record, the page type question and the script editor's warning.
#include "report/designer/DesignerDialogs.h"
#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"
#include "report/designer/TfrEditorForm.h"
#include "report/designer/TfrInspForm.h"

#include "db/Database.h"
#include "platform/UserSettings.h"
#include "db/Field.h"
#include "db/Query.h"
#include "report/engine/Dataset.h"
#include "report/engine/Picture.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "support/PreparedText.h"
#include "support/QtApp.h"
#include "support/ReportHooks.h"
#include "support/TempFolder.h"
#include "support/WindowInput.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <fstream>

namespace vantaro {
namespace {

// Chinese captions and names need fromUtf8 to reach Qt intact.
QString Q(const char* s) { return QString::fromUtf8(s); }

void Snap(QWidget& w, const char* name)
{
    // Screenshots are saved only when VANTARO_SNAPSHOTS names a folder. Otherwise Snap does
    // nothing.
    const QString dir = qEnvironmentVariable("VANTARO_SNAPSHOTS");
    if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// Patients (id, name shown as 姓名, amount) with two rows and a second query of three numbers, each
// with a report data source; a designer component whose questions are recorded and answered.
class DesignerCommands : public ::testing::Test {
protected:
    // Creates the tables, opens two queries, wraps each query in a report data source, and adds
    // all four to the session so the designer can offer them. It also installs a hook that records
    // every designer question and answers it with answer_.
    void SetUp() override
    {
        test::QtApp<QApplication>();
        std::ofstream((dir_ / "hospital.db").string());
        db_.AliasName = "OVRA";
        db_.DatabaseName = "his";
        db_.IniFileName = (dir_ / "vantaro.ini").string();
        db_.ExecSQL("create table p(id integer, name text, amount integer); insert into p values (1, 'A', 10), (2, 'B', 20);"
                    "create table q(x integer); insert into q values (7), (8), (9)");
        patients_ = std::make_unique<TQuery>(&db_);
        patients_->Name = "Query1";
        patients_->SQL().SetText("select id, name, amount from p");
        patients_->Open();
        // The display label and width shape what the insert-fields command writes: the header
        // reads 姓名 and the amount cell is 12 characters wide.
        patients_->FindField("name")->SetDisplayLabel("姓名");
        patients_->FindField("amount")->DisplayWidth = 12;
        numbers_ = std::make_unique<TQuery>(&db_);
        numbers_->Name = "Query2";
        numbers_->SQL().SetText("select x from q");
        numbers_->Open();
        source1_.Name = "frDBDataSet1";
        source1_.SetDataSet(patients_.get());
        source2_.Name = "frDBDataSet2";
        source2_.SetDataSet(numbers_.get());
        session_.Components.Add(patients_.get());
        session_.Components.Add(numbers_.get());
        session_.Components.Add(&source1_);
        session_.Components.Add(&source2_);
        component_ = std::make_unique<TfrDesigner>();
        component_->SettingsPath = (dir_ / "designer.ini").string();
        // Each question is recorded as "title: text" and answered with answer_, which tests change
        // between steps.
        frDesignerAskHook() = [this](const std::string& text, const std::string& title, TfrAskButtons) {
            questions_.push_back(title + ": " + text);
            return answer_;
        };
    }
    void TearDown() override
    {
        // The hook captures this, so it is cleared before the fixture is destroyed.
        frDesignerAskHook() = nullptr;
        component_.reset();
    }

    // The designer window on the screen with the page view focused.
    void Show(TfrDesignerForm& form)
    {
        form.resize(1100, 760);
        form.show();
        // Waits until the window is exposed, so that clicks and grabs hit a drawn window.
        ASSERT_TRUE(test::WaitFor([&] { return form.isVisible() && form.windowHandle()->isExposed(); }));
        // Inserted objects are not opened for editing, so insertion leaves no editor dialog
        // waiting.
        form.Model().EditAfterInsert = false;
        QApplication::processEvents();
        ASSERT_TRUE(test::Activate(&form));
        form.PageView()->setFocus();
    }
    // Turns page coordinates into coordinates in the page-view widget.
    QPoint OnPage(TfrDesignerForm& form, int x, int y) { return form.PageView()->Origin() + QPoint(x, y); }

    TfrScopedSession session_;
    const test::TempFolder folder_{"vantaro-designer-commands"};
    const std::filesystem::path dir_ = folder_.Path();
    TDatabase db_;
    std::unique_ptr<TQuery> patients_, numbers_;
    TfrDBDataSet source1_, source2_;
    std::unique_ptr<TfrDesigner> component_;
    std::vector<std::string> questions_;
    // Questions are answered Yes unless a test says otherwise.
    int answer_ = anYes;
};

// Clicks a list entry, with Ctrl to add it to the ones chosen.
void ClickItem(QListWidget* list, const char* text, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    // Exactly one matching item is required, so the click cannot land on the wrong entry.
    auto found = list->findItems(Q(text), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text;
    test::Click(list->viewport(), list->visualItemRect(found.first()).center(), Qt::LeftButton, m);
}

// Clicks a check box or radio button on its mark (the widget may stretch far past its text).
void ClickBox(QAbstractButton* b)
{
    ASSERT_NE(b, nullptr);
    // Eight pixels in from the left, at mid-height, where the mark is drawn.
    test::Click(b, QPoint(8, b->height() / 2));
}

TEST_F(DesignerCommands, InsertFieldsPlacesSideBySideOrDownWithHeadersAndBands)
{
    struct Case {
        bool vertical, headers, bands;
    };
    // All eight combinations of vertical placement, headers and bands.
    const Case cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, false},
                          {false, false, true},  {false, true, true},  {true, false, true},  {true, true, true}};
    for (const Case& c : cases) {
        const std::string label = std::string(c.vertical ? "垂向" : "水平") + (c.headers ? " 包含头" : "") +
                                  (c.bands ? " 包含带区" : "");
        SCOPED_TRACE(label);
        TfrReport report;
        report.Pages.Add();
        TfrDesignerForm form(report);
        Show(form);
        QStringList tables;
        // The answer is registered first, because the menu command below runs the dialog modally
        // and blocks.
        test::WhenModal<QDialog>(
            [&](QDialog& d) {
                auto* combo = d.findChild<QComboBox*>("DatasetCB");
                for (int i = 0; i < combo->count(); ++i) tables << combo->itemText(i);
                combo->setCurrentText(Q("Query1"));
                auto* fields = d.findChild<QListWidget*>("FieldsLB");
                auto* ok = d.findChild<QPushButton*>("OkBtn");
                // OK stays disabled until a field is chosen.
                EXPECT_FALSE(ok->isEnabled()) << "nothing chosen yet";
                ClickItem(fields, "name");
                // Ctrl adds amount to name, so two fields are chosen.
                ClickItem(fields, "amount", Qt::ControlModifier);
                if (c.vertical) ClickBox(d.findChild<QRadioButton*>("VertRB"));
                if (c.headers) ClickBox(d.findChild<QCheckBox*>("HeaderCB"));
                if (c.bands) ClickBox(d.findChild<QCheckBox*>("BandCB"));
                if (&c == &cases[7]) Snap(d, "insert-fields-dialog.png");
                test::Click(ok);
            },
            "TfrInsertFieldsForm");
        // Opens the dialog. The answer above runs once the dialog is modal.
        ASSERT_TRUE(test::ChooseFromMenuBar(form.menuBar(), Q("工具"), Q("插入数据库字段...")));
        ASSERT_TRUE(test::WaitFor([&] { return form.Model().SelNum() > 0; }));
        // Both queries were offered as data sets, not only the one chosen.
        EXPECT_TRUE(tables.contains(Q("Query1")) && tables.contains(Q("Query2"))) << tables.join(",").toStdString();

        // What the rules give, derived field by field.
        TfrPage& page = report.Pages[0];
        const int grid = form.Model().GridSize;
        const int x0 = page.LeftEdge(), y0 = page.TopEdge();
        // Widths are recomputed with the report's measure canvas in the designer's default font:
        // plain for cells and bold for headers.
        Canvas& measure = ReportSession(&report).MeasureCanvas();
        Font font;
        font.name = form.Model().Defaults.FontName;
        font.size = form.Model().Defaults.FontSize;
        measure.SetFont(font);
        // The width of = in the plain font is the unit for cell widths.
        const int equals = measure.TextWidth("=");
        font.bold = true;
        measure.SetFont(font);
        struct Field {
            const char* name;
            const char* label;
            int width;  // display width in characters
        };
        // name keeps its query-given display width, and amount has the 12 set in SetUp.
        const Field fields[] = {{"name", "姓名", patients_->FindField("name")->DisplayWidth}, {"amount", "amount", 12}};
        std::vector<TfrView*> objects;
        for (const auto& o : page.Objects)
            if (o->TypeCode != gtBand) objects.push_back(o.get());
        ASSERT_EQ(objects.size(), c.headers ? 4u : 2u);
        int x = x0, y = y0, headerBottom = 0, cellBottom = 0;
        for (std::size_t i = 0, at = 0; i < 2; ++i) {
            const Field& f = fields[i];
            // A display width of zero or less, or of 256 or more, counts as 6 characters.
            const int w = f.width <= 0 || f.width >= 256 ? 6 : f.width;
            const TfrView* cell = nullptr;
            if (c.headers) {
                const TfrView* header = objects[at++];
                EXPECT_EQ(header->Memo, (std::vector<std::string>{f.label}));
                EXPECT_TRUE(static_cast<const TfrMemoView*>(header)->MemoFont.bold);
                EXPECT_EQ(header->Left, x);
                EXPECT_EQ(header->Top, y);
                // The header is as wide as its bold label plus three spaces, rounded down to the
                // grid: 70 pixels on a grid of 8 give 64.
                EXPECT_EQ(header->Width, measure.TextWidth(std::string(f.label) + "   ") / grid * grid);
                headerBottom = header->Top + header->Height;
                cell = objects[at++];
                // Placed down the page, the cell sits right of its header, two grid steps apart.
                // Placed side by side, it sits 72 below the header.
                EXPECT_EQ(cell->Left, c.vertical ? x + 2 * grid + header->Width : x);
                EXPECT_EQ(cell->Top, c.vertical ? y : y + 72);
            } else {
                cell = objects[at++];
                EXPECT_EQ(cell->Left, x);
                EXPECT_EQ(cell->Top, y);
            }
            EXPECT_EQ(cell->Memo, (std::vector<std::string>{std::string("[Query1.\"") + f.name + "\"]"}));
            // The cell is the character count times the = width, rounded down to the grid: 12
            // characters at 7 pixels give 84, which becomes 80 on a grid of 8.
            EXPECT_EQ(cell->Width, w * equals / grid * grid);
            EXPECT_EQ(cell->Height, form.Model().DefaultTextSize().y);
            cellBottom = cell->Top + cell->Height;
            // The next field moves down by the cell height plus one grid step, or right by the
            // cell width plus one grid step.
            if (c.vertical) y += grid + cell->Height;
            else x += grid + cell->Width;
        }
        std::vector<std::pair<int, Rect>> bands;
        for (const auto& o : page.Objects)
            if (o->TypeCode == gtBand) {
                EXPECT_EQ(o->Name.rfind("Band", 0), 0u) << o->Name;
                // Only band type, top and height are compared, so left and width are set to zero
                // on both sides.
                bands.emplace_back(static_cast<TfrBandView&>(*o).BandType(), Rect{0, o->Top, 0, o->Height});
                if (static_cast<TfrBandView&>(*o).BandType() == btMasterData) {
                    // The master data band is bound to the data source of the chosen query.
                    EXPECT_EQ(o->FormatString, "frDBDataSet1");
                }
            }
        // Band height runs from the page's top edge to the bottom of the last header, or of the
        // last cell when there are no headers.
        const int h = (c.headers ? headerBottom : cellBottom) - y0;
        std::vector<std::pair<int, Rect>> expected;
        // With bands, side-by-side headers go in a page header band and the cells in a master data
        // band 72 lower. Every other banded case gets one master data band.
        if (c.bands && c.headers && !c.vertical)
            expected = {{btPageHeader, Rect{0, y0, 0, h}}, {btMasterData, Rect{0, y0 + 72, 0, h}}};
        else if (c.bands)
            expected = {{btMasterData, Rect{0, y0, 0, h}}};
        EXPECT_EQ(bands, expected);
        EXPECT_EQ(form.Model().SelNum(), static_cast<int>(page.Objects.size())) << "the new objects are selected";
        if (&c == &cases[5]) Snap(form, "insert-fields-placed.png");
        // One undo step takes the whole insertion back.
        ASSERT_TRUE(test::Activate(&form));
        // A single Ctrl+Z removes the objects and bands together, leaving the page empty.
        test::Key(form.PageView(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(page.Objects.empty());
        // Cleared so that the form closes as unchanged.
        form.Model().Modified = false;
        form.close();
    }
}

TEST_F(DesignerCommands, InsertFieldsSqueezesARowWiderThanThePaper)
{
    // With 200 characters for amount, plus id and name with headers, the row would run past the
    // page.
    patients_->FindField("amount")->DisplayWidth = 200;
    TfrReport report;
    report.Pages.Add();
    TfrDesignerForm form(report);
    Show(form);
    test::WhenModal<QDialog>(
        [&](QDialog& d) {
            d.findChild<QComboBox*>("DatasetCB")->setCurrentText(Q("Query1"));
            auto* fields = d.findChild<QListWidget*>("FieldsLB");
            ClickItem(fields, "id");
            ClickItem(fields, "name", Qt::ControlModifier);
            ClickItem(fields, "amount", Qt::ControlModifier);
            ClickBox(d.findChild<QCheckBox*>("HeaderCB"));
            test::Click(d.findChild<QPushButton*>("OkBtn"));
        },
        "TfrInsertFieldsForm");
    ASSERT_TRUE(test::ChooseFromMenuBar(form.menuBar(), Q("工具"), Q("插入数据库字段...")));
    // Six objects: a header and a cell for each of the three fields.
    ASSERT_TRUE(test::WaitFor([&] { return form.Model().SelNum() == 6; }));
    const TfrPage& page = report.Pages[0];
    const TfrView* last = page.Objects.back().get();
    // After squeezing, the last cell ends within the right edge.
    EXPECT_LE(last->Left + last->Width, page.RightEdge()) << "the row fits the paper";
    for (std::size_t i = 0; i + 1 < page.Objects.size(); i += 2) {
        const TfrView* header = page.Objects[i].get();
        const TfrView* cell = page.Objects[i + 1].get();
        // Objects alternate header and cell. No header is wider than its cell, and none starts
        // left of the margin.
        EXPECT_LE(header->Width, cell->Width) << header->Memo[0];
        EXPECT_GE(header->Left, page.LeftEdge());
    }
    // The first cell starts exactly at the left edge.
    EXPECT_EQ(page.Objects[1]->Left, page.LeftEdge());
    form.Model().Modified = false;
    form.close();
}

TEST_F(DesignerCommands, CrossDataPairListSurvivesSavingAndBindsAtPreparation)
{
    const test::BandEngineInstalled engine;
    const std::string file = (dir_ / "cross.frf").string();
    TfrReport report;
    report.FileName = file;
    report.ShowProgress = false;
    TfrPage& page = report.Pages.Add();
    std::string masterName;
    {
        TfrDesignerForm form(report);
        Show(form);
        TfrBandView* master = form.Model().InsertBand(btMasterData, Rect{0, 100, 10, 124});
        master->FormatString = "frDBDataSet1";
        // A cross-data band is a vertical strip at x 400, 60 wide and the page's full height. The
        // text cell inside it reads Query2.
        TfrBandView* cross = form.Model().InsertBand(btCrossData, Rect{400, 0, 460, page.PixelHeight()});
        cross->SetBounds(400, 0, 60, page.PixelHeight());
        TfrView* cell = form.Model().Insert(dtText, Rect{404, 100, 454, 120});
        cell->Memo = {"[Query2.\"x\"]"};
        form.Model().ClearSelection();
        QStringList offered;
        test::WhenModal<QDialog>(
            [&](QDialog& d) {
                // The dialog has one pair combo for each master band, named after that band.
                auto* pair = d.findChild<QComboBox*>("Pair_" + QString::fromStdString(master->Name));
                ASSERT_NE(pair, nullptr);
                for (int i = 0; i < pair->count(); ++i) offered << pair->itemText(i);
                auto* own = d.findChild<QComboBox*>("DataSource");
                EXPECT_TRUE(own->isEnabled());
                pair->setFocus();
                // Steps down with the keyboard until frDBDataSet2 or the last entry is reached, as
                // a user would.
                while (pair->currentText() != Q("frDBDataSet2") && pair->currentIndex() + 1 < pair->count())
                    test::Key(pair, Qt::Key_Down);
                // Choosing a pair disables the band's own data source.
                EXPECT_FALSE(own->isEnabled()) << "one data source or pairs, not both";
                Snap(d, "cross-data-source.png");
                test::Click(d.findChild<QPushButton*>("OkBtn"));
            },
            "TfrCrossBandEditorForm");
        // A double click on the strip below the rows opens the cross band's own dialog.
        test::DoubleClick(form.PageView(), OnPage(form, 430, 600));
        EXPECT_TRUE(offered.contains(Q("frDBDataSet2"))) << offered.join(",").toStdString();
        // Pairs are stored in the band's FormatString as master=source; entries.
        EXPECT_EQ(cross->FormatString, master->Name + "=frDBDataSet2;");
        masterName = master->Name;
        ASSERT_TRUE(test::Activate(&form));
        // Ctrl+S saves to report.FileName with no dialog and leaves the model unmodified.
        test::Key(form.PageView(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(form.Model().Modified);
        form.close();
    }
    TfrReport loaded;
    loaded.ShowProgress = false;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    const TfrView* cross = nullptr;
    for (const auto& o : loaded.Pages[0].Objects)
        if (o->TypeCode == gtBand && static_cast<TfrBandView&>(*o).BandType() == btCrossData) cross = o.get();
    ASSERT_NE(cross, nullptr);
    // The loaded band parses back the same single pair.
    EXPECT_EQ(CrossSourcePairs(cross->FormatString),
              (std::vector<std::pair<std::string, std::string>>{{masterName, "frDBDataSet2"}}));
    ASSERT_TRUE(loaded.PrepareReport());
    // Each of the two patient rows gets a column per number.
    std::vector<std::string> shown;
    for (const test::ShownText& t : test::PreparedTexts(loaded)) shown.push_back(t.text);
    // Two patients times three numbers give six texts, 7 8 9 for each patient row.
    EXPECT_EQ(shown, (std::vector<std::string>{"7", "8", "9", "7", "8", "9"}));
}

TEST_F(DesignerCommands, PreviewOfAReportRepeatedPerRecord)
{
    const test::BandEngineInstalled engine;
    TfrReport report;
    report.ShowProgress = false;
    // rtMultiple with Dataset set repeats the whole report for each record of frDBDataSet1.
    report.ReportType = rtMultiple;
    report.Dataset = &source1_;
    TfrPage& page = report.Pages.Add();
    auto* memo = page.Add<TfrMemoView>();
    memo->SetBounds(40, 40, 200, 20);
    memo->Memo = {"病人 [Query1.\"name\"]"};
    memo->CreateUniqueName();
    TfrDesignerForm form(report);
    Show(form);
    std::size_t pages = 0;
    QStringList texts;
    // The preview reports its page count and texts, then Escape closes it.
    test::WhenModal<TfrPreviewForm>([&](TfrPreviewForm& preview) {
        pages = preview.PageCount();
        for (const test::ShownText& t : test::PreparedTexts(*preview.ShownPages())) texts << QString::fromStdString(t.text);
        Snap(preview, "preview-multiple.png");
        test::Key(preview.PageBox(), Qt::Key_Escape);
    });
    // Ctrl+P in the designer opens the preview.
    test::Key(form.PageView(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(test::WaitFor([&] { return pages > 0; }));
    EXPECT_EQ(pages, 2u) << "a page for each patient";
    EXPECT_EQ(texts, (QStringList{Q("病人 A"), Q("病人 B")}));
    form.close();
}

TEST_F(DesignerCommands, ChangingThePageTypeAsksAndEmptiesThePage)
{
    TfrReport report;
    TfrPage& page = report.Pages.Add();
    page.Add<TfrMemoView>()->SetBounds(20, 20, 80, 18);
    TfrDesignerForm form(report);
    Show(form);
    form.ShowInspector(true);
    TfrInspForm* insp = form.Inspector();
    ASSERT_TRUE(test::WaitFor([&] { return insp->isVisible(); }));
    auto* grid = insp->findChild<QTableWidget*>("InspGrid");
    // The Type row's value, wherever the page's rows put it.
    auto typeCell = [&] {
        for (int i = 0; i < grid->rowCount(); ++i)
            if (grid->item(i, 0)->text() == Q("Type")) {
                grid->scrollToItem(grid->item(i, 1));
                return grid->visualItemRect(grid->item(i, 1)).center();
            }
        ADD_FAILURE() << "no Type row";
        return QPoint();
    };
    // No: the page keeps its objects and its type.
    answer_ = anNo;
    // Double clicking the value switches the type. A page with objects asks first.
    test::DoubleClick(grid->viewport(), typeCell());
    ASSERT_EQ(questions_, (std::vector<std::string>{"警告: 这将删除该页所有对象."}));
    EXPECT_EQ(page.PageType, ptReport);
    EXPECT_EQ(page.Objects.size(), 1u);
    // Yes: emptied, then a dialog form.
    answer_ = anYes;
    test::DoubleClick(grid->viewport(), typeCell());
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_EQ(page.PageType, ptDialog);
    EXPECT_TRUE(page.Objects.empty());
    // An empty page changes back without a question.
    test::DoubleClick(grid->viewport(), typeCell());
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_EQ(page.PageType, ptReport);
    form.Model().Modified = false;
    form.close();
}

TEST_F(DesignerCommands, ScriptEditorWarnsAboutTextAfterTheFirstStatement)
{
    struct Case {
        const char* script;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"Memo1.Visible := False; Memo1.Left := 5", "Line 1/25: 第一条语句之后的文字不会执行"},
        {"a := 1\nb := 2", "Line 2/1: 第一条语句之后的文字不会执行"},
        {"begin\n  a := 1;\n  b := 2\nend", nullptr},
        {"a := 1; // the rest is a comment", nullptr},
    };
    TfrReport report;
    TfrPage& page = report.Pages.Add();
    auto* memo = page.Add<TfrMemoView>();
    memo->SetBounds(20, 20, 80, 18);
    memo->CreateUniqueName();
    TfrDesignerForm form(report);
    Show(form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        questions_.clear();
        // The script is cleared so that each case starts from an empty one.
        memo->Script.clear();
        // The first answer goes back to the editor, the second keeps the script as it is.
        answer_ = anNo;
        QString error;
        bool closed = false;
        test::WhenModal<TfrEditorForm>([&](TfrEditorForm& editor) {
            auto* script = editor.findChild<TSyntaxMemo*>("ScriptField");
            ASSERT_NE(script, nullptr);
            script->setPlainText(Q(c.script));
            // With a tail after the first statement, OK asks the question, and No keeps the editor
            // open.
            test::Click(editor.findChild<QPushButton*>("OkBtn"));
            if (editor.isVisible()) {
                error = QString::fromStdString(script->ErrorText());
                Snap(editor, "script-tail-warning.png");
                answer_ = anYes;
                test::Click(editor.findChild<QPushButton*>("OkBtn"));
            }
            // Still open after Yes means the editor refused the script.
            if (editor.isVisible()) {
                ADD_FAILURE() << "the editor kept the script: " << script->ErrorText();
                editor.reject();
            }
            closed = true;
        });
        // Clicking inside the memo selects it. Ctrl+Return then opens its editor.
        test::Click(form.PageView(), OnPage(form, 30, 25));
        test::Key(form.PageView(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(test::WaitFor([&] { return closed; }));
        if (c.warning) {
            ASSERT_EQ(questions_.size(), 2u);
            // The question must start with 警告: and the warning. More text may follow.
            EXPECT_EQ(questions_[0].rfind(std::string("警告: ") + c.warning, 0), 0u) << questions_[0];
            EXPECT_EQ(error.toStdString(), c.warning);
        } else {
            EXPECT_TRUE(questions_.empty()) << questions_.front();
        }
        // Stored as written either way: reports that rely on the rule keep working.
        EXPECT_FALSE(memo->Script.empty());
    }
    form.Model().Modified = false;
    form.close();
}

// Drives a file dialog as its user would: the filter picked from its list, the name typed, Return.
void AnswerFileDialog(const QString& file, const QString& filter = QString())
{
    // file and filter are captured by copy, because the dialog runs after this function returns.
    test::WhenModal<QFileDialog>([file, filter](QFileDialog& d) {
        if (!filter.isEmpty()) {
            auto* types = d.findChild<QComboBox*>("fileTypeCombo");
            types->setFocus();
            // Steps down the type list until an entry starts with filter, stopping at the last
            // entry.
            while (!types->currentText().startsWith(filter) && types->currentIndex() + 1 < types->count())
                test::Key(types, Qt::Key_Down);
        }
        auto* name = d.findChild<QLineEdit*>("fileNameEdit");
        name->setFocus();
        name->selectAll();
        test::Type(name, file);
        test::Key(name, Qt::Key_Return);
    });
}

TEST_F(DesignerCommands, TemplateWithPictureSavedAndShownInTheNewReportList)
{
    // Qt's own file dialogs, whose child widgets can be found by name.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const std::filesystem::path templates = dir_ / "templates";
    std::filesystem::create_directories(templates);
    component_->TemplateDir = templates.string();
    // A 40 x 30 picture saved as BMP, whose width is checked after the round trip.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    const QString bmp = QString::fromStdString((dir_ / "logo.bmp").string());
    ASSERT_TRUE(picture.save(bmp, "BMP"));

    TfrReport report;
    report.Pages.Add().Add<TfrMemoView>()->SetBounds(20, 20, 80, 18);
    TfrDesignerForm form(report);
    Show(form);
    test::WhenModal<QDialog>(
        [&](QDialog& d) {
            auto* comment = d.findChild<QPlainTextEdit*>("Memo1");
            comment->setFocus();
            test::Type(comment, Q("门诊月报"));
            // Registered before Button1 opens the file dialog that picks the picture.
            AnswerFileDialog(bmp);
            test::Click(d.findChild<QPushButton*>("Button1"));
            EXPECT_FALSE(d.findChild<QLabel*>("Image1")->pixmap().isNull()) << "the picture is shown";
            Snap(d, "template-save.png");
            test::Click(d.findChild<QPushButton*>("OkBtn"));
        },
        "TfrTemplNewForm");
    // Answers the save dialog with the template filter. The name is typed under dir_ without an
    // extension, yet the file must land in the template folder as 月报.frt.
    AnswerFileDialog(QString::fromStdString((dir_ / "月报").string()), Q("Tarvo 模版"));
    ASSERT_TRUE(test::ChooseFromMenuBar(form.menuBar(), Q("文件"), Q("保存(&a)...")));
    const std::string written = (templates / "月报.frt").string();
    ASSERT_TRUE(std::filesystem::exists(written)) << "placed in the template folder";
    TfrReport probe;
    std::vector<std::string> description;
    TfrPicture stored;
    // LoadTemplate reads back the description lines and the picture.
    probe.LoadTemplate(written, &description, &stored);
    EXPECT_EQ(description, (std::vector<std::string>{"门诊月报"}));
    ASSERT_FALSE(stored.IsEmpty());
    EXPECT_EQ(stored.Width(), 40);

    // The new-report list shows the description and the picture of the template chosen.
    QString shownText;
    bool shownPicture = false;
    test::WhenModal<QDialog>(
        [&](QDialog& d) {
            auto* list = d.findChild<QListWidget*>("LB1");
            ClickItem(list, "月报");
            shownText = d.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
            shownPicture = !d.findChild<QLabel*>("Image1")->pixmap().isNull();
            Snap(d, "template-new.png");
            test::Click(d.findChild<QPushButton*>("CancelBtn"));
        },
        "TfrTemplForm");
    ASSERT_TRUE(test::Activate(&form));
    // Ctrl+N opens the new-report list, where the template appears by its name.
    test::Key(form.PageView(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(test::WaitFor([&] { return !shownText.isEmpty(); }));
    EXPECT_EQ(shownText, Q("门诊月报"));
    EXPECT_TRUE(shownPicture);
    form.Model().Modified = false;
    form.close();
}

TEST_F(DesignerCommands, GreyButtonsTurnColouredUnderThePointer)
{
    // GrayButtons is written to the designer's settings before the form is built, and the form
    // reports it right after construction.
    UserSettings(component_->SettingsPath).WriteBool("Software\\Tarvo\\vantaro\\Form\\TfrDesignerForm", "GrayButtons", true);
    TfrReport report;
    report.Pages.Add();
    TfrDesignerForm form(report);
    ASSERT_TRUE(form.Settings().GrayButtons);
    Show(form);
    QToolButton* button = nullptr;
    for (QToolButton* b : form.findChildren<QToolButton*>())
        if (b->defaultAction() == form.Action("FrB1")) button = b;
    ASSERT_NE(button, nullptr);
    // The darkest pixel of the button's caption.
    auto darkest = [&] {
        const QImage image = button->grab().toImage();
        int dark = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark = std::min(dark, qGray(image.pixel(x, y)));
        return dark;
    };
    const int grey = darkest();
    test::MouseMove(button, test::Center(button));
    ASSERT_TRUE(test::WaitFor([&] { return button->underMouse(); }));
    const int hovered = darkest();
    // The darkest pixel is above 0x60 while the button is grey, and below 0x40 once the pointer is
    // over it.
    EXPECT_GE(grey, 0x60) << "grey until the pointer comes";
    EXPECT_LT(hovered, 0x40);
    form.close();
}

TEST_F(DesignerCommands, AClickedBandShowsItsOwnValuesAndItsContentsFollowADrag)
{
    TfrReport report;
    TfrPage& page = report.Pages.Add();
    TfrDesignerForm form(report);
    Show(form);
    // A band from 100 to 140 with a memo inside it from 108.
    TfrBandView* band = form.Model().InsertBand(btMasterData, Rect{0, 100, 10, 140});
    TfrView* memo = form.Model().Insert(dtText, Rect{40, 108, 140, 126});
    form.Model().ClearSelection();
    form.ShowInspector(true);
    TfrInspForm* insp = form.Inspector();
    ASSERT_TRUE(test::WaitFor([&] { return insp->isVisible(); }));
    auto* grid = insp->findChild<QTableWidget*>("InspGrid");
    // With nothing selected the page's rows: every name can be read, in the column or its tooltip.
    const QFontMetrics metrics(grid->font());
    for (int i = 0; i < grid->rowCount(); ++i) {
        const QTableWidgetItem* name = grid->item(i, 0);
        // A name fits when its width plus 4 pixels fits the column. Otherwise its tooltip must
        // repeat it.
        EXPECT_TRUE(metrics.horizontalAdvance(name->text()) + 4 <= grid->columnWidth(0) || name->toolTip() == name->text())
            << name->text().toStdString();
    }
    // The column is at least as wide as the text BottomMargin.
    EXPECT_GE(grid->columnWidth(0), metrics.horizontalAdvance(Q("BottomMargin")));
    auto value = [&](const char* property) {
        for (int i = 0; i < grid->rowCount(); ++i)
            if (grid->item(i, 0)->text() == Q(property)) return grid->item(i, 1)->text();
        return Q("(none)");
    };
    // Point 400,130 is inside the band but right of the memo, so only the band is picked.
    test::Click(form.PageView(), OnPage(form, 400, 130));
    EXPECT_EQ(form.Model().SelNum(), 1) << "the band alone";
    EXPECT_EQ(form.Model().CurrentObject(), band);
    EXPECT_EQ(value("Top"), Q("100"));
    EXPECT_EQ(value("Height"), Q("40"));
    Snap(form, "band-clicked.png");
    // Dragged, it carries what lies inside it.
    test::Drag(form.PageView(), OnPage(form, 400, 130), OnPage(form, 400, 150));
    EXPECT_EQ(band->Top, 120);
    EXPECT_EQ(memo->Top, 128);
    form.Model().Modified = false;
    form.close();
    (void)page;
}

} // namespace
} // namespace vantaro
