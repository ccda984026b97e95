// TfrDesignerModel's mouse tool and insertion: pressing, dragging and releasing on the page, new objects.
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

// ---- tools and mouse ----

void TfrDesignerModel::SetTool(TfrDesignerTool tool, bool sticky)
{
    // A sticky tool stays chosen after each insertion; otherwise MouseUp returns to dtSelect
    // unless Shift is held at release.
    tool_ = tool;
    stickyTool_ = sticky;
    Changed();
}

void TfrDesignerModel::Escape()
{
    // Only a drag that already changed something has an undo step, because MouseMove records it
    // just before the first applied step. Clearing redo_ afterwards leaves nothing from the
    // cancelled drag to redo.
    if (drag_ != Drag::None && dragRecorded_) {
        // A cancelled drag puts back what it changed.
        Undo();
        redo_.clear();
    }
    drag_ = Drag::None;
    tool_ = dtSelect;
    ClearSelection();
}

std::optional<Rect> TfrDesignerModel::DragRect() const
{
    // The rectangle is normalised so that dragging up and to the left still gives positive
    // extents. For example, a start of (50,40) and a current point of (10,20) give {10,20,50,40}.
    if (drag_ != Drag::Rubber && drag_ != Drag::Insert) return std::nullopt;
    return Normalized(Rect{dragStart_.x, dragStart_.y, dragNow_.x, dragNow_.y});
}

void TfrDesignerModel::MouseDown(Point p, TfrKeyMods mods)
{
    // MouseMove ignores its own modifiers, so the Alt state at the press decides grid snapping for
    // the whole drag.
    dragAlt_ = mods.Alt;
    dragRecorded_ = false;
    // dragLast_ keeps the raw press point even when dragStart_ is snapped below. MouseUp uses it
    // to tell a click from a drag.
    dragStart_ = dragLast_ = dragNow_ = p;
    if (tool_ != dtSelect) {
        // This is an exclusive-or: holding Alt turns snapping off when GridAlign is on, and on
        // when it is off.
        bool grid = GridAlign != mods.Alt;
        if (grid) {
            bool onEdge = false;
            // A line started exactly on an edge of a non-band object keeps the unsnapped point, so
            // the line starts on that edge. The +1 lets the press count when it falls on the far
            // right or bottom edge.
            if (tool_ == dtLine)
                for (const auto& o : Page().Objects)
                    if (!IsBand(*o) && ((p.x == o->Left || p.x == o->Left + o->Width) ||
                                        (p.y == o->Top || p.y == o->Top + o->Height)) &&
                        Contains(Rect{o->Left, o->Top, o->Left + o->Width + 1, o->Top + o->Height + 1}, p))
                        onEdge = true;
            if (!onEdge) dragStart_ = dragNow_ = Point{Snap(p.x), Snap(p.y)};
        }
        drag_ = Drag::Insert;
        return;
    }
    // With Ctrl the current selection is not cleared. MouseUp only sets Selected, so the box adds
    // to what is already selected.
    if (mods.Ctrl) {
        drag_ = Drag::Rubber;
        return;
    }
    // Handles of a single selection, the scaling handle of a group, a shared edge.
    TfrHandle h = HandleAt(p);
    if (h != hNone) {
        drag_ = Drag::Resize;
        dragHandle_ = h;
        return;
    }
    auto sel = Selection();
    if (sel.size() > 1) {
        Rect box = SelectionBounds();
        // Near accepts the pointer from 2 before to 3 after the group's bottom-right corner.
        if (Near(p.x, box.right) && Near(p.y, box.bottom)) {
            drag_ = Drag::Scale;
            scaleBox_ = box;
            scaleOrig_.clear();
            // Each Rect stores left, top, width and height in its four fields, in Selection()
            // order. MouseMove pairs them with the selection by index.
            for (TfrView* v : sel) scaleOrig_.push_back(Rect{v->Left, v->Top, v->Width, v->Height});
            return;
        }
        // The press must be within 2 of the x where a's right edge meets b's left edge. It must
        // also lie inside the vertical overlap of the two objects, widened by 2 above and below.
        for (TfrView* a : sel)
            for (TfrView* b : sel)
                if (a != b && !IsBand(*a) && !IsBand(*b) && a->Left + a->Width == b->Left &&
                    std::abs(p.x - b->Left) <= 2 && p.y >= std::max(a->Top, b->Top) - 2 &&
                    p.y <= std::min(a->Top + a->Height, b->Top + b->Height) + 2) {
                    drag_ = Drag::Edge;
                    // Object ids are stored instead of pointers, and MouseMove looks both objects
                    // up again on every step.
                    edgeLeftId_ = a->ObjectId;
                    edgeRightId_ = b->ObjectId;
                    return;
                }
    }
    TfrView* hit = ObjectAt(p);
    // A press on empty page space drops the selection and starts a rubber band.
    if (!hit) {
        ClearSelection();
        drag_ = Drag::Rubber;
        return;
    }
    // Shift only toggles the hit object's selection; no drag follows.
    if (mods.Shift) {
        SetSelected(hit, !hit->Selected);
        drag_ = Drag::None;
        return;
    }
    // A press on an object that is already selected keeps the group and makes the hit object the
    // reference.
    if (!hit->Selected) SelectOnly(hit);
    else {
        referenceId_ = hit->ObjectId;
        Changed();
    }
    // A single band carries what lies completely inside it once it is dragged; a click alone leaves
    // the band selected by itself, so the inspector shows the band's own values.
    carryBandId_ = IsBand(*hit) && SelNum() == 1 && Movable(*hit) && !mods.Alt ? hit->ObjectId : 0;
    drag_ = Drag::Move;
}

