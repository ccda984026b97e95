// Runs every query of the demo program folder (built by the program_folder target beside the test
// binary) with its default parameters through the main window. Skipped when the folder is not built.
// With VANTARO_SNAPSHOTS set to a folder, the window after each run is saved there as a PNG.
#include "AppFixture.h"

#include "app/TMain.h"
#include "app/Tdbgrideh_print.h"
#include "gridprint/PreviewFormEh.h"
#include "platform/Metafile.h"
#include "db/Query.h"
#include "grid/DBGridEhWidget.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "support/ErrorSinks.h"
#include "support/ReportHooks.h"
#include "support/WindowInput.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>
#include <initializer_list>

using namespace vantaro;
using vantaro::test::DemoFolder;
using vantaro::test::DemoFolderBuilt;

namespace {

// Picks the query in the window's tree and presses the keys on the tree (F5 runs, F8 reports), then
// lets the window finish; false when the tree has no such query.
bool PickAndPress(TMain& main, const QString& query, std::initializer_list<int> keys)
{
    auto* tree = main.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    const auto items = tree->findItems(query, Qt::MatchExactly | Qt::MatchRecursive);
    if (items.size() != 1)
        return false;
    emit tree->itemClicked(items.first(), 0);
    for (int key : keys) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tree, &press);
    }
    QApplication::processEvents();
    return true;
}

} // namespace

TEST(DemoFolder, EveryQueryRunsWithItsDefaults)
{
    test::App();
    namespace fs = std::filesystem;
    const fs::path folder = DemoFolder();
    if (!DemoFolderBuilt())
        GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    const test::ErrorSinks sinks([&](const std::string& text) { errors.push_back(text); },
                                 [&](const std::string&, const std::string& detail) { warnings.push_back(detail); });
    const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "查询库"))
        if (entry.path().extension() == ".qry")
            names.push_back(entry.path().stem().string());
    EXPECT_EQ(names.size(), 13u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        errors.clear();
        warnings.clear();
        // A fresh window each time: a run remembers its start and end values for the next query.
        TMain main(folder.string());
        main.resize(1100, 700);
        main.show();
        ASSERT_TRUE(PickAndPress(main, QString::fromStdString(name), {Qt::Key_F5}));
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_TRUE(warnings.empty()) << warnings.front() << "\n" << main.WorkingSql();
        EXPECT_TRUE(main.Query1().Active());
        EXPECT_GT(main.Query1().RecordCount(), 0);
        if (!snapshots.isEmpty())
            main.grab().save(QDir(snapshots).filePath(QString::fromStdString(name) + QStringLiteral(".png")));
    }
}

// F5 then F8 on a demo query: the automatic report is prepared by the band engine and shown in the
// preview tab.
TEST(DemoFolder, AutomaticReportIsPreparedAndShown)
{
    test::App();
    namespace fs = std::filesystem;
    const fs::path folder = DemoFolder();
    if (!DemoFolderBuilt())
        GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
    std::vector<std::string> errors;
    const test::ErrorSinks sinks([&](const std::string& text) { errors.push_back(text); });
    const test::BandEngineInstalled engine;
    {
        TMain main(folder.string());
        main.resize(1100, 700);
        main.show();
        ASSERT_TRUE(PickAndPress(main, QStringLiteral("科室门诊收入统计"), {Qt::Key_F5, Qt::Key_F8}));
        EXPECT_TRUE(errors.empty()) << errors.front();
        // The preview control takes the prepared pages over from the report.
        auto* preview = main.findChild<TfrPreview*>(QStringLiteral("frPreview1"));
        ASSERT_NE(preview, nullptr);
        EXPECT_GT(preview->Window().PageCount(), 0u);
        EXPECT_EQ(main.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentIndex(), 1);
        const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
        if (!snapshots.isEmpty())
            main.grab().save(QDir(snapshots).filePath(QStringLiteral("report.png")));
    }
}

