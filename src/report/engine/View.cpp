// TfrView: the common view object, its geometry, frame, fill, painting, scripts and stream body.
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

// Format starts with the locale's decimal separator character in its low byte.
TfrView::TfrView() : Format(0x0200 + static_cast<unsigned char>(Locale().DecimalSeparator)) {}
TfrView::~TfrView() = default;

void TfrView::SetBounds(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

// The session comes from DrawSession when one is set. Otherwise it comes from ParentPage's report,
// or OwnerPage's if there is no parent page. With neither page, ReportSession receives a null
// report.
TfrSession& TfrView::Session() const {
    if (DrawSession) return *DrawSession;
    const TfrPage* page = ParentPage ? ParentPage : OwnerPage;
    return ReportSession(page ? page->Report : nullptr);
}

bool TfrView::Designing() const { return Session().Engine.DocMode == TfrDocMode::dmDesigning; }

// Without an evaluator installed, the value comes back unchanged.
Variant TfrView::Eval(const Variant& v) const {
    const auto& eval = Session().Engine.Evaluate;
    return eval ? eval(v) : v;
}

// Names are compared upper-cased, so "left" and "Left" both work. Coordinates pass through
// ClampExtent, and names not listed here are ignored. MEMO and DATAFIELD write the same line list,
// split from one string.
void TfrView::SetProperty(const std::string& name, const Variant& value) {
    std::string n = Upper(name);
    if (n == "NAME") Name = value.ToString();
    else if (n == "LEFT") Left = ClampExtent(value.ToInt());
    else if (n == "TOP") Top = ClampExtent(value.ToInt());
    else if (n == "WIDTH") Width = ClampExtent(value.ToInt());
    else if (n == "HEIGHT") Height = ClampExtent(value.ToInt());
    else if (n == "FLAGS") Flags = static_cast<std::uint16_t>(value.ToInt());
    else if (n == "FRAMETYP") FrameTyp = static_cast<std::uint16_t>(value.ToInt());
    else if (n == "FRAMEWIDTH") FrameWidth = static_cast<float>(value.ToDouble());
    else if (n == "FRAMECOLOR") FrameColor = ToColor(value);
    else if (n == "FRAMESTYLE") FrameStyle = static_cast<std::uint16_t>(value.ToInt());
    else if (n == "FILLCOLOR") FillColor = ToColor(value);
    else if (n == "VISIBLE") Visible = value.ToBool();
    else if (n == "MEMO" || n == "DATAFIELD") Memo = SplitText(value.ToString());
    else if (n == "GAPX") GapX = ClampExtent(value.ToInt());
    else if (n == "GAPY") GapY = ClampExtent(value.ToInt());
    else if (n == "STRETCHED") SetFlag(Flags, flStretched, value.ToBool());
    else if (n == "BANDALIGN") BandAlign = static_cast<std::uint8_t>(value.ToInt());
    else if (n == "TAG") Tag = value.ToString();
    else if (n == "RESTRICTIONS") Restrictions = static_cast<std::uint8_t>(value.ToInt());
}

Variant TfrView::GetProperty(const std::string& name) const {
    std::string n = Upper(name);
    if (n == "NAME") return Name;
    if (n == "LEFT") return Left;
    if (n == "TOP") return Top;
    if (n == "WIDTH") return Width;
    if (n == "HEIGHT") return Height;
    if (n == "FLAGS") return static_cast<int>(Flags);
    if (n == "FRAMETYP") return static_cast<int>(FrameTyp);
    if (n == "FRAMEWIDTH") return static_cast<double>(FrameWidth);
    if (n == "FRAMECOLOR") return FromColor(FrameColor);
    if (n == "FRAMESTYLE") return static_cast<int>(FrameStyle);
    if (n == "FILLCOLOR") return FromColor(FillColor);
    if (n == "VISIBLE") return Visible;
    if (n == "MEMO" || n == "DATAFIELD") return JoinText(Memo);
    if (n == "MEMO.COUNT") return static_cast<int>(Memo.size());
    if (n == "GAPX") return GapX;
    if (n == "GAPY") return GapY;
    if (n == "STRETCHED") return (Flags & flStretched) != 0;
    if (n == "BANDALIGN") return static_cast<int>(BandAlign);
    if (n == "TAG") return Tag;
    if (n == "RESTRICTIONS") return static_cast<int>(Restrictions);
    return Variant::Null();
}

// Returns true when the call named one of this list's methods, and false so the caller can try
// something else. listName must be upper-case, because it is compared with upper-cased names.
// GETINDEXPROPERTY with an index outside the list yields Null.
bool TfrView::ListMethod(const std::string& listName, std::vector<std::string>& list, const std::string& name,
                         const Variant& p1, const Variant& p2, Variant& result) {
    std::string n = Upper(name);
    auto index = [&](const Variant& v) -> long {
        long i = static_cast<long>(v.ToInt());
        return i;
    };
    if (n == "SETINDEXPROPERTY" || n == "GETINDEXPROPERTY") {
        if (Upper(p1.ToString()) != listName) return false;
        long i = index(p2);
        if (n == "GETINDEXPROPERTY") {
            result = i >= 0 && i < static_cast<long>(list.size()) ? Variant(list[i]) : Variant::Null();
        }
        return true;
    }
    if (n == listName + ".ADD") {
        // The argument is evaluated first, so an expression adds its value rather than its source
        // text.
        list.push_back(Eval(p1).ToString());
        return true;
    }
    if (n == listName + ".CLEAR") {
        list.clear();
        return true;
    }
    if (n == listName + ".DELETE") {
        long i = index(Eval(p1));
        // An index outside the list is ignored instead of corrupting the list.
        if (i >= 0 && i < static_cast<long>(list.size())) list.erase(list.begin() + i);
        return true;
    }
    // The match is exact and case-sensitive. The result is -1 when the text is not in the list.
    if (n == listName + ".INDEXOF") {
        std::string s = Eval(p1).ToString();
        auto it = std::find(list.begin(), list.end(), s);
        result = it == list.end() ? -1 : static_cast<int>(it - list.begin());
        return true;
    }
    return false;
}

// Only writing a Memo line by index is handled here, and an out-of-range index changes nothing.
// Every other list call goes to ListMethod. The result stays Null unless a list method fills it.
Variant TfrView::CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) {
    std::string n = Upper(name);
    if (n == "HIDE") {
        Visible = false;
        return Variant::Null();
    }
    if (n == "SHOW") {
        Visible = true;
        return Variant::Null();
    }
    Variant result = Variant::Null();
    if (n == "SETINDEXPROPERTY" && Upper(p1.ToString()) == "MEMO") {
        long i = p2.ToInt();
        if (i >= 0 && i < static_cast<long>(Memo.size())) Memo[i] = Eval(p3).ToString();
        return result;
    }
    ListMethod("MEMO", Memo, name, p1, p2, result);
    return result;
}

