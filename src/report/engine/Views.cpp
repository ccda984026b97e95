#include "report/engine/Views.h"

#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/StreamIO.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace vantaro {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

int Round(double v) { return static_cast<int>(RoundToInt64(v)); }

Color ToColor(const Variant& v) { return static_cast<Color>(v.ToInt64() & 0xFFFFFFFF); }
Variant FromColor(Color c) { return Variant(static_cast<int>(static_cast<std::int32_t>(c))); }

// Boolean properties that are one bit of Flags: reading and writing them go through one table.
struct TFlagProperty {
    const char* name;
    int bit;
};

constexpr TFlagProperty kMemoFlagProperties[] = {
    {"WORDWRAP", flWordWrap},   {"WORDBREAK", flWordBreak},        {"AUTOWIDTH", flAutoSize},
    {"TEXTONLY", flTextOnly},   {"SUPPRESS", flSuppressRepeated},  {"HIDEZEROS", flHideZeros},
    {"UNDERLINES", flUnderlines}, {"RTLREADING", flRTLReading},
};

constexpr TFlagProperty kBandFlagProperties[] = {
    {"FORMNEWPAGE", flBandNewPageAfter},   {"PRINTIFSUBSETEMPTY", flBandPrintifSubsetEmpty},
    {"BREAKED", flBandBreaked},            {"ONFIRSTPAGE", flBandOnFirstPage},
    {"ONLASTPAGE", flBandOnLastPage},      {"REPEATHEADER", flBandRepeatHeader},
    {"PRINTCHILDIFINVISIBLE", flBandPrintChildIfInvisible},
};

// The flag property of upper-case name `n`, or null.
template <std::size_t N>
const TFlagProperty* FindFlagProperty(const TFlagProperty (&table)[N], const std::string& n) {
    for (const TFlagProperty& p : table)
        if (n == p.name) return &p;
    return nullptr;
}

void SetFlag(std::uint16_t& flags, int bit, bool on) {
    if (on) flags = static_cast<std::uint16_t>(flags | bit);
    else flags = static_cast<std::uint16_t>(flags & ~bit);
}

bool In(int kind, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// Which bands offer which option (property list, menu and property access agree on this).
bool BandHasStretched(int k) { return In(k, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 21}); }
bool BandHasNewPage(int k) { return In(k, {0, 1, 5, 6, 8, 9, 11, 12, 16}); }
bool BandHasSubsetEmpty(int k) { return In(k, {5, 8}); }
bool BandHasBreaked(int k) { return In(k, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 21}); }
bool BandHasOnFirstPage(int k) { return In(k, {2, 3}); }
bool BandHasOnLastPage(int k) { return k == 3; }
bool BandHasRepeatHeader(int k) { return In(k, {4, 7, 10, 16, 18}); }
bool BandHasDataSource(int k) { return In(k, {5, 8, 11, 19}); }
bool BandHasColumns(int k) { return In(k, {5, 8, 11}); }

// Frame widths beyond this are drawn at this width: a damaged template cannot make painting crawl.
constexpr int kMaxPaintWidth = 255;
// Largest coordinate painting works with (see BeginPaint).
constexpr int kMaxCoord = 1 << 24;

const char* const kBandNames[kBandKindCount] = {
    "报表标题", "报表合计", "页头", "页脚", "主项头", "主项数据", "主项脚", "细项头", "细项数据", "细项脚",
    "子细项头", "子细项数据", "子细项脚", "覆盖", "栏目头", "栏目脚", "分组头", "分组脚", "交叉表头",
    "交叉表数据", "交叉表脚", "子", "无",
};

std::atomic<int> gObjectId{0};

// Process-wide: classes register at start-up, any thread creates objects.
std::map<std::string, TfrViewFactory>& Registry() {
    static std::map<std::string, TfrViewFactory> registry;
    return registry;
}
std::shared_mutex gRegistryLock;

} // namespace

const char* BandKindName(int kind) { return kind >= 0 && kind < kBandKindCount ? kBandNames[kind] : ""; }

int FontStyleToStored(const Font& f) {
    return (f.italic ? 1 : 0) | (f.bold ? 2 : 0) | (f.underline ? 4 : 0) | (f.strikeOut ? 8 : 0);
}

