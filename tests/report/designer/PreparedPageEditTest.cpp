// Editing prepared pages from the preview with the designer installed: a double click or Ctrl+E opens
// the page in the designer's page-edit mode, kept changes go into the prepared page and from there
// into a saved ".frp"; pages are added and removed from the right-button menu. A report that does not
// allow it offers none of this.
#include "report/designer/TfrDesigner.h"
#include "report/designer/TfrDesignerForm.h"

#include "report/engine/EMFPages.h"
#include "report/engine/Report.h"
#include "report/engine/Session.h"
#include "report/engine/ui/TfrPreviewForm.h"
#include "support/PreparedText.h"
#include "support/QtApp.h"
#include "support/ReportHooks.h"
#include "support/TempFolder.h"
#include "support/WindowInput.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

namespace vantaro {
namespace {

// Builds a QString from a UTF-8 literal, so Chinese captions compare equal to the menu and dialog
// texts.
QString Q(const char* s) { return QString::fromUtf8(s); }

// Writes a picture only when VANTARO_SNAPSHOTS names a folder; otherwise nothing is saved.
void Snap(QWidget& w, const char* name)
{
    const QString dir = qEnvironmentVariable("VANTARO_SNAPSHOTS");
    if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

// Each test starts with one prepared page holding one memo at (60, 60), so the preview has exactly
// one page and one text whose place can be followed through an edit.
class PreparedPageEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::QtApp<QApplication>();
        component_ = std::make_unique<TfrDesigner>();
        component_->SettingsPath = (folder_.Path() / "designer.ini").string();
        // Each question the designer asks is recorded as "title: text" and answered with whatever
        // answer_ holds at that moment, so a test sets answer_ before the question is asked.
        frDesignerAskHook() = [this](const std::string& text, const std::string& title, TfrAskButtons) {
            questions_.push_back(title + ": " + text);
            return answer_;
        };
        report_.ShowProgress = false;
        TfrPage& page = report_.Pages.Add();
        auto* memo = page.Add<TfrMemoView>();
        memo->SetBounds(60, 60, 160, 20);
        memo->Memo = {"原文"};
        memo->CreateUniqueName();
        ASSERT_TRUE(report_.PrepareReport());
        // Every later check assumes a single prepared page at index 0.
        ASSERT_EQ(report_.EMFPages.Count(), 1u);
    }
    void TearDown() override
    {
        // The hook and OnShow capture the fixture or a test's locals; they are cleared before the
        // component goes, so nothing calls into objects that no longer exist.
        frDesignerAskHook() = nullptr;
        component_->OnShow = nullptr;
        component_.reset();
    }

    void Show(TfrPreviewForm& preview)
    {
        preview.Connect(&report_);
        preview.resize(900, 700);
        preview.show();
        ASSERT_TRUE(test::WaitFor([&] { return preview.isVisible() && preview.windowHandle()->isExposed(); }));
    }
    // The centre of the page's rectangle in the preview layout, shifted by the current scroll
    // offsets to give the point that clicks are sent to.
    QPoint PageCentre(TfrPreviewForm& preview, std::size_t page = 0)
    {
        const Rect& r = preview.Layout().PageRects.at(page);
        return QPoint((r.left + r.right) / 2 + preview.ScrollX(), (r.top + r.bottom) / 2 + preview.ScrollY());
    }
    // The text object of the shown page: its left edge and text.
    std::pair<int, std::string> Shown(TfrEMFPages& pages, int page = 0)
    {
        // The first text found on the asked-for page is returned; {-1, ""} means that page shows
        // no text.
        for (const test::ShownText& t : test::PreparedTexts(pages))
            if (t.page == page) return {t.left, t.text};
        return {-1, ""};
    }
    // The right-button menu's item, once the menu is open.
    QAction* MenuItem(TfrPreviewForm& preview, const char* caption)
    {
        QMenu* menu = preview.Menu();
        // Null when the menu never becomes visible or no visible action has that caption, so
        // callers assert on it before use.
        if (!test::WaitFor([&] { return menu->isVisible(); })) return nullptr;
        for (QAction* a : menu->actions())
            if (a->isVisible() && test::Caption(a) == Q(caption)) return a;
        return nullptr;
    }

