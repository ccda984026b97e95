// TfrBandView: the band object, its kinds and options, designer painting, properties and stream body.
#include "report/engine/Views.h"
#include "report/engine/Session.h"

#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/StreamIO.h"
#include "report/engine/ViewParts.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>

namespace vantaro {

using namespace viewparts;

// A new band prints on both the first and the last page until those flags are cleared, and it
// starts with the stream minor version that SaveToStream writes again.
TfrBandView::TfrBandView() {
    TypeCode = gtBand;
    NamePrefix = "Band";
    Flags = flBandOnFirstPage | flBandOnLastPage;
    Format = 0;
    StreamVersionLo = 1;
}

void TfrBandView::SetProperty(const std::string& name, const Variant& value) {
    // Names are matched in upper case. Anything not listed here goes on to the base class under
    // the name as given.
    std::string n = Upper(name);
    if (n == "CHILDBAND") ChildBand = value.ToString();
    else if (n == "MASTER") Master = value.ToString();
    else if (const TFlagProperty* f = FindFlagProperty(kBandFlagProperties, n)) SetFlag(Flags, f->bit, value.ToBool());
    else if (n == "CONDITION" || n == "DATASOURCE") FormatString = value.ToString();
    else if (n == "COLUMNS") Columns = value.ToInt();
    else if (n == "COLUMNGAP") ColumnGap = value.ToInt();
    else if (n == "COLUMNWIDTH") ColumnWidth = value.ToInt();
    else if (n == "NEWCOLUMNAFTER") NewColumnAfter = value.ToInt();
    else if (n == "ONBEFOREPRINT") TfrView::SetProperty("MEMO", value);
    else if (n == "EOF") return;
    else TfrView::SetProperty(name, value);
}

// Mirrors SetProperty name for name, so a value written under one of these names reads back the
// same.
Variant TfrBandView::GetProperty(const std::string& name) const {
    std::string n = Upper(name);
    if (n == "CHILDBAND") return ChildBand;
    if (n == "MASTER") return Master;
    if (const TFlagProperty* f = FindFlagProperty(kBandFlagProperties, n)) return (Flags & f->bit) != 0;
    if (n == "CONDITION" || n == "DATASOURCE") return FormatString;
    if (n == "COLUMNS") return Columns;
    if (n == "COLUMNGAP") return ColumnGap;
    if (n == "COLUMNWIDTH") return ColumnWidth;
    if (n == "NEWCOLUMNAFTER") return NewColumnAfter;
    if (n == "ONBEFOREPRINT") return TfrView::GetProperty("MEMO");
    // Without a running preparation there is no band dataset: it has no data.
    if (n == "EOF") return true;
    return TfrView::GetProperty(name);
}

// Rebuilds the whole list on each call, so it must be called again after the band kind or the
// page's bands change. The optional entries depend on the band kind through the BandHas* tests.
void TfrBandView::DeclareProperties() {
    PropertyList.clear();
    int k = BandType();
    AddProperty("Name", frdtName);
    AddProperty("Left", frdtSize);
    AddProperty("Top", frdtSize);
    AddProperty("Width", frdtSize);
    AddProperty("Height", frdtSize);
    AddProperty("Visible", frdtBoolean);
    std::vector<std::string> bandNames;
    std::vector<std::string> childNames, dataNames;
    // Only bands on the same page, other than this one, are offered. Child bands feed the
    // ChildBand choice; master, detail and subdetail data bands feed the Master choice.
    if (ParentPage)
        for (const auto& o : ParentPage->Objects)
            if (o->TypeCode == gtBand && o.get() != this) {
                int ok = static_cast<TfrBandView*>(o.get())->BandType();
                if (ok == btChild) childNames.push_back(o->Name);
                if (ok == btMasterData || ok == btDetailData || ok == btSubDetailData) dataNames.push_back(o->Name);
            }
    // Each choice stores the band name itself as its value, so the choice's text and value are the
    // same string.
    auto values = [](const std::vector<std::string>& names) {
        std::vector<Variant> v;
        for (const auto& n : names) v.emplace_back(n);
        return v;
    };
    // A page footer is offered no child band. MenuItems leaves out its print-child entry in the
    // same way.
    if (k != btPageFooter) {
        AddEnumProperty("ChildBand", childNames, values(childNames));
        AddProperty("PrintChildIfInvisible", frdtBoolean);
    }
    if (BandHasStretched(k)) AddProperty("Stretched", frdtBoolean);
    if (BandHasNewPage(k)) AddProperty("FormNewPage", frdtBoolean);
    if (BandHasSubsetEmpty(k)) AddProperty("PrintIfSubsetEmpty", frdtBoolean);
    if (BandHasBreaked(k)) AddProperty("Breaked", frdtBoolean);
    if (BandHasOnFirstPage(k)) AddProperty("OnFirstPage", frdtBoolean);
    if (BandHasOnLastPage(k)) AddProperty("OnLastPage", frdtBoolean);
    if (BandHasRepeatHeader(k)) AddProperty("RepeatHeader", frdtBoolean);
    if (BandHasDataSource(k)) AddProperty("DataSource", frdtHasEditor);
    if (BandHasColumns(k)) {
        AddProperty("Columns", frdtInteger);
        AddProperty("ColumnWidth", frdtSize);
        AddProperty("ColumnGap", frdtSize);
    }
    if (k == btGroupHeader) {
        AddProperty("Condition", frdtCondition);
        AddEnumProperty("Master", dataNames, values(dataNames));
    }
    AddProperty("EOF", frdtSimple);
    AddProperty("OnBeforePrint", frdtString);
}

// The title tab is the caption width plus 8, but never less than 100. A caption 60 wide gives a
// tab of 100; one 120 wide gives 128. The tab is an 18-unit strip left of a vertical band and
// above a horizontal one.
Rect TfrBandView::TitleRect() const {
    // Asked by the designer's hit tests between paints too: measured where a canvas always exists.
    Canvas& measure = Session().MeasureCanvas();
    measure.Save();
    measure.SetFont(Font{"Arial", 8});
    const int len = std::max(measure.TextWidth(BandKindName(BandType())) + 8, 100);
    measure.Restore();
    if (IsVerticalBand(BandType())) return Rect{Left - 18, Top, Left, Top + len};
    return Rect{Left, Top - 18, Left + len, Top};
}

// When titles are shown, the region grows up and left to take in the tab, so repainting the band
// also clears and redraws its title.
Rect TfrBandView::ClipRegion(bool enlarged) const {
    Rect r = TfrView::ClipRegion(enlarged);
    if (Session().Engine.BandTitles) {
        Rect t = TitleRect();
        r.left = std::min(r.left, t.left);
        r.top = std::min(r.top, t.top);
    }
    return r;
}

void TfrBandView::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    FrameWidth = 1;
    int kind = BandType();
    // Painting snaps the band to the page's full height (vertical kinds) or full width (horizontal
    // kinds), which changes the stored geometry.
    if (ParentPage) {
        if (IsVerticalBand(kind)) {
            Top = 0;
            Height = ParentPage->PrintAreaInfo.Pgh;
        } else {
            Left = 0;
            Width = ParentPage->PrintAreaInfo.Pgw;
        }
    }
    BeginPaint();
    canvas.Save();
    Rect r{Left, Top, Left + Width + 1, Top + Height + 1};
    canvas.IntersectClip(r);
    // Hatch: thin diagonal strokes in the button-face colour.
    canvas.SetPen(Pen{clBtnFace, 1, PenStyle::Solid});
    // Sheets are a few thousand pixels wide; the bounds keep a damaged size from drawing for ages.
    const int hatchFrom = std::max(-Height, -20000), hatchTo = std::min(Width, 20000);
    // The strokes are 8 apart and rise at 45 degrees. Starting at -Height makes the first strokes
    // cover the lower-left corner; with Height 40, d runs -40, -32, … up to Width.
    for (int d = hatchFrom; d <= hatchTo; d += 8) canvas.Line(Left + d, Top + Height, Left + d + Height, Top);
    canvas.SetPen(Pen{clBtnFace, 1, PenStyle::Solid});
    canvas.SetBrush(Brush{0, BrushStyle::Clear});
    canvas.Rectangle(r);
    // Columns are outlined with dots from the page's left edge, one column width plus gap apart.
    // With width 200 and gap 10 they start at edge, edge+210, edge+420. The loop stops past the
    // band's right side, at 1000 columns, or after the first column if the step is not positive.
    if (Columns > 1 && ParentPage) {
        canvas.SetPen(Pen{clBlack, 1, PenStyle::Dot});
        long long step = static_cast<long long>(ColumnWidth) + ColumnGap;
        int limit = std::min(Columns, 1000);
        int colWidth = std::clamp(ColumnWidth, -kMaxCoord, kMaxCoord);
        for (int i = 0; i < limit; ++i) {
            long long x = ParentPage->LeftEdge() + i * step;
            if (x > Left + Width || x < -kMaxCoord || (step <= 0 && i > 0)) break;
            canvas.Rectangle(Rect{static_cast<int>(x), Top, static_cast<int>(x) + colWidth, Top + Height + 1});
        }
    }
    // The band clip is dropped first because the title tab lies outside the band rectangle.
    canvas.Restore();
    canvas.Save();
    canvas.SetFont(Font{"Arial", 8});
    const char* caption = BandKindName(kind);
    if (Session().Engine.BandTitles) {
        Rect t = TitleRect();
        canvas.FillRect(t, clBtnFace);
        if (IsVerticalBand(kind)) {
            Font f{"Arial", 8};
            f.angle = 90;
            canvas.SetFont(f);
            canvas.TextOut(t.left + 2, t.bottom - 4, caption, &t);
        } else {
            canvas.TextOut(t.left + 4, t.top + 3, caption, &t);
        }
    } else if (IsVerticalBand(kind)) {
        Font f{"Arial", 8};
        f.angle = 90;
        canvas.SetFont(f);
        canvas.TextOut(Left + 2, Top + 94, caption);
    } else {
        canvas.TextOut(Left + 4, Top + 2, caption);
    }
    canvas.Restore();
    EndPaint();
}

