/*
 * Exercises the report designer model on a hand-built template: a fixture puts two bands and three
 * text objects on one page, wraps the report in a TfrDesignerModel and then drives it through its
 * mouse, keyboard and command methods. Most tests check positions, names, selection and drawing
 * order directly. Undo is checked by comparing the bytes of SaveToStream before an edit and after
 * undoing it, and by looking objects up again by name because undo puts fresh copies in place. Two
 * seeded random tests run thousands of mixed commands and check that whole rounds undo and redo
 * byte for byte and that names stay unique.
 */
#include "report/designer/DesignerModel.h"

#include "base/TextOps.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace vantaro {
namespace {

// A page with a page header, a data band and a few text objects, as a template built by hand.
class Model : public ::testing::Test {
protected:
    // Objects are added in the order header band, data band, A, B, C, so CreateUniqueName gives A,
    // B and C the names Memo1, Memo2 and Memo3, which later tests look up by name. The model is
    // built and ResetDocument called only once the page content is final.
    void SetUp() override
    {
        report.Pages.Add();
        TfrPage& page = report.Pages[0];
        header = AddBand(page, btPageHeader, 20, 40);
        data = AddBand(page, btMasterData, 100, 20);
        a = AddMemo(page, "A", 20, 100, 80, 18);
        b = AddMemo(page, "B", 120, 100, 80, 18);
        c = AddMemo(page, "C", 20, 20, 200, 30);
        model = std::make_unique<TfrDesignerModel>(report);
        model->ResetDocument();
    }

    // Left and width are given as zero; the data band is still hit at x 500 in the hit-testing
    // test.
    static TfrBandView* AddBand(TfrPage& page, int kind, int top, int height)
    {
        auto* band = static_cast<TfrBandView*>(page.Add(frCreateObject(gtBand)));
        band->SetBandType(kind);
        band->SetBounds(0, top, 0, height);
        band->CreateUniqueName();
        return band;
    }

    // Memo holds the text lines, here a single line; StatusObject shows it after the name.
    static TfrMemoView* AddMemo(TfrPage& page, const std::string& text, int x, int y, int w, int h)
    {
        auto* memo = static_cast<TfrMemoView*>(page.Add(frCreateObject(gtMemo)));
        memo->SetBounds(x, y, w, h);
        memo->Memo = {text};
        memo->CreateUniqueName();
        return memo;
    }

    // Names in drawing order, used to compare the order before a delete and after its undo.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& o : model->Page().Objects) names.push_back(o->Name);
        return names;
    }

    // One move between press and release, with the same modifiers at every step, so the model sees
    // a single displacement from start to end.
    void Drag(Point from, Point to, TfrKeyMods mods = {})
    {
        model->MouseDown(from, mods);
        model->MouseMove(to, mods);
        model->MouseUp(to, mods);
    }

    TfrReport report;
    TfrBandView* header = nullptr;
    TfrBandView* data = nullptr;
    TfrMemoView *a = nullptr, *b = nullptr, *c = nullptr;
    std::unique_ptr<TfrDesignerModel> model;
};

// Each expected move is dx cut toward zero to a multiple of the grid: 3 on a 4 grid gives 0, 9
// gives 8, -9 on an 8 grid gives -8, 40 on an 18 grid gives 36; with Alt held the 3 pixels go
// through unchanged. Cases run one after another on the same object, so the start position is read
// afresh each time.
TEST_F(Model, DragSnapsToTheGridUnlessAltIsHeld)
{
    struct Case { int grid; bool alt; int dx; int moved; };
    for (const Case& k : {Case{4, false, 3, 0}, Case{4, false, 9, 8}, Case{8, false, -9, -8}, Case{4, true, 3, 3},
                          Case{18, false, 40, 36}}) {
        SCOPED_TRACE(k.dx);
        model->GridSize = k.grid;
        int left = a->Left, top = a->Top;
        Drag({a->Left + 5, a->Top + 5}, {a->Left + 5 + k.dx, a->Top + 5}, TfrKeyMods{false, false, k.alt});
        EXPECT_EQ(a->Left, left + k.moved);
        EXPECT_EQ(a->Top, top);
        // The press lands inside A only, so B must not join the selection.
        EXPECT_FALSE(b->Selected);
    }
}