    // Held as a member so that whatever it sets up lasts for the whole of each test.
    const test::BandEngineInstalled engine_;
    const test::TempFolder folder_{"vantaro-page-edit"};
    std::unique_ptr<TfrDesigner> component_;
    std::vector<std::string> questions_;
    // The first question of a test is answered Yes unless the test changes this.
    int answer_ = anYes;
    TfrReport report_;
};

TEST_F(PreparedPageEdit, AnEditedPageGoesIntoThePagesAndTheSavedFile)
{
    TfrPreviewForm preview;
    Show(preview);
    // left is the memo's prepared left edge, the base against which the edit's shift is measured.
    const auto [left, text] = Shown(*preview.ShownPages());
    ASSERT_EQ(text, "原文");
    bool pageEditMode = false;
    // OnShow runs while the designer is open on the prepared page; the close is sent through the
    // window system, like a user's close, so the designer asks whether to keep the changes.
    component_->OnShow = [&](TfrDesignerForm& form) {
        // Page-edit mode is recognised by both of these actions being disabled.
        pageEditMode = !form.Action("N20")->isEnabled() && !form.Action("N39")->isEnabled();
        TfrDesignerPage* view = form.PageView();
        const TfrView* memo = form.Report().Pages[0].Objects.at(0).get();
        // A click 5 units inside the memo's corner, measured from the view's origin, selects it.
        test::Click(view, view->Origin() + QPoint(memo->Left + 5, memo->Top + 5));
        // Four Ctrl+Right presses shift the selected memo; the preview later shows it 4 units to
        // the right, so each press moves it by one.
        for (int i = 0; i < 4; ++i) test::Key(view, Qt::Key_Right, Qt::ControlModifier);
        Snap(form, "page-edit-designer.png");
        QWindowSystemInterface::handleCloseEvent(form.windowHandle());
        QWindowSystemInterface::flushWindowSystemEvents();
    };
    test::DoubleClick(preview.PageBox(), PageCentre(preview));
    EXPECT_TRUE(pageEditMode) << "new, open, save and preview are off while a prepared page is edited";
    // Exactly one question, answered Yes, so the moved memo goes into the prepared page.
    EXPECT_EQ(questions_, (std::vector<std::string>{"确认: 保存变动?"}));
    // The preview now shows the edited prepared page, not the original one.
    EXPECT_EQ(Shown(*preview.ShownPages()).first, left + 4);
    // The report's design came back unchanged.
    ASSERT_EQ(report_.Pages.Count(), 1u);
    // The edit touched only the prepared page; the design memo is still at 60.
    EXPECT_EQ(report_.Pages[0].Objects.at(0)->Left, 60);
    Snap(preview, "page-edit-preview.png");

    // Ctrl+E opens it again; closing with No leaves the page as it is.
    questions_.clear();
    // No now discards the second editing session.
    answer_ = anNo;
    component_->OnShow = [&](TfrDesignerForm& form) {
        TfrDesignerPage* view = form.PageView();
        const TfrView* memo = form.Report().Pages[0].Objects.at(0).get();
        test::Click(view, view->Origin() + QPoint(memo->Left + 5, memo->Top + 5));
        // Delete removes the selected memo; after No it must still be shown, and still at left +
        // 4.
        test::Key(view, Qt::Key_Delete);
        QWindowSystemInterface::handleCloseEvent(form.windowHandle());
        QWindowSystemInterface::flushWindowSystemEvents();
    };
    test::Key(preview.PageBox(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(questions_.size(), 1u);
    EXPECT_EQ(Shown(*preview.ShownPages()).first, left + 4) << "No keeps the page as it was";

    // Saved and read back.
    const std::string file = (folder_.Path() / "edited.frp").string();
    // The save name is supplied directly so Ctrl+S writes the file without a dialog.
    preview.AskSaveName = [&] { return std::optional<std::string>(file); };
    test::Key(preview.PageBox(), Qt::Key_S, Qt::ControlModifier);
    TfrReport reopened;
    reopened.LoadPreparedReport(file);
    // Reading the file back proves the edited position, not the design one, was saved.
    EXPECT_EQ(Shown(reopened.EMFPages), (std::pair<int, std::string>{left + 4, "原文"}));
}

TEST_F(PreparedPageEdit, PagesAreAddedAndRemovedFromTheRightButtonMenu)
{
    TfrPreviewForm preview;
    Show(preview);
    test::RightClick(preview.PageBox(), PageCentre(preview));
    QAction* add = MenuItem(preview, "增加页");
    ASSERT_NE(add, nullptr);
    Snap(*preview.Menu(), "page-edit-menu.png");
    // The action is clicked at its place in the menu, as a user would, instead of being triggered
    // directly.
    test::Click(preview.Menu(), preview.Menu()->actionGeometry(add).center());
    ASSERT_EQ(preview.PageCount(), 2u);
    // The original text is now on page index 1, so the new page was put in at index 0; it takes
    // its paper width from the design page.
    EXPECT_EQ(Shown(*preview.ShownPages(), 1).second, "原文") << "the new empty page comes before the current one";
    EXPECT_EQ((*preview.ShownPages())[0].PaperWidth, report_.Pages[0].PaperWidth);

    // Removing asks first; No keeps the page.
    for (auto [button, pages] : {std::pair{QMessageBox::No, 2u}, std::pair{QMessageBox::Yes, 1u}}) {
        test::WhenModal<QMessageBox>(
            [button](QMessageBox& box) {
                EXPECT_EQ(box.text(), Q("删除该页吗?"));
                EXPECT_EQ(box.windowTitle(), Q("确认"));
                test::Click(box.button(button));
            },
            "DeletePageQuestion");
        test::RightClick(preview.PageBox(), PageCentre(preview));
        QAction* remove = MenuItem(preview, "删除页");
        ASSERT_NE(remove, nullptr);
        test::Click(preview.Menu(), preview.Menu()->actionGeometry(remove).center());
        // The count is read only after the question box has gone, so it reflects the answer.
        ASSERT_TRUE(test::WaitFor([&] { return !QApplication::activeModalWidget(); }));
        EXPECT_EQ(preview.PageCount(), pages);
    }
    EXPECT_EQ(Shown(*preview.ShownPages()).second, "原文");
    // With one page left there is nothing to remove.
    test::RightClick(preview.PageBox(), PageCentre(preview));
    QAction* remove = MenuItem(preview, "删除页");
    ASSERT_NE(remove, nullptr);
    // The item is still shown with one page left, but disabled.
    EXPECT_FALSE(remove->isEnabled());
    // Escape closes the menu so no popup is left open when the test ends.
    test::Key(preview.Menu(), Qt::Key_Escape);
}

TEST_F(PreparedPageEdit, AReportThatForbidsItOffersNoPageEditing)
{
    // With ModifyPrepared off, the preview must offer no way into page editing.
    report_.ModifyPrepared = false;
    TfrPreviewForm preview;
    Show(preview);
    bool opened = false;
    component_->OnShow = [&](TfrDesignerForm& form) {
        opened = true;
        form.close();
    };
    test::DoubleClick(preview.PageBox(), PageCentre(preview));
    // Both ways in, double click and Ctrl+E, are tried; either would set opened through OnShow.
    test::Key(preview.PageBox(), Qt::Key_E, Qt::ControlModifier);
    // Pending events run first, so an opening that was queued would be seen by the check.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    test::RightClick(preview.PageBox(), PageCentre(preview));
    ASSERT_TRUE(test::WaitFor([&] { return preview.Menu()->isVisible(); }));
    // The menu still opens, but neither the edit item nor the add item may be visible in it.
    for (QAction* a : preview.Menu()->actions())
        EXPECT_FALSE(a->isVisible() && (test::Caption(a) == Q("编辑页") || test::Caption(a) == Q("增加页")))
            << a->text().toStdString();
    test::Key(preview.Menu(), Qt::Key_Escape);
}

} // namespace
} // namespace vantaro