void ApplyStoredFontStyle(Font& f, int stored) {
    f.italic = stored & 1;
    f.bold = stored & 2;
    f.underline = stored & 4;
    f.strikeOut = stored & 8;
}

// ---- TfrObject ----

void TfrObject::SetProperty(const std::string&, const Variant&) {}
Variant TfrObject::GetProperty(const std::string&) const { return Variant::Null(); }
Variant TfrObject::CallMethod(const std::string&, const Variant&, const Variant&, const Variant&) {
    return Variant::Null();
}
void TfrObject::DeclareProperties() { PropertyList.clear(); }

const TfrPropRec* TfrObject::FindPropertyRec(const std::string& name) const {
    for (const auto& p : PropertyList)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

TfrPropRec& TfrObject::AddProperty(const std::string& name, std::uint16_t kind) {
    PropertyList.push_back(TfrPropRec{name.substr(0, 32), kind, {}, {}, {}});
    return PropertyList.back();
}

void TfrObject::AddEnumProperty(const std::string& name, std::vector<std::string> names, std::vector<Variant> values) {
    TfrPropRec& r = AddProperty(name, frdtEnum);
    r.EnumNames = std::move(names);
    r.EnumValues = std::move(values);
}

// ---- TfrView ----

TfrView::TfrView() : Format(0x0200 + static_cast<unsigned char>(Locale().DecimalSeparator)) {}
TfrView::~TfrView() = default;

void TfrView::SetBounds(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

Variant TfrView::Eval(const Variant& v) {
    const auto& eval = frEngine().Evaluate;
    return eval ? eval(v) : v;
}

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
    if (n == listName + ".INDEXOF") {
        std::string s = Eval(p1).ToString();
        auto it = std::find(list.begin(), list.end(), s);
        result = it == list.end() ? -1 : static_cast<int>(it - list.begin());
        return true;
    }
    return false;
}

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

TfrPaintScope::TfrPaintScope(TfrView& view, Canvas& canvas) : view_(view), previous_(view.PaintCanvas) {
    view.PaintCanvas = &canvas;
}

TfrPaintScope::~TfrPaintScope() { view_.PaintCanvas = previous_; }

void TfrView::PaintBackground() {
    if (frEngine().FirstPassActive || !PaintCanvas) return;
    Rect r{Left, Top, Left + Width + 1, Top + Height + 1};
    if (FillColor == clNone) {
        if (Designing()) PaintCanvas->FillRect(r, clWhite);
        return;
    }
    PaintCanvas->FillRect(r, FillColor);
}

namespace {

PenStyle ToPenStyle(int frameStyle) {
    switch (frameStyle) {
    case psDash: return PenStyle::Dash;
    case psDot: return PenStyle::Dot;
    case psDashDot: return PenStyle::DashDot;
    case psDashDotDot: return PenStyle::DashDotDot;
    default: return PenStyle::Solid;
    }
}

// One frame edge from (x1, y1) to (x2, y2) (horizontal or vertical, end inclusive).
void FrameEdge(Canvas& c, int x1, int y1, int x2, int y2, int width, int style, Color color, Color fill) {
    bool horizontal = y1 == y2;
    auto line = [&](int offset, int w, PenStyle ps) {
        c.SetPen(Pen{color, w, ps});
        if (horizontal) c.Line(x1, y1 + offset, x2 + 1, y1 + offset);
        else c.Line(x1 + offset, y1, x1 + offset, y2 + 1);
    };
    if (style == psDouble) {
        // Two lines width apart on either side of the edge, the gap in the fill colour.
        if (fill != clNone) {
            Rect gap = horizontal ? Rect{x1, y1 - width, x2 + 1, y1 + width + 1}
                                  : Rect{x1 - width, y1, x1 + width + 1, y2 + 1};
            c.FillRect(gap, fill);
        }
        line(-width, 1, PenStyle::Solid);
        line(width, 1, PenStyle::Solid);
        return;
    }
    if (style == psSolid || width <= 1) {
        line(0, width, ToPenStyle(style));
        return;
    }
    // A styled pen wider than one pixel would turn solid; draw several one-pixel lines instead.
    int first = -(width - 1) / 2;
    for (int i = 0; i < width; ++i) line(first + i, 1, ToPenStyle(style));
}

} // namespace

void TfrView::PaintFrame() {
    if (frEngine().FirstPassActive || !PaintCanvas) return;
    Canvas& c = *PaintCanvas;
    int x1 = Left, y1 = Top, x2 = Left + Width, y2 = Top + Height;
    c.Save();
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

void TfrView::BeginPaint() {
    SavedLeft = Left;
    SavedTop = Top;
    SavedWidth = Width;
    SavedHeightGeom = Height;
    SavedGapX = GapX;
    SavedGapY = GapY;
    SavedFrameWidth = FrameWidth;
    // The designer paints at scale 1; prepared pages are painted scaled into the preview or printer.
    if (!frEngine().Preparing && frEngine().DocMode == TfrDocMode::dmDesigning) {
        ScaleX = ScaleY = 1.0;
        OffsetX = OffsetY = 0;
    }
    double fw = FrameWidth;
    // Painted geometry is kept within a range where sums of coordinates cannot overflow; real
    // objects are far inside it, damaged templates are drawn off the sheet instead of misbehaving.
    auto fit = [](double v) { return static_cast<int>(std::clamp(RoundHalfEven(v), -double(kMaxCoord), double(kMaxCoord))); };
    Left = fit(Left * ScaleX + OffsetX);
    Top = fit(Top * ScaleY + OffsetY);
    Width = fit(Width * ScaleX);
    Height = fit(Height * ScaleY);
    FrameWidth = static_cast<float>(fw * ScaleX);
    GapX = fit(RoundHalfEven(ScaleX * fw / 2) + RoundHalfEven(ScaleX * SavedGapX));
    GapY = fit(RoundHalfEven(ScaleY * SavedGapY) + Round(ScaleY * fw / 2) / 2);
    double sfw = FrameWidth;
    int inLT = Round((sfw - 1) / 2);
    int inRB = Round(sfw / 2);
    PaintRect = Rect{Left, Top, Left + Width, Top + Height};
    if (TypeCode != gtBand) {
        if (FrameTyp & frftLeft) PaintRect.left += inLT;
        if (FrameTyp & frftTop) PaintRect.top += inLT;
        if (FrameTyp & frftRight) PaintRect.right -= inRB;
        if (FrameTyp & frftBottom) PaintRect.bottom -= inRB;
    }
    PaintRect.right += 1;
    PaintRect.bottom += 1;
}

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
    double d = w;
    if (d == std::floor(d) && d <= 10 && d >= 0) return static_cast<std::int32_t>(d);
    double thousandths = RoundHalfEven(d * 1000);
    thousandths = std::clamp(thousandths, -2147483648.0, 2147483647.0);
    return static_cast<std::int32_t>(thousandths);
}
// Negative or absurd widths only come from damaged files; they are brought into 0..1000 pixels so a
// reloaded file saves back the same.
float FrameWidthFromCode(std::int32_t code) {
    double v = code;
    if (v <= 10) v *= 1000;
    return static_cast<float>(std::clamp(v / 1000, 0.0, 1000.0));
}
} // namespace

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
        Restrictions = static_cast<std::uint8_t>(r.U16() & 0xFF);
        Tag = r.String(v);
        GapX = r.Extent();
        GapY = r.Extent();
    }
    if (StreamVersionHi > 1) BandAlign = r.U8();
}

