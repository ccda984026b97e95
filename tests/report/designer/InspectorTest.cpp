// The object inspector: rows by selection, shown texts by kind, typed values through the model's
// property setting (restricted, converted, undoable), and the window's commits.
#include "report/designer/TfrInspForm.h"

#include "base/Error.h"
#include "base/TextOps.h"
#include "report/engine/Page.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace vantaro {
namespace {

// Tests the object inspector on a page with a master data band and two memos 80 and 60 wide,
// through a designer model reset after they are added. frInspectorContent builds rows from the
// model's selection. Commit builds content afresh, finds a row by name and passes the text to
// frInspCommit, which sets the property through the model; a bad value throws Error, and a change
// becomes an undo entry. The last test drives TfrInspForm, whose ShowError and Editors hooks are
// replaced to catch errors and editor launches without dialogs.
QApplication& App() { return test::QtApp<QApplication>(); }

class Inspector : public ::testing::Test {
protected:
    void SetUp() override
    {
        report.Pages.Add();
        TfrPage& page = report.Pages[0];
        band = static_cast<TfrBandView*>(page.Add(frCreateObject(gtBand)));
        band->SetBandType(btMasterData);
        band->SetBounds(0, 100, 0, 20);
        band->CreateUniqueName();
        a = AddMemo(page, 20, 100, 80);
        b = AddMemo(page, 120, 100, 60);
        model = std::make_unique<TfrDesignerModel>(report);
        model->ResetDocument();
    }

    static TfrMemoView* AddMemo(TfrPage& page, int x, int y, int w)
    {
        auto* memo = static_cast<TfrMemoView*>(page.Add(frCreateObject(gtMemo)));
        memo->SetBounds(x, y, w, 18);
        memo->Memo = {"x"};
        memo->CreateUniqueName();
        return memo;
    }

    // Returns a pointer into c.Rows, valid only while c lives.
    const TfrInspRow* Row(const TfrInspContent& c, const std::string& name)
    {
        for (const auto& r : c.Rows)
            if (r.Name == name) return &r;
        return nullptr;
    }

    void Commit(const std::string& name, const std::string& text)
    {
        // Content is rebuilt on each call, so the row matches the current selection and values.
        TfrInspContent c = frInspectorContent(*model);
        const TfrInspRow* row = Row(c, name);
        ASSERT_NE(row, nullptr) << name;
        frInspCommit(*model, *row, text);
    }

