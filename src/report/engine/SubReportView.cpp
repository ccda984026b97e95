// TfrSubReportView: the sub-report object and the page it prints.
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

TfrSubReportView::TfrSubReportView() {
    TypeCode = gtSubReport;
    NamePrefix = "SubReport";
}

// SubPage is the zero-based index of the design page this object prints. The name is matched
// case-insensitively, and every other name falls through to TfrView.
void TfrSubReportView::SetProperty(const std::string& name, const Variant& value) {
    if (Upper(name) == "SUBPAGE") SubPage = value.ToInt();
    else TfrView::SetProperty(name, value);
}

Variant TfrSubReportView::GetProperty(const std::string& name) const {
    if (Upper(name) == "SUBPAGE") return SubPage;
    return TfrView::GetProperty(name);
}

// TfrPaintScope points PaintCanvas at this canvas and restores it on any exit. BeginPaint has to
// run before the background and frame are drawn, and EndPaint puts the unscaled geometry back
// afterwards.
void TfrSubReportView::Paint(Canvas& canvas) {
    const TfrPaintScope painting(*this, canvas);
    ApplyBandAlign();
    BeginPaint();
    PaintBackground();
    if (Designing()) {
        canvas.Save();
        canvas.SetFont(Font{"Arial", 8});
        std::string caption = "SubReport: Page" + std::to_string(SubPage + 1);
        // The caption uses the page's name only when SubPage is a valid index. Otherwise it shows
        // the number: SubPage 2 in a two-page report gives "SubReport: Page3".
        if (ParentPage && ParentPage->Report && SubPage >= 0 &&
            static_cast<std::size_t>(SubPage) < ParentPage->Report->Pages.Count())
            caption = "SubReport: " + ParentPage->Report->Pages[SubPage].Name;
        canvas.TextOut(Left + 2, Top + 2, caption, &PaintRect);
        canvas.Restore();
    }
    PaintFrame();
    EndPaint();
}

// SubPage comes after the base body, in the same order SaveToStream writes it. The two methods
// must change together.
void TfrSubReportView::LoadFromStream(FrReader& r, int v) {
    TfrView::LoadFromStream(r, v);
    SubPage = r.I32();
}

void TfrSubReportView::SaveToStream(FrWriter& w) {
    TfrView::SaveToStream(w);
    w.I32(SubPage);
}

} // namespace vantaro
