// The clerk's day on a copy of the demo program folder, every step by mouse and keyboard through the
// window system: a query picked in the tree, its dates typed, F5, scrolling, sorting by a title, rows
// selected and copied, the grid menu by mouse and keyboard, 传输到EXCEL, 设置 and back, the grid
// settings saved and loaded, the grid printed to its preview and to PDF, F8 on the query's template,
// and the preview paged, zoomed, searched and exported to PDF.
#include "AppFixture.h"

#include "app/TMain.h"
#include "app/TSELECTFIELDS.h"
#include "app/Tdbgrideh_print.h"
#include "app/TcustomParam.h"
#include "db/Query.h"
#include "grid/DBGridEh.h"
#include "grid/DBGridEhWidget.h"
#include "gridprint/PreviewFormEh.h"
#include "gridprint/PrinterPreview.h"
#include "platform/Desktop.h"
#include "support/RecordingDesktop.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "support/Shell.h"
#include "support/WindowInput.h"
#include "support/PreparedText.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QMessageBox>
#include <QInputDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QCheckBox>
#include <QTreeWidget>

using namespace vantaro;
using namespace vantaro::test;

namespace {

QString Q(const char* s) { return QString::fromUtf8(s); }

QMenu* ShownMenu()
{
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->isVisible() ? menu : nullptr;
}

void ClickItem(QMenu* menu, const char* text)
{
    for (QAction* a : menu->actions())
        if (a->text() == Q(text)) {
            Click(menu, menu->actionGeometry(a).center());
            return;
        }
    ADD_FAILURE() << "no item " << text;
}

// Select-all in a line edit and type over it.
void TypeOver(QLineEdit* edit, const QString& text)
{
    Click(edit, QPoint(5, edit->height() / 2));
    Key(edit, Qt::Key_A, Qt::ControlModifier);
    Type(edit, text);
}

class Clerk : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        if (!DemoFolderBuilt())
            GTEST_SKIP() << "the demo program folder is not built";
        namespace fs = std::filesystem;
        temp = std::make_unique<TempFolder>("vantaro-clerk");
        for (const char* name : {"vantaro.ini", "dict.dat", "hospital.db"})
            fs::copy_file(DemoFolder() / name, temp->Path() / name);
        fs::copy(DemoFolder() / "查询库", temp->Path() / "查询库", fs::copy_options::recursive);
        std::filesystem::remove(UserSettings::DefaultPath());
        SetErrorSink([this](const std::string& text) { errors.push_back(text); });
        SetWarningSink([this](const std::string& text, const std::string&) { errors.push_back(text); });
        previous = SetPlatformDesktop(&desktop);
        savedPrepare = frEngineHooks().Prepare;
        savedShow = frEngineHooks().ShowPrepared;
        InstallBandEngine();
        main = std::make_unique<TMain>(temp->Path().string() + "/");
        main->show();
        QApplication::setActiveWindow(main.get());
    }
    void TearDown() override
    {
        main.reset();
        if (!temp)
            return;
        frEngineHooks().Prepare = savedPrepare;
        frEngineHooks().ShowPrepared = savedShow;
        SetPlatformDesktop(previous);
        SetWarningSink({});
        SetErrorSink({});
    }

    std::unique_ptr<TempFolder> temp;
    std::unique_ptr<TMain> main;
    RecordingDesktop desktop;
    Desktop* previous = nullptr;
    std::vector<std::string> errors;
    std::function<bool(TfrReport&)> savedPrepare;
    std::function<void(TfrReport&)> savedShow;
};