// Bands move along one axis only: vertical bands move sideways and all others move up or down.
// Objects that are not movable are skipped.
void TfrDesignerModel::MoveSelection(int dx, int dy)
{
    for (TfrView* v : Selection()) {
        if (!Movable(*v)) continue;
        if (IsBand(*v)) {
            if (IsVerticalBand(KindOf(*v))) v->Left += dx;
            else v->Top += dy;
        } else {
            v->Left += dx;
            v->Top += dy;
        }
    }
}

// Handles on the left or top move the origin and shrink the size by the same amount, so the
// opposite edge stays put. For example, hLeft with dx 5 on Left 10 and Width 50 gives Left 15 and
// Width 45, and the right edge stays at 60. Sizes may turn negative here; MouseMove flips them.
void TfrDesignerModel::ResizeBy(TfrView& v, TfrHandle h, int dx, int dy)
{
    switch (h) {
    case hTopLeft: v.Left += dx; v.Width -= dx; v.Top += dy; v.Height -= dy; break;
    case hTop: v.Top += dy; v.Height -= dy; break;
    case hTopRight: v.Width += dx; v.Top += dy; v.Height -= dy; break;
    case hRight: v.Width += dx; break;
    case hBottomRight: v.Width += dx; v.Height += dy; break;
    case hBottom: v.Height += dy; break;
    case hBottomLeft: v.Left += dx; v.Width -= dx; v.Height += dy; break;
    case hLeft: v.Left += dx; v.Width -= dx; break;
    default: break;
    }
}