// The list is rebuilt from empty each time, so calling this twice gives no duplicates. Enum names
// and values pair up by position.
void TfrView::DeclareProperties() {
    PropertyList.clear();
    AddProperty("Name", frdtName);
    AddProperty("Left", frdtSize);
    AddProperty("Top", frdtSize);
    AddProperty("Width", frdtSize);
    AddProperty("Height", frdtSize);
    AddProperty("Flags", frdtSimple);
    AddProperty("Visible", frdtBoolean);
    AddProperty("FrameTyp", frdtInteger);
    AddProperty("FrameWidth", frdtFrameWidth);
    AddProperty("FrameColor", frdtColor);
    AddEnumProperty("FrameStyle", {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psDouble"},
                    {0, 1, 2, 3, 4, 5});
    AddProperty("FillColor", frdtColor);
    AddProperty("Stretched", frdtBoolean);
    AddEnumProperty("BandAlign", {"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baTop", "baRest"},
                    {0, 1, 2, 3, 4, 5, 6, 7});
    AddProperty("Restrictions", frdtHasEditor);
    AddProperty("Memo", frdtString);
    AddProperty("Tag", frdtString);
}

// The previous canvas is kept so nested paints of the same view restore the outer one.
TfrPaintScope::TfrPaintScope(TfrView& view, Canvas& canvas) : view_(view), previous_(view.PaintCanvas) {
    view.PaintCanvas = &canvas;
}

TfrPaintScope::~TfrPaintScope() { view_.PaintCanvas = previous_; }

// Painting is skipped during the first pass and when no canvas is set. The rectangle reaches one
// pixel past the right and bottom edges: Left 10 and Width 20 fill columns 10 through 30. With no
// fill colour, only the designer shows white.
void TfrView::PaintBackground() {
    if (Session().Engine.FirstPassActive || !PaintCanvas) return;
    Rect r{Left, Top, Left + Width + 1, Top + Height + 1};
    if (FillColor == clNone) {
        if (Designing()) PaintCanvas->FillRect(r, clWhite);
        return;
    }
    PaintCanvas->FillRect(r, FillColor);
}

void TfrView::PaintFrame() {
    if (Session().Engine.FirstPassActive || !PaintCanvas) return;
    Canvas& c = *PaintCanvas;
    int x1 = Left, y1 = Top, x2 = Left + Width, y2 = Top + Height;
    c.Save();
    // The corner marks appear only in the designer, for objects with size and without all four low
    // bits of FrameTyp set.
    if (Designing() && Width > 0 && Height > 0 && (FrameTyp & 0xF) != 0xF) {
        c.SetPen(Pen{clBlack, 1, PenStyle::Solid});
        c.Line(x1, y1, x1 + 4, y1);
        c.Line(x1, y1, x1, y1 + 3);
        c.Line(x2 - 3, y1, x2 + 1, y1);
        c.Line(x2, y1, x2, y1 + 3);
        c.Line(x1, y2, x1 + 4, y2);
        c.Line(x1, y2 - 2, x1, y2 + 1);
        c.Line(x2 - 3, y2, x2 + 1, y2);
        c.Line(x2, y2 - 2, x2, y2 + 1);
    }
    // Rounding can give 0, so thin frames are drawn at one pixel: a width of 0.3 still draws one
    // line. Widths above kMaxPaintWidth are drawn at that limit.
    int w = std::clamp(Round(FrameWidth), 1, kMaxPaintWidth);
    if (FrameTyp & frftTop) FrameEdge(c, x1, y1, x2, y1, w, FrameStyle, FrameColor, FillColor);
    if (FrameTyp & frftLeft) FrameEdge(c, x1, y1, x1, y2, w, FrameStyle, FrameColor, FillColor);
    if (FrameTyp & frftBottom) FrameEdge(c, x1, y2, x2, y2, w, FrameStyle, FrameColor, FillColor);
    if (FrameTyp & frftRight) FrameEdge(c, x2, y1, x2, y2, w, FrameStyle, FrameColor, FillColor);
    c.Restore();
}

void TfrView::LoadFromBlob(const Variant&) {}
void TfrView::HookNotify(TfrView*) {}
void TfrView::AfterLoad() {}

// This saves every field it is about to scale, so EndPaint can undo the changes. Calls must come
// in pairs. ScaleX and OffsetX themselves are left changed.
void TfrView::BeginPaint() {
    SavedLeft = Left;
    SavedTop = Top;
    SavedWidth = Width;
    SavedHeightGeom = Height;
    SavedGapX = GapX;
    SavedGapY = GapY;
    SavedFrameWidth = FrameWidth;
    // The designer paints at scale 1; prepared pages are painted scaled into the preview or printer.
    if (const TfrEngineState& engine = Session().Engine;
        !engine.Preparing && engine.DocMode == TfrDocMode::dmDesigning) {
        ScaleX = ScaleY = 1.0;
        OffsetX = OffsetY = 0;
    }
    double fw = FrameWidth;
    // Painted geometry is kept within a range where sums of coordinates cannot overflow; real
    // objects are far inside it, damaged templates are drawn off the sheet instead of misbehaving.
    auto fit = [](double v) { return static_cast<int>(std::clamp(RoundHalfEven(v), -double(kMaxCoord), double(kMaxCoord))); };
    // Example: Left 10 with ScaleX 2 and OffsetX 5 paints at 25, and Width 20 becomes 40.
    Left = fit(Left * ScaleX + OffsetX);
    Top = fit(Top * ScaleY + OffsetY);
    Width = fit(Width * ScaleX);
    Height = fit(Height * ScaleY);
    FrameWidth = static_cast<float>(fw * ScaleX);
    // Half the frame width widens the gaps. With frame width 1, ScaleX 2 and GapX 3, GapX is 1 + 6
    // = 7. GapY adds the rounded half-width halved again with integer division, so with ScaleY 2
    // and GapY 3 it is 6 + 0 = 6.
    GapX = fit(RoundHalfEven(ScaleX * fw / 2) + RoundHalfEven(ScaleX * SavedGapX));
    GapY = fit(RoundHalfEven(ScaleY * SavedGapY) + Round(ScaleY * fw / 2) / 2);
    double sfw = FrameWidth;
    // The inner half of each framed side is cut from PaintRect, so text does not overlap the frame
    // line. Band views keep the full rectangle.
    int inLT = Round((sfw - 1) / 2);
    int inRB = Round(sfw / 2);
    PaintRect = Rect{Left, Top, Left + Width, Top + Height};
    if (TypeCode != gtBand) {
        if (FrameTyp & frftLeft) PaintRect.left += inLT;
        if (FrameTyp & frftTop) PaintRect.top += inLT;
        if (FrameTyp & frftRight) PaintRect.right -= inRB;
        if (FrameTyp & frftBottom) PaintRect.bottom -= inRB;
    }
    // The extra pixel matches the one-pixel overhang that PaintBackground fills.
    PaintRect.right += 1;
    PaintRect.bottom += 1;
}

// Only the fields saved in BeginPaint are restored. Scale and offset keep their painting values.
void TfrView::EndPaint() {
    Left = SavedLeft;
    Top = SavedTop;
    Width = SavedWidth;
    Height = SavedHeightGeom;
    GapX = SavedGapX;
    GapY = SavedGapY;
    FrameWidth = SavedFrameWidth;
}

namespace {
// Stored frame width: whole widths up to 10 as they are, anything else in thousandths.
std::int32_t FrameWidthCode(float w) {
    // Whole widths from 0 to 10 are written as they are, and anything else in thousandths. For
    // example, 2 stays 2, 1.5 becomes 1500 and 12 becomes 12000. Values that do not fit in 32 bits
    // are clamped.
    double d = w;
    if (d == std::floor(d) && d <= 10 && d >= 0) return static_cast<std::int32_t>(d);
    double thousandths = RoundHalfEven(d * 1000);
    thousandths = std::clamp(thousandths, -2147483648.0, 2147483647.0);
    return static_cast<std::int32_t>(thousandths);
}
// Negative or absurd widths only come from damaged files; they are brought into 0..1000 pixels so a
// reloaded file saves back the same.
float FrameWidthFromCode(std::int32_t code) {
    // Codes up to 10 are read as whole widths, so 2 gives 2.0 and 1500 gives 1.5. A negative code
    // such as -5 comes out as 0.
    double v = code;
    if (v <= 10) v *= 1000;
    return static_cast<float>(std::clamp(v / 1000, 0.0, 1000.0));
}
} // namespace

// Fields are read in exactly the order SaveToStream writes them. Version v decides which optional
// parts are present. WriteMode 0 reads the design form, which carries format, script and
// visibility. Later parts depend on the version byte just read from the stream.
void TfrView::LoadFromStream(FrReader& r, int v) {
    bool design = WriteMode == 0;
    if (v > 23 || (v == 23 && design)) Name = r.String(v);
    if (v > 23) {
        StreamVersionHi = r.U8();
        StreamVersionLo = r.U8();
    } else {
        StreamVersionHi = 0;
        StreamVersionLo = 0;
    }
    Left = r.Extent();
    Top = r.Extent();
    Width = r.Extent();
    Height = r.Extent();
    Flags = r.U16();
    FrameTyp = r.U16();
    FrameWidth = FrameWidthFromCode(r.I32());
    FrameColor = r.U32();
    FrameStyle = r.U16();
    FillColor = r.U32();
    if (design) {
        Format = r.I32();
        FormatString = r.String(v);
    }
    Memo = r.StringList(v);
    if (design && v > 22) {
        Script = r.StringList(v);
        Visible = r.Bool16();
    }
    if (v > 23) {
        // Only the low byte of the stored 16-bit value is kept.
        Restrictions = static_cast<std::uint8_t>(r.U16() & 0xFF);
        Tag = r.String(v);
        GapX = r.Extent();
        GapY = r.Extent();
    }
    if (StreamVersionHi > 1) BandAlign = r.U8();
    // Outside design streams with version byte above 2, the page band is marked unknown.
    PageBand = !design && StreamVersionHi > 2 ? r.U8() : frpbUnknown;
}

void TfrView::SaveToStream(FrWriter& w) {
    bool design = WriteMode == 0;
    // Prepared pages (3) add what the engine knows of the printed object.
    StreamVersionHi = design ? 2 : 3;
    w.String(Name);
    w.U8(StreamVersionHi);
    w.U8(StreamVersionLo);
    w.I32(Left);
    w.I32(Top);
    w.I32(Width);
    w.I32(Height);
    w.U16(Flags);
    w.U16(FrameTyp);
    w.I32(FrameWidthCode(FrameWidth));
    w.U32(FrameColor);
    w.U16(FrameStyle);
    w.U32(FillColor);
    if (design) {
        w.I32(Format);
        w.String(FormatString);
    }
    // Prepared pages store the expanded text, and the design form stores the text as typed.
    w.StringList(design ? Memo : ExpandedMemo);
    if (design) {
        w.StringList(Script);
        w.Bool16(Visible);
    }
    w.U16(Restrictions);
    w.String(Tag);
    w.I32(GapX);
    w.I32(GapY);
    w.U8(BandAlign);
    if (!design) w.U8(PageBand);
}

std::vector<TfrMenuItem> TfrView::MenuItems() const {
    // The menu is a separator followed by one checkable item bound to the flStretched bit.
    return {{"-", 0, true}, {"伸展", flStretched, true}};
}

// Half the frame width is added on every side, plus one pixel on the right and bottom. With
// FrameWidth 4, Left 10 and Width 20, the region runs from 8 to 33. Enlarging adds 10 on each
// side.
Rect TfrView::ClipRegion(bool enlarged) const {
    int fw = std::clamp(Round(FrameWidth / 2), 0, kMaxPaintWidth);
    Rect r{Left - fw, Top - fw, Left + Width + fw + 1, Top + Height + fw + 1};
    if (enlarged) {
        r.left -= 10;
        r.top -= 10;
        r.right += 10;
        r.bottom += 10;
    }
    return r;
}

// Neighbours are non-band objects on the same page with exactly the same Top. baLeft places the
// object right after the nearest left-aligned neighbour to its left: one at Left 50 with Width 30
// gives Left 80. baRight ends the object one pixel before the nearest right-aligned neighbour: one
// at Left 200 gives Left 159 for Width 40.
void TfrView::ApplyBandAlign() {
    if (BandAlign == baNone || !ParentPage) return;
    TfrPage& page = *ParentPage;
    int ll = page.LeftEdge(), rl = page.RightEdge();
    auto sameRow = [&](auto pred) {
        std::vector<TfrView*> v;
        for (const auto& o : page.Objects)
            if (o.get() != this && o->TypeCode != gtBand && o->Top == Top && pred(*o)) v.push_back(o.get());
        return v;
    };
    auto leftNeighbour = [&]() -> TfrView* {
        TfrView* best = nullptr;
        for (TfrView* o : sameRow([&](const TfrView& o) { return o.BandAlign == baLeft && o.Left < Left; }))
            if (!best || o->Left > best->Left) best = o;
        return best;
    };
    auto rightNeighbour = [&]() -> TfrView* {
        TfrView* best = nullptr;
        for (TfrView* o : sameRow([&](const TfrView& o) { return o.BandAlign == baRight && o.Left > Left; }))
            if (!best || o->Left < best->Left) best = o;
        return best;
    };
    TfrBandView* band = page.BandAt(this);
    switch (BandAlign) {
    case baLeft: {
        TfrView* n = leftNeighbour();
        // Sums are taken in long long before ClampExtent, so two large extents cannot overflow
        // int.
        Left = n ? ClampExtent(static_cast<long long>(n->Left) + n->Width) : ll;
        break;
    }
    case baRight: {
        TfrView* n = rightNeighbour();
        Left = n ? ClampExtent(static_cast<long long>(n->Left) - Width - 1) : ClampExtent(static_cast<long long>(rl) - Width);
        break;
    }
    case baRest: {
        TfrView* l = leftNeighbour();
        TfrView* r = rightNeighbour();
        Left = l ? ClampExtent(static_cast<long long>(l->Left) + l->Width) : ll;
        // The width runs to the right neighbour's Left, or to the right edge when there is none.
        // It is clamped, because the result can be negative.
        Width = ClampExtent(static_cast<long long>(r ? r->Left : rl) - Left);
        break;
    }
    case baCenter:
        Left = ClampExtent(ll + (static_cast<long long>(rl) - ll - Width) / 2);
        break;
    case baWidth: {
        TfrBandView* cross = nullptr;
        // A vertical band containing Left supplies the column. If several contain it, the last one
        // in page order wins.
        for (const auto& o : page.Objects)
            if (o->TypeCode == gtBand && IsVerticalBand(static_cast<TfrBandView*>(o.get())->BandType()) &&
                Left >= o->Left && Left < static_cast<long long>(o->Left) + o->Width)
                cross = static_cast<TfrBandView*>(o.get());
        if (cross) {
            Left = cross->Left;
            Width = cross->Width;
        } else if (Designing()) {
            Left = ll;
            Width = rl - ll;
        } else {
            Left = ll;
            Width = rl - ll - 1;
        }
        break;
    }
    // baBottom and baTop change Top only when BandAt finds a band for this object.
    case baBottom:
        if (band) Top = ClampExtent(static_cast<long long>(band->Top) + band->Height - Height);
        break;
    case baTop:
        if (band) Top = band->Top;
        break;
    default:
        break;
    }
}

// Takes the first free name of NamePrefix1 to NamePrefix10000, searching the whole report when
// there is one. If all are taken, Name stays empty.
void TfrView::CreateUniqueName() {
    TfrReport* report = ParentPage ? ParentPage->Report : nullptr;
    auto used = [&](const std::string& candidate) {
        if (report) return report->FindObject(candidate) != nullptr;
        return ParentPage && ParentPage->FindObject(candidate) != nullptr;
    };
    // The object itself must not block its own candidate names.
    Name.clear();
    for (int n = 1; n <= 10000; ++n) {
        std::string candidate = NamePrefix + std::to_string(n);
        if (!used(candidate)) {
            SetProperty("Name", candidate);
            return;
        }
    }
}


// ---- TfrStretcheable ----

Variant TfrStretcheable::CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) {
    // CALCHEIGHT gives the height CalcHeight measures. Any other call goes to the view's methods.
    if (Upper(name) == "CALCHEIGHT") return CalcHeight();
    return TfrView::CallMethod(name, p1, p2, p3);
}

} // namespace vantaro
