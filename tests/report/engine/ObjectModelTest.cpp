/*
 * Exercises the report object model without preparing a report: each view kind's defaults, the
 * class factory with its ids and names, and properties and methods looked up by case-insensitive
 * name. It also covers band property lists and menus, paint-time geometry, alignment inside a
 * band, and page paper geometry. Views are placed with AddView and AddBand on pages of a
 * TfrReport, so names and lookups go through that report. One test switches the engine's global
 * Preparing flag on and must set it back off before it ends.
 */
#include "ReportFixtures.h"
#include "platform/Metafile.h"
#include "report/engine/Report.h"

#include <gtest/gtest.h>

using namespace vantaro;
using namespace vantaro::test;

TEST(ObjectModel, CreationDefaults) {
    TfrMemoView m;
    EXPECT_EQ(m.TypeCode, 0);
    EXPECT_EQ(m.Flags, 3);
    EXPECT_EQ(m.GapX, 2);
    EXPECT_EQ(m.GapY, 1);
    EXPECT_EQ(m.LineSpacing, 2);
    EXPECT_EQ(m.CharSpacing, 0);
    EXPECT_EQ(m.MemoFont.name, "Arial");
    EXPECT_EQ(m.MemoFont.size, 10);
    EXPECT_EQ(m.MemoFont.color, clBlack);
    EXPECT_EQ(m.MemoFont.charset, 1);
    EXPECT_EQ(m.FillColor, 0x1FFFFFFFu);
    EXPECT_EQ(m.FrameWidth, 1.0f);
    EXPECT_EQ(m.Format, 0x0200 + '.');
    EXPECT_EQ(m.HighlightFontStyle, 2);
    EXPECT_EQ(m.HighlightFillColor, clWhite);
    EXPECT_TRUE(m.Visible);

    TfrPictureView p;
    EXPECT_EQ(p.TypeCode, 1);
    EXPECT_EQ(p.Flags, 5);
    EXPECT_TRUE(p.Picture.IsEmpty());
    TfrBandView b;
    EXPECT_EQ(b.TypeCode, 2);
    EXPECT_EQ(b.Flags, 48);
    EXPECT_EQ(b.Format, 0);
    EXPECT_EQ(b.Columns, 1);
    EXPECT_EQ(b.ColumnWidth, 200);
    EXPECT_EQ(b.ColumnGap, 20);
    EXPECT_EQ(b.NewColumnAfter, 1);
    TfrLineView l;
    EXPECT_EQ(l.TypeCode, 4);
    EXPECT_EQ(l.FrameTyp, frftLeft);
    EXPECT_EQ(l.FillColor, clWhite);
    TfrSubReportView s;
    EXPECT_EQ(s.TypeCode, 3);
    EXPECT_EQ(s.Flags, 1);
    TfrNonVisualControl c;
    EXPECT_EQ(c.Width, 28);
    EXPECT_EQ(c.Height, 28);
    EXPECT_EQ(c.FillColor, clBtnFace);
}

TEST(ObjectModel, FactoryAssignsIdsAndRejectsUnknownClasses) {
    auto a = frCreateObject(gtMemo);
    auto b = frCreateObject(gtLine);
    EXPECT_NE(dynamic_cast<TfrMemoView*>(a.get()), nullptr);
    EXPECT_NE(dynamic_cast<TfrLineView*>(b.get()), nullptr);
    // Only the order of the ids is checked, not their values, so ids handed out by earlier tests
    // do not matter.
    EXPECT_GT(b->ObjectId, a->ObjectId);
    // gtAddIn looks the class up by name: an unregistered name throws the specific
    // ClassNotFoundError, while the bare code 7 throws the base Error.
    EXPECT_THROW(frCreateObject(gtAddIn, "TfrNoSuchView"), ClassNotFoundError);
    EXPECT_THROW(frCreateObject(7), Error);
    frRegisterObject("TfrTestControl", [] { return std::make_unique<TfrControl>(); });
    // The class is registered as TfrTestControl and found as tfrtestcontrol, so the lookup ignores
    // case.
    EXPECT_NE(dynamic_cast<TfrControl*>(frCreateObject(gtAddIn, "tfrtestcontrol").get()), nullptr);
}