void TfrDesignerModel::MouseMove(Point p, TfrKeyMods)
{
    // During a rubber or insert drag only the current point changes, and the model is just redrawn
    // until release.
    dragNow_ = p;
    if (drag_ == Drag::Rubber || drag_ == Drag::Insert) {
        Changed();
        return;
    }
    if (drag_ == Drag::None) return;
    // The delta is measured from dragLast_, which advances only by the step actually applied. Any
    // remainder cut off by the grid therefore carries over to the next move.
    int dx = p.x - dragLast_.x, dy = p.y - dragLast_.y;
    bool grid = GridAlign != dragAlt_;
    // A move smaller than one cell on both axes is ignored, and larger ones are cut toward zero to
    // whole cells. For example, with GridSize 4, dx 7 becomes 4 and dx -7 becomes -4. Scaling is
    // exempt because it works from the absolute offset since the press.
    if (grid && GridSize > 0 && drag_ != Drag::Scale) {
        if (std::abs(dx) < GridSize && std::abs(dy) < GridSize) return;
        dx -= dx % GridSize;
        dy -= dy % GridSize;
    }
    if (dx == 0 && dy == 0) return;
    // The first applied step of a band drag selects every non-band object lying in the band.
    // Zeroing carryBandId_ makes this happen only once. For horizontal bands the right edge is not
    // tested.
    if (drag_ == Drag::Move && carryBandId_) {
        const int at = FindById(carryBandId_);
        carryBandId_ = 0;
        if (at >= 0) {
            const TfrView* band = Page().Objects[static_cast<std::size_t>(at)].get();
            for (auto& o : Page().Objects)
                if (!IsBand(*o) && o->Left >= band->Left && o->Top >= band->Top &&
                    o->Top + o->Height <= band->Top + band->Height &&
                    (!IsVerticalBand(KindOf(*band)) || o->Left + o->Width <= band->Left + band->Width))
                    o->Selected = true;
        }
    }
    // One undo record covers the whole drag and is taken before its first change, which is what
    // Escape relies on.
    if (!dragRecorded_) {
        AddUndo(acEdit);
        dragRecorded_ = true;
    }
    dragLast_.x += dx;
    dragLast_.y += dy;
    switch (drag_) {
    case Drag::Move:
        MoveSelection(dx, dy);
        break;
    case Drag::Resize: {
        TfrView* v = CurrentObject();
        if (!v || !Sizable(*v)) break;
        ResizeBy(*v, dragHandle_, dx, dy);
        // Past the opposite edge the object flips and the drag goes on from the opposite handle.
        if (v->Width < 0) {
            v->Left += v->Width;
            v->Width = -v->Width;
            static const TfrHandle flipX[] = {hNone, hTopRight, hTop, hTopLeft, hLeft, hBottomLeft, hBottom,
                                              hBottomRight, hRight};
            dragHandle_ = flipX[dragHandle_];
        }
        if (v->Height < 0) {
            v->Top += v->Height;
            v->Height = -v->Height;
            static const TfrHandle flipY[] = {hNone, hBottomLeft, hBottom, hBottomRight, hRight, hTopRight, hTop,
                                              hTopLeft, hLeft};
            dragHandle_ = flipY[dragHandle_];
        }
        break;
    }
    case Drag::Scale: {
        // Scale factors come from the pointer offset since the press. For example, with a box 100
        // wide and the pointer 50 further right, sx is 1.5: an object 20 from the box's left moves
        // to 30, and a width of 10 becomes 15. Factors are clamped at 0, and max(1, ...) avoids
        // division by zero.
        int w0 = std::max(1, scaleBox_.Width()), h0 = std::max(1, scaleBox_.Height());
        double sx = std::max(0.0, static_cast<double>(w0 + p.x - dragStart_.x) / w0);
        double sy = std::max(0.0, static_cast<double>(h0 + p.y - dragStart_.y) / h0);
        auto sel = Selection();
        // This pairing relies on Selection() returning the same order as at the press.
        for (std::size_t i = 0; i < sel.size() && i < scaleOrig_.size(); ++i) {
            TfrView* v = sel[i];
            if (!Sizable(*v)) continue;
            const Rect& o = scaleOrig_[i];  // left, top, width, height
            v->Left = scaleBox_.left + RoundInt((o.left - scaleBox_.left) * sx);
            v->Top = scaleBox_.top + RoundInt((o.top - scaleBox_.top) * sy);
            v->Width = RoundInt(o.right * sx);
            v->Height = RoundInt(o.bottom * sy);
        }
        break;
    }
    case Drag::Edge: {
        const int li = FindById(edgeLeftId_), ri = FindById(edgeRightId_);
        if (li < 0 || ri < 0) break;
        TfrView* left = Page().Objects[static_cast<std::size_t>(li)].get();
        TfrView* right = Page().Objects[static_cast<std::size_t>(ri)].get();
        // The shared edge moves only while both widths stay at zero or more. When it moves, the
        // left object widens and the right one shifts and narrows by the same dx.
        if (Sizable(*left) && Sizable(*right) && left->Width + dx >= 0 && right->Width - dx >= 0) {
            left->Width += dx;
            right->Left += dx;
            right->Width -= dx;
        }
        break;
    }
    default:
        break;
    }
    Touch();
}