void TfrBandView::LoadFromStream(FrReader& r, int v) {
    TfrView::LoadFromStream(r, v);
    // Child band and column settings are only read when the stream version passed in is above 23.
    // Master depends on the version fields kept by the base load.
    if (v > 23) {
        ChildBand = r.NewString();
        Columns = r.Extent();
        ColumnWidth = r.Extent();
        ColumnGap = r.Extent();
        NewColumnAfter = r.I32();
    }
    if (StreamVersionHi * 10 + StreamVersionLo > 20) Master = r.NewString();
}

// Always writes every band field, in the order LoadFromStream reads them for versions above 23.
void TfrBandView::SaveToStream(FrWriter& w) {
    StreamVersionLo = 1;
    TfrView::SaveToStream(w);
    w.String(ChildBand);
    w.I32(Columns);
    w.I32(ColumnWidth);
    w.I32(ColumnGap);
    w.I32(NewColumnAfter);
    w.String(Master);
}

std::vector<TfrMenuItem> TfrBandView::MenuItems() const {
    int k = BandType();
    std::vector<TfrMenuItem> items;
    // Kinds that can stretch begin with the base menu; the others begin with a separator. The flag
    // entries that follow use the same kind tests as DeclareProperties.
    if (BandHasStretched(k)) items = TfrView::MenuItems();
    else items.push_back({"-", 0, true});
    if (BandHasNewPage(k)) items.push_back({"强迫换页", flBandNewPageAfter, true});
    if (BandHasSubsetEmpty(k)) items.push_back({"为空时打印", flBandPrintifSubsetEmpty, true});
    if (BandHasBreaked(k)) items.push_back({"分隔", flBandBreaked, true});
    if (BandHasOnFirstPage(k)) items.push_back({"在第一页", flBandOnFirstPage, true});
    if (BandHasOnLastPage(k)) items.push_back({"在最后一页", flBandOnLastPage, true});
    if (BandHasRepeatHeader(k)) items.push_back({"显示所有页", flBandRepeatHeader, true});
    if (k != btPageFooter) items.push_back({"打印子Band不可见", flBandPrintChildIfInvisible, true});
    return items;
}

} // namespace vantaro