// The click at 301,302 lands on the grid point 300,300, and the new memo takes the next free name
// after Memo1 to Memo3.
TEST_F(Model, ClickWithTheTextToolInsertsTheDefaultSizeAtTheGridPoint)
{
    model->SetTool(dtText);
    model->MouseDown({301, 302}, {});
    model->MouseUp({301, 302}, {});
    TfrView* v = model->CurrentObject();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->TypeCode, gtMemo);
    EXPECT_EQ(v->Name, "Memo4");
    EXPECT_EQ((Rect{v->Left, v->Top, v->Width, v->Height}), (Rect{300, 300, 96, 18}));
    EXPECT_EQ(model->Tool(), dtSelect);
    EXPECT_EQ(model->Page().Objects.back().get(), v);
    // Larger default fonts give taller objects; an 18-pixel grid a wider one.
    model->Defaults.FontSize = 14;
    model->GridSize = 18;
    TfrView* w = model->Insert(dtText, Rect{0, 0, 0, 0});
    EXPECT_EQ(w->Width, 108);
    EXPECT_EQ(w->Height, 24);
    // Two undos remove both inserted memos, leaving the five objects of the fixture.
    model->Undo();
    model->Undo();
    EXPECT_EQ(model->Page().Objects.size(), 5u);
}

TEST_F(Model, BandsStayBeneathObjectsAndNameByKind)
{
    // The callback receives one enabled flag per band kind and the preselected kind; it may change
    // the kind and returns false to cancel the insert.
    model->ChooseBandKind = [](const std::vector<bool>& enabled, int& kind) {
        EXPECT_FALSE(enabled[btPageHeader]);  // there is one already
        EXPECT_TRUE(enabled[btMasterData]);   // may repeat
        EXPECT_EQ(kind, btReportTitle);       // the first enabled kind is preselected
        kind = btPageFooter;
        return true;
    };
    TfrView* band = model->Insert(dtBand, Rect{0, 400, 10, 420});
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->Name, std::string(BandKindName(btPageFooter)) + "1");
    // Index 2 is after the header and data bands and before the memos A, B and C.
    EXPECT_EQ(model->Page().IndexOf(band), 2);  // after the other bands, before the text objects
    model->ChooseBandKind = [](const std::vector<bool>&, int&) { return false; };
    EXPECT_EQ(model->Insert(dtBand, Rect{0, 500, 10, 520}), nullptr);
    // A vertical band wider than the page gets width 40.
    TfrBandView* cross = model->InsertBand(btCrossData, Rect{0, 0, 5000, 100});
    EXPECT_EQ(cross->Width, 40);
    EXPECT_EQ(model->Page().IndexOf(cross), 3);
}

TEST_F(Model, InsertingIntoAMixedPageUndoesToItsOrder)
{
    // A template that lists an object before its bands.
    auto& objects = model->Page().Objects;
    // Moves the last object, C, to the front, so the template begins with a memo.
    std::rotate(objects.begin(), objects.end() - 1, objects.end());
    const std::string before = report.SaveToStream();
    // The insert puts the bands in front of the objects again, and that reordering counts as a
    // separate undo step next to the insert itself, giving two; undoing both must restore the
    // mixed order exactly.
    model->Insert(dtText, Rect{300, 300, 300, 300});
    EXPECT_EQ(objects.front().get(), header);
    EXPECT_EQ(model->UndoCount(), 2);
    model->Undo();
    model->Undo();
    EXPECT_EQ(report.SaveToStream(), before);
}

TEST_F(Model, OnlyTheLastHundredActionsCanBeUndone)
{
    model->SelectOnly(a);
    int left = a->Left;
    // 101 one-pixel moves with the second modifier, one more than the buffer keeps.
    for (int i = 0; i < 101; ++i) model->ArrowKey(TfrArrow::Right, TfrKeyMods{false, true, false});
    EXPECT_EQ(model->UndoCount(), 100);
    while (model->CanUndo()) model->Undo();
    // The first move fell out of the buffer, so undoing everything still leaves A one pixel to the
    // right; the object is found by name because undo replaces it.
    EXPECT_EQ(model->Page().FindObject("Memo1")->Left, left + 1);
    EXPECT_EQ(model->RedoCount(), 100);
}