void TfrDesignerModel::MouseUp(Point p, TfrKeyMods mods)
{
    // Clearing carryBandId_ here means a band that was clicked but not moved never selects its
    // contents.
    dragNow_ = p;
    Drag drag = drag_;
    drag_ = Drag::None;
    carryBandId_ = 0;
    if (drag == Drag::Rubber) {
        Rect r = Normalized(Rect{dragStart_.x, dragStart_.y, p.x, p.y});
        // The +1 makes even a zero-size click box overlap objects, since Intersects uses strict
        // comparisons.
        r.right += 1;
        r.bottom += 1;
        bool any = false;
        for (auto& o : Page().Objects)
            if (!IsBand(*o) && Intersects(HitRect(*o), r)) {
                o->Selected = true;
                any = true;
            }
        // Bands are picked only when the box touched no other object, so a box over a band's
        // contents selects the contents rather than the band.
        if (!any)
            for (auto& o : Page().Objects)
                if (IsBand(*o) && Intersects(HitRect(*o), r)) o->Selected = true;
        Changed();
        return;
    }
    if (drag == Drag::Insert) {
        TfrDesignerTool tool = tool_;
        Rect r{dragStart_.x, dragStart_.y, p.x, p.y};
        // Lines keep the press-to-release direction. Other tools treat a release under 2 away from
        // the raw press point as a click, and the resulting zero-size rectangle makes Insert use a
        // default size.
        if (tool != dtLine) {
            r = Normalized(r);
            // dragLast_ keeps the unsnapped press point: a click without dragging.
            if (std::abs(p.x - dragLast_.x) < 2 && std::abs(p.y - dragLast_.y) < 2)
                r = Rect{dragStart_.x, dragStart_.y, dragStart_.x, dragStart_.y};
        }
        Insert(tool, r);
        if (!stickyTool_ && !mods.Shift) tool_ = dtSelect;
        Changed();
        return;
    }
    if (drag != Drag::None) Changed();
}

// ---- insertion ----

Point TfrDesignerModel::DefaultTextSize() const
{
    // Height follows the default font size: 20 for sizes 12 to 13, 24 for 14 to 16, and 18
    // otherwise. The width is 108, a multiple of 18, on an 18 grid and 96 otherwise.
    int h = 18;
    if (Defaults.FontSize == 12 || Defaults.FontSize == 13) h = 20;
    else if (Defaults.FontSize >= 14 && Defaults.FontSize <= 16) h = 24;
    return Point{GridSize == 18 ? 108 : 96, h};
}

std::vector<bool> TfrDesignerModel::EnabledBandKinds() const
{
    // There are kinds 0 to 21, matching the range InsertBand accepts. A kind that does not repeat
    // is disabled once the page has one. Subreport pages also exclude kinds 0 to 3 and 14 to 17.
    std::vector<bool> enabled(22, true);
    bool subPage = IsSubReportPage(curPage_);
    for (int k = 0; k < 22; ++k) {
        if (!BandKindRepeats(k))
            for (const auto& o : Page().Objects)
                if (IsBand(*o) && KindOf(*o) == k) enabled[static_cast<std::size_t>(k)] = false;
        if (subPage && ((k >= 0 && k <= 3) || (k >= 14 && k <= 17))) enabled[static_cast<std::size_t>(k)] = false;
    }
    return enabled;
}