TEST(ObjectModel, UniqueNamesReuseFreedNumbers) {
    TfrReport r;
    TfrPage& p1 = r.Pages.Add();
    TfrPage& p2 = r.Pages.Add();
    auto* m1 = AddView<TfrMemoView>(p1, 0, 0, 10, 10);
    auto* m2 = AddView<TfrMemoView>(p2, 0, 0, 10, 10);  // names are unique across pages
    EXPECT_EQ(m1->Name, "Memo1");
    EXPECT_EQ(m2->Name, "Memo2");
    EXPECT_EQ(AddView<TfrBandView>(p1, 0, 0, 0, 10)->Name, "Band1");
    // Index 0 of p1 is Memo1, the first view added to it; deleting it frees that name, so the next
    // memo takes number 1 again instead of 3.
    p1.Delete(0);
    EXPECT_EQ(AddView<TfrMemoView>(p1, 0, 0, 10, 10)->Name, "Memo1");
    // The report searches every page and ignores case, while a page searches only its own views,
    // so p1 cannot find Memo2.
    EXPECT_EQ(r.FindObject("memo2"), m2);
    EXPECT_EQ(p1.FindObject("MEMO2"), nullptr);
}

TEST(ObjectModel, PropertiesByName) {
    TfrReport r;
    TfrMemoView& m = *AddView<TfrMemoView>(r.Pages.Add(), 0, 0, 10, 10);
    // The names mix cases because lookup ignores case; dotted names such as Font.Name reach into
    // the memo's font.
    struct Case { const char* name; Variant value; } cases[] = {
        {"Left", 12}, {"TOP", 34}, {"width", 56}, {"Height", 78}, {"FrameTyp", 15}, {"FrameWidth", 2.5},
        {"FrameColor", 255}, {"FrameStyle", 3}, {"FillColor", 0x1FFFFFFF}, {"Visible", false}, {"GapX", 5},
        {"GapY", 6}, {"BandAlign", 4}, {"Tag", "t"}, {"Font.Name", "宋体"}, {"Font.Size", 12},
        {"Font.Style", 2}, {"Font.Color", 0xFF}, {"Alignment", 10}, {"LineSpacing", 4}, {"CharSpacing", 1},
        {"WordBreak", true}, {"AutoWidth", true}, {"HideZeros", true}, {"RTLReading", true},
    };
    for (const auto& c : cases) {
        m.SetProperty(c.name, c.value);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Variant::Compare(m.GetProperty(c.name), c.value), 0) << m.GetProperty(c.name).ToString();
    }
    // Each value lives in the object's own fields: it is written to the template stream and read back.
    {
        TfrReport loaded;
        // The whole report goes through SaveToStream into a fresh TfrReport, and the memo is found
        // there again by name.
        loaded.LoadFromStream(r.SaveToStream());
        TfrView* back = loaded.FindObject(m.Name);
        ASSERT_NE(back, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Variant::Compare(back->GetProperty(c.name), c.value), 0) << back->GetProperty(c.name).ToString();
        }
    }
    EXPECT_TRUE(m.MemoFont.bold);  // stored style 2 is bold
    EXPECT_FALSE(m.MemoFont.italic);
    // Setting style 1 also clears bold, so Font.Style replaces the whole style rather than adding
    // to it.
    m.SetProperty("Font.Style", 1);
    EXPECT_TRUE(m.MemoFont.italic);
    EXPECT_FALSE(m.MemoFont.bold);

    // Both CRLF and bare LF split lines, and reading Memo back joins them with CRLF, so this text
    // does not round-trip byte for byte.
    m.SetProperty("Memo", "a\r\nb\nc");
    EXPECT_EQ(m.Memo, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m.GetProperty("MEMO.COUNT").ToInt(), 3);
    EXPECT_EQ(m.GetProperty("Memo").ToString(), "a\r\nb\r\nc");
    m.SetProperty("Stretched", false);
    EXPECT_EQ(m.Flags & flStretched, 0);
    EXPECT_TRUE(m.GetProperty("NoSuchProperty").IsNull());
    m.SetProperty("NoSuchProperty", 1);  // ignored

    TfrBandView b;
    b.SetBandType(btMasterData);
    EXPECT_EQ(b.FrameTyp, 5);
    // The 0x80 bit is masked off, so BandType reports the plain group header.
    b.SetBandType(0x80 | btGroupHeader);
    EXPECT_EQ(b.BandType(), btGroupHeader);
    // A group header's Condition is kept in FormatString, and OnBeforePrint script text is kept in
    // Memo.
    b.SetProperty("Condition", "[Query1.\"科室\"]");
    EXPECT_EQ(b.FormatString, "[Query1.\"科室\"]");
    b.SetProperty("OnFirstPage", false);
    b.SetProperty("RepeatHeader", true);
    // Flags is compared whole, so any other bit left set by SetBandType would fail this check.
    EXPECT_EQ(b.Flags, flBandOnLastPage | flBandRepeatHeader);
    b.SetProperty("OnBeforePrint", "x := 1;");
    EXPECT_EQ(b.Memo, std::vector<std::string>{"x := 1;"});
}