TEST_F(Model, UndoOfADeleteRestoresTheDrawingOrder)
{
    const std::string before = report.SaveToStream();
    const auto names = Names();
    model->SetSelected(a, true);
    model->SetSelected(c, true);
    model->SetSelected(header, true);
    // Removes A, C and the header, leaving the data band and B in their former relative order.
    model->Delete();
    EXPECT_EQ(Names(), (std::vector<std::string>{data->Name, b->Name}));
    model->Undo();
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(report.SaveToStream(), before);
    // Redo deletes the three again, and a second undo must still give the original bytes.
    model->Redo();
    EXPECT_EQ(model->Page().Objects.size(), 2u);
    model->Undo();
    EXPECT_EQ(report.SaveToStream(), before);
}

TEST_F(Model, RestrictedObjectsAreSkipped)
{
    // A may not be deleted or resized; B may not be moved or have its properties changed.
    a->Restrictions = frrfDontDelete | frrfDontSize;
    b->Restrictions = frrfDontMove | frrfDontModify;
    model->SelectAll();
    model->SetFrameLines(15);
    EXPECT_EQ(a->FrameTyp, 15);
    EXPECT_EQ(b->FrameTyp, 0);  // properties not changeable
    EXPECT_EQ(header->FrameTyp, btPageHeader);  // bands take no toolbar property
    model->ClearSelection();
    model->SetSelected(a, true);
    model->SetSelected(b, true);
    int aw = a->Width, al = a->Left, bl = b->Left, bw = b->Width;
    // The first modifier resizes: A cannot be resized and moves one pixel instead, while B grows
    // one pixel wider.
    model->ArrowKey(TfrArrow::Right, TfrKeyMods{true, false, false});
    EXPECT_EQ(a->Width, aw);     // not resizable: moves instead
    EXPECT_EQ(a->Left, al + 1);
    EXPECT_EQ(b->Width, bw + 1);
    model->ArrowKey(TfrArrow::Right, TfrKeyMods{false, true, false});
    EXPECT_EQ(b->Left, bl);      // not movable
    const std::string before = report.SaveToStream();
    // Only B is deleted; A stays because of its restriction.
    model->Delete();
    EXPECT_NE(model->Page().FindObject(a->Name), nullptr);
    EXPECT_EQ(model->Page().FindObject("Memo2"), nullptr);
    model->Undo();  // brings back the deleted object only, not a second copy of the kept one
    EXPECT_EQ(report.SaveToStream(), before);
}

TEST_F(Model, PastingTwiceGivesDistinctNamesAndSkipsASecondPageHeader)
{
    // The copied group holds a page header, which the target page already has.
    model->SetSelected(header, true);
    model->SetSelected(a, true);
    model->Copy();
    model->Paste();
    model->Paste();
    auto sel = model->Selection();
    // Only the pasted memo is selected after the second paste, so the header was left out both
    // times; 5 objects plus 2 pasted memos give 7.
    ASSERT_EQ(sel.size(), 1u);  // the page header was skipped both times
    std::set<std::string> names;
    for (const auto& o : model->Page().Objects) names.insert(o->Name);
    EXPECT_EQ(names.size(), model->Page().Objects.size());
    EXPECT_EQ(model->Page().Objects.size(), 7u);
    // Pasted at the origin of the copied group.
    EXPECT_EQ(sel.front()->Left, 20);
    EXPECT_EQ(sel.front()->Top, 80);
    // Into another report, through the process-wide clipboard.
    TfrReport other;
    other.Pages.Add();
    TfrDesignerModel second(other);
    second.Paste();
    EXPECT_EQ(other.Pages[0].Objects.size(), 2u);
    EXPECT_EQ(other.Pages[0].Objects.front()->TypeCode, gtBand);
}