TEST_F(Clerk, ADayWithTheDailyIncomeReport)
{
    auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    const auto items = tree->findItems(Q("科室收入日报"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(items.isEmpty());
    Click(tree->viewport(), tree->visualItemRect(items.first()).center());
    ASSERT_TRUE(main->ParamControl(0)->isVisible());

    // The dates typed over the defaults, then F5.
    TypeOver(main->ParamControl(0)->DateEditor(), Q("2026-10-02 00:00:00"));
    TypeOver(main->ParamControl(1)->DateEditor(), Q("2026-10-05 23:59:59"));
    Key(main->ParamControl(1)->DateEditor(), Qt::Key_F5);
    ASSERT_TRUE(errors.empty()) << errors.front();
    TDBGridEhWidget* gridWindow = main->Grid();
    TDBGridEh& grid = gridWindow->Grid();
    TQuery& rows = main->Query1();
    ASSERT_GT(grid.RecordCount(), 3);
    for (int r = 0; r < grid.RecordCount(); ++r) {
        const std::string day = rows.Fields(1).AsStringAt(r);
        EXPECT_TRUE(day >= "2026-10-02" && day <= "2026-10-05") << day;
    }
    QWidget* cells = gridWindow->viewport();

    // Scrolling: PageDown and the wheel move the record, the rows follow it.
    Click(cells, QPoint(grid.ColumnX(0) + 5, grid.DataTop() + grid.RowPitch() / 2));
    const int first = rows.RecNo();
    Key(gridWindow, Qt::Key_PageDown);
    const int paged = rows.RecNo();
    EXPECT_GT(paged, first);
    if (grid.RecordCount() > grid.VisibleRowCount()) {
        EXPECT_GT(grid.TopRow(), 0);
    }
    Wheel(cells, QPoint(40, grid.DataTop() + 10), 1);
    EXPECT_EQ(rows.RecNo(), paged - 1);
    Key(gridWindow, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(rows.RecNo(), first);
    EXPECT_EQ(grid.TopRow(), 0);

    // Sorting by the title 总金额: the rows come in the order of their amounts.
    const int amount = static_cast<int>(grid.VisibleColumns().size()) - 1;
    ASSERT_EQ(grid.VisibleColumns()[static_cast<std::size_t>(amount)]->Title().Caption(), "总金额");
    Click(cells, QPoint(grid.ColumnX(amount) + grid.VisibleColumns()[static_cast<std::size_t>(amount)]->Width() / 2,
                        grid.DataTop() / 2));
    for (int r = 1; r < grid.RecordCount(); ++r)
        EXPECT_LE(std::stod(rows.Fields(5).AsStringAt(r - 1)), std::stod(rows.Fields(5).AsStringAt(r))) << r;
    EXPECT_EQ(main->windowTitle(), Q("报表 - 科室收入日报"));

    // Two rows picked with Ctrl and the indicator, then Ctrl+C.
    Click(cells, QPoint(grid.ColumnX(0) + 5, grid.DataTop() + grid.RowPitch() / 2));
    for (int r : {0, 2})
        Click(cells, QPoint(TDBGridEh::IndicatorWidth / 2, grid.DataTop() + r * grid.RowPitch() + grid.RowPitch() / 2),
              Qt::LeftButton, Qt::ControlModifier);
    Key(gridWindow, Qt::Key_C, Qt::ControlModifier);
    ASSERT_FALSE(desktop.clipboard.empty());
    const std::string copied = desktop.clipboard[0].Bytes;
    // The titles, the two rows and the totals row of the grid.
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 3) << copied;
    EXPECT_EQ(copied.substr(0, copied.find("\r\n")), "科室\t日期\t就诊人次\t初诊人次\t药品费\t总金额");
    EXPECT_EQ(copied.substr(copied.rfind('\n') + 1, 6), "合计");

    // The grid menu with the mouse, closed with Esc; with the Menu key, 传输到EXCEL by the keys.
    Click(cells, QPoint(grid.ColumnX(1) + 5, grid.DataTop() + grid.RowPitch() / 2), Qt::RightButton);
    ASSERT_NE(ShownMenu(), nullptr);
    Key(ShownMenu(), Qt::Key_Escape);
    ASSERT_EQ(ShownMenu(), nullptr);
    Key(gridWindow, Qt::Key_Menu);
    QMenu* menu = ShownMenu();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 5; ++i)
        Key(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), Q("传输到EXCEL"));
    Key(menu, Qt::Key_Return);
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(desktop.opened[0]));

    // 设置 and back with Esc: the columns stay.
    const std::size_t shownColumns = grid.VisibleColumns().size();
    bool settingsShown = false;
    WhenModal<TSELECTFIELDS>([&](TSELECTFIELDS& d) {
        settingsShown = true;
        Key(&d, Qt::Key_Escape);
    });
    Key(gridWindow, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(ShownMenu(), nullptr);
    ClickItem(ShownMenu(), "设置");
    EXPECT_TRUE(settingsShown);
    EXPECT_EQ(grid.VisibleColumns().size(), shownColumns);
    Activate(main.get());

    // A column made wider by its title's edge, saved; narrower again, then loaded back.
    auto edge = [&] { return grid.ColumnX(0) + grid.VisibleColumns()[0]->Width(); };
    const int titleY = grid.DataTop() / 2;
    Drag(cells, QPoint(edge() - 1, titleY), QPoint(edge() + 39, titleY));
    const int wide = grid.VisibleColumns()[0]->Width();
    Click(cells, QPoint(grid.ColumnX(1) + 5, grid.DataTop() + grid.RowPitch() / 2), Qt::RightButton);
    ClickItem(ShownMenu(), "保存网格设置");
    EXPECT_TRUE(std::filesystem::exists(temp->Path() / "查询库" / "科室收入日报.gs"));
    Drag(cells, QPoint(edge() - 1, titleY), QPoint(edge() - 31, titleY));
    EXPECT_LT(grid.VisibleColumns()[0]->Width(), wide);
    Click(cells, QPoint(grid.ColumnX(1) + 5, grid.DataTop() + grid.RowPitch() / 2), Qt::RightButton);
    ClickItem(ShownMenu(), "载入网络设置");
    EXPECT_EQ(grid.VisibleColumns()[0]->Width(), wide);
    ASSERT_TRUE(errors.empty()) << errors.front();

    // 打印网格: the setup dialog, its preview of the grid, that preview written to PDF, then closed.
    const std::string gridPdf = (temp->Path() / "网格.pdf").string();
    int gridPages = 0;
    WhenModal<Tdbgrideh_print>([&](Tdbgrideh_print& setup) {
        Activate(&setup);
        // Turned sideways with the dialog's own check box.
        auto* landscape = setup.findChild<QCheckBox*>(QStringLiteral("c_landscape"));
        ASSERT_NE(landscape, nullptr);
        Click(landscape, QPoint(8, landscape->height() / 2));
        EXPECT_TRUE(landscape->isChecked());
        auto* preview = setup.findChild<QPushButton*>(QStringLiteral("B_PREVIEW"));
        Click(preview, preview->rect().center());
        TPreviewFormEh& shown = TPreviewFormEh::Shared();
        if (WaitFor([&] { return shown.isVisible(); })) {
            gridPages = shown.Printer().PageCount();
            WhenModal<QFileDialog>([&](QFileDialog& ask) {
                Activate(&ask);
                auto* name = ask.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                if (!name) {
                    ask.reject();
                    return;
                }
                Click(name, QPoint(5, name->height() / 2));
                Type(name, QString::fromStdString(gridPdf));
                Key(name, Qt::Key_Return);
            });
            auto* pdf = shown.findChild<QToolButton*>(QStringLiteral("tbtExportPdf"));
            Click(pdf, pdf->rect().center());
            // The preview says what it wrote, as the report preview does.
            EXPECT_EQ(shown.statusBar()->currentMessage().toStdString(),
                      "已写入 " + gridPdf + "（" + std::to_string(gridPages) + " 页）");
            Activate(&shown);
            Key(&shown, Qt::Key_Escape);
            EXPECT_FALSE(shown.isVisible());
        }
        Activate(&setup);
        auto* close = setup.findChild<QPushButton*>(QStringLiteral("B_CLOSE"));
        Click(close, close->rect().center());
    });
    Click(cells, QPoint(grid.ColumnX(1) + 5, grid.DataTop() + grid.RowPitch() / 2), Qt::RightButton);
    ClickItem(ShownMenu(), "打印网格");
    EXPECT_GT(gridPages, 0);
    EXPECT_TRUE(std::filesystem::exists(gridPdf));
    const std::string gridInfo = ShellOutput("pdfinfo '" + gridPdf + "' 2>/dev/null");
    EXPECT_NE(gridInfo.find("842 x 595"), std::string::npos) << gridInfo;
    Activate(main.get());
    ASSERT_TRUE(errors.empty()) << errors.front();

    // F8: the query's template, prepared, on the preview tab in front.
    Key(gridWindow, Qt::Key_F8);
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(main->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentIndex(), 1);
    auto* preview = main->findChild<TfrPreview*>(QStringLiteral("frPreview1"));
    TfrPreviewForm& form = preview->Window();
    ASSERT_GT(form.PageCount(), 0u);
    QWidget* pages = preview->findChild<QWidget*>(QStringLiteral("ScrollBox1"));
    ASSERT_NE(pages, nullptr);
    Click(pages, QPoint(40, 40));
    if (form.PageCount() > 1) {
        Key(pages, Qt::Key_PageDown, Qt::ControlModifier);
        EXPECT_EQ(form.CurrentPage(), 2);
        Key(pages, Qt::Key_Home, Qt::ControlModifier);
    }
    // Space opens the zoom menu; 50% is chosen with the mouse.
    Key(pages, Qt::Key_Space);
    ASSERT_NE(ShownMenu(), nullptr);
    ClickItem(ShownMenu(), "50%");
    EXPECT_DOUBLE_EQ(form.Zoom(), 0.5);
    // Ctrl+F: a department of the report is found.
    const std::string department = rows.Fields(0).AsStringAt(0);
    bool findShown = false;
    WhenModal<QDialog>([&](QDialog& find) {
        findShown = true;
        auto* edit = find.findChild<QLineEdit*>(QStringLiteral("Edit1"));
        // The window manager's part: the dialog just opened has the keyboard.
        Activate(&find);
        Type(edit, QString::fromStdString(department));
        EXPECT_EQ(edit->text().toStdString(), department);
        Key(edit, Qt::Key_Return);
    });
    Key(pages, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(findShown);
    EXPECT_TRUE(form.Found()) << department;
    // 导出PDF: written, said so, and readable with as many pages.
    const std::string pdf = (temp->Path() / "日报.pdf").string();
    std::string told;
    form.AskPdfName = [&]() -> std::optional<std::string> { return pdf; };
    form.TellDone = [&](const std::string& text) { told = text; };
    auto* pdfButton = preview->findChild<QToolButton*>(QStringLiteral("PdfBtn"));
    ASSERT_NE(pdfButton, nullptr);
    Click(pdfButton, pdfButton->rect().center());
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_NE(told.find(pdf), std::string::npos) << told;
    const std::string info = ShellOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    if (!info.empty()) {
        const QRegularExpression pagesLine(QStringLiteral("Pages:\\s+(\\d+)"));
        EXPECT_EQ(pagesLine.match(QString::fromStdString(info)).captured(1).toULongLong(), form.PageCount()) << info;
    }
}

// A result is printed under the query that made it. The clerk runs 科室收入日报, then clicks 医生名册
// without running it: the grid's tab names the query it holds; F8 asks which result to use; the
// report, the grid print and the designer's template are the daily income's until 医生名册 is run.
TEST_F(Clerk, OutputsOfAResultKeepTheQueryThatMadeIt)
{
    auto* tree = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    auto* tabs = main->findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* preview = main->findChild<TfrPreview*>(QStringLiteral("frPreview1"));
    auto pick = [&](const char* name) {
        const auto items = tree->findItems(Q(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(items.isEmpty()) << name;
        tree->scrollToItem(items.first());
        Click(tree->viewport(), tree->visualItemRect(items.first()).center());
    };
    auto shownTexts = [&] {
        std::vector<std::string> texts;
        if (TfrEMFPages* pages = preview->Window().ShownPages())
            for (const ShownText& s : PreparedTexts(*pages))
                texts.push_back(s.text);
        return texts;
    };
    auto shows = [](const std::vector<std::string>& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    auto answer = [&](const char* startOfButton, QString* question) {
        WhenModal<QMessageBox>(
            [=](QMessageBox& box) {
                if (question)
                    *question = box.text();
                Snapshot(&box, "ask-run.png");
                for (QAbstractButton* b : box.buttons())
                    if (b->text().startsWith(Q(startOfButton))) {
                        Click(b);
                        return;
                    }
                ADD_FAILURE() << "no button " << startOfButton;
                Key(&box, Qt::Key_Escape);
            },
            "AskRun");
    };

    pick("科室收入日报");
    Key(tree, Qt::Key_F5);
    ASSERT_TRUE(errors.empty()) << errors.front();
    const std::string firstDepartment = main->Query1().Fields(0).AsStringAt(0);
    EXPECT_EQ(tabs->tabText(0), Q("网格"));
    pick("医生名册");
    // The grid still holds the daily income, and says so.
    EXPECT_EQ(tabs->tabText(0), Q("网格：科室收入日报"));
    Snapshot(main.get(), "grid-of-another-query.png");

    // F8: asked; the grid's result is taken, and printed under its own title and parameters.
    QString question;
    answer("用网格中", &question);
    Key(tree, Qt::Key_F8);
    EXPECT_TRUE(question.contains(Q("医生名册"))) << question.toStdString();
    EXPECT_TRUE(question.contains(Q("科室收入日报"))) << question.toStdString();
    ASSERT_TRUE(errors.empty()) << errors.front();
    std::vector<std::string> texts = shownTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(tabs->currentIndex(), 1);
    Snapshot(main.get(), "report-of-the-grids-query.png");
    EXPECT_FALSE(shows(texts, "医生名册"));
    bool titled = false;
    for (const std::string& t : texts)
        titled = titled || t.find("科室收入日报") != std::string::npos;
    EXPECT_TRUE(titled);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(firstDepartment) != std::string::npos; }));

    // 打印网格 from the grid: the daily income's title in the page header.
    ClickTabOf(tabs, main->Grid());
    QString printTitle;
    QMessageBox::Icon savedIcon = QMessageBox::NoIcon;
    QString savedTitle, savedText;
    bool titleFits = false;
    WhenModal<Tdbgrideh_print>([&](Tdbgrideh_print& setup) {
        printTitle = setup.findChild<QLabel*>(QStringLiteral("L_TITLE_CENTER"))->text();
        // A print project saved: said with an information box whose title shows whole.
        WhenModal<QInputDialog>([&](QInputDialog& ask) {
            Activate(&ask);
            Type(&ask, QStringLiteral("clerk"));
            WhenModal<QMessageBox>(
                [&](QMessageBox& done) {
                    Snapshot(&done, "print-project-saved.png");
                    savedIcon = done.icon();
                    savedTitle = done.windowTitle();
                    savedText = done.text();
                    titleFits = done.width() > done.fontMetrics().horizontalAdvance(done.windowTitle()) + 120;
                    Key(&done, Qt::Key_Return);
                },
                "Inform");
            Key(&ask, Qt::Key_Return);
        });
        auto* save = setup.findChild<QPushButton*>(QStringLiteral("B_SAVE"));
        Click(save, save->rect().center());
        auto* close = setup.findChild<QPushButton*>(QStringLiteral("B_CLOSE"));
        Click(close, close->rect().center());
    });
    TDBGridEh& grid = main->Grid()->Grid();
    Click(main->Grid()->viewport(), QPoint(grid.ColumnX(1) + 5, grid.DataTop() + grid.RowPitch() / 2), Qt::RightButton);
    ASSERT_NE(ShownMenu(), nullptr);
    ClickItem(ShownMenu(), "打印网格");
    EXPECT_EQ(printTitle, Q("科室收入日报"));
    EXPECT_EQ(savedText, Q("保存完成!"));
    EXPECT_EQ(savedIcon, QMessageBox::Information);
    EXPECT_EQ(savedTitle, Q("打印设置"));
    EXPECT_TRUE(titleFits);
    Activate(main.get());

    // F8 again, and this time 医生名册 is run first: its rows, under its title. The status bar counts
    // the pages while the report is made.
    QStringList said;
    QObject listening;
    QObject::connect(main->statusBar(), &QStatusBar::messageChanged, &listening, [&](const QString& m) { said << m; });
    answer("先查询", nullptr);
    Key(tree, Qt::Key_F8);
    EXPECT_TRUE(said.contains(Q("正在生成报表：第 1 页…"))) << said.join(QStringLiteral(" / ")).toStdString();
    ASSERT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(tabs->tabText(0), Q("网格"));
    texts = shownTexts();
    Snapshot(main.get(), "report-after-running.png");
    EXPECT_TRUE(shows(texts, "医生名册"));
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.find("科室收入日报") != std::string::npos; }));
    EXPECT_TRUE(shows(texts, "职称"));
    // The result is now the selected query's: F8 asks nothing.
    Key(tree, Qt::Key_F8);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(errors.empty()) << errors.front();
}

} // namespace