void TfrView::SaveToStream(FrWriter& w) {
    bool design = WriteMode == 0;
    StreamVersionHi = 2;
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
}

std::vector<TfrMenuItem> TfrView::MenuItems() const {
    return {{"-", 0, true}, {"伸展", flStretched, true}};
}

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
        Width = ClampExtent(static_cast<long long>(r ? r->Left : rl) - Left);
        break;
    }
    case baCenter:
        Left = ClampExtent(ll + (static_cast<long long>(rl) - ll - Width) / 2);
        break;
    case baWidth: {
        TfrBandView* cross = nullptr;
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
    if (Upper(name) == "CALCHEIGHT") return CalcHeight();
    return TfrView::CallMethod(name, p1, p2, p3);
}

// ---- TfrMemoView ----

TfrMemoView::TfrMemoView() {
    TypeCode = gtMemo;
    NamePrefix = "Memo";
    Flags = flStretched | flWordWrap;
    MemoFont.name = "Arial";
    MemoFont.size = 10;
    MemoFont.color = clBlack;
    MemoFont.charset = 1;
}

void TfrMemoView::SetProperty(const std::string& name, const Variant& value) {
    std::string n = Upper(name);
    if (n == "FONT.NAME") MemoFont.name = value.ToString();
    else if (n == "FONT.SIZE") MemoFont.size = ClampExtent(value.ToInt());
    else if (n == "FONT.STYLE") ApplyStoredFontStyle(MemoFont, value.ToInt());
    else if (n == "FONT.COLOR") MemoFont.color = ToColor(value);
    else if (n == "ALIGNMENT") Alignment = value.ToInt();
    else if (n == "LINESPACING") LineSpacing = ClampExtent(value.ToInt());
    else if (n == "CHARSPACING") CharSpacing = ClampExtent(value.ToInt());
    else if (const TFlagProperty* f = FindFlagProperty(kMemoFlagProperties, n)) SetFlag(Flags, f->bit, value.ToBool());
    else if (n == "DISPLAYFORMAT") FormatString = value.ToString();
    else if (n == "HIGHLIGHT") HighlightCondition = value.ToString();
    else TfrView::SetProperty(name, value);
}

