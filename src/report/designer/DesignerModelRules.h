// Small rules the designer model's files share: rounding, band tests, rectangle tests and hit areas.
#pragma once

#include "report/designer/DesignerModel.h"

#include "base/Rounding.h"

#include <algorithm>

namespace vantaro::designer_model {

inline int RoundInt(double v) { return static_cast<int>(RoundHalfEven(v)); }

inline bool IsBand(const TfrView& v) { return v.TypeCode == gtBand; }
inline int KindOf(const TfrView& v) { return static_cast<const TfrBandView&>(v).BandType(); }

inline bool Intersects(const Rect& a, const Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline bool Contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

inline Rect Normalized(Rect r)
{
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

// Within the handle's reach: between the coordinate − 2 and + 3.
inline bool Near(int v, int at) { return v >= at - 2 && v <= at + 3; }

// Where an object is hit: bands across the whole page, thin objects with a margin.
Rect HitRect(const TfrView& v);

} // namespace vantaro::designer_model