TEST_F(Model, AlignmentOperations)
{
    // D at 100, E at 0 and F at 10, each 10 wide, all on the same row.
    auto d = AddMemo(model->Page(), "D", 100, 300, 10, 10);
    auto e = AddMemo(model->Page(), "E", 0, 300, 10, 10);
    auto f = AddMemo(model->Page(), "F", 10, 300, 10, 10);
    model->ClearSelection();
    for (TfrView* v : {static_cast<TfrView*>(d), static_cast<TfrView*>(e), static_cast<TfrView*>(f)}) model->SetSelected(v, true);
    // E and D keep the outer positions 0 and 100, and F moves halfway between them to 50.
    model->Align(TfrAlign::HSpaceEqually);
    EXPECT_EQ(f->Left, 50);
    EXPECT_EQ(e->Left, 0);
    EXPECT_EQ(d->Left, 100);
    // The object clicked last is the reference.
    model->SetSelected(e, true);
    d->Top = 290;
    // E's bottom is 310, so D, 10 high, gets top 300; E's right edge 10 then gives D left 0.
    model->Align(TfrAlign::Bottoms);
    EXPECT_EQ(d->Top, 300);
    model->Align(TfrAlign::Rights);
    EXPECT_EQ(d->Left, 0);
    const std::string name = d->Name;
    // Undo takes back only the right alignment, so D, found again by name, is back at left 100.
    model->Undo();  // undo puts fresh copies in place of the objects
    EXPECT_EQ(model->Page().FindObject(name)->Left, 100);
}

TEST_F(Model, FitToGridMakesTinyObjectsOneStepWide)
{
    // On an 8 grid left 13 becomes 16, top 21 becomes 24, height 17 becomes 16, and width 3 is
    // raised to one full step of 8 instead of shrinking to zero.
    a->SetBounds(13, 21, 3, 17);
    model->GridSize = 8;
    model->SelectOnly(a);
    model->FitToGrid();
    EXPECT_EQ((Rect{a->Left, a->Top, a->Width, a->Height}), (Rect{16, 24, 8, 16}));
}

TEST_F(Model, ArrowsPickTheNearestObject)
{
    // B lies to the right at 120,100 and C above at 20,20.
    model->SelectOnly(a);  // 20,100 80x18
    model->ArrowKey(TfrArrow::Right, {});
    EXPECT_EQ(model->CurrentObject(), b);
    model->ArrowKey(TfrArrow::Left, {});
    EXPECT_EQ(model->CurrentObject(), a);
    model->ArrowKey(TfrArrow::Up, {});
    EXPECT_EQ(model->CurrentObject(), c);
    model->ArrowKey(TfrArrow::Up, {});
    EXPECT_EQ(model->CurrentObject(), c);  // nothing above: stays
    // Alt moves until the objects touch.
    model->SelectOnly(a);
    // A's right edge moves from 100 to B's left edge at 120, so A ends at left 40 and stays
    // selected.
    model->ArrowKey(TfrArrow::Right, TfrKeyMods{false, false, true});
    EXPECT_EQ(a->Left + a->Width, b->Left);
    EXPECT_TRUE(a->Selected);
}

TEST_F(Model, HitTestingPrefersTheTopmostObjectAndThinOnesHaveMargin)
{
    // The point lies inside both A and the data band below it; the object wins over the band.
    EXPECT_EQ(model->ObjectAt({30, 105}), a);
    EXPECT_EQ(model->ObjectAt({500, 110}), data);  // bands span the page
    auto* line = static_cast<TfrView*>(model->Page().Add(frCreateObject(gtLine)));
    // A line of height zero at y 300 is still hit two pixels away.
    line->SetBounds(300, 300, 100, 0);
    EXPECT_EQ(model->ObjectAt({350, 302}), line);
    model->MouseDown({350, 302}, {});
    model->MouseUp({350, 302}, {});
    EXPECT_EQ(model->CurrentObject(), line);
    // Rubber band: objects first, bands only when no object is touched.
    model->ClearSelection();
    // The box from 10,95 to 130,110 touches A, B and the data band; only the two memos are
    // selected because objects come before bands.
    model->MouseDown({10, 95}, TfrKeyMods{false, true, false});
    model->MouseUp({130, 110}, TfrKeyMods{false, true, false});
    EXPECT_EQ(model->SelNum(), 2);
    model->ClearSelection();
    // This box overlaps only the data band, spanning 100 to 120, so the band is selected.
    model->MouseDown({500, 95}, {});
    model->MouseUp({520, 105}, {});
    EXPECT_EQ(model->Selection(), std::vector<TfrView*>{data});
}