    TfrReport report;
    TfrBandView* band = nullptr;
    TfrMemoView *a = nullptr, *b = nullptr;
    std::unique_ptr<TfrDesignerModel> model;
};

TEST_F(Inspector, RowsFollowTheSelection)
{
    TfrInspContent page = frInspectorContent(*model);
    // With nothing selected, the rows are the page's, titled Page1.
    EXPECT_EQ(page.Title, "Page1");
    EXPECT_NE(Row(page, "Orientation"), nullptr);

    model->SelectOnly(a);
    TfrInspContent one = frInspectorContent(*model);
    EXPECT_EQ(one.Title, a->Name);
    ASSERT_NE(Row(one, "Name"), nullptr);
    EXPECT_EQ(Row(one, "Width")->Text, "80");
    EXPECT_EQ(Row(one, "Memo")->Text, "(Memo)");
    EXPECT_EQ(Row(one, "Font")->Text, "(Font)");
    EXPECT_EQ(Row(one, "Flags"), nullptr) << "kind 0 is not listed";
    // Rows are sorted by name, ignoring case.
    EXPECT_TRUE(std::is_sorted(one.Rows.begin(), one.Rows.end(), [](const auto& x, const auto& y) {
        return UpperCase(x.Name) < UpperCase(y.Name);
    }));

    // Two text objects of different widths: common rows without single-object ones, Width empty.
    model->SetSelected(b, true);
    TfrInspContent two = frInspectorContent(*model);
    EXPECT_EQ(two.Title, "");
    EXPECT_EQ(Row(two, "Name"), nullptr);
    EXPECT_EQ(Row(two, "Memo"), nullptr);
    ASSERT_NE(Row(two, "Width"), nullptr);
    // The widths differ (80 and 60), so Width shows empty; both heights are 18.
    EXPECT_EQ(Row(two, "Width")->Text, "");
    EXPECT_EQ(Row(two, "Height")->Text, "18");

    // A band and a text object share only the view's common rows.
    model->SetSelected(band, true);
    TfrInspContent mixed = frInspectorContent(*model);
    // Font is a text object row, so it is dropped once a band joins the selection.
    EXPECT_EQ(Row(mixed, "Font"), nullptr);
    EXPECT_NE(Row(mixed, "Visible"), nullptr);
}

TEST_F(Inspector, ColoursShowTheirNamesAndAcceptNamesInAnyCase)
{
    EXPECT_EQ(frInspColorText(0xFF), "clRed");
    EXPECT_EQ(frInspColorText(0x123456), "$123456");
    EXPECT_EQ(frInspColorText(clNone), "clTransparent");
    EXPECT_EQ(frInspColorText(clBtnFace), "clBtnFace");
    // frInspColorText gives a name for known colours and a $-prefixed hex value otherwise.
    EXPECT_EQ(frInspColorNames().size(), 42u);

    model->SelectOnly(a);
    // Colour names are accepted in any case.
    Commit("FillColor", "clred");
    EXPECT_EQ(a->FillColor, 0xFFu);
    Commit("FrameColor", "$00FF00");
    EXPECT_EQ(a->FrameColor, 0x00FF00u);
    // A value typed in hex shows back by name when one matches.
    EXPECT_EQ(Row(frInspectorContent(*model), "FrameColor")->Text, "clLime");
    EXPECT_THROW(Commit("FillColor", "notacolour"), Error);
    // A rejected colour leaves the earlier value in place.
    EXPECT_EQ(a->FillColor, 0xFFu);
}

TEST_F(Inspector, TypedValuesConvertByKind)
{
    model->SelectOnly(a);
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"yes", true}, {"0", false}, {"", false}, {"fAlSe", false}, {"TRUE", true}, {"1", true}};
    for (const Case& c : cases) {
        // The property is first set to the opposite value, so each commit must change it.
        a->SetProperty("WordWrap", !c.expected);
        Commit("WordWrap", c.text);
        EXPECT_EQ(a->GetProperty("WordWrap").ToBool(), c.expected) << c.text;
    }
    Commit("GapX", "7");
    EXPECT_EQ(a->GapX, 7);
    int undo = model->UndoCount();
    EXPECT_THROW(Commit("GapX", "seven"), Error);
    EXPECT_EQ(a->GapX, 7);
    EXPECT_EQ(model->UndoCount(), undo) << "a refused value leaves no undo entry";
    Commit("FrameWidth", "2.5");
    EXPECT_FLOAT_EQ(a->FrameWidth, 2.5f);
    // Floating values are shown with two decimals.
    EXPECT_EQ(Row(frInspectorContent(*model), "FrameWidth")->Text, "2.50");
}

TEST_F(Inspector, EnumerationsStepAndBooleansToggleOnDoubleClick)
{
    model->SelectOnly(a);
    TfrInspContent c = frInspectorContent(*model);
    TfrInspRow style = *Row(c, "FrameStyle");
    EXPECT_EQ(style.Text, "psSolid");
    EXPECT_EQ(frInspNextValue(style), "psDash");
    style.Text = style.Items.back();
    // Stepping past the last item wraps to the first.
    EXPECT_EQ(frInspNextValue(style), "psSolid");
    Commit("FrameStyle", "psdot");
    // Enumeration names are accepted in any case and stored as their index.
    EXPECT_EQ(a->FrameStyle, 2);
    EXPECT_THROW(Commit("FrameStyle", "psWavy"), Error);
    TfrInspRow visible = *Row(c, "Visible");
    EXPECT_EQ(frInspNextValue(visible), "False");
}

TEST_F(Inspector, SizesAreShownAndTypedInTheDesignerUnits)
{
    model->Units = 1;  // millimetres
    model->SelectOnly(a);
    // The numbers fit 3.6 units per millimetre: 80 / 3.6 shows as 22.22, and 10 typed becomes 36.
    EXPECT_EQ(Row(frInspectorContent(*model), "Width")->Text, "22.22");
    Commit("Width", "10");
    EXPECT_EQ(a->Width, 36);
    model->Units = 0;
    Commit("Left", "33");
    EXPECT_EQ(a->Left, 33);
    // A restricted object keeps its place.
    a->Restrictions = frrfDontMove;
    Commit("Left", "50");
    // Under frrfDontMove the commit leaves Left unchanged without throwing.
    EXPECT_EQ(a->Left, 33);
}

