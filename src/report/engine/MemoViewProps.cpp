// TfrMemoView: the text object's defaults, properties, property list and stream body.
#include "report/engine/Views.h"

#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "report/engine/MemoLayout.h"
#include "report/engine/Page.h"
#include "report/engine/Report.h"
#include "report/engine/StreamIO.h"
#include "report/engine/ViewParts.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>

namespace vantaro {

using namespace viewparts;

// New memo text objects stretch and word-wrap by default and use a 10-point black Arial font with
// charset 1, the same charset LoadFromStream forces for streams older than version 23.
TfrMemoView::TfrMemoView() {
    TypeCode = gtMemo;
    NamePrefix = "Memo";
    Flags = flStretched | flWordWrap;
    MemoFont.name = "Arial";
    MemoFont.size = 10;
    MemoFont.color = clBlack;
    MemoFont.charset = 1;
}

// Names are upper-cased once, so matching ignores case. Memo names are checked before the flag
// table, and anything unmatched falls through to TfrView, so a memo name shadows a base one. Font
// size and both spacings are passed through ClampExtent before they are stored.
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

// Reads use the same upper-cased names as SetProperty. Flag-backed names return whether their bit
// is set in Flags. LINES.COUNT can only be read and gives the number of memo lines.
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

// SETINDEXPROPERTY on LINES replaces one line with the evaluated third argument. An index outside
// the line list is silently ignored, and the call still returns Null. Other LINES methods are
// handled by ListMethod, and everything else goes to TfrStretcheable.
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

// The base view's properties are declared first, then the memo's own, in the order the list shows
// them.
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

// Fields come after the base view's fields in a fixed order. The highlight block is present only
// in design mode (WriteMode 0). The spacings are present only from version 24 on. Only the
// charset's low byte is kept, and versions before 23 ignore it in favour of 1.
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
    // Streams of version 21 always get word wrap switched on, whatever their stored flags say.
    if (v == 21) Flags = static_cast<std::uint16_t>(Flags | flWordWrap);
    HasShownValue = false;
    // A shown value is read only outside design mode and when StreamVersionHi exceeds 2. It
    // consists of a presence byte and then the double's bits as two 32-bit halves, low half first.
    if (!design && StreamVersionHi > 2 && r.U8() != 0) {
        const std::uint64_t low = r.U32(), high = r.U32();
        ShownValue = std::bit_cast<double>(high << 32 | low);
        // A NaN or infinite value counts as no shown value.
        HasShownValue = std::isfinite(ShownValue);
    }
}

// The writer always emits both spacings and the charset's low byte. The highlight block is written
// only in design mode, and the shown value only outside it, with the low 32 bits first to match
// LoadFromStream.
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
    if (WriteMode != 0) {
        w.U8(HasShownValue ? 1 : 0);
        if (HasShownValue) {
            const auto bits = std::bit_cast<std::uint64_t>(ShownValue);
            w.U32(static_cast<std::uint32_t>(bits));
            w.U32(static_cast<std::uint32_t>(bits >> 32));
        }
    }
}

// Three command entries with no flag bit come first, then the base view's entries. The flag
// toggles follow, and each carries the bit it switches in Flags.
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

// An empty or null value clears the lines. Any other value is converted to text and split into
// lines by SplitText.
void TfrMemoView::LoadFromBlob(const Variant& value) {
    Memo = value.IsEmptyOrNull() ? std::vector<std::string>{} : SplitText(value.ToString());
}

} // namespace vantaro
