// The dialog-page controls: the views that stand for dialog controls on a report page.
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
#include <cctype>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>

namespace vantaro {

using namespace viewparts;

// Marks the control as an add-in type, filled with the button-face colour and drawn without a
// frame, so a control with no painting of its own shows as a plain box.
TfrControl::TfrControl() {
    TypeCode = gtAddIn;
    FillColor = clBtnFace;
    FrameTyp = frftNone;
}

void TfrControl::PaintControl(Canvas& canvas) {
    // The fill rectangle is widened by one on the right and bottom, past Left + Width and Top +
    // Height.
    canvas.FillRect(Rect{Left, Top, Left + Width + 1, Top + Height + 1}, FillColor);
    // Save and Restore keep the Arial 8 font set for the name from staying on the canvas after
    // this control.
    canvas.Save();
    canvas.SetFont(Font{"Arial", 8});
    // The control's Name is its only text, drawn two units in from the top-left corner and clipped
    // to PaintRect.
    canvas.TextOut(Left + 2, Top + 2, Name, &PaintRect);
    canvas.Restore();
}

void TfrControl::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    // The body is painted before the frame, so the frame lies on top of the fill; BeginPaint and
    // EndPaint bracket both.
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
    // The square is always 28 by 28 from Left and Top, matching the size the constructor gives,
    // whatever Width and Height later become.
    canvas.Rectangle(Rect{Left, Top, Left + 28, Top + 28});
    canvas.Restore();
}

} // namespace vantaro