TEST_F(Inspector, ChangesUndoAndRedo)
{
    model->SelectOnly(a);
    const std::string before = report.SaveToStream();
    Commit("FrameTyp", "15");
    // Setting several font properties at once makes one undo entry.
    model->SetProperties({{"Font.Size", 14}, {"Font.Name", "Arial"}});
    EXPECT_EQ(a->FrameTyp, 15);
    EXPECT_EQ(a->MemoFont.size, 14);
    const std::string after = report.SaveToStream();
    EXPECT_EQ(model->UndoCount(), 2) << "the font's properties make one entry";
    model->Undo();
    model->Undo();
    EXPECT_EQ(report.SaveToStream(), before);
    model->Redo();
    model->Redo();
    EXPECT_EQ(report.SaveToStream(), after);
}

TEST_F(Inspector, BandRowsAndThePageAreEditable)
{
    model->SelectOnly(band);
    Commit("Stretched", "True");
    EXPECT_TRUE(band->Flags & flStretched);
    Commit("Stretched", "False");
    EXPECT_FALSE(band->Flags & flStretched);
    model->Undo();  // the entry restores a copy of the band
    // Looked up by name, because the undo put a copy in place of the band.
    TfrView* restored = report.FindObject("Band1");
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->Flags & flStretched);

    model->ClearSelection();
    // With no selection the commit goes to the page; poLandscape is stored as 1.
    Commit("Orientation", "poLandscape");
    EXPECT_EQ(report.Pages[0].Orientation, 1);
}

TEST_F(Inspector, WindowCommitsAndRefills)
{
    App();
    TfrInspForm form(*model, nullptr);
    std::vector<std::string> errors;
    form.ShowError = [&](const std::string& e) { errors.push_back(e); };
    model->SelectOnly(a);
    form.Refill();
    // The table has one row per content row, in the same order.
    EXPECT_EQ(form.Table()->rowCount(), static_cast<int>(form.Content().Rows.size()));
    EXPECT_TRUE(form.CommitText("FrameTyp", "15"));
    EXPECT_EQ(a->FrameTyp, 15);
    // In the window a rejected value returns false and is reported once through ShowError, not
    // thrown.
    EXPECT_FALSE(form.CommitText("GapY", "abc"));
    EXPECT_EQ(errors.size(), 1u);
    // The shown text follows the model.
    auto it = std::find_if(form.Content().Rows.begin(), form.Content().Rows.end(),
                           [](const TfrInspRow& r) { return r.Name == "FrameTyp"; });
    ASSERT_NE(it, form.Content().Rows.end());
    int index = static_cast<int>(it - form.Content().Rows.begin());
    // Column 1 holds the shown text, refilled after the commit.
    EXPECT_EQ(form.Table()->item(index, 1)->text(), "15");
    // Double-click steps an enumeration.
    auto st = std::find_if(form.Content().Rows.begin(), form.Content().Rows.end(),
                           [](const TfrInspRow& r) { return r.Name == "BandAlign"; });
    form.RowDoubleClicked(static_cast<int>(st - form.Content().Rows.begin()));
    EXPECT_EQ(a->BandAlign, baLeft);
    bool opened = false;
    // Editors are keyed by row name; double-clicking such a row calls its editor.
    form.Editors["Font"] = [&] { opened = true; };
    auto font = std::find_if(form.Content().Rows.begin(), form.Content().Rows.end(),
                             [](const TfrInspRow& r) { return r.Name == "Font"; });
    form.RowDoubleClicked(static_cast<int>(font - form.Content().Rows.begin()));
    EXPECT_TRUE(opened);
    form.SetSplitterPos(5);
    // A position of 5 comes back as 20, so small positions are raised.
    EXPECT_EQ(form.SplitterPos(), 20);
}

} // namespace
} // namespace vantaro