Variant TfrMemoView::GetProperty(const std::string& name) const {
    std::string n = Upper(name);
    if (n == "FONT.NAME") return MemoFont.name;
    if (n == "FONT.SIZE") return MemoFont.size;
    if (n == "FONT.STYLE") return FontStyleToStored(MemoFont);
    if (n == "FONT.COLOR") return FromColor(MemoFont.color);
    if (n == "ALIGNMENT") return Alignment;
    if (n == "LINESPACING") return LineSpacing;
    if (n == "CHARSPACING") return CharSpacing;
    if (const TFlagProperty* f = FindFlagProperty(kMemoFlagProperties, n)) return (Flags & f->bit) != 0;
    if (n == "LINES.COUNT") return static_cast<int>(Memo.size());
    if (n == "DISPLAYFORMAT") return FormatString;
    return TfrView::GetProperty(name);
}

Variant TfrMemoView::CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) {
    std::string n = Upper(name);
    if (n == "SETINDEXPROPERTY" && Upper(p1.ToString()) == "LINES") {
        long i = p2.ToInt();
        if (i >= 0 && i < static_cast<long>(Memo.size())) Memo[i] = Eval(p3).ToString();
        return Variant::Null();
    }
    Variant result = Variant::Null();
    if (ListMethod("LINES", Memo, name, p1, p2, result)) return result;
    return TfrStretcheable::CallMethod(name, p1, p2, p3);
}

void TfrMemoView::DeclareProperties() {
    TfrView::DeclareProperties();
    AddProperty("Font", frdtHasEditor);
    AddProperty("DisplayFormat", frdtHasEditor);
    AddProperty("Highlight", frdtHasEditor);
    AddProperty("Alignment", frdtSimple);
    AddProperty("LineSpacing", frdtInteger);
    AddProperty("CharSpacing", frdtInteger);
    AddProperty("GapX", frdtInteger);
    AddProperty("GapY", frdtInteger);
    for (const char* p : {"WordWrap", "WordBreak", "AutoWidth", "TextOnly", "Suppress", "HideZeros", "Underlines",
                          "RTLReading"})
        AddProperty(p, frdtBoolean);
}

void TfrMemoView::LoadFromStream(FrReader& r, int v) {
    TfrView::LoadFromStream(r, v);
    bool design = WriteMode == 0;
    MemoFont.name = r.String(v);
    MemoFont.size = r.Extent();
    ApplyStoredFontStyle(MemoFont, r.U16());
    MemoFont.color = r.U32();
    Alignment = r.I32();
    int charset = r.U16() & 0xFF;
    MemoFont.charset = v < 23 ? 1 : charset;
    if (design) {
        HighlightFontStyle = r.U16();
        HighlightFontColor = r.U32();
        HighlightFillColor = r.U32();
        HighlightCondition = r.String(v);
    }
    if (v > 23) {
        LineSpacing = r.Extent();
        CharSpacing = r.Extent();
    }
    if (v == 21) Flags = static_cast<std::uint16_t>(Flags | flWordWrap);
}

