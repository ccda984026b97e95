// Runs every query of the demo program folder (built by the program_folder target beside the test
// binary) with its default parameters through the main window. Skipped when the folder is not built.
// With VANTARO_SNAPSHOTS set to a folder, the window after each run is saved there as a PNG.
#include "AppFixture.h"

#include "app/TMain.h"
#include "db/Query.h"
#include "grid/DBGridEhWidget.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPixmap>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>

using namespace vantaro;

namespace {

std::filesystem::path DemoFolder()
{
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()).parent_path() / "program";
}

} // namespace

TEST(DemoFolder, EveryQueryRunsWithItsDefaults)
{
    test::App();
    namespace fs = std::filesystem;
    const fs::path folder = DemoFolder();
    if (!fs::exists(folder / "查询库") || !fs::exists(folder / "hospital.db"))
        GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    SetErrorSink([&](const std::string& text) { errors.push_back(text); });
    SetWarningSink([&](const std::string&, const std::string& detail) { warnings.push_back(detail); });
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
        auto* tree = main.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto items = tree->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        emit tree->itemClicked(items.first(), 0);
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(tree, &f5);
        QApplication::processEvents();
        EXPECT_TRUE(errors.empty()) << errors.front();
        EXPECT_TRUE(warnings.empty()) << warnings.front() << "\n" << main.WorkingSql();
        EXPECT_TRUE(main.Query1().Active());
        EXPECT_GT(main.Query1().RecordCount(), 0);
        if (!snapshots.isEmpty())
            main.grab().save(QDir(snapshots).filePath(QString::fromStdString(name) + QStringLiteral(".png")));
    }
    SetErrorSink({});
    SetWarningSink({});
}

// F5 then F8 on a demo query: the automatic report is prepared by the band engine and shown in the
// preview tab.
TEST(DemoFolder, AutomaticReportIsPreparedAndShown)
{
    test::App();
    namespace fs = std::filesystem;
    const fs::path folder = DemoFolder();
    if (!fs::exists(folder / "查询库") || !fs::exists(folder / "hospital.db"))
        GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
    std::vector<std::string> errors;
    SetErrorSink([&](const std::string& text) { errors.push_back(text); });
    const auto savedHook = TfrReport::PrepareHook;
    InstallBandEngine();
    {
        TMain main(folder.string());
        main.resize(1100, 700);
        main.show();
        auto* tree = main.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
        const auto items = tree->findItems(QStringLiteral("科室门诊收入统计"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        emit tree->itemClicked(items.first(), 0);
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QApplication::sendEvent(tree, &f5);
        QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
        QApplication::sendEvent(tree, &f8);
        QApplication::processEvents();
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
    TfrReport::PrepareHook = savedHook;
    SetErrorSink({});
}