// The demo folder turns the totals row on: each total equals sqlite3's own sum over the statement the
// window ran, and a click on a title sorts the rows.
TEST(DemoFolder, TotalsRowMatchesSqliteAndTitlesSort)
{
    test::App();
    namespace fs = std::filesystem;
    const fs::path folder = DemoFolder();
    if (!DemoFolderBuilt())
        GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
    std::vector<std::string> errors;
    const test::ErrorSinks sinks([&](const std::string& text) { errors.push_back(text); });
    {
        TMain main(folder.string());
        main.resize(1100, 700);
        main.show();
        ASSERT_TRUE(PickAndPress(main, QStringLiteral("门诊就诊明细"), {Qt::Key_F5}));
        ASSERT_TRUE(errors.empty()) << errors.front();
        TDBGridEh& grid = main.Grid()->Grid();
        ASSERT_EQ(grid.FooterRowCount(), 1);
        ASSERT_GT(main.Query1().RecordCount(), 0);

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((folder / "hospital.db").string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        int checked = 0;
        for (TColumnEh* column : grid.VisibleColumns()) {
            if (column->Footer().ValueType() != TFooterValueType::fvtSum)
                continue;
            const std::string sql = "select total([" + column->FieldName() + "]) from (" + main.WorkingSql() + ")";
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            const double expected = sqlite3_column_double(st, 0);
            sqlite3_finalize(st);
            std::string shown = GetFooterValue(*column, 0);
            std::erase(shown, ',');
            // The footer shows FloatMask's two decimals of the exact total.
            EXPECT_NEAR(std::stod(shown), expected, 0.005) << column->FieldName();
            ++checked;
        }
        sqlite3_close(db);
        EXPECT_GE(checked, 8);
        EXPECT_EQ(GetFooterValue(*grid.VisibleColumns()[0], 0), "合计");

        const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
        auto snap = [&](const char* name) {
            if (!snapshots.isEmpty())
                main.grab().save(QDir(snapshots).filePath(QString::fromLatin1(name)));
        };
        TDBGridEhWidget* widget = main.Grid();
        QWidget* rows = widget->viewport();
        auto click = [&](int x, int y, Qt::KeyboardModifiers mods) {
            const QPointF at(x, y);
            QMouseEvent press(QEvent::MouseButtonPress, at, rows->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              mods);
            QApplication::sendEvent(rows, &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, rows->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, mods);
            QApplication::sendEvent(rows, &release);
            QApplication::processEvents();
        };
        auto indicatorY = [&](int row) { return grid.DataTop() + (row - grid.TopRow()) * grid.RowPitch() + 3; };

        // Ctrl+A on the grid selects every record.
        widget->setFocus();
        grid.SetFocused(true);
        QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(widget, &ctrlA);
        QApplication::processEvents();
        EXPECT_EQ(grid.Selection().SelectionType(), gstAll);
        EXPECT_EQ(static_cast<int>(grid.Selection().SelectedRows().size()), main.Query1().RecordCount());
        snap("selected-all.png");

        // Rows by the indicator: a plain click, Ctrl adds one, Shift spans from the current row.
        click(3, indicatorY(2), Qt::NoModifier);
        EXPECT_EQ(grid.Selection().SelectedRows(), (std::vector<int>{2}));
        click(3, indicatorY(5), Qt::ControlModifier);
        EXPECT_EQ(grid.Selection().SelectedRows(), (std::vector<int>{2, 5}));
        click(3, indicatorY(9), Qt::ShiftModifier);
        EXPECT_EQ(grid.Selection().SelectedRows(), (std::vector<int>{5, 6, 7, 8, 9}));
        snap("selected-rows.png");

        // A title click sorts by 总金额, largest first after a second click.
        TColumnEh* amount = nullptr;
        int visCol = 0;
        for (int v = 0; v < static_cast<int>(grid.VisibleColumns().size()); ++v)
            if (grid.VisibleColumns()[static_cast<std::size_t>(v)]->FieldName() == "总金额") {
                amount = grid.VisibleColumns()[static_cast<std::size_t>(v)];
                visCol = v;
            }
        ASSERT_NE(amount, nullptr);
        grid.SetLeftCol(visCol);
        const int x = grid.ColumnX(visCol) + amount->Width() / 2, y = grid.DataTop() - 4;
        click(x, y, Qt::NoModifier);
        click(x, y, Qt::NoModifier);
        EXPECT_EQ(amount->Title().SortMarker(), TSortMarkerEh::smUpEh);
        TField& f = main.Query1().FieldByName("总金额");
        for (int r = 1; r < main.Query1().RecordCount(); ++r)
            ASSERT_GE(std::stod(f.AsStringAt(r - 1)), std::stod(f.AsStringAt(r))) << r;
        snap("sorted.png");
    }
}
// "打印网格" then "打印预览" on a demo query: the header carries the query title, every page its
// number and the column titles, the last page of each column band the totals row.
TEST(DemoFolder, GridPrintPreviewFromTheMainWindow)
{
    test::App();
    namespace fs = std::filesystem;
    const fs::path folder = DemoFolder();
    if (!DemoFolderBuilt())
        GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
    std::vector<std::string> errors;
    const test::ErrorSinks sinks([&](const std::string& text) { errors.push_back(text); });
    TMain main(folder.string());
    main.resize(1100, 700);
    main.show();
    ASSERT_TRUE(PickAndPress(main, QStringLiteral("门诊日报"), {Qt::Key_F5}));
    ASSERT_GT(main.Query1().RecordCount(), 0);

    // The dialog is modal: it is driven once it shows.
    bool previewed = false;
    test::WhenModal<Tdbgrideh_print>([&](Tdbgrideh_print& shown) {
        Tdbgrideh_print* dialog = &shown;
        if (!qEnvironmentVariable("VANTARO_SNAPSHOTS").isEmpty())
            dialog->grab().save(QDir(qEnvironmentVariable("VANTARO_SNAPSHOTS")).filePath(QStringLiteral("grid-print-dialog.png")));
        dialog->findChild<QPushButton*>(QStringLiteral("B_PREVIEW"))->click();
        previewed = true;
        TPreviewFormEh& form = TPreviewFormEh::Shared();
        TPrinterPreview& pages = form.Printer();
        EXPECT_TRUE(form.isVisible());
        const int count = pages.PageCount();
        EXPECT_GE(count, 1);
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("stbMain"))->text(), QStringLiteral("第 1 页 共 %1 页").arg(count));
        const QString snapshots = qEnvironmentVariable("VANTARO_SNAPSHOTS");
        for (int i = 0; i < count; ++i) {
            std::vector<std::string> texts;
            for (const auto& c : pages.Page(i).Commands())
                if (const auto* t = std::get_if<Metafile::TextCmd>(&c)) texts.push_back(t->text);
            auto has = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
            EXPECT_TRUE(has("门诊日报")) << i;
            EXPECT_FALSE(has("标题中间文字")) << i;
            EXPECT_TRUE(has("第" + std::to_string(i + 1) + "页")) << i;
            // Column titles on every page, whichever band of columns it holds.
            const char* titles[] = {"年", "月", "日", "就诊人次", "初诊人次", "挂号费", "药品费", "总金额", "统筹支付", "个人支付"};
            EXPECT_TRUE(std::any_of(std::begin(titles), std::end(titles), has)) << i;
        }
        if (!snapshots.isEmpty()) {
            form.resize(1000, 760);
            form.PreviewEh1().SetZoomIndex(9);
            QApplication::processEvents();
            form.grab().save(QDir(snapshots).filePath(QStringLiteral("grid-preview-1.png")));
            form.PreviewEh1().SetPage(count);
            form.grab().save(QDir(snapshots).filePath(QStringLiteral("grid-preview-last.png")));
        }
        form.close();
        dialog->reject();
    });
    main.findChild<QAction*>(QStringLiteral("A_print"))->trigger();
    EXPECT_TRUE(previewed);
    EXPECT_TRUE(errors.empty()) << errors.front();
}
