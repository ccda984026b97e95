// Files named on the command line open in their windows, on a copy of the demo program folder: a
// template in the designer, prepared pages in the preview tab, a query chosen in the tree; damaged
// files and files of another kind end in the reader's error, the window as it was.
#include "AppFixture.h"
#include "support/TempFolder.h"
#include "support/WindowInput.h"

#include "app/HeadlessReport.h"
#include "app/TMain.h"
#include "base/Error.h"
#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"
#include "report/engine/BandEngine.h"
#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"
#include "report/engine/ui/TfrPreview.h"
#include "report/engine/ui/TfrPreviewForm.h"

#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vantaro;

namespace {

namespace fs = std::filesystem;

class OpenFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        if (!test::DemoFolderBuilt())
            GTEST_SKIP() << "demo program folder not built (ninja program_folder)";
        fs::create_directories(folder);
        for (const auto& e : fs::directory_iterator(test::DemoFolder()))
            if (e.path().filename() != "vantaro")
                fs::copy(e.path(), folder / e.path().filename(), fs::copy_options::recursive);
        InstallBandEngine();
        // Before the window: the command's query and report would otherwise meet the window's.
        frp = WritePrepared("门诊日报");
        main = std::make_unique<TMain>(folder.string() + "/");
        main->show();
    }
    void TearDown() override
    {
        if (TfrDesigner* d = TfrDesigner::Instance())
            d->OnShow = nullptr;
        main.reset();
    }

    QString Title() const { return main->findChild<QLabel*>(QStringLiteral("Panel13"))->text(); }
    int Tab() const { return main->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->currentIndex(); }
    int PreviewPages() const
    {
        TfrEMFPages* pages = main->findChild<TfrPreview*>(QStringLiteral("frPreview1"))->Window().ShownPages();
        return pages ? pages->Count() : 0;
    }
    // Prepared pages of a demo query, written as the command writes them.
    std::string WritePrepared(const char* query)
    {
        THeadlessRequest request;
        request.Query = query;
        request.FrpFile = (temp.Path() / (std::string(query) + ".frp")).string();
        std::ostringstream log;
        const THeadlessResult result = RunHeadlessReport(folder.string() + "/", request, log);
        EXPECT_GT(result.Pages, 0) << log.str();
        return request.FrpFile;
    }
    std::string Write(const char* name, const std::string& bytes)
    {
        const std::string path = temp / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    test::TempFolder temp{"vantaro-open-file"};
    std::string frp;
    fs::path folder = temp.Path() / "program";
    std::unique_ptr<TMain> main;
};

TEST_F(OpenFile, AQueryOfTheLibraryIsChosenInTheTree)
{
    main->OpenFile((folder / "查询库" / "门诊日报.qry").string());
    EXPECT_EQ(Title(), QStringLiteral("门诊日报"));
    EXPECT_EQ(main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"))->currentItem()->text(0), QStringLiteral("门诊日报"));
    EXPECT_EQ(main->CurrentQueryPath(), (folder / "查询库" / "门诊日报.qry").string());
}

TEST_F(OpenFile, AQueryKeptElsewhereBringsItsOwnFolderAsTheLibrary)
{
    fs::create_directories(temp.Path() / "mail");
    const fs::path copy = temp.Path() / "mail" / "转来的查询.qry";
    fs::copy_file(folder / "查询库" / "门诊日报.qry", copy);
    main->OpenFile(copy.string());
    EXPECT_EQ(Title(), QStringLiteral("转来的查询"));
    QTreeWidgetItem* root = main->findChild<QTreeWidget*>(QStringLiteral("TreeView1"))->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("转来的查询"));
    EXPECT_EQ(main->ParameterCount(), 3);
}

TEST_F(OpenFile, PreparedPagesShowInThePreviewTab)
{
    EXPECT_EQ(Tab(), 0);
    main->OpenFile(frp);
    EXPECT_EQ(Tab(), 1);
    // The banner names the file on show, not "no query chosen".
    EXPECT_EQ(Title(), QStringLiteral("门诊日报.frp"));
    TfrReport report;
    report.LoadPreparedReport(frp);
    EXPECT_EQ(PreviewPages(), static_cast<int>(report.EMFPages.Count()));
    EXPECT_GT(report.EMFPages.Count(), 0u);
}

TEST_F(OpenFile, ATemplateOpensInTheDesigner)
{
    const std::string frf = (folder / "查询库" / "科室收入日报.frf").string();
    TfrReport expected;
    ASSERT_TRUE(expected.LoadFromFile(frf));
    std::string shown;
    TfrDesigner::Instance()->OnShow = [&](TfrDesignerForm& form) {
        shown = form.Report().SaveToStream();
        form.close();
    };
    main->OpenFile(frf);
    EXPECT_EQ(shown, expected.SaveToStream());
}

// A template opened from the desktop and previewed before any query ran: the designer's 预览 says, in
// Chinese, that there is no result yet, instead of the database's words about an empty statement.
TEST_F(OpenFile, ATemplatePreviewedWithoutAResultSaysWhatIsMissing)
{
    const std::string frf = (folder / "查询库" / "科室收入日报.frf").string();
    std::string said;
    auto saved = frEngineHooks().ErrorBox;
    frEngineHooks().ErrorBox = [&](const std::string&, const std::string& text) { said += text; };
    SetErrorSink([&](const std::string& text) { said += text; });
    auto savedAsk = frDesignerAskHook();
    frDesignerAskHook() = [&](const std::string& text, const std::string&, TfrAskButtons) {
        said += text;
        return 0;
    };
    TfrDesigner::Instance()->OnShow = [&](TfrDesignerForm& form) {
        test::Activate(&form);
        test::Key(&form, Qt::Key_P, Qt::ControlModifier); // 预览
        form.close();
    };
    main->OpenFile(frf);
    frEngineHooks().ErrorBox = saved;
    frDesignerAskHook() = savedAsk;
    SetErrorSink({});
    EXPECT_NE(said.find("还没有查询结果"), std::string::npos) << said;
    EXPECT_EQ(said.find("SQL text"), std::string::npos) << said;
}

TEST_F(OpenFile, DamagedFilesAndFilesOfAnotherKindEndInTheReadersError)
{
    main->OpenFile(frp);
    const int pages = PreviewPages();
    std::string prepared;
    {
        std::ifstream in(frp, std::ios::binary);
        prepared.assign(std::istreambuf_iterator<char>(in), {});
    }
    bool designerShown = false;
    TfrDesigner::Instance()->OnShow = [&](TfrDesignerForm& form) {
        designerShown = true;
        form.close();
    };
    const std::string files[] = {
        Write("坏.frp", prepared.substr(0, prepared.size() / 2)),
        Write("空.frp", ""),
        Write("坏.frf", "\x17garbage that is no template"),
        Write("其实是报表页.frf", prepared),
        Write("其实是模板.frp", test::ReadBytes(folder / "查询库" / "科室收入日报.frf")),
    };
    for (const std::string& file : files) {
        try {
            main->OpenFile(file);
            ADD_FAILURE() << "no error for " << file;
        } catch (const Error& e) {
            EXPECT_STRNE(e.what(), "") << file;
        }
    }
    EXPECT_FALSE(designerShown);
    EXPECT_THROW(main->OpenFile((temp.Path() / "没有.qry").string()), Error);
    // The preview still shows the pages it had.
    EXPECT_EQ(PreviewPages(), pages);
}

} // namespace