void TfrMemoView::SaveToStream(FrWriter& w) {
    TfrView::SaveToStream(w);
    w.String(MemoFont.name);
    w.I32(MemoFont.size);
    w.U16(static_cast<std::uint16_t>(FontStyleToStored(MemoFont)));
    w.U32(MemoFont.color);
    w.I32(Alignment);
    w.U16(static_cast<std::uint16_t>(MemoFont.charset & 0xFF));
    if (WriteMode == 0) {
        w.U16(static_cast<std::uint16_t>(HighlightFontStyle));
        w.U32(HighlightFontColor);
        w.U32(HighlightFillColor);
        w.String(HighlightCondition);
    }
    w.I32(LineSpacing);
    w.I32(CharSpacing);
}

std::vector<TfrMenuItem> TfrMemoView::MenuItems() const {
    std::vector<TfrMenuItem> items = {{"变量格式...", 0, true}, {"字体...", 0, true}, {"清除内容", 0, true}};
    for (auto& i : TfrView::MenuItems()) items.push_back(i);
    items.push_back({"自动折行", flWordWrap, true});
    items.push_back({"自动大小", flAutoSize, true});
    items.push_back({"只能是文本", flTextOnly, true});
    items.push_back({"压缩重复值", flSuppressRepeated, true});
    items.push_back({"隐藏零值", flHideZeros, true});
    items.push_back({"下划线", flUnderlines, true});
    return items;
}

void TfrMemoView::LoadFromBlob(const Variant& value) {
    Memo = value.IsEmptyOrNull() ? std::vector<std::string>{} : SplitText(value.ToString());
}

// ---- TfrLineView ----

TfrLineView::TfrLineView() {
    TypeCode = gtLine;
    NamePrefix = "Line";
    FrameTyp = frftLeft;
    FillColor = clWhite;
}

void TfrLineView::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    if (Width > Height) {
        Height = 0;
        FrameTyp = frftTop;
    } else {
        Width = 0;
        FrameTyp = frftLeft;
    }
    ApplyBandAlign();
    BeginPaint();
    if (Visible) {
        // A line has no background and no designer corner marks: only its one edge.
        if (!frEngine().FirstPassActive) {
            int w = std::clamp(Round(FrameWidth), 1, kMaxPaintWidth);
            canvas.Save();
            if (FrameTyp & frftTop) FrameEdge(canvas, Left, Top, Left + Width, Top, w, FrameStyle, FrameColor, FillColor);
            else FrameEdge(canvas, Left, Top, Left, Top + Height, w, FrameStyle, FrameColor, FillColor);
            canvas.Restore();
        }
    }
    EndPaint();
}

Rect TfrLineView::ClipRegion(bool enlarged) const {
    int fw = std::clamp(Round(FrameWidth / 2), 0, kMaxPaintWidth) + 1;
    Rect r{Left - fw, Top - fw, Left + Width + fw + 1, Top + Height + fw + 1};
    if (enlarged) {
        r.left -= 10;
        r.top -= 10;
        r.right += 10;
        r.bottom += 10;
    }
    return r;
}

// ---- TfrBandView ----

TfrBandView::TfrBandView() {
    TypeCode = gtBand;
    NamePrefix = "Band";
    Flags = flBandOnFirstPage | flBandOnLastPage;
    Format = 0;
    StreamVersionLo = 1;
}

