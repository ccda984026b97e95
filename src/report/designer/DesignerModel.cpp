// TfrDesignerModel: pages, selection, geometry and hit tests, keyboard moves, units and status texts.
#include "report/designer/DesignerModel.h"
#include "report/designer/DesignerModelRules.h"

#include "base/Rounding.h"
#include "base/TextOps.h"
#include "report/engine/StreamIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace vantaro {

using namespace designer_model;

// ---- model ----

TfrDesignerModel::TfrDesignerModel(TfrReport& report) : report_(report)
{
    // Page() indexes Pages by curPage_, which starts at 0, so the report must hold at least one
    // page before the next line uses it.
    if (report_.Pages.Count() == 0) report_.Pages.Add();
    report_.CurrentPage = &Page();
}

void TfrDesignerModel::Changed()
{
    // With no OnChanged hook set, notifications do nothing, so the model can be driven without a
    // window.
    if (OnChanged) OnChanged();
}

void TfrDesignerModel::Touch()
{
    // Touch marks the document dirty and then notifies. Selection and page switches call Changed
    // alone, so they leave Modified as it was.
    Modified = true;
    Changed();
}

TfrPage& TfrDesignerModel::Page() const { return report_.Pages[static_cast<std::size_t>(curPage_)]; }

void TfrDesignerModel::SetCurPage(int index)
{
    // Indexes outside the page list are ignored without notice, so curPage_ always names an
    // existing page.
    if (index < 0 || index >= static_cast<int>(report_.Pages.Count())) return;
    if (index != curPage_) {
        // Selection() and SelNum() look only at the current page, so the flags on the page being
        // left are cleared rather than kept out of view.
        for (auto& o : Page().Objects) o->Selected = false;
        curPage_ = index;
    }
    // This runs even when the index is unchanged, and any drag in progress is dropped.
    report_.CurrentPage = &Page();
    drag_ = Drag::None;
    Changed();
}

void TfrDesignerModel::ResetDocument()
{
    if (report_.Pages.Count() == 0) report_.Pages.Add();
    // Every page is deselected, not only the current one, so no page keeps a selection from before
    // the reset.
    for (const auto& page : report_.Pages)
        for (auto& o : page->Objects) o->Selected = false;
    curPage_ = 0;
    report_.CurrentPage = &Page();
    ClearUndo();
    tool_ = dtSelect;
    drag_ = Drag::None;
    Modified = false;
    Changed();
}

void TfrDesignerModel::AddPage()
{
    TfrPage& page = report_.Pages.Add();
    int index = static_cast<int>(report_.Pages.Count()) - 1;
    // The page is added before the options dialog so the dialog edits the real page. On cancel the
    // page is deleted again and only Changed is raised, so Modified stays as it was.
    if (EditPageOptions && !EditPageOptions(page)) {
        report_.Pages.Delete(static_cast<std::size_t>(index));
        Changed();
        return;
    }
    ClearUndo();
    SetCurPage(index);
    Touch();
}

void TfrDesignerModel::AddDialogPage()
{
    TfrPage& page = report_.Pages.Add();
    // A dialog page skips the page options dialog.
    page.PageType = ptDialog;
    ClearUndo();
    SetCurPage(static_cast<int>(report_.Pages.Count()) - 1);
    Touch();
}

bool TfrDesignerModel::IsSubReportPage(int index) const
{
    // Every page is scanned, including the page at the index itself.
    for (const auto& page : report_.Pages)
        for (const auto& o : page->Objects)
            if (o->TypeCode == gtSubReport && static_cast<const TfrSubReportView&>(*o).SubPage == index) return true;
    return false;
}

void TfrDesignerModel::DeletePage()
{
    // An unset Confirm hook counts as yes.
    if (Confirm && !Confirm("删除该页吗?", "确认")) return;
    // Undo entries store a page index, which the deletion below can shift, so the history is
    // dropped first.
    ClearUndo();
    if (report_.Pages.Count() > 1) {
        int removed = curPage_;
        for (auto& o : Page().Objects) o->Selected = false;
        // Sub-reports pointing past the removed page are moved down by one so they keep their
        // target. For example, removing page 1 turns SubPage 3 into 2.
        report_.Pages.Delete(static_cast<std::size_t>(removed));
        for (const auto& page : report_.Pages)
            for (auto& o : page->Objects)
                if (o->TypeCode == gtSubReport) {
                    auto& sub = static_cast<TfrSubReportView&>(*o);
                    if (sub.SubPage > removed) --sub.SubPage;
                }
        // After a deletion the first page becomes current, whichever page was removed.
        curPage_ = 0;
        report_.CurrentPage = &Page();
    } else {
        // The only page is emptied instead of deleted, so at least one page always remains.
        Page().Objects.clear();
    }
    Touch();
}