void TfrDesignerModel::ApplyDefaults(TfrView& v, bool line)
{
    // Lines keep their own frame type and fill colour and take LineWidth instead of FrameWidth.
    v.FrameTyp = static_cast<std::uint16_t>(line ? v.FrameTyp : Defaults.FrameTyp);
    v.FrameWidth = line ? Defaults.LineWidth : Defaults.FrameWidth;
    v.FrameColor = Defaults.FrameColor;
    v.FrameStyle = static_cast<std::uint16_t>(Defaults.FrameStyle);
    if (!line) v.FillColor = Defaults.FillColor;
    if (v.TypeCode == gtMemo) {
        auto& m = static_cast<TfrMemoView&>(v);
        m.MemoFont.name = Defaults.FontName;
        m.MemoFont.size = Defaults.FontSize;
        m.MemoFont.color = Defaults.FontColor;
        m.MemoFont.charset = Defaults.FontCharset;
        ApplyStoredFontStyle(m.MemoFont, Defaults.FontStyle);
        m.Alignment = Defaults.Alignment;
    }
}

void TfrDesignerModel::Place(TfrView* v)
{
    v->CreateUniqueName();
    for (auto& o : Page().Objects) o->Selected = false;
    v->Selected = true;
    referenceId_ = v->ObjectId;
    // The new object is already in the list, so it is moved into its band-order slot before the
    // insertion is recorded.
    RestoreBandOrder();
    InsertUndo(acInsert, {v});
    Touch();
}

TfrBandView* TfrDesignerModel::InsertBand(int kind, Rect r)
{
    if (kind < 0 || kind > 21) return nullptr;
    std::unique_ptr<TfrView> view = frCreateObject(gtBand);  // frCreateObject hands out the identifier
    auto* band = static_cast<TfrBandView*>(view.get());
    band->SetBandType(kind);
    band->NamePrefix = BandNamePrefix(kind);
    // A zero-size rectangle gives a 36 by 36 band. A vertical band nearly as wide as the page is
    // cut to 40 wide.
    int w = r.Width() == 0 && r.Height() == 0 ? 36 : r.Width();
    int h = r.Width() == 0 && r.Height() == 0 ? 36 : r.Height();
    if (IsVerticalBand(kind) && w > Page().PixelWidth() - 10) w = 40;
    band->SetBounds(r.left, r.top, w, h);
    // This runs before Add, so any reorder of the existing page is recorded as its own undo step
    // ahead of the insertion.
    EnsureBandOrder();
    auto* b = static_cast<TfrBandView*>(Page().Add(std::move(view)));
    Place(b);
    return b;
}

TfrView* TfrDesignerModel::Insert(TfrDesignerTool tool, Rect r)
{
    if (tool == dtSelect) return nullptr;
    if (tool == dtBand) {
        std::vector<bool> enabled = EnabledBandKinds();
        int kind = -1;
        // The first enabled kind is the proposal. ChooseBandKind may change it or return false to
        // cancel. Without an enabled kind, nothing is inserted.
        for (int k = 0; k < 22 && kind < 0; ++k)
            if (enabled[static_cast<std::size_t>(k)]) kind = k;
        if (ChooseBandKind && !ChooseBandKind(enabled, kind)) return nullptr;
        if (kind < 0 || kind > 21 || !enabled[static_cast<std::size_t>(kind)]) return nullptr;
        return InsertBand(kind, r);
    }
    std::unique_ptr<TfrView> v;
    switch (tool) {
    case dtText: v = frCreateObject(gtMemo); break;
    case dtPicture: v = frCreateObject(gtPicture); break;
    case dtSubReport: v = frCreateObject(gtSubReport); break;
    case dtLine: v = frCreateObject(gtLine); break;
    default: return nullptr;
    }
    bool line = tool == dtLine;
    if (line) {
        // Lines go from press to release; negative extents are normalised.
        v->SetBounds(std::min(r.left, r.right), std::min(r.top, r.bottom), std::abs(r.Width()), std::abs(r.Height()));
    } else if (r.Width() == 0 && r.Height() == 0) {
        // A click without a drag gives text the default text size and other tools 36 by 36.
        Point size = tool == dtText ? DefaultTextSize() : Point{36, 36};
        v->SetBounds(r.left, r.top, size.x, size.y);
    } else {
        r = Normalized(r);
        v->SetBounds(r.left, r.top, r.Width(), r.Height());
    }
    ApplyDefaults(*v, line);
    if (tool == dtSubReport) {
        // A subreport gets a new page appended to the report, and SubPage holds that last page's
        // index.
        report_.Pages.Add();
        static_cast<TfrSubReportView&>(*v).SubPage = static_cast<int>(report_.Pages.Count()) - 1;
    }
    EnsureBandOrder();
    TfrView* placed = Page().Add(std::move(v));
    Place(placed);
    // The editor opens only when the option is on and a callback is set. It also needs a page that
    // is not a dialog and an object that is not a subreport.
    if (EditAfterInsert && ShowEditor && Page().PageType != ptDialog && tool != dtSubReport) ShowEditor(*placed);
    return placed;
}