TEST(ObjectModel, MethodsByName) {
    TfrMemoView m;
    // CallMethod takes the name and three Variant arguments; the ones a method does not use are
    // passed empty.
    m.CallMethod("Hide", {}, {}, {});
    EXPECT_FALSE(m.Visible);
    m.CallMethod("SHOW", {}, {}, {});
    EXPECT_TRUE(m.Visible);
    m.CallMethod("MEMO.ADD", "one", {}, {});
    // Lines is accepted as another name for Memo, both in methods and in SETINDEXPROPERTY.
    m.CallMethod("Lines.Add", "two", {}, {});
    EXPECT_EQ(m.CallMethod("MEMO.INDEXOF", "two", {}, {}).ToInt(), 1);
    EXPECT_EQ(m.CallMethod("GETINDEXPROPERTY", "MEMO", 0, {}).ToString(), "one");
    m.CallMethod("SETINDEXPROPERTY", "LINES", 0, "uno");
    EXPECT_EQ(m.Memo[0], "uno");
    m.CallMethod("MEMO.DELETE", 7, {}, {});  // out of range: nothing happens
    m.CallMethod("MEMO.DELETE", 0, {}, {});
    EXPECT_EQ(m.Memo, std::vector<std::string>{"two"});
    m.CallMethod("MEMO.CLEAR", {}, {}, {});
    EXPECT_TRUE(m.Memo.empty());
    m.Height = 40;
    // An empty text needs only its two gaps.
    EXPECT_EQ(m.CallMethod("CalcHeight", {}, {}, {}).ToInt(), 2 * m.GapY);
    EXPECT_TRUE(m.CallMethod("NoSuchMethod", {}, {}, {}).IsNull());

    TfrPictureView p;
    p.Picture.SetBitmap(Gradient(4, 4));
    // Loading a file that does not exist leaves the picture empty rather than keeping the bitmap
    // set before it.
    p.CallMethod("LOADFROMFILE", "/nonexistent/picture.jpg", {}, {});
    EXPECT_TRUE(p.Picture.IsEmpty());
}