void TfrDesignerModel::MovePage(int from, int to)
{
    int n = static_cast<int>(report_.Pages.Count());
    if (from == to || from < 0 || to < 0 || from >= n || to >= n) return;
    for (auto& o : Page().Objects) o->Selected = false;
    report_.Pages.Move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    // Sub-reports keep pointing at the same pages.
    auto remap = [&](int i) {
        // Index remapping for a move: from 1 to 3, index 1 becomes 3 and indexes 2 and 3 become 1
        // and 2. From 3 to 1, index 3 becomes 1 and indexes 1 and 2 become 2 and 3.
        if (i == from) return to;
        if (from < to && i > from && i <= to) return i - 1;
        if (to < from && i >= to && i < from) return i + 1;
        return i;
    };
    for (const auto& page : report_.Pages)
        for (auto& o : page->Objects)
            if (o->TypeCode == gtSubReport) {
                auto& sub = static_cast<TfrSubReportView&>(*o);
                sub.SubPage = remap(sub.SubPage);
            }
    ClearUndo();
    // The moved page becomes the current page.
    curPage_ = to;
    report_.CurrentPage = &Page();
    Touch();
}

// ---- selection ----

std::vector<TfrView*> TfrDesignerModel::Selection() const
{
    // The result is in the page's object order, the same list that ObjectAt walks backwards.
    std::vector<TfrView*> s;
    for (const auto& o : Page().Objects)
        if (o->Selected) s.push_back(o.get());
    return s;
}

int TfrDesignerModel::SelNum() const
{
    int n = 0;
    for (const auto& o : Page().Objects) n += o->Selected ? 1 : 0;
    return n;
}

TfrView* TfrDesignerModel::CurrentObject() const
{
    auto s = Selection();
    // Returns null both when nothing is selected and when several objects are selected.
    return s.size() == 1 ? s.front() : nullptr;
}

void TfrDesignerModel::SelectAll()
{
    for (auto& o : Page().Objects) o->Selected = true;
    Changed();
}

void TfrDesignerModel::ClearSelection()
{
    for (auto& o : Page().Objects) o->Selected = false;
    referenceId_ = 0;
    Changed();
}

void TfrDesignerModel::SelectOnly(TfrView* view)
{
    // Passing null deselects everything and clears the reference object.
    for (auto& o : Page().Objects) o->Selected = o.get() == view;
    referenceId_ = view ? view->ObjectId : 0;
    Changed();
}

void TfrDesignerModel::SetSelected(TfrView* view, bool on)
{
    view->Selected = on;
    // Deselecting leaves referenceId_ unchanged.
    if (on) referenceId_ = view->ObjectId;
    Changed();
}

// ---- geometry ----

int TfrDesignerModel::Snap(int v) const
{
    // With the grid off (zero or negative), values pass through unchanged.
    if (GridSize <= 0) return v;
    // floor is used instead of integer division so negative values snap downward. With grid 4, -3
    // gives -4, where -3 / 4 * 4 would give 0.
    return static_cast<int>(std::floor(static_cast<double>(v) / GridSize)) * GridSize;
}

Rect TfrDesignerModel::SelectionBounds() const
{
    // With nothing selected the box stays all zero, so the status texts check SelNum first.
    Rect box{};
    bool first = true;
    for (TfrView* v : Selection()) {
        Rect r{v->Left, v->Top, v->Left + v->Width, v->Top + v->Height};
        // The first rectangle seeds the box so the zero-initialised bounds do not pull it toward
        // the origin.
        if (first) box = r;
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
        first = false;
    }
    return box;
}

// Bands are drawn across the whole page (vertical ones down the whole page) whatever their stored
// extent, so they are hit there too.
Rect designer_model::HitRect(const TfrView& v)
{
    if (IsBand(v) && v.ParentPage) {
        const PrnInfo& info = v.ParentPage->PrintAreaInfo;
        if (IsVerticalBand(KindOf(v))) return Rect{v.Left, 0, v.Left + v.Width + 1, info.Pgh};
        Rect r = v.ClipRegion(false);
        return Rect{0, r.top, info.Pgw + 1, r.bottom};
    }
    // Objects thinner than 3 pixels, such as lines, get a margin after normalising negative sizes.
    // For example, a line at 10,20 with width 50 and height 0 is hit within 7..64 by 17..24.
    if (v.Width < 3 || v.Height < 3) {
        Rect r = Normalized(Rect{v.Left, v.Top, v.Left + v.Width, v.Top + v.Height});
        return Rect{r.left - 3, r.top - 3, r.right + 4, r.bottom + 4};
    }
    return v.ClipRegion(false);
}

