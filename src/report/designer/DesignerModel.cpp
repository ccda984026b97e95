#include "report/designer/DesignerModel.h"

#include "base/Rounding.h"
#include "base/TextOps.h"
#include "report/engine/StreamIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace vantaro {

namespace {

int RoundInt(double v) { return static_cast<int>(RoundHalfEven(v)); }

bool IsBand(const TfrView& v) { return v.TypeCode == gtBand; }
int KindOf(const TfrView& v) { return static_cast<const TfrBandView&>(v).BandType(); }

bool Intersects(const Rect& a, const Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Contains(const Rect& r, Point p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

Rect Normalized(Rect r)
{
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

// Within the handle's reach: between the coordinate − 2 and + 3.
bool Near(int v, int at) { return v >= at - 2 && v <= at + 3; }

} // namespace

// ---- object copies and the clipboard ----

std::string frWriteObjectCopy(TfrView& view)
{
    FrWriter w;
    w.U8(view.TypeCode);
    w.String(view.ClassName());
    std::uint8_t mode = view.WriteMode;
    view.WriteMode = 0;
    view.SaveToStream(w);
    view.WriteMode = mode;
    return w.Data();
}

std::unique_ptr<TfrView> frReadObjectCopy(std::string_view copy)
{
    FrReader r(copy);
    int type = r.U8();
    std::string className = r.NewString();
    std::unique_ptr<TfrView> v = frCreateObject(type, className);
    v->LoadFromStream(r, kStreamVersion);
    return v;
}

std::vector<std::string>& frClipboard()
{
    static std::vector<std::string> clipboard;
    return clipboard;
}

bool BandKindRepeats(int kind) { return (kind >= 4 && kind <= 12) || kind == 16 || kind == 17 || kind == 21; }

std::string BandNamePrefix(int kind)
{
    std::string name = BandKindName(kind);
    std::size_t blank = name.find(' ');
    if (blank == std::string::npos) return name;
    name.erase(blank, 1);
    if (blank < name.size() && name[blank] >= 'a' && name[blank] <= 'z') name[blank] = static_cast<char>(name[blank] - 32);
    return name;
}

// ---- model ----

TfrDesignerModel::TfrDesignerModel(TfrReport& report) : report_(report)
{
    if (report_.Pages.Count() == 0) report_.Pages.Add();
    report_.CurrentPage = &Page();
}

void TfrDesignerModel::Changed()
{
    if (OnChanged) OnChanged();
}

void TfrDesignerModel::Touch()
{
    Modified = true;
    Changed();
}

TfrPage& TfrDesignerModel::Page() const { return report_.Pages[static_cast<std::size_t>(curPage_)]; }

void TfrDesignerModel::SetCurPage(int index)
{
    if (index < 0 || index >= static_cast<int>(report_.Pages.Count())) return;
    if (index != curPage_) {
        for (auto& o : Page().Objects) o->Selected = false;
        curPage_ = index;
    }
    report_.CurrentPage = &Page();
    drag_ = Drag::None;
    Changed();
}

void TfrDesignerModel::ResetDocument()
{
    if (report_.Pages.Count() == 0) report_.Pages.Add();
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
    page.PageType = ptDialog;
    ClearUndo();
    SetCurPage(static_cast<int>(report_.Pages.Count()) - 1);
    Touch();
}

bool TfrDesignerModel::IsSubReportPage(int index) const
{
    for (const auto& page : report_.Pages)
        for (const auto& o : page->Objects)
            if (o->TypeCode == gtSubReport && static_cast<const TfrSubReportView&>(*o).SubPage == index) return true;
    return false;
}

void TfrDesignerModel::DeletePage()
{
    if (Confirm && !Confirm("删除该页吗?", "确认")) return;
    ClearUndo();
    if (report_.Pages.Count() > 1) {
        int removed = curPage_;
        for (auto& o : Page().Objects) o->Selected = false;
        report_.Pages.Delete(static_cast<std::size_t>(removed));
        for (const auto& page : report_.Pages)
            for (auto& o : page->Objects)
                if (o->TypeCode == gtSubReport) {
                    auto& sub = static_cast<TfrSubReportView&>(*o);
                    if (sub.SubPage > removed) --sub.SubPage;
                }
        curPage_ = 0;
        report_.CurrentPage = &Page();
    } else {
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
    curPage_ = to;
    report_.CurrentPage = &Page();
    Touch();
}

// ---- selection ----

std::vector<TfrView*> TfrDesignerModel::Selection() const
{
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
    for (auto& o : Page().Objects) o->Selected = o.get() == view;
    referenceId_ = view ? view->ObjectId : 0;
    Changed();
}

void TfrDesignerModel::SetSelected(TfrView* view, bool on)
{
    view->Selected = on;
    if (on) referenceId_ = view->ObjectId;
    Changed();
}

// ---- geometry ----

int TfrDesignerModel::Snap(int v) const
{
    if (GridSize <= 0) return v;
    return static_cast<int>(std::floor(static_cast<double>(v) / GridSize)) * GridSize;
}

Rect TfrDesignerModel::SelectionBounds() const
{
    Rect box{};
    bool first = true;
    for (TfrView* v : Selection()) {
        Rect r{v->Left, v->Top, v->Left + v->Width, v->Top + v->Height};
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
static Rect HitRect(const TfrView& v)
{
    if (IsBand(v) && v.ParentPage) {
        const PrnInfo& info = v.ParentPage->PrintAreaInfo;
        if (IsVerticalBand(KindOf(v))) return Rect{v.Left, 0, v.Left + v.Width + 1, info.Pgh};
        Rect r = v.ClipRegion(false);
        return Rect{0, r.top, info.Pgw + 1, r.bottom};
    }
    if (v.Width < 3 || v.Height < 3) {
        Rect r = Normalized(Rect{v.Left, v.Top, v.Left + v.Width, v.Top + v.Height});
        return Rect{r.left - 3, r.top - 3, r.right + 4, r.bottom + 4};
    }
    return v.ClipRegion(false);
}

TfrView* TfrDesignerModel::ObjectAt(Point p) const
{
    const auto& objects = Page().Objects;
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

// ---- tools and mouse ----

void TfrDesignerModel::SetTool(TfrDesignerTool tool, bool sticky)
{
    tool_ = tool;
    stickyTool_ = sticky;
    Changed();
}

void TfrDesignerModel::Escape()
{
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
    if (drag_ != Drag::Rubber && drag_ != Drag::Insert) return std::nullopt;
    return Normalized(Rect{dragStart_.x, dragStart_.y, dragNow_.x, dragNow_.y});
}

void TfrDesignerModel::MouseDown(Point p, TfrKeyMods mods)
{
    dragAlt_ = mods.Alt;
    dragRecorded_ = false;
    dragStart_ = dragLast_ = dragNow_ = p;
    if (tool_ != dtSelect) {
        bool grid = GridAlign != mods.Alt;
        if (grid) {
            bool onEdge = false;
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
        if (Near(p.x, box.right) && Near(p.y, box.bottom)) {
            drag_ = Drag::Scale;
            scaleBox_ = box;
            scaleOrig_.clear();
            for (TfrView* v : sel) scaleOrig_.push_back(Rect{v->Left, v->Top, v->Width, v->Height});
            return;
        }
        for (TfrView* a : sel)
            for (TfrView* b : sel)
                if (a != b && !IsBand(*a) && !IsBand(*b) && a->Left + a->Width == b->Left &&
                    std::abs(p.x - b->Left) <= 2 && p.y >= std::max(a->Top, b->Top) - 2 &&
                    p.y <= std::min(a->Top + a->Height, b->Top + b->Height) + 2) {
                    drag_ = Drag::Edge;
                    edgeLeftId_ = a->ObjectId;
                    edgeRightId_ = b->ObjectId;
                    return;
                }
    }
    TfrView* hit = ObjectAt(p);
    if (!hit) {
        ClearSelection();
        drag_ = Drag::Rubber;
        return;
    }
    if (mods.Shift) {
        SetSelected(hit, !hit->Selected);
        drag_ = Drag::None;
        return;
    }
    if (!hit->Selected) SelectOnly(hit);
    else {
        referenceId_ = hit->ObjectId;
        Changed();
    }
    // A single band carries what lies completely inside it.
    if (IsBand(*hit) && SelNum() == 1 && Movable(*hit) && !mods.Alt) {
        for (auto& o : Page().Objects)
            if (!IsBand(*o) && o->Left >= hit->Left - 0 && o->Top >= hit->Top &&
                o->Top + o->Height <= hit->Top + hit->Height &&
                (!IsVerticalBand(KindOf(*hit)) || o->Left + o->Width <= hit->Left + hit->Width))
                o->Selected = true;
    }
    drag_ = Drag::Move;
}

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
    dragNow_ = p;
    if (drag_ == Drag::Rubber || drag_ == Drag::Insert) {
        Changed();
        return;
    }
    if (drag_ == Drag::None) return;
    int dx = p.x - dragLast_.x, dy = p.y - dragLast_.y;
    bool grid = GridAlign != dragAlt_;
    if (grid && GridSize > 0 && drag_ != Drag::Scale) {
        if (std::abs(dx) < GridSize && std::abs(dy) < GridSize) return;
        dx -= dx % GridSize;
        dy -= dy % GridSize;
    }
    if (dx == 0 && dy == 0) return;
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
        int w0 = std::max(1, scaleBox_.Width()), h0 = std::max(1, scaleBox_.Height());
        double sx = std::max(0.0, static_cast<double>(w0 + p.x - dragStart_.x) / w0);
        double sy = std::max(0.0, static_cast<double>(h0 + p.y - dragStart_.y) / h0);
        auto sel = Selection();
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
    dragNow_ = p;
    Drag drag = drag_;
    drag_ = Drag::None;
    if (drag == Drag::Rubber) {
        Rect r = Normalized(Rect{dragStart_.x, dragStart_.y, p.x, p.y});
        r.right += 1;
        r.bottom += 1;
        bool any = false;
        for (auto& o : Page().Objects)
            if (!IsBand(*o) && Intersects(HitRect(*o), r)) {
                o->Selected = true;
                any = true;
            }
        if (!any)
            for (auto& o : Page().Objects)
                if (IsBand(*o) && Intersects(HitRect(*o), r)) o->Selected = true;
        Changed();
        return;
    }
    if (drag == Drag::Insert) {
        TfrDesignerTool tool = tool_;
        Rect r{dragStart_.x, dragStart_.y, p.x, p.y};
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
    int h = 18;
    if (Defaults.FontSize == 12 || Defaults.FontSize == 13) h = 20;
    else if (Defaults.FontSize >= 14 && Defaults.FontSize <= 16) h = 24;
    return Point{GridSize == 18 ? 108 : 96, h};
}

std::vector<bool> TfrDesignerModel::EnabledBandKinds() const
{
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
    int w = r.Width() == 0 && r.Height() == 0 ? 36 : r.Width();
    int h = r.Width() == 0 && r.Height() == 0 ? 36 : r.Height();
    if (IsVerticalBand(kind) && w > Page().PixelWidth() - 10) w = 40;
    band->SetBounds(r.left, r.top, w, h);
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
        Point size = tool == dtText ? DefaultTextSize() : Point{36, 36};
        v->SetBounds(r.left, r.top, size.x, size.y);
    } else {
        r = Normalized(r);
        v->SetBounds(r.left, r.top, r.Width(), r.Height());
    }
    ApplyDefaults(*v, line);
    if (tool == dtSubReport) {
        report_.Pages.Add();
        static_cast<TfrSubReportView&>(*v).SubPage = static_cast<int>(report_.Pages.Count()) - 1;
    }
    EnsureBandOrder();
    TfrView* placed = Page().Add(std::move(v));
    Place(placed);
    if (EditAfterInsert && ShowEditor && Page().PageType != ptDialog && tool != dtSubReport) ShowEditor(*placed);
    return placed;
}

Rect TfrDesignerModel::FieldDropRect(Point p) const
{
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
    EditAfterInsert = false;
    TfrView* v = nullptr;
    try {
        v = Insert(dtText, Rect{r.left, r.top, r.left, r.top});
    } catch (...) {
        EditAfterInsert = edit;
        throw;
    }
    EditAfterInsert = edit;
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
    auto rank = [](const std::unique_ptr<TfrView>& o) {
        if (!IsBand(*o)) return 3;
        int k = KindOf(*o);
        if (k == btOverlay) return 0;
        return IsVerticalBand(k) ? 2 : 1;
    };
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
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
    long long bestScore = 10000;
    for (const auto& o : Page().Objects) {
        if (o->Selected || IsBand(*o)) continue;
        int l = o->Left, r = o->Left + o->Width, t = o->Top, b = o->Top + o->Height;
        long long perp = 0, along = 0;
        if (horizontal) {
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
    if (mods.Ctrl) {
        if (SelNum() == 0) return;
        AddUndo(acEdit);
        MoveSelection(dx, dy);
        Touch();
        return;
    }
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
    if (!mods.Alt) {
        SelectOnly(near);
        return;
    }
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
    AddUndo(acEdit);
    cur->Left = nl;
    cur->Top = nt;
    Touch();
}

// ---- editing operations ----

void TfrDesignerModel::DeleteObjects(bool record)
{
    if (SelNum() == 0) return;
    if (record) RecordDeletable();
    auto& objects = Page().Objects;
    std::vector<std::string> removedChildren;
    for (std::size_t i = objects.size(); i-- > 0;) {
        TfrView& o = *objects[i];
        if (!o.Selected || (o.Restrictions & frrfDontDelete)) continue;
        if (IsBand(o) && KindOf(o) == btChild) removedChildren.push_back(UpperCase(o.Name));
        Page().Delete(i);
    }
    for (const auto& name : removedChildren)
        for (const auto& page : report_.Pages)
            for (auto& o : page->Objects)
                if (IsBand(*o)) {
                    auto& band = static_cast<TfrBandView&>(*o);
                    if (UpperCase(band.ChildBand) == name) band.ChildBand.clear();
                }
    referenceId_ = 0;
    Touch();
}

void TfrDesignerModel::Delete() { DeleteObjects(true); }

void TfrDesignerModel::Copy()
{
    if (SelNum() == 0) return;
    auto& clip = frClipboard();
    clip.clear();
    for (TfrView* v : Selection()) clip.push_back(frWriteObjectCopy(*v));
}

void TfrDesignerModel::RecordDeletable()
{
    // Objects that may not be deleted stay, so the entry must not bring back a second copy of them.
    TfrUndoRec rec;
    rec.Action = acDelete;
    rec.Page = curPage_;
    const auto& objects = Page().Objects;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->Selected && !(objects[i]->Restrictions & frrfDontDelete))
            rec.Objects.push_back({objects[i]->ObjectId, static_cast<int>(i), frWriteObjectCopy(*objects[i])});
    redo_.clear();
    Push(undo_, std::move(rec));
}

void TfrDesignerModel::Cut()
{
    if (SelNum() == 0) return;
    RecordDeletable();
    Copy();
    DeleteObjects(false);
}

void TfrDesignerModel::Paste()
{
    auto& clip = frClipboard();
    if (clip.empty()) return;
    TfrView* band = nullptr;
    if (CurrentObject() && IsBand(*CurrentObject())) band = CurrentObject();
    int bandTop = band ? band->Top : 0;
    for (auto& o : Page().Objects) o->Selected = false;
    std::vector<std::unique_ptr<TfrView>> items;
    int minLeft = 0, minTop = 0;
    bool first = true;
    for (const std::string& copy : clip) {
        std::unique_ptr<TfrView> v;
        try {
            v = frReadObjectCopy(copy);
        } catch (const Error&) {
            continue;
        }
        if (first || v->Left < minLeft) minLeft = v->Left;
        if (first || v->Top < minTop) minTop = v->Top;
        first = false;
        items.push_back(std::move(v));
    }
    int offX = ScrollOffset.x > 0 && GridSize > 0 ? ScrollOffset.x / GridSize * GridSize : 0;
    int offY = ScrollOffset.y > 0 && GridSize > 0 ? ScrollOffset.y / GridSize * GridSize : 0;
    std::vector<TfrView*> pasted;
    std::erase_if(items, [&](const std::unique_ptr<TfrView>& v) {
        if (!IsBand(*v)) return false;
        int k = KindOf(*v);
        bool once = !((k >= 4 && k <= 12) || k == 16 || k == 17);
        for (const auto& o : Page().Objects)
            if (once && IsBand(*o) && KindOf(*o) == k) return true;
        return false;
    });
    if (!items.empty()) EnsureBandOrder();
    for (auto& v : items) {
        v->Left = v->Left - minLeft + offX;
        v->Top = band ? bandTop : v->Top - minTop + offY;
        TfrView* placed = Page().Add(std::move(v));
        std::string name = placed->Name;
        placed->Name.clear();
        if (name.empty() || report_.FindObject(name)) placed->CreateUniqueName();
        else placed->SetProperty("Name", name);
        placed->Selected = true;
        pasted.push_back(placed);
    }
    if (pasted.empty()) {
        Changed();
        return;
    }
    RestoreBandOrder();
    InsertUndo(acInsert, pasted);
    Touch();
}

void TfrDesignerModel::BringToFront()
{
    if (SelNum() == 0) return;
    AddUndo(acZOrder);
    auto& objects = Page().Objects;
    std::stable_partition(objects.begin(), objects.end(),
                          [](const auto& o) { return !(o->Selected && Movable(*o)); });
    RestoreBandOrder();
    Touch();
}

void TfrDesignerModel::SendToBack()
{
    if (SelNum() == 0) return;
    AddUndo(acZOrder);
    auto& objects = Page().Objects;
    std::stable_partition(objects.begin(), objects.end(),
                          [](const auto& o) { return o->Selected && Movable(*o); });
    RestoreBandOrder();
    Touch();
}

void TfrDesignerModel::FitToGrid()
{
    if (SelNum() == 0 || GridSize <= 0) return;
    AddUndo(acEdit);
    auto fit = [&](int v) { return RoundInt(static_cast<double>(v) / GridSize) * GridSize; };
    for (TfrView* v : Selection()) {
        v->Left = fit(v->Left);
        v->Top = fit(v->Top);
        v->Width = fit(v->Width);
        v->Height = fit(v->Height);
        if (v->Width == 0) v->Width = GridSize;
        if (v->Height == 0) v->Height = GridSize;
    }
    Touch();
}

void TfrDesignerModel::Align(TfrAlign op)
{
    auto sel = Selection();
    bool inWindow = op == TfrAlign::HCenterInWindow || op == TfrAlign::VCenterInWindow;
    TfrView* bandSel = nullptr;
    for (TfrView* v : sel)
        if (IsBand(*v)) bandSel = v;
    if (op == TfrAlign::Lefts && bandSel) {
        // Lays the band's objects side by side from the left margin.
        AddUndo(acEdit);
        std::vector<TfrView*> inside;
        for (auto& o : Page().Objects)
            if (!IsBand(*o) && o->Top >= bandSel->Top && o->Top + o->Height <= bandSel->Top + bandSel->Height)
                inside.push_back(o.get());
        std::stable_sort(inside.begin(), inside.end(), [](TfrView* a, TfrView* b) { return a->Left < b->Left; });
        int top = bandSel->Top;
        if (sel.size() > 1) {
            TfrView* leftmost = nullptr;
            for (TfrView* v : sel)
                if (!IsBand(*v) && (!leftmost || v->Left < leftmost->Left)) leftmost = v;
            if (leftmost) top = leftmost->Top;
        }
        int x = Page().LeftEdge();
        for (TfrView* v : inside) {
            if (Movable(*v)) {
                v->Left = x;
                v->Top = top;
            }
            x = v->Left + v->Width;
        }
        Touch();
        return;
    }
    if (sel.empty() || (!inWindow && sel.size() < 2)) return;
    if ((op == TfrAlign::HSpaceEqually || op == TfrAlign::VSpaceEqually) && sel.size() < 3) return;
    TfrView* ref = nullptr;
    for (TfrView* v : sel)
        if (v->ObjectId == referenceId_) ref = v;
    if (!ref) ref = sel.back();
    AddUndo(acEdit);
    auto each = [&](const std::function<void(TfrView&)>& f) {
        for (TfrView* v : sel)
            if (Movable(*v)) f(*v);
    };
    switch (op) {
    case TfrAlign::Lefts: each([&](TfrView& v) { v.Left = ref->Left; }); break;
    case TfrAlign::Rights: each([&](TfrView& v) { v.Left = ref->Left + ref->Width - v.Width; }); break;
    case TfrAlign::HCenters:
        each([&](TfrView& v) { v.Left = ref->Left + ref->Width / 2 - v.Width / 2; });
        break;
    case TfrAlign::Tops: each([&](TfrView& v) { v.Top = ref->Top; }); break;
    case TfrAlign::Bottoms: each([&](TfrView& v) { v.Top = ref->Top + ref->Height - v.Height; }); break;
    case TfrAlign::VCenters:
        each([&](TfrView& v) { v.Top = ref->Top + ref->Height / 2 - v.Height / 2; });
        break;
    case TfrAlign::HCenterInWindow: {
        Rect box = SelectionBounds();
        int dx = (Page().PrintAreaInfo.Pgw - box.Width()) / 2 - box.left;
        each([&](TfrView& v) { v.Left += dx; });
        break;
    }
    case TfrAlign::VCenterInWindow: {
        Rect box = SelectionBounds();
        int dy = (Page().PrintAreaInfo.Pgh - box.Height()) / 2 - box.top;
        each([&](TfrView& v) { v.Top += dy; });
        break;
    }
    case TfrAlign::HSpaceEqually:
    case TfrAlign::VSpaceEqually: {
        bool h = op == TfrAlign::HSpaceEqually;
        auto pos = [h](TfrView* v) -> int& { return h ? v->Left : v->Top; };
        std::stable_sort(sel.begin(), sel.end(), [&](TfrView* a, TfrView* b) { return pos(a) < pos(b); });
        double step = static_cast<double>(pos(sel.back()) - pos(sel.front())) / static_cast<double>(sel.size() - 1);
        for (std::size_t i = 1; i + 1 < sel.size(); ++i)
            if (Movable(*sel[i])) pos(sel[i]) = static_cast<int>(pos(sel[i - 1]) + step);
        break;
    }
    }
    Touch();
}

void TfrDesignerModel::EditObject(TfrView* view)
{
    if (!view || (view->Restrictions & frrfDontEditContents)) return;
    if (view->TypeCode == gtSubReport) {
        SetCurPage(static_cast<TfrSubReportView&>(*view).SubPage);
        return;
    }
    if (ShowEditor) ShowEditor(*view);
}

// ---- property commands ----

void TfrDesignerModel::ApplyProperty(const std::function<void(TfrView&)>& f, bool textOnly, bool bands)
{
    std::vector<TfrView*> targets;
    for (TfrView* v : Selection())
        if ((bands || !IsBand(*v)) && Editable(*v) && (!textOnly || v->TypeCode == gtMemo)) targets.push_back(v);
    if (targets.empty()) return;
    AddUndo(acEdit);
    try {
        for (TfrView* v : targets) f(*v);
    } catch (...) {
        // A refused value leaves the objects as they were and no entry behind.
        Undo();
        redo_.clear();
        throw;
    }
    Touch();
}

void TfrDesignerModel::ToggleFrameLine(int bit)
{
    int shown = -1;
    ApplyProperty([&](TfrView& v) {
        v.FrameTyp = static_cast<std::uint16_t>(v.FrameTyp ^ bit);
        shown = v.FrameTyp;
    }, false);
    if (shown >= 0) Defaults.FrameTyp = shown;
}

void TfrDesignerModel::SetFrameLines(int bits)
{
    Defaults.FrameTyp = bits;
    ApplyProperty([&](TfrView& v) { v.FrameTyp = static_cast<std::uint16_t>(bits); }, false);
}

void TfrDesignerModel::SetFrameWidth(float width)
{
    ApplyProperty([&](TfrView& v) { v.FrameWidth = width; }, false);
    auto sel = Selection();
    bool line = sel.size() == 1 && sel.front()->TypeCode == gtLine;
    (line ? Defaults.LineWidth : Defaults.FrameWidth) = width;
}

void TfrDesignerModel::SetFrameColor(Color color)
{
    Defaults.FrameColor = color;
    ApplyProperty([&](TfrView& v) { v.FrameColor = color; }, false);
}

void TfrDesignerModel::SetFillColor(Color color)
{
    Defaults.FillColor = color;
    ApplyProperty([&](TfrView& v) { v.FillColor = color; }, false);
}

void TfrDesignerModel::SetFrameStyle(int style)
{
    Defaults.FrameStyle = style;
    ApplyProperty([&](TfrView& v) { v.FrameStyle = static_cast<std::uint16_t>(style); }, false);
}

void TfrDesignerModel::SetFontName(const std::string& name)
{
    Defaults.FontName = name;
    ApplyProperty([&](TfrView& v) { static_cast<TfrMemoView&>(v).MemoFont.name = name; }, true);
}

void TfrDesignerModel::SetFontSize(int size)
{
    size = std::clamp(size, 5, 72);
    Defaults.FontSize = size;
    ApplyProperty([&](TfrView& v) { static_cast<TfrMemoView&>(v).MemoFont.size = size; }, true);
}

void TfrDesignerModel::SetFontColor(Color color)
{
    Defaults.FontColor = color;
    ApplyProperty([&](TfrView& v) { static_cast<TfrMemoView&>(v).MemoFont.color = color; }, true);
}

void TfrDesignerModel::ToggleFontStyle(int bit)
{
    int shown = -1;
    ApplyProperty([&](TfrView& v) {
        Font& f = static_cast<TfrMemoView&>(v).MemoFont;
        int style = FontStyleToStored(f) ^ bit;
        ApplyStoredFontStyle(f, style);
        shown = style;
    }, true);
    if (shown >= 0) Defaults.FontStyle = shown;
}

void TfrDesignerModel::SetHAlign(int align)
{
    Defaults.Alignment = (Defaults.Alignment & ~3) | (align & 3);
    ApplyProperty([&](TfrView& v) {
        auto& m = static_cast<TfrMemoView&>(v);
        m.Alignment = (m.Alignment & ~3) | (align & 3);
    }, true);
}

void TfrDesignerModel::ToggleRotate()
{
    ApplyProperty([&](TfrView& v) { static_cast<TfrMemoView&>(v).Alignment ^= frtaVertical; }, true);
    Defaults.Alignment ^= frtaVertical;
}

void TfrDesignerModel::SetVAlign(int bits)
{
    Defaults.Alignment = (Defaults.Alignment & ~24) | (bits & 24);
    ApplyProperty([&](TfrView& v) {
        auto& m = static_cast<TfrMemoView&>(v);
        m.Alignment = (m.Alignment & ~24) | (bits & 24);
    }, true);
}

void TfrDesignerModel::ChangeSelection(const std::function<void(TfrView&)>& f)
{
    if (SelNum() == 0) return;
    AddUndo(acEdit);
    for (TfrView* v : Selection()) f(*v);
    Touch();
}

bool TfrDesignerModel::SetProperty(const std::string& name, const Variant& value)
{
    return SetProperties({{name, value}});
}

void TfrDesignerModel::SetPageProperty(const std::string& name, const Variant& value)
{
    TfrPage& page = Page();
    if (page.PropertyList.empty()) page.DeclareProperties();
    const TfrPropRec* rec = page.FindPropertyRec(name);
    Variant v = value;
    if (rec && (rec->Kind & frdtSize) && !(rec->Kind & 4) && Units != 0 && page.PageType != ptDialog)
        v = ParseUnits(value.ToDouble());
    page.SetProperty(name, v);
    Touch();
}

bool TfrDesignerModel::SetProperties(const std::vector<std::pair<std::string, Variant>>& values)
{
    if (values.empty()) return false;
    auto sel = Selection();
    auto isSize = [](const TfrObject& o, const std::string& name) {
        const TfrPropRec* rec = o.FindPropertyRec(name);
        return rec && (rec->Kind & frdtSize) && !(rec->Kind & 4);
    };
    if (sel.empty()) return false;
    if (values.size() == 1 && UpperCase(values[0].first) == "NAME") {
        TfrView* v = CurrentObject();
        if (!v || !Editable(*v)) return false;
        std::string newName = values[0].second.ToString();
        TfrView* other = report_.FindObject(newName);
        if (newName.empty() || (other && other != v)) return false;
        AddUndo(acEdit);
        std::string old = UpperCase(v->Name);
        v->SetProperty("Name", newName);
        for (const auto& page : report_.Pages)
            for (auto& o : page->Objects)
                if (IsBand(*o)) {
                    auto& band = static_cast<TfrBandView&>(*o);
                    if (UpperCase(band.ChildBand) == old) band.ChildBand = newName;
                }
        Touch();
        return true;
    }
    bool dialogPage = Page().PageType == ptDialog;
    ApplyProperty([&](TfrView& o) {
        if (o.PropertyList.empty()) o.DeclareProperties();
        for (const auto& [name, value] : values) {
            std::string n = UpperCase(name);
            if (n == "NAME") continue;
            if ((n == "LEFT" || n == "TOP") && !Movable(o)) continue;
            if ((n == "WIDTH" || n == "HEIGHT") && !Sizable(o)) continue;
            Variant v = value;
            if (isSize(o, name) && Units != 0 && !dialogPage) v = ParseUnits(value.ToDouble());
            o.SetProperty(name, v);
        }
    }, false, true);
    return true;
}

// ---- undo ----

int TfrDesignerModel::FindById(int id) const
{
    const auto& objects = Page().Objects;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->ObjectId == id) return static_cast<int>(i);
    return -1;
}

void TfrDesignerModel::Push(std::deque<TfrUndoRec>& buffer, TfrUndoRec rec)
{
    if (buffer.size() >= static_cast<std::size_t>(kUndoLimit)) buffer.pop_front();
    buffer.push_back(std::move(rec));
}

void TfrDesignerModel::AddUndo(TfrUndoAction action)
{
    TfrUndoRec rec;
    rec.Action = action;
    rec.Page = curPage_;
    const auto& objects = Page().Objects;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        TfrView& o = *objects[i];
        if (action != acZOrder && !o.Selected) continue;
        TfrUndoObject u;
        u.ObjectId = o.ObjectId;
        u.Position = static_cast<int>(i);
        if (action == acDelete || action == acEdit) u.Copy = frWriteObjectCopy(o);
        rec.Objects.push_back(std::move(u));
    }
    redo_.clear();
    Push(undo_, std::move(rec));
}

void TfrDesignerModel::InsertUndo(TfrUndoAction action, const std::vector<TfrView*>& objects)
{
    TfrUndoRec rec;
    rec.Action = action;
    rec.Page = curPage_;
    for (TfrView* v : objects) rec.Objects.push_back(TfrUndoObject{v->ObjectId, Page().IndexOf(v), {}});
    redo_.clear();
    Push(undo_, std::move(rec));
}

TfrUndoRec TfrDesignerModel::Inverse(const TfrUndoRec& rec)
{
    TfrUndoRec inv;
    inv.Page = rec.Page;
    const auto& objects = Page().Objects;
    switch (rec.Action) {
    case acInsert:
        inv.Action = acDelete;
        for (const auto& u : rec.Objects) {
            int i = FindById(u.ObjectId);
            if (i >= 0) inv.Objects.push_back({u.ObjectId, i, frWriteObjectCopy(*objects[static_cast<std::size_t>(i)])});
        }
        std::sort(inv.Objects.begin(), inv.Objects.end(),
                  [](const TfrUndoObject& a, const TfrUndoObject& b) { return a.Position < b.Position; });
        break;
    case acDelete:
        inv.Action = acInsert;
        for (const auto& u : rec.Objects) inv.Objects.push_back({u.ObjectId, u.Position, {}});
        break;
    case acEdit:
        inv.Action = acEdit;
        for (const auto& u : rec.Objects) {
            int i = FindById(u.ObjectId);
            if (i >= 0) inv.Objects.push_back({u.ObjectId, i, frWriteObjectCopy(*objects[static_cast<std::size_t>(i)])});
        }
        break;
    case acZOrder:
        inv.Action = acZOrder;
        for (std::size_t i = 0; i < objects.size(); ++i) inv.Objects.push_back({objects[i]->ObjectId, static_cast<int>(i), {}});
        break;
    }
    return inv;
}

void TfrDesignerModel::Apply(const TfrUndoRec& rec)
{
    auto& objects = Page().Objects;
    auto restore = [&](const TfrUndoObject& u) {
        std::unique_ptr<TfrView> v = frReadObjectCopy(u.Copy);
        v->ObjectId = u.ObjectId;
        v->SetProperty("Name", v->Name);
        v->ParentPage = &Page();
        v->Selected = true;
        return v;
    };
    for (auto& o : objects) o->Selected = false;
    switch (rec.Action) {
    case acInsert:
        for (const auto& u : rec.Objects) {
            int i = FindById(u.ObjectId);
            if (i >= 0) Page().Delete(static_cast<std::size_t>(i));
        }
        break;
    case acDelete: {
        std::vector<TfrUndoObject> items = rec.Objects;
        std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.Position < b.Position; });
        for (const auto& u : items) {
            std::size_t at = std::min(static_cast<std::size_t>(std::max(u.Position, 0)), objects.size());
            objects.insert(objects.begin() + static_cast<long>(at), restore(u));
        }
        break;
    }
    case acEdit:
        for (const auto& u : rec.Objects) {
            int i = FindById(u.ObjectId);
            if (i >= 0) objects[static_cast<std::size_t>(i)] = restore(u);
        }
        break;
    case acZOrder: {
        std::map<int, int> position;
        for (const auto& u : rec.Objects) position[u.ObjectId] = u.Position;
        std::stable_sort(objects.begin(), objects.end(), [&](const auto& a, const auto& b) {
            auto pa = position.find(a->ObjectId), pb = position.find(b->ObjectId);
            int x = pa == position.end() ? 1 << 30 : pa->second, y = pb == position.end() ? 1 << 30 : pb->second;
            return x < y;
        });
        break;
    }
    }
    referenceId_ = 0;
}

void TfrDesignerModel::Undo()
{
    if (undo_.empty() || undo_.back().Page != curPage_) return;
    TfrUndoRec rec = std::move(undo_.back());
    undo_.pop_back();
    Push(redo_, Inverse(rec));
    Apply(rec);
    Touch();
}

void TfrDesignerModel::Redo()
{
    if (redo_.empty() || redo_.back().Page != curPage_) return;
    TfrUndoRec rec = std::move(redo_.back());
    redo_.pop_back();
    Push(undo_, Inverse(rec));
    Apply(rec);
    Touch();
}

void TfrDesignerModel::ClearUndo()
{
    undo_.clear();
    redo_.clear();
}

// ---- units and status ----

std::string TfrDesignerModel::UnitName() const
{
    switch (Units) {
    case 1: return "MM";
    case 2: return "英寸";
    default: return "象素";
    }
}

std::string TfrDesignerModel::FormatUnits(int pixels) const
{
    if (Units == 0) return std::to_string(pixels);
    double v = pixels / 18.0 * 5.0;
    if (Units == 2) v /= 25.4;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

int TfrDesignerModel::ParseUnits(double value) const
{
    if (Units == 1) return RoundInt(value / 5.0 * 18.0);
    if (Units == 2) return RoundInt(value * 25.4 / 5.0 * 18.0);
    return RoundInt(value);
}

std::string TfrDesignerModel::StatusPosition() const
{
    if (SelNum() == 0) return {};
    Rect box = SelectionBounds();
    return FormatUnits(box.left) + "; " + FormatUnits(box.top);
}

std::string TfrDesignerModel::StatusSize() const
{
    if (SelNum() == 0) return {};
    Rect box = SelectionBounds();
    if (drag_ == Drag::Scale && scaleBox_.Width() > 0)
        return std::to_string(RoundInt(box.Width() * 100.0 / scaleBox_.Width())) + "%";
    return FormatUnits(box.Width()) + "; " + FormatUnits(box.Height());
}

std::string TfrDesignerModel::StatusObject() const
{
    TfrView* v = CurrentObject();
    if (!v) return {};
    if (IsBand(*v)) return v->Name + ": " + BandKindName(KindOf(*v));
    return v->Name + ": " + (v->Memo.empty() ? std::string() : v->Memo.front());
}

} // namespace vantaro