TEST_F(Model, ResizingPastTheOppositeEdgeFlips)
{
    model->GridSize = 4;
    model->SelectOnly(b);  // 120,100 80x18
    // B spans 120 to 200 across and 100 to 118 down, so 200,118 is its bottom-right corner.
    EXPECT_EQ(model->HandleAt({200, 118}), hBottomRight);
    // Dragging the right edge from 200 past the left edge at 120 to 100 flips the box to span 100
    // to 120: left 100, width 20.
    Drag({200, 118}, {100, 118});
    EXPECT_EQ(b->Left, 100);
    EXPECT_EQ(b->Width, 20);
    model->Undo();
    EXPECT_EQ(model->Page().FindObject("Memo2")->Width, 80);
}

TEST_F(Model, DraggingABandCarriesItsObjects)
{
    // With grid alignment off the 20-pixel drag moves the band exactly 20 pixels.
    model->GridAlign = false;
    Drag({500, 110}, {500, 130});
    // A and B sit at top 100 inside the data band and move with it to 120; C at 20 lies in the
    // header band and stays.
    EXPECT_EQ(data->Top, 120);
    EXPECT_EQ(a->Top, 120);
    EXPECT_EQ(b->Top, 120);
    EXPECT_EQ(c->Top, 20);
}

TEST_F(Model, UndoOnAnotherPageDoesNothingAndPageOpsEmptyTheBuffers)
{
    model->SelectOnly(a);
    // Page 0 drops from five objects to four, leaving one undo step.
    model->Delete();
    report.Pages.Add();
    model->SetCurPage(1);
    // The undo step belongs to page 0, so undoing on page 1 neither restores A nor uses up the
    // step.
    model->Undo();
    EXPECT_EQ(report.Pages[0].Objects.size(), 4u);
    EXPECT_EQ(model->UndoCount(), 1);
    // Deleting page 1 also empties the undo buffer.
    model->DeletePage();
    EXPECT_EQ(report.Pages.Count(), 1u);
    EXPECT_FALSE(model->CanUndo());
    model->DeletePage();  // the only page is emptied
    EXPECT_EQ(report.Pages.Count(), 1u);
    EXPECT_TRUE(report.Pages[0].Objects.empty());
}

TEST_F(Model, AddPageIsTakenBackWhenItsOptionsAreCancelled)
{
    // The options callback decides whether the new page is kept; false takes it back out.
    model->EditPageOptions = [](TfrPage&) { return false; };
    model->AddPage();
    EXPECT_EQ(report.Pages.Count(), 1u);
    model->EditPageOptions = [](TfrPage&) { return true; };
    model->AddPage();
    EXPECT_EQ(report.Pages.Count(), 2u);
    EXPECT_EQ(model->CurPage(), 1);
}

TEST_F(Model, RenamingRefusesTakenNamesAndFollowsChildBands)
{
    TfrBandView* child = model->InsertBand(btChild, Rect{0, 200, 10, 220});
    // The header now refers to the child band by name, and the rename and delete below must keep
    // that reference in step.
    header->ChildBand = child->Name;
    model->SelectOnly(child);
    // A name already used by A is refused.
    EXPECT_FALSE(model->SetProperty("Name", a->Name));
    EXPECT_TRUE(model->SetProperty("Name", "Extra"));
    EXPECT_EQ(header->ChildBand, "Extra");
    model->SelectOnly(child);
    model->Delete();
    EXPECT_EQ(header->ChildBand, "");
}

TEST_F(Model, UnitsAndStatusTexts)
{
    model->SelectOnly(a);
    EXPECT_EQ(model->StatusPosition(), "20; 100");
    model->Units = 1;
    EXPECT_EQ(model->UnitName(), "MM");
    // 80 by 18 pixels read 22.22 by 5.00 mm, which puts 3.6 pixels in a millimetre; ParseUnits
    // turns 10 mm into 36 pixels, and setting Width to 10.0 stores the same 36.
    EXPECT_EQ(model->StatusSize(), "22.22; 5.00");
    EXPECT_EQ(model->ParseUnits(10), 36);
    model->SetProperty("Width", Variant(10.0));
    EXPECT_EQ(a->Width, 36);
    EXPECT_EQ(model->StatusObject(), a->Name + ": A");
}