TfrView* TfrDesignerModel::ObjectAt(Point p) const
{
    const auto& objects = Page().Objects;
    // The walk runs from the end, so the object latest in the page list wins where objects
    // overlap.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (Contains(HitRect(**it), p)) return it->get();
    return nullptr;
}

TfrHandle TfrDesignerModel::HandleAt(Point p) const
{
    TfrView* v = CurrentObject();
    if (!v) return hNone;
    int l = v->Left, t = v->Top, r = v->Left + v->Width, b = v->Top + v->Height;
    if (IsBand(*v)) {
        // Horizontal bands are sized at their bottom edge, vertical ones at their right edge.
        if (IsVerticalBand(KindOf(*v))) return Near(p.x, r) ? hRight : hNone;
        return Near(p.y, b) ? hBottom : hNone;
    }
    // Corners are tested before edge midpoints, so on a small object where both are near the
    // point, the corner handle wins.
    int cx = l + v->Width / 2, cy = t + v->Height / 2;
    if (Near(p.x, l) && Near(p.y, t)) return hTopLeft;
    if (Near(p.x, r) && Near(p.y, t)) return hTopRight;
    if (Near(p.x, r) && Near(p.y, b)) return hBottomRight;
    if (Near(p.x, l) && Near(p.y, b)) return hBottomLeft;
    if (Near(p.x, cx) && Near(p.y, t)) return hTop;
    if (Near(p.x, r) && Near(p.y, cy)) return hRight;
    if (Near(p.x, cx) && Near(p.y, b)) return hBottom;
    if (Near(p.x, l) && Near(p.y, cy)) return hLeft;
    return hNone;
}

// ---- keyboard ----

TfrView* TfrDesignerModel::NearestObject(TfrArrow arrow) const
{
    TfrView* cur = CurrentObject();
    if (!cur) return nullptr;
    bool horizontal = arrow == TfrArrow::Left || arrow == TfrArrow::Right;
    // Along the arrow's axis: a0/a1 the selected object's near and far edges; perpendicular: p0/p1.
    int L = cur->Left, R = cur->Left + cur->Width, T = cur->Top, B = cur->Top + cur->Height;
    TfrView* best = nullptr;
    // The score is the perpendicular gap plus the distance along the arrow. Only scores under
    // 10000 qualify. Example: current 0..40 by 0..20, candidate left edge 60 and top/bottom
    // 30..50, pressing Right: perp 10, along 20, score 30.
    long long bestScore = 10000;
    for (const auto& o : Page().Objects) {
        // Selected objects and bands are never candidates.
        if (o->Selected || IsBand(*o)) continue;
        int l = o->Left, r = o->Left + o->Width, t = o->Top, b = o->Top + o->Height;
        long long perp = 0, along = 0;
        if (horizontal) {
            // Only objects whose leading edge lies beyond the current object's matching edge in
            // the arrow's direction are considered.
            if (arrow == TfrArrow::Right ? !(l > L) : !(r < R)) continue;
            if (b < T) perp = T - b;
            else if (t > B) perp = t - B;
            else perp = (t <= T && b >= B) ? 0 : t - T;
            if (arrow == TfrArrow::Right) along = l < R ? l - L : l - R;
            else along = r > L ? R - r : L - r;
        } else {
            if (arrow == TfrArrow::Down ? !(t > T) : !(b < B)) continue;
            if (r < L) perp = L - r;
            else if (l > R) perp = l - R;
            else perp = (l <= L && r >= R) ? 0 : l - L;
            if (arrow == TfrArrow::Down) along = t < B ? t - T : t - B;
            else along = b > T ? B - b : T - b;
        }
        long long score = perp + along;
        if (score < bestScore) {
            bestScore = score;
            best = o.get();
        }
    }
    return best;
}

