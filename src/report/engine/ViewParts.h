// What the view files share: property tables, band options, frame edges, paint limits, class registry.
#pragma once

#include "base/Rounding.h"
#include "base/Variant.h"
#include "report/engine/Views.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <initializer_list>
#include <map>
#include <shared_mutex>
#include <string>

namespace vantaro::viewparts {


inline std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline int Round(double v) { return static_cast<int>(RoundToInt64(v)); }

inline Color ToColor(const Variant& v) { return static_cast<Color>(v.ToInt64() & 0xFFFFFFFF); }
inline Variant FromColor(Color c) { return Variant(static_cast<int>(static_cast<std::int32_t>(c))); }

// Boolean properties that are one bit of Flags: reading and writing them go through one table.
struct TFlagProperty {
    const char* name;
    int bit;
};

inline constexpr TFlagProperty kMemoFlagProperties[] = {
    {"WORDWRAP", flWordWrap},   {"WORDBREAK", flWordBreak},        {"AUTOWIDTH", flAutoSize},
    {"TEXTONLY", flTextOnly},   {"SUPPRESS", flSuppressRepeated},  {"HIDEZEROS", flHideZeros},
    {"UNDERLINES", flUnderlines}, {"RTLREADING", flRTLReading},
};

inline constexpr TFlagProperty kBandFlagProperties[] = {
    {"FORMNEWPAGE", flBandNewPageAfter},   {"PRINTIFSUBSETEMPTY", flBandPrintifSubsetEmpty},
    {"BREAKED", flBandBreaked},            {"ONFIRSTPAGE", flBandOnFirstPage},
    {"ONLASTPAGE", flBandOnLastPage},      {"REPEATHEADER", flBandRepeatHeader},
    {"PRINTCHILDIFINVISIBLE", flBandPrintChildIfInvisible},
};

// The flag property of upper-case name `n`, or null.
template <std::size_t N>
inline const TFlagProperty* FindFlagProperty(const TFlagProperty (&table)[N], const std::string& n) {
    for (const TFlagProperty& p : table)
        if (n == p.name) return &p;
    return nullptr;
}

inline void SetFlag(std::uint16_t& flags, int bit, bool on) {
    if (on) flags = static_cast<std::uint16_t>(flags | bit);
    else flags = static_cast<std::uint16_t>(flags & ~bit);
}

inline bool In(int kind, std::initializer_list<int> kinds) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// Which bands offer which option (property list, menu and property access agree on this).
inline bool BandHasStretched(int k) { return In(k, {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 18, 21}); }
inline bool BandHasNewPage(int k) { return In(k, {0, 1, 5, 6, 8, 9, 11, 12, 16}); }
inline bool BandHasSubsetEmpty(int k) { return In(k, {5, 8}); }
inline bool BandHasBreaked(int k) { return In(k, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 21}); }
inline bool BandHasOnFirstPage(int k) { return In(k, {2, 3}); }
inline bool BandHasOnLastPage(int k) { return k == 3; }
inline bool BandHasRepeatHeader(int k) { return In(k, {4, 7, 10, 16, 18}); }
inline bool BandHasDataSource(int k) { return In(k, {5, 8, 11, 19}); }
inline bool BandHasColumns(int k) { return In(k, {5, 8, 11}); }

// Frame widths beyond this are drawn at this width: a damaged template cannot make painting crawl.
inline constexpr int kMaxPaintWidth = 255;
// Largest coordinate painting works with (see BeginPaint).
inline constexpr int kMaxCoord = 1 << 24;

inline constexpr const char* kBandNames[kBandKindCount] = {
    "报表标题", "报表合计", "页头", "页脚", "主项头", "主项数据", "主项脚", "细项头", "细项数据", "细项脚",
    "子细项头", "子细项数据", "子细项脚", "覆盖", "栏目头", "栏目脚", "分组头", "分组脚", "交叉表头",
    "交叉表数据", "交叉表脚", "子", "无",
};

inline std::atomic<int> gObjectId{0};

// Process-wide: classes register at start-up, any thread creates objects.
inline std::map<std::string, TfrViewFactory>& Registry() {
    static std::map<std::string, TfrViewFactory> registry;
    return registry;
}
inline std::shared_mutex gRegistryLock;


inline PenStyle ToPenStyle(int frameStyle) {
    switch (frameStyle) {
    case psDash: return PenStyle::Dash;
    case psDot: return PenStyle::Dot;
    case psDashDot: return PenStyle::DashDot;
    case psDashDotDot: return PenStyle::DashDotDot;
    default: return PenStyle::Solid;
    }
}

// One frame edge from (x1, y1) to (x2, y2) (horizontal or vertical, end inclusive).
inline void FrameEdge(Canvas& c, int x1, int y1, int x2, int y2, int width, int style, Color color, Color fill) {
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

} // namespace vantaro::viewparts