void TfrBandView::SetProperty(const std::string& name, const Variant& value) {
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
    if (ParentPage)
        for (const auto& o : ParentPage->Objects)
            if (o->TypeCode == gtBand && o.get() != this) {
                int ok = static_cast<TfrBandView*>(o.get())->BandType();
                if (ok == btChild) childNames.push_back(o->Name);
                if (ok == btMasterData || ok == btDetailData || ok == btSubDetailData) dataNames.push_back(o->Name);
            }
    auto values = [](const std::vector<std::string>& names) {
        std::vector<Variant> v;
        for (const auto& n : names) v.emplace_back(n);
        return v;
    };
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

Rect TfrBandView::TitleRect() const {
    // Asked by the designer's hit tests between paints too: measured where a canvas always exists.
    Canvas& measure = frMeasureCanvas();
    measure.Save();
    measure.SetFont(Font{"Arial", 8});
    const int len = std::max(measure.TextWidth(BandKindName(BandType())) + 8, 100);
    measure.Restore();
    if (IsVerticalBand(BandType())) return Rect{Left - 18, Top, Left, Top + len};
    return Rect{Left, Top - 18, Left + len, Top};
}

Rect TfrBandView::ClipRegion(bool enlarged) const {
    Rect r = TfrView::ClipRegion(enlarged);
    if (frEngine().BandTitles) {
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
    for (int d = hatchFrom; d <= hatchTo; d += 8) canvas.Line(Left + d, Top + Height, Left + d + Height, Top);
    canvas.SetPen(Pen{clBtnFace, 1, PenStyle::Solid});
    canvas.SetBrush(Brush{0, BrushStyle::Clear});
    canvas.Rectangle(r);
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
    canvas.Restore();
    canvas.Save();
    canvas.SetFont(Font{"Arial", 8});
    const char* caption = BandKindName(kind);
    if (frEngine().BandTitles) {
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
    if (v > 23) {
        ChildBand = r.NewString();
        Columns = r.Extent();
        ColumnWidth = r.Extent();
        ColumnGap = r.Extent();
        NewColumnAfter = r.I32();
    }
    if (StreamVersionHi * 10 + StreamVersionLo > 20) Master = r.NewString();
}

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

// ---- TfrSubReportView ----

TfrSubReportView::TfrSubReportView() {
    TypeCode = gtSubReport;
    NamePrefix = "SubReport";
}

void TfrSubReportView::SetProperty(const std::string& name, const Variant& value) {
    if (Upper(name) == "SUBPAGE") SubPage = value.ToInt();
    else TfrView::SetProperty(name, value);
}

Variant TfrSubReportView::GetProperty(const std::string& name) const {
    if (Upper(name) == "SUBPAGE") return SubPage;
    return TfrView::GetProperty(name);
}

void TfrSubReportView::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    ApplyBandAlign();
    BeginPaint();
    PaintBackground();
    if (Designing()) {
        canvas.Save();
        canvas.SetFont(Font{"Arial", 8});
        std::string caption = "SubReport: Page" + std::to_string(SubPage + 1);
        if (ParentPage && ParentPage->Report && SubPage >= 0 &&
            static_cast<std::size_t>(SubPage) < ParentPage->Report->Pages.Count())
            caption = "SubReport: " + ParentPage->Report->Pages[SubPage].Name;
        canvas.TextOut(Left + 2, Top + 2, caption, &PaintRect);
        canvas.Restore();
    }
    PaintFrame();
    EndPaint();
}

void TfrSubReportView::LoadFromStream(FrReader& r, int v) {
    TfrView::LoadFromStream(r, v);
    SubPage = r.I32();
}

void TfrSubReportView::SaveToStream(FrWriter& w) {
    TfrView::SaveToStream(w);
    w.I32(SubPage);
}

// ---- TfrPictureView ----

TfrPictureView::TfrPictureView() {
    TypeCode = gtPicture;
    NamePrefix = "Picture";
    Flags = flStretched | flPictRatio;
}

void TfrPictureView::SetProperty(const std::string& name, const Variant& value) {
    std::string n = Upper(name);
    if (n == "CENTER") SetFlag(Flags, flPictCenter, value.ToBool());
    else if (n == "KEEPASPECT") SetFlag(Flags, flPictRatio, value.ToBool());
    else if (n == "BLOBTYPE") BlobType = static_cast<std::uint8_t>(value.ToInt());
    else TfrView::SetProperty(name, value);
}

Variant TfrPictureView::GetProperty(const std::string& name) const {
    std::string n = Upper(name);
    if (n == "CENTER") return (Flags & flPictCenter) != 0;
    if (n == "KEEPASPECT") return (Flags & flPictRatio) != 0;
    if (n == "BLOBTYPE") return static_cast<int>(BlobType);
    return TfrView::GetProperty(name);
}

Variant TfrPictureView::CallMethod(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3) {
    if (Upper(name) == "LOADFROMFILE") {
        std::string file = Eval(p1).ToString();
        std::error_code ec;
        if (file.empty() || !std::filesystem::is_regular_file(file, ec) || !Picture.LoadFromFile(file)) Picture.Clear();
        return Variant::Null();
    }
    return TfrView::CallMethod(name, p1, p2, p3);
}

void TfrPictureView::DeclareProperties() {
    TfrView::DeclareProperties();
    AddProperty("Picture", frdtHasEditor);
    AddProperty("DataField", frdtDataField);
    AddEnumProperty("BlobType", {"btBMP", "btJPG", "btICO", "btWMF"}, {0, 1, 2, 3});
    AddProperty("Center", frdtBoolean);
    AddProperty("KeepAspect", frdtBoolean);
}

Rect TfrPictureView::TargetRect() const {
    // The picture's own size: a metafile is drawn finer than that, its pixels are not its size.
    const int gw = Picture.Width(), gh = Picture.Height();
    Rect r = PaintRect;
    if (Picture.Graphic().IsEmpty() || gw <= 0 || gh <= 0) return r;
    if (Flags & flStretched) {
        if (Flags & flPictRatio) {
            double kx = static_cast<double>(Width) / gw;
            double ky = static_cast<double>(Height) / gh;
            if (kx >= ky) r.right = r.left + Round(gw * ky);
            else r.bottom = r.top + Round(gh * kx);
            if (Flags & flPictCenter) {
                int dx = (PaintRect.Width() - r.Width()) / 2;
                int dy = (PaintRect.Height() - r.Height()) / 2;
                r = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
            }
        }
        return r;
    }
    int w = Round(gw * ScaleX), h = Round(gh * ScaleY);
    r.right = r.left + w;
    r.bottom = r.top + h;
    if (Flags & flPictCenter) {
        int dx = (PaintRect.Width() - w) / 2;
        int dy = (PaintRect.Height() - h) / 2;
        r = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
    return r;
}

namespace {
// The designer's stand-in for an empty picture: a small framed landscape.
const Image& PlaceholderImage() {
    static const Image img = [] {
        Image i;
        i.width = 16;
        i.height = 16;
        i.pixels.assign(256, 0xFFFFFFFFu);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                std::uint32_t& p = i.pixels[y * 16 + x];
                if (x == 0 || y == 0 || x == 15 || y == 15) p = 0xFF808080u;
                else if (y > 10 - (x < 8 ? x / 2 : (15 - x) / 2) && y < 15) p = 0xFF3C8C3Cu;
                else if ((x - 11) * (x - 11) + (y - 4) * (y - 4) <= 4) p = 0xFFE0C020u;
                else p = 0xFFC8E0F8u;
            }
        return i;
    }();
    return img;
}
} // namespace

void TfrPictureView::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    ApplyBandAlign();
    BeginPaint();
    PaintBackground();
    const Image& g = Picture.Graphic();
    if (!frEngine().FirstPassActive && Visible) {
        if (g.IsEmpty()) {
            if (Designing()) {
                canvas.Save();
                Font f{"Arial", 8};
                canvas.SetFont(f);
                canvas.TextOut(Left + 20, Top + 3, "[图片]", &PaintRect);
                canvas.IntersectClip(PaintRect);
                canvas.DrawImage(PlaceholderImage(), Rect{Left + 1, Top + 2, Left + 17, Top + 18});
                canvas.Restore();
            }
        } else {
            canvas.Save();
            canvas.IntersectClip(PaintRect);
            canvas.DrawImage(g, TargetRect());
            canvas.Restore();
        }
    }
    PaintFrame();
    EndPaint();
}

void TfrPictureView::LoadFromStream(FrReader& r, int v) {
    TfrView::LoadFromStream(r, v);
    int kind = r.U8();
    if (kind > 4) throw StreamError("报表文件已损坏: 图片类型无效");
    if (StreamVersionHi * 10 + StreamVersionLo > 10) BlobType = r.U8();
    std::int32_t end = r.I32();
    if (end < 0 || static_cast<std::size_t>(end) < r.Position() || static_cast<std::size_t>(end) > r.Size())
        throw StreamError("报表文件已损坏: 图片数据位置无效");
    std::string data(r.Bytes(static_cast<std::size_t>(end) - r.Position()));
    Picture.SetData(static_cast<TfrGraphicKind>(kind), std::move(data));
    r.Seek(static_cast<std::size_t>(end));
}

void TfrPictureView::SaveToStream(FrWriter& w) {
    TfrView::SaveToStream(w);
    TfrGraphicKind kind = Picture.IsEmpty() ? TfrGraphicKind::None : Picture.Kind();
    w.U8(static_cast<std::uint8_t>(kind));
    w.U8(BlobType);
    std::size_t at = w.Position();
    w.I32(0);
    if (kind != TfrGraphicKind::None) w.Bytes(Picture.Data());
    w.PatchI32(at, static_cast<std::int32_t>(w.Position()));
}

std::vector<TfrMenuItem> TfrPictureView::MenuItems() const {
    auto items = TfrView::MenuItems();
    items.push_back({"图片中心化", flPictCenter, true});
    items.push_back({"保持纵横比", flPictRatio, (Flags & flStretched) != 0});
    return items;
}

void TfrPictureView::LoadFromBlob(const Variant& value) {
    if (value.IsEmptyOrNull()) {
        Picture.Clear();
        return;
    }
    std::string bytes = value.ToString();
    if (BlobType == 0) {
        Picture.SetData(TfrGraphicKind::Bitmap, std::move(bytes));
        return;
    }
    TfrGraphicKind kind = BlobType == 1 ? TfrGraphicKind::Jpeg : BlobType == 2 ? TfrGraphicKind::Icon : TfrGraphicKind::Metafile;
    Picture.SetData(kind, std::move(bytes));
}

// ---- Controls ----

TfrControl::TfrControl() {
    TypeCode = gtAddIn;
    FillColor = clBtnFace;
    FrameTyp = frftNone;
}

void TfrControl::PaintControl(Canvas& canvas) {
    canvas.FillRect(Rect{Left, Top, Left + Width + 1, Top + Height + 1}, FillColor);
    canvas.Save();
    canvas.SetFont(Font{"Arial", 8});
    canvas.TextOut(Left + 2, Top + 2, Name, &PaintRect);
    canvas.Restore();
}

void TfrControl::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    BeginPaint();
    PaintControl(canvas);
    PaintFrame();
    EndPaint();
}