void TfrDesignerModel::ArrowKey(TfrArrow arrow, TfrKeyMods mods)
{
    int dx = arrow == TfrArrow::Left ? -1 : arrow == TfrArrow::Right ? 1 : 0;
    int dy = arrow == TfrArrow::Up ? -1 : arrow == TfrArrow::Down ? 1 : 0;
    // Ctrl moves the selection one pixel and records an undo entry first.
    if (mods.Ctrl) {
        if (SelNum() == 0) return;
        AddUndo(acEdit);
        MoveSelection(dx, dy);
        Touch();
        return;
    }
    // Shift resizes objects that may be sized by one pixel. Objects that may only be moved are
    // moved instead.
    if (mods.Shift) {
        if (SelNum() == 0) return;
        AddUndo(acEdit);
        for (TfrView* v : Selection()) {
            if (Sizable(*v)) {
                v->Width += dx;
                v->Height += dy;
            } else if (Movable(*v)) {
                v->Left += dx;
                v->Top += dy;
            }
        }
        Touch();
        return;
    }
    TfrView* cur = CurrentObject();
    if (!cur) return;
    TfrView* near = NearestObject(arrow);
    if (!near) return;
    // A plain arrow key passes the selection to the nearest object.
    if (!mods.Alt) {
        SelectOnly(near);
        return;
    }
    // Alt pushes the current object against its neighbour. Example: pressing Right with Left 10,
    // Width 30 and the neighbour's left edge at 80 sets Left to 50. When the two overlap on that
    // axis, nothing moves.
    if (!Movable(*cur)) return;
    int L = cur->Left, R = cur->Left + cur->Width, T = cur->Top, B = cur->Top + cur->Height;
    int l = near->Left, r = near->Left + near->Width, t = near->Top, b = near->Top + near->Height;
    int nl = L, nt = T;
    switch (arrow) {
    case TfrArrow::Right: if (l < R) return; nl = l - cur->Width; break;
    case TfrArrow::Left: if (r > L) return; nl = r; break;
    case TfrArrow::Down: if (t < B) return; nt = t - cur->Height; break;
    case TfrArrow::Up: if (b > T) return; nt = b; break;
    }
    // The undo entry is recorded only after the checks pass, so a refused move leaves no entry.
    AddUndo(acEdit);
    cur->Left = nl;
    cur->Top = nt;
    Touch();
}

// ---- units and status ----

std::string TfrDesignerModel::UnitName() const
{
    // Units 0 is pixels, 1 is millimetres, 2 is inches. Any other value is treated as pixels.
    switch (Units) {
    case 1: return "MM";
    case 2: return "英寸";
    default: return "象素";
    }
}

std::string TfrDesignerModel::FormatUnits(int pixels) const
{
    if (Units == 0) return std::to_string(pixels);
    // The scale is 18 pixels per 5 mm. For example, 36 pixels gives "10.00" in millimetres and
    // "0.39" in inches.
    double v = pixels / 18.0 * 5.0;
    if (Units == 2) v /= 25.4;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

int TfrDesignerModel::ParseUnits(double value) const
{
    // The inverse of FormatUnits, rounded to whole pixels. For example, 10 mm gives 36 and 1 inch
    // gives 91.
    if (Units == 1) return RoundInt(value / 5.0 * 18.0);
    if (Units == 2) return RoundInt(value * 25.4 / 5.0 * 18.0);
    return RoundInt(value);
}

std::string TfrDesignerModel::StatusPosition() const
{
    // With nothing selected the text is empty, which also avoids showing the all-zero box.
    if (SelNum() == 0) return {};
    Rect box = SelectionBounds();
    return FormatUnits(box.left) + "; " + FormatUnits(box.top);
}

std::string TfrDesignerModel::StatusSize() const
{
    if (SelNum() == 0) return {};
    Rect box = SelectionBounds();
    // During a scale drag, the size shows the current width as a percentage of the width at drag
    // start. A box of 100 stretched to 150 shows "150%".
    if (drag_ == Drag::Scale && scaleBox_.Width() > 0)
        return std::to_string(RoundInt(box.Width() * 100.0 / scaleBox_.Width())) + "%";
    return FormatUnits(box.Width()) + "; " + FormatUnits(box.Height());
}

std::string TfrDesignerModel::StatusObject() const
{
    TfrView* v = CurrentObject();
    if (!v) return {};
    // A band shows its kind name. Any other object shows its first memo line, or nothing when the
    // memo is empty.
    if (IsBand(*v)) return v->Name + ": " + BandKindName(KindOf(*v));
    return v->Name + ": " + (v->Memo.empty() ? std::string() : v->Memo.front());
}

} // namespace vantaro