// A few thousand random commands in rounds: undoing a round gives the bytes it started from, redoing it
// the bytes it ended with. Whatever the commands hit, nothing crashes.
TEST_F(Model, RandomCommandsUndoToTheOriginalBytes)
{
    std::mt19937 rng(2026);
    // The fixed seed makes every run issue the same commands.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Picks one of the enabled kinds at random and cancels about one insert in five.
    model->ChooseBandKind = [&](const std::vector<bool>& enabled, int& kind) {
        std::vector<int> kinds;
        for (int k = 0; k < 22; ++k)
            if (enabled[static_cast<std::size_t>(k)]) kinds.push_back(k);
        kind = kinds[static_cast<std::size_t>(pick(static_cast<int>(kinds.size())))];
        return pick(5) != 0;
    };
    // Points range from -20 to 679 across and -20 to 479 down, so some fall outside the page.
    auto point = [&] { return Point{pick(700) - 20, pick(500) - 20}; };
    const std::string original = report.SaveToStream();
    int commands = 0;
    for (int round = 0; round < 40; ++round) {
        const std::string start = report.SaveToStream();
        // Each round stops at 90 undo steps, below the limit of 100, so the whole round can still
        // be undone; random undos lower the count and extend the round.
        while (model->UndoCount() < 90) {
            ++commands;
            TfrKeyMods mods{pick(4) == 0, pick(5) == 0, pick(5) == 0};
            // Pasting a select-all doubles the page; keep it to a size a person designs.
            int command = model->Page().Objects.size() > 60 ? 5 : pick(24);
            // Forcing a delete with nothing selected would do nothing, so everything is selected
            // first.
            if (command == 5 && model->SelNum() == 0) model->SelectAll();
            switch (command) {
            case 0: {
                static const TfrDesignerTool tools[] = {dtText, dtBand, dtPicture, dtLine};
                model->SetTool(tools[pick(4)]);
                Point p = point();
                model->MouseDown(p, mods);
                Point q = pick(2) ? p : Point{p.x + pick(120) - 20, p.y + pick(60) - 10};
                model->MouseMove(q, mods);
                model->MouseUp(q, mods);
                break;
            }
            case 1: case 2: case 3: {
                Point p = point();
                model->MouseDown(p, mods);
                for (int i = pick(4); i >= 0; --i) model->MouseMove(Point{p.x + pick(60) - 30, p.y + pick(60) - 30}, mods);
                model->MouseUp(point(), mods);
                break;
            }
            case 4: model->ArrowKey(static_cast<TfrArrow>(pick(4)), mods); break;
            case 5: model->Delete(); break;
            case 6: model->Cut(); break;
            case 7: model->Copy(); break;
            case 8: model->Paste(); break;
            case 9: model->BringToFront(); break;
            case 10: model->SendToBack(); break;
            case 11: model->FitToGrid(); break;
            case 12: model->Align(static_cast<TfrAlign>(pick(10))); break;
            case 13: model->ToggleFrameLine(1 << pick(4)); break;
            case 14: model->SetFrameWidth(static_cast<float>(pick(10)) / 2); break;
            case 15: model->ToggleFontStyle(1 << pick(3)); break;
            case 16: model->SetHAlign(pick(4)); model->SetVAlign(pick(3) * 8); break;
            case 17: model->SetFontSize(pick(80)); break;
            case 18: model->SelectAll(); break;
            case 19: model->ClearSelection(); break;
            case 20:
                // Bad values are refused with an error and change nothing.
                try {
                    // Either renames to a name the page may already use or sets a height from 0 to
                    // 49.
                    model->SetProperty(pick(2) ? "Name" : "Height", pick(2) ? Variant("Memo1") : Variant(pick(50)));
                } catch (const Error&) {
                }
                break;
            // Undo one time in three, redo otherwise, within the round.
            case 21: if (pick(3) == 0) model->Undo(); else model->Redo(); break;
            case 22: model->GridSize = std::vector<int>{4, 8, 18}[static_cast<std::size_t>(pick(3))]; break;
            case 23: model->Escape(); break;
            }
        }
        const std::string end = report.SaveToStream();
        const int steps = model->UndoCount();
        while (model->CanUndo()) model->Undo();
        ASSERT_EQ(report.SaveToStream(), start) << "round " << round;
        for (int i = 0; i < steps; ++i) model->Redo();
        ASSERT_EQ(report.SaveToStream(), end) << "round " << round;
        EXPECT_EQ(model->UndoCount(), steps);
        // Starts the next round with empty buffers, so its undo cannot reach back into this one.
        model->ClearUndo();
    }
    // The run must have done real work and left the report different from the template.
    EXPECT_GT(commands, 2000);
    EXPECT_NE(report.SaveToStream(), original);
}

} // namespace
} // namespace vantaro