Rect TfrDesignerModel::FieldDropRect(Point p) const
{
    // The field lands 4 above and left of the pointer and snaps only when GridAlign is on, since
    // no Alt state applies here.
    int x = p.x - 4, y = p.y - 4;
    if (GridAlign) {
        x = Snap(x);
        y = Snap(y);
    }
    Point size = DefaultTextSize();
    return Rect{x, y, x + size.x, y + size.y};
}

TfrView* TfrDesignerModel::InsertField(Point p, const std::string& reference)
{
    Rect r = FieldDropRect(p);
    bool edit = EditAfterInsert;
    // The editor stays closed for dropped fields. The option is restored on both the normal and
    // the exception path.
    EditAfterInsert = false;
    TfrView* v = nullptr;
    try {
        v = Insert(dtText, Rect{r.left, r.top, r.left, r.top});
    } catch (...) {
        EditAfterInsert = edit;
        throw;
    }
    EditAfterInsert = edit;
    // The memo holds the reference in square brackets, for example "[Name]" for the reference
    // Name.
    if (v) v->Memo = {"[" + reference + "]"};
    SetTool(dtSelect);
    Changed();
    return v;
}

void TfrDesignerModel::EnsureBandOrder()
{
    // A template from elsewhere may mix bands and objects. Putting it in order is a reorder of its own,
    // recorded first, so undoing the insertion and then the reorder gives the page back as it was.
    const auto& objects = Page().Objects;
    // The page's pointer order is snapped before sorting so it can be compared afterwards. When
    // the order changed, the record stores each object's id with its former index.
    std::vector<TfrView*> before;
    for (const auto& o : objects) before.push_back(o.get());
    RestoreBandOrder();
    bool same = true;
    for (std::size_t i = 0; i < objects.size(); ++i) same = same && objects[i].get() == before[i];
    if (same) return;
    TfrUndoRec rec;
    rec.Action = acZOrder;
    rec.Page = curPage_;
    for (std::size_t i = 0; i < before.size(); ++i) rec.Objects.push_back({before[i]->ObjectId, static_cast<int>(i), {}});
    redo_.clear();
    Push(undo_, std::move(rec));
}

void TfrDesignerModel::RestoreBandOrder()
{
    auto& objects = Page().Objects;
    // Overlay bands rank first, then other horizontal bands, then vertical bands, then all other
    // objects. The stable sort keeps the existing order within each rank.
    auto rank = [](const std::unique_ptr<TfrView>& o) {
        if (!IsBand(*o)) return 3;
        int k = KindOf(*o);
        if (k == btOverlay) return 0;
        return IsVerticalBand(k) ? 2 : 1;
    };
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
}

} // namespace vantaro
