// Dialog pages: shown before the report is prepared, in page order; a cancelled one stops the
// preparation with no pages. The window itself takes the page's caption, size and buttons.
#include "ReportFixtures.h"
#include "support/ReportHooks.h"
#include "report/engine/BandEngine.h"
#include "report/engine/Session.h"
#include "report/engine/ui/TfrDialogForm.h"
#include "support/WindowInput.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantaro;
using namespace vantaro::test;

namespace {

class DialogPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureGuiApp();
    }
    // A report page with one title, after a dialog page whose script sets a variable the title shows.
    void Build(TfrReport& r)
    {
        TfrPage& dialog = r.Pages.Add();
        dialog.PageType = ptDialog;
        dialog.Caption = "选择科室";
        dialog.Name = "Dialog1";
        dialog.Script = {"科室 := '内科';"};
        TfrPage& page = r.Pages.Add();
        AddBand(page, btReportTitle, 20, 30);
        AddView<TfrMemoView>(page, 0, 20, 200, 20)->Memo = {"科室：[科室]"};
    }
    TfrScopedSession session_;
    BandEngineInstalled engine_;  // in the test's own session
};

} // namespace

TEST_F(DialogPageTest, ConfirmedDialogGoesOnAndCancelledOneStopsWithNoPages)
{
    TfrReport r;
    Build(r);
    std::vector<std::string> shown;
    int pagesBegun = 0;
    r.OnBeginPage = [&](int) { ++pagesBegun; };
    frEngineHooks().ShowDialog = [&](TfrPage& page) {
        shown.push_back(page.Caption);
        return mrOk;
    };
    ASSERT_TRUE(r.PrepareReport()) << frLastPrepareError();
    EXPECT_EQ(shown, std::vector<std::string>{"选择科室"});
    ASSERT_EQ(r.EMFPages.Count(), 1u);
    TfrPage& out = r.EMFPages.LoadObjects(0);
    ASSERT_EQ(out.Objects.size(), 1u);
    EXPECT_EQ(out.Objects[0]->Memo.front().substr(0, 15), "科室：内科");  // the dialog's script ran first
    EXPECT_EQ(frLastUnprinted(), "");

    pagesBegun = 0;
    frEngineHooks().ShowDialog = [](TfrPage&) { return mrCancel; };
    EXPECT_FALSE(r.PrepareReport());
    EXPECT_EQ(r.EMFPages.Count(), 0u);
    EXPECT_EQ(pagesBegun, 0);  // nothing else ran
}

TEST_F(DialogPageTest, WindowTakesThePageAttributesAndGivesItsModalResult)
{
    TfrReport r;
    Build(r);
    TfrPage& page = r.Pages[0];
    page.DialogWidth = 300;
    page.DialogHeight = 200;
    page.Position = poDesigned;
    page.DialogLeft = 50;
    page.DialogTop = 60;
    for (const char* button : {"B_Ok", "B_Cancel"}) {
        TfrDialogForm form(page);
        EXPECT_EQ(form.windowTitle().toStdString(), "选择科室");
        EXPECT_EQ(form.size(), QSize(300, 200));
        EXPECT_EQ(form.pos(), QPoint(50, 60));
        WhenModal<TfrDialogForm>([button](TfrDialogForm& shown) {
            Click(shown.findChild<QPushButton*>(QString::fromLatin1(button)));
        });
        EXPECT_EQ(form.ShowModal(), std::string(button) == "B_Ok" ? mrOk : mrCancel);
    }
}