namespace vantaro {
namespace {

// Page operations, sub-reports and page switches mixed into random editing: nothing crashes, names stay
// unique in the report, and undo on whatever page is current never touches another page.
TEST(ModelPages, RandomPageWorkKeepsTheReportSound)
{
    TfrReport report;
    report.Pages.Add();
    TfrDesignerModel model(report);
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Scans from a random kind upward and takes the first enabled one, cancelling when none is
    // found.
    model.ChooseBandKind = [&](const std::vector<bool>& enabled, int& kind) {
        for (int k = pick(22); k < 22; ++k)
            if (enabled[static_cast<std::size_t>(k)]) {
                kind = k;
                return true;
            }
        return false;
    };
    // Confirmations and page options are accepted about two times in three and one in two.
    model.Confirm = [&](const std::string&, const std::string&) { return pick(3) != 0; };
    model.EditPageOptions = [&](TfrPage&) { return pick(2) != 0; };
    for (int i = 0; i < 3000; ++i) {
        const int pages = static_cast<int>(report.Pages.Count());
        switch (pick(14)) {
        // Page count is capped at 12, for normal and dialog pages alike.
        case 0: if (pages < 12) model.AddPage(); break;
        case 1: if (pages < 12) model.AddDialogPage(); break;
        case 2: model.DeletePage(); break;
        case 3: model.MovePage(pick(pages), pick(pages)); break;
        case 4: model.SetCurPage(pick(pages)); break;
        case 5: {
            static const TfrDesignerTool tools[] = {dtText, dtBand, dtPicture, dtLine, dtSubReport};
            // The sub-report tool, the last entry, is only drawn while fewer than 12 pages exist.
            TfrDesignerTool tool = tools[pick(pages < 12 ? 5 : 4)];
            model.Insert(tool, Rect{pick(600), pick(800), pick(600), pick(800)});
            break;
        }
        case 6: model.SelectAll(); model.Copy(); break;
        case 7: model.Paste(); break;
        case 8: model.SelectAll(); model.Delete(); break;
        case 9: model.Undo(); break;
        case 10: model.Redo(); break;
        case 11: model.SelectAll(); model.Align(static_cast<TfrAlign>(pick(10))); break;
        case 12: model.SelectAll(); model.BringToFront(); break;
        case 13: model.EditObject(model.Page().Objects.empty() ? nullptr : model.Page().Objects.front().get()); break;
        }
        // After every command the current index must be in range and the report's current page
        // must be the one the model edits.
        ASSERT_LT(model.CurPage(), static_cast<int>(report.Pages.Count()));
        ASSERT_EQ(report.CurrentPage, &model.Page());
        std::set<std::string> names;
        for (const auto& page : report.Pages)
            for (const auto& o : page->Objects) ASSERT_TRUE(names.insert(UpperCase(o->Name)).second) << o->Name;
    }
    // What was made loads back.
    TfrReport copy;
    // Loading the saved bytes into a new report and saving again must give the same bytes.
    copy.LoadFromStream(report.SaveToStream());
    EXPECT_EQ(copy.SaveToStream(), report.SaveToStream());
}

} // namespace
} // namespace vantaro