TEST(ObjectModel, BandPropertyListsFollowTheKind) {
    struct Case { int kind; const char* has; const char* lacks; } cases[] = {
        {btPageFooter, "OnLastPage", "ChildBand"},   {btPageHeader, "OnFirstPage", "OnLastPage"},
        {btMasterData, "DataSource", "Condition"},   {btGroupHeader, "Condition", "DataSource"},
        {btCrossData, "DataSource", "Columns"},      {btOverlay, "ChildBand", "Stretched"},
        {btDetailHeader, "RepeatHeader", "FormNewPage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TfrBandView b;
        b.SetBandType(c.kind);
        // DeclareProperties runs after SetBandType, so the list is built for the kind just set.
        b.DeclareProperties();
        EXPECT_NE(b.FindPropertyRec(c.has), nullptr);
        EXPECT_EQ(b.FindPropertyRec(c.lacks), nullptr);
        EXPECT_NE(b.FindPropertyRec("OnBeforePrint"), nullptr);
        // Every kind offers OnBeforePrint but no Memo property, even though setting OnBeforePrint
        // writes into Memo.
        EXPECT_EQ(b.FindPropertyRec("Memo"), nullptr);
    }
    TfrBandView footer;
    footer.SetBandType(btPageFooter);
    auto items = footer.MenuItems();
    ASSERT_EQ(items.size(), 3u);  // separator, OnFirstPage, OnLastPage
    EXPECT_EQ(items[0].Caption, "-");
    EXPECT_EQ(items[2].Caption, "在最后一页");
    TfrPictureView p;
    p.Flags = 0;
    // With Flags cleared, Stretched is off, so the last menu item is disabled.
    EXPECT_FALSE(p.MenuItems().back().Enabled);  // KeepAspect needs Stretched
    TfrMemoView m;
    m.DeclareProperties();
    EXPECT_EQ(m.FindPropertyRec("FrameWidth")->Kind, 132);
    EXPECT_EQ(m.FindPropertyRec("Name")->Kind, 257);
    EXPECT_EQ(m.MenuItems().size(), 11u);
}

TEST(ObjectModel, PaintTransformAndLineOrientation) {
    TfrMemoView m;
    m.SetBounds(10, 20, 100, 50);
    m.FrameTyp = 15;
    m.FrameWidth = 4;
    // With bounds 10,20,100,50 the rect is 10+2=12 and 20+2=22, right 110-2=108 made exclusive
    // 109, and bottom 70-2=68 made 69; EndPaint restores the gaps, and Left stays 10.
    m.BeginPaint();
    // Left/top move in by round(1.5) = 2, right/bottom by 2, then exclusive.
    EXPECT_EQ(m.PaintRect, (Rect{12, 22, 109, 69}));
    EXPECT_EQ(m.GapX, 2 + 2);
    EXPECT_EQ(m.GapY, 1 + 1);
    m.EndPaint();
    EXPECT_EQ(m.GapX, 2);
    EXPECT_EQ(m.Left, 10);

    Metafile mf;
    TfrLineView h, v;
    h.SetBounds(0, 0, 100, 3);
    v.SetBounds(0, 0, 3, 100);
    // Painting collapses a line along its longer side: 100 by 3 becomes horizontal with height 0
    // and a top frame, and 3 by 100 becomes vertical with width 0 and a left frame.
    h.Paint(mf);
    v.Paint(mf);
    EXPECT_EQ(h.Height, 0);
    EXPECT_EQ(h.FrameTyp, frftTop);
    EXPECT_EQ(v.Width, 0);
    EXPECT_EQ(v.FrameTyp, frftLeft);
}

TEST(ObjectModel, BandAlignment) {
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    page.Margins = Rect{20, 20, 30, 20};
    const int ll = page.LeftEdge(), rl = page.RightEdge();
    ASSERT_EQ(ll, 20);
    // 758 is the print area width Pgw, so a 30 right margin puts the right edge at 728.
    ASSERT_EQ(rl, 758 - 30);
    AddBand(page, btMasterData, 100, 40);
    auto* a = AddView<TfrMemoView>(page, 200, 110, 50, 20);
    auto* b = AddView<TfrMemoView>(page, 300, 110, 60, 20);
    auto* c = AddView<TfrMemoView>(page, 400, 110, 70, 20);
    auto* rest = AddView<TfrMemoView>(page, 350, 110, 10, 20);
    a->BandAlign = b->BandAlign = baLeft;
    c->BandAlign = baRight;
    rest->BandAlign = baRest;
    // With ll 20 and rl 728, a takes 20 and b follows it at 70. c is pushed to 728-70=658, and
    // rest fills the gap from b's right edge 130 to c, a width of 528.
    a->ApplyBandAlign();
    b->ApplyBandAlign();
    c->ApplyBandAlign();
    rest->ApplyBandAlign();
    EXPECT_EQ(a->Left, ll);
    EXPECT_EQ(b->Left, ll + 50);
    EXPECT_EQ(c->Left, rl - 70);
    EXPECT_EQ(rest->Left, ll + 110);
    EXPECT_EQ(rest->Width, rl - 70 - (ll + 110));

    auto* centre = AddView<TfrMemoView>(page, 0, 125, 101, 5);
    centre->BandAlign = baCenter;
    centre->ApplyBandAlign();
    // Integer division gives (728-20-101)/2 = 303, so Left is 323.
    EXPECT_EQ(centre->Left, ll + (rl - ll - 101) / 2);
    auto* bottom = AddView<TfrMemoView>(page, 0, 105, 10, 10);
    bottom->BandAlign = baBottom;
    bottom->ApplyBandAlign();
    // The band's bottom 100+40 less the view's height 10 gives Top 130; baTop then moves it to the
    // band's top, 100.
    EXPECT_EQ(bottom->Top, 100 + 40 - 10);
    bottom->BandAlign = baTop;
    bottom->ApplyBandAlign();
    EXPECT_EQ(bottom->Top, 100);
    auto* wide = AddView<TfrMemoView>(page, 50, 131, 10, 5);
    wide->BandAlign = baWidth;
    wide->ApplyBandAlign();
    EXPECT_EQ(wide->Left, ll);
    EXPECT_EQ(wide->Width, rl - ll);
}

TEST(Pages, PaperGeometryAndProperties) {
    TfrReport r;
    TfrPage& page = r.Pages.Add();
    // A new page starts with paper size 9, 2100 wide; its Width property, 756, is not the print
    // area width of 758.
    EXPECT_EQ(page.Size, 9);
    EXPECT_EQ(page.PaperWidth, 2100);
    EXPECT_EQ(page.PrintAreaInfo.Pgw, 758);
    EXPECT_EQ(page.PrintAreaInfo.Pgh, 1071);
    EXPECT_EQ(page.GetProperty("Width").ToInt(), 756);
    EXPECT_EQ(page.LeftEdge(), 18);  // margins 0: the printer's offset
    EXPECT_EQ(page.RightEdge(), 18 + 722);
    // StretchToPrintable drops the printer offset and spans the full print area, from 0 to 758.
    page.SetProperty("StretchToPrintable", true);
    EXPECT_EQ(page.LeftEdge(), 0);
    EXPECT_EQ(page.RightEdge(), 758);
    page.SetProperty("StretchToPrintable", false);

    EXPECT_EQ(page.GetProperty("LeftMargin").ToInt(), 0);
    // While the engine is preparing, LeftMargin reports the offset 18 instead of 0; the flag is
    // global, so it is reset right after.
    frEngine().Preparing = true;
    EXPECT_EQ(page.GetProperty("LeftMargin").ToInt(), 18);
    frEngine().Preparing = false;

    // Landscape changes the paper width to 2970 and the Width property to 1069.
    page.SetProperty("Orientation", poLandscape);
    EXPECT_EQ(page.PaperWidth, 2970);
    EXPECT_EQ(page.GetProperty("Width").ToInt(), 1069);
    page.SetProperty("Orientation", poPortrait);
    // Setting Width to 756 in portrait maps back to a paper width of 2100.
    page.SetProperty("Width", 756);
    EXPECT_EQ(page.PaperWidth, 2100);
    page.SetProperty("Columns", 3);
    page.SetProperty("ColumnGap", 10);
    // The 722 between the edges, less two gaps of 10, split three ways gives a column width of
    // 234.
    EXPECT_EQ(page.GetProperty("ColumnWidth").ToInt(), (722 - 20) / 3);

    r.Pages.Add().Name = "B";
    // Move takes a from index and a to index, so B goes to the front, and deleting index 0 then
    // removes it.
    r.Pages.Move(1, 0);
    EXPECT_EQ(r.Pages[0].Name, "B");
    r.Pages.Delete(0);
    EXPECT_EQ(r.Pages.Count(), 1u);
}

TEST(Report, OperationsOfLaterUnitsFailClearly) {
    TfrReport r;
    // Preparing, showing and printing each throw Error here, while DesignReport returns mrCancel
    // without throwing.
    EXPECT_THROW(r.PrepareReport(), Error);
    EXPECT_THROW(r.ShowReport(), Error);
    EXPECT_THROW(r.PrintPreparedReport("", 1, true, 0), Error);
    EXPECT_EQ(r.DesignReport(), mrCancel);
    EXPECT_EQ(r.Pages.Count(), 1u);  // the designer always gets a page
    EXPECT_EQ(r.PreviewButtons & pbPageSetup, 0);
    EXPECT_TRUE(r.ModalPreview);
    EXPECT_EQ(r.FileName, "Untitled");
}