TfrNonVisualControl::TfrNonVisualControl() {
    Width = 28;
    Height = 28;
}

void TfrNonVisualControl::PaintControl(Canvas& canvas) {
    canvas.Save();
    canvas.SetPen(Pen{clBlack, 1, PenStyle::Solid});
    canvas.SetBrush(Brush{clBtnFace, BrushStyle::Solid});
    canvas.Rectangle(Rect{Left, Top, Left + 28, Top + 28});
    canvas.Restore();
}

// ---- Factory ----

void frRegisterObject(const std::string& className, TfrViewFactory factory) {
    std::unique_lock guard(gRegistryLock);
    Registry()[Upper(className)] = std::move(factory);
}

std::unique_ptr<TfrView> frCreateObject(int typeCode, const std::string& className) {
    std::unique_ptr<TfrView> v;
    switch (typeCode) {
    case gtMemo: v = std::make_unique<TfrMemoView>(); break;
    case gtPicture: v = std::make_unique<TfrPictureView>(); break;
    case gtBand: v = std::make_unique<TfrBandView>(); break;
    case gtSubReport: v = std::make_unique<TfrSubReportView>(); break;
    case gtLine: v = std::make_unique<TfrLineView>(); break;
    case gtAddIn: {
        TfrViewFactory factory;
        {
            std::shared_lock guard(gRegistryLock);
            auto it = Registry().find(Upper(className));
            if (it == Registry().end()) throw ClassNotFoundError(className);
            factory = it->second;
        }
        v = factory();
        break;
    }
    default: throw Error("未知的报表对象类型: " + std::to_string(typeCode));
    }
    v->ObjectId = ++gObjectId;
    return v;
}

} // namespace vantaro
