// TfrLineView: the line object, its painting, properties and stream body.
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
        if (!Session().Engine.FirstPassActive) {
            int w = std::clamp(Round(FrameWidth), 1, kMaxPaintWidth);
            canvas.Save();
            if (FrameTyp & frftTop) FrameEdge(canvas, Left, Top, Left + Width, Top, w, FrameStyle, FrameColor, FillColor);
            else FrameEdge(canvas, Left, Top, Left, Top + Height, w, FrameStyle, FrameColor, FillColor);
            canvas.Restore();
        }
    }
    EndPaint();
}

// A line's ends stand a pixel further out than a frame's edges.
Rect TfrLineView::ClipRegion(bool enlarged) const {
    Rect r = TfrView::ClipRegion(enlarged);
    r.left -= 1;
    r.top -= 1;
    r.right += 1;
    r.bottom += 1;
    return r;
}

} // namespace vantaro
