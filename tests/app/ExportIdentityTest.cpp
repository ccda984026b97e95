// What leaves the window is what leaves the command: for every query of the demo folder, the rows a
// user copies (Ctrl+A, Ctrl+C) and sends to Excel ("传输到EXCEL") are byte for byte what
// `vantaro --export` writes in each format, with the same columns, display formats and totals.
#include "AppFixture.h"

#include "app/ExcelTransfer.h"
#include "app/HeadlessReport.h"
#include "app/TMain.h"
#include "base/File.h"
#include "base/IniFile.h"
#include "db/Query.h"
#include "grid/DBGridEhWidget.h"
#include "platform/Desktop.h"
#include "support/RecordingDesktop.h"
#include "support/Shell.h"
#include "support/WindowInput.h"

#include <QTreeWidget>

#include <sstream>

using namespace vantaro;
using namespace vantaro::test;

namespace {

std::string WithoutBom(const std::string& bytes)
{
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
}


// A workbook's content (its sheet, strings and styles), without the creation time it also holds.
std::string WorkbookContent(const std::string& file)
{
    std::string out;
    for (const char* part : {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"})
        out += ShellOutput("unzip -p '" + file + "' " + part) + "\n--\n";
    return out;
}

class ExportIdentity : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        if (!DemoFolderBuilt())
            GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
        if (std::system("command -v unzip >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "unzip is not installed";
        namespace fs = std::filesystem;
        temp = std::make_unique<TempFolder>("vantaro-identity");
        folder = temp->Path();
        for (const char* name : {"vantaro.ini", "dict.dat", "hospital.db"})
            fs::copy_file(DemoFolder() / name, folder / name);
        fs::copy(DemoFolder() / "查询库", folder / "查询库", fs::copy_options::recursive);
        ini = (folder / "vantaro.ini").string();
        WriteIniBool(ini, "system", "ExportXlsx", false);
        std::filesystem::remove(UserSettings::DefaultPath());
        previous = SetPlatformDesktop(&desktop);
        SetWarningSink([this](const std::string& text, const std::string&) { warnings.push_back(text); });
    }
    void TearDown() override
    {
        if (!temp)
            return;
        SetWarningSink({});
        SetPlatformDesktop(previous);
    }

    // Runs the command into a file of the folder, with the values the window's run used, and returns
    // the file's bytes.
    std::string Command(const std::string& query, TExportFormat format, const char* file)
    {
        THeadlessRequest r;
        r.Params = params;
        r.Command = THeadlessCommand::Export;
        r.Query = query;
        r.Format = format;
        r.ExportFile = (folder / file).string();
        std::ostringstream log;
        RunHeadlessExport(folder.string(), r, log);
        return ReadFileBytes(r.ExportFile);
    }

    std::unique_ptr<TempFolder> temp;
    std::filesystem::path folder;
    std::string ini;
    RecordingDesktop desktop;
    Desktop* previous = nullptr;
    std::vector<std::string> warnings;
    std::vector<std::pair<int, std::string>> params;
};

TEST_F(ExportIdentity, WindowCopyAndExcelEqualTheCommandForEveryDemoQuery)
{
    TMain main(folder.string() + "/");
    main.show();
    auto* grid = main.findChild<TDBGridEhWidget*>(QStringLiteral("DBGridEh1"));
    auto* tree = main.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    // The grid as wide as the command lays it out.
    main.resize(1400, 800);
    for (int i = 0; i < 3 && grid->width() != kHeadlessGridWidth; ++i) {
        QApplication::processEvents();
        main.resize(main.width() + kHeadlessGridWidth - grid->width(), 800);
        QApplication::processEvents();
    }
    ASSERT_EQ(grid->width(), kHeadlessGridWidth);

    const std::vector<std::string> queries = main.Workflow().QueryNames();
    ASSERT_GE(queries.size(), 10u);
    std::size_t compared = 0;
    for (const std::string& name : queries) {
        SCOPED_TRACE(name);
        const auto found = tree->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        tree->scrollToItem(found.first());
        Click(tree->viewport(), tree->visualItemRect(found.first()).center());
        ASSERT_EQ(main.Workflow().CurrentQueryPath().find(name + ".qry") != std::string::npos, true);
        Key(&main, Qt::Key_F5);
        ASSERT_TRUE(WaitFor([&] { return !main.Query1().Loading(); }, 60000)) << "still loading after a minute";
        ASSERT_TRUE(main.Query1().Active()) << (warnings.empty() ? "" : warnings.back());
        // The panel's values as the run read them (the window remembers start and end dates from
        // the queries run before).
        params.clear();
        for (int i = 0; i < static_cast<int>(main.Slots().size()); ++i)
            if (main.Slots()[static_cast<std::size_t>(i)].Used)
                params.emplace_back(i, main.Slots()[static_cast<std::size_t>(i)].Value);
        if (main.Query1().IsEmpty())
            continue; // nothing to select, nothing to copy

        // Focus on the rows, everything selected, copied.
        Click(grid->viewport(), QPoint(60, grid->Grid().DataTop() + 3));
        Key(grid, Qt::Key_A, Qt::ControlModifier);
        desktop.clipboard.clear();
        Key(grid, Qt::Key_C, Qt::ControlModifier);
        ASSERT_GE(desktop.clipboard.size(), 3u);
        EXPECT_EQ(desktop.clipboard[0].Bytes, WithoutBom(Command(name, TExportFormat::Txt, "c.txt")));
        EXPECT_EQ(desktop.clipboard[1].Bytes, WithoutBom(Command(name, TExportFormat::Csv, "c.csv")));
        if (desktop.clipboard[2].MimeType == kMimeRtf) { // left out of very large copies
            EXPECT_EQ(desktop.clipboard[2].Bytes, Command(name, TExportFormat::Rtf, "c.rtf"));
        }

        // The worksheet where it holds the rows, and the workbook always.
        std::filesystem::remove(folder / "temp.xls");
        std::filesystem::remove(folder / "temp.xlsx");
        // What "传输到EXCEL" writes from the window's grid (the pop-up menu itself is tested with the
        // grid's commands).
        const std::string dateMask = ReadIniString(ini, "system", "DateMask");
        TransferToExcel(grid->Grid(), folder.string(), false, dateMask);
        if (std::filesystem::exists(folder / "temp.xls")) {
            EXPECT_EQ(ReadFileBytes((folder / "temp.xls").string()), Command(name, TExportFormat::Xls, "c.xls"));
        }
        TransferToExcel(grid->Grid(), folder.string(), true, dateMask);
        ASSERT_TRUE(std::filesystem::exists(folder / "temp.xlsx"));
        Command(name, TExportFormat::Xlsx, "c.xlsx");
        EXPECT_EQ(WorkbookContent((folder / "temp.xlsx").string()), WorkbookContent((folder / "c.xlsx").string()));
        ++compared;
    }
    // Every query with rows was compared (the demo's queries all have some).
    EXPECT_EQ(compared, queries.size());
}

} // namespace
