// Object copies, the designer clipboard, the editing operations and the property commands.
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

// ---- object copies and the clipboard ----

std::string frWriteObjectCopy(TfrView& view)
{
    FrWriter w;
    w.U8(view.TypeCode);
    w.String(view.ClassName());
    // WriteMode is cleared only while the view saves, then put back, so the copy's content does
    // not depend on the mode the view was in; the type code and class name go first so the reader
    // can build the right class before loading.
    std::uint8_t mode = view.WriteMode;
    view.WriteMode = 0;
    view.SaveToStream(w);
    view.WriteMode = mode;
    return w.Data();
}

// Reads in the order frWriteObjectCopy wrote: type byte, class name, then the object's own stream
// at kStreamVersion. Paste catches Error from this call and skips that copy.
std::unique_ptr<TfrView> frReadObjectCopy(std::string_view copy)
{
    FrReader r(copy);
    int type = r.U8();
    std::string className = r.NewString();
    std::unique_ptr<TfrView> v = frCreateObject(type, className);
    v->LoadFromStream(r, kStreamVersion);
    return v;
}

// A function-local static, so one clipboard is shared by every model and created on first use;
// each entry is one frWriteObjectCopy string.
std::vector<std::string>& frClipboard()
{
    static std::vector<std::string> clipboard;
    return clipboard;
}

// True only for kinds 4 through 12, 16, 17 and 21.
bool BandKindRepeats(int kind) { return (kind >= 4 && kind <= 12) || kind == 16 || kind == 17 || kind == 21; }

// Removes only the first blank of BandKindName and upper-cases an ASCII lowercase letter right
// after it, so a name such as "master data" would become "masterData"; a name with no blank comes
// back unchanged.
std::string BandNamePrefix(int kind)
{
    std::string name = BandKindName(kind);
    std::size_t blank = name.find(' ');
    if (blank == std::string::npos) return name;
    name.erase(blank, 1);
    if (blank < name.size() && name[blank] >= 'a' && name[blank] <= 'z') name[blank] = static_cast<char>(name[blank] - 32);
    return name;
}

// ---- editing operations ----

void TfrDesignerModel::DeleteObjects(bool record)
{
    // With nothing selected there is no undo entry and no change; `record` is false on Cut's path,
    // which has already recorded.
    if (SelNum() == 0) return;
    if (record) RecordDeletable();
    auto& objects = Page().Objects;
    std::vector<std::string> removedChildren;
    // Walks from the end so Delete(i) does not shift the indices still to be visited; selected
    // objects flagged frrfDontDelete stay.
    for (std::size_t i = objects.size(); i-- > 0;) {
        TfrView& o = *objects[i];
        if (!o.Selected || (o.Restrictions & frrfDontDelete)) continue;
        // Removed child bands are remembered upper-cased so the loop below can clear, on every
        // page, any band whose ChildBand names them, regardless of case.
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
    // With the reference id reset to 0, Align falls back to the last selected object.
    referenceId_ = 0;
    Touch();
}

void TfrDesignerModel::Delete() { DeleteObjects(true); }

void TfrDesignerModel::Copy()
{
    // An empty selection leaves the clipboard as it was; otherwise its contents are replaced
    // entirely.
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
    // Each entry keeps the object id, its index in page order and a full copy, taken before
    // anything is removed.
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->Selected && !(objects[i]->Restrictions & frrfDontDelete))
            rec.Objects.push_back({objects[i]->ObjectId, static_cast<int>(i), frWriteObjectCopy(*objects[i])});
    // A new action makes the redo history meaningless.
    redo_.clear();
    Push(undo_, std::move(rec));
}

void TfrDesignerModel::Cut()
{
    if (SelNum() == 0) return;
    // Order matters: the undo entry is taken before the delete, Copy reads the objects while they
    // still exist, and DeleteObjects(false) avoids a second entry.
    RecordDeletable();
    Copy();
    DeleteObjects(false);
}

void TfrDesignerModel::Paste()
{
    auto& clip = frClipboard();
    if (clip.empty()) return;
    TfrView* band = nullptr;
    // When the current object is a band, every pasted object takes that band's Top.
    if (CurrentObject() && IsBand(*CurrentObject())) band = CurrentObject();
    int bandTop = band ? band->Top : 0;
    // The old selection is cleared so that only pasted objects end up selected.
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
        // minLeft and minTop become the smallest Left and Top among the readable copies; copies at
        // (40,100) and (60,80) give (40,80), so the group keeps its relative offsets when moved.
        if (first || v->Left < minLeft) minLeft = v->Left;
        if (first || v->Top < minTop) minTop = v->Top;
        first = false;
        items.push_back(std::move(v));
    }
    // The scroll offset is rounded down to a grid multiple: x 37 with grid 8 gives 32; a scroll or
    // grid of zero or less gives 0.
    int offX = ScrollOffset.x > 0 && GridSize > 0 ? ScrollOffset.x / GridSize * GridSize : 0;
    int offY = ScrollOffset.y > 0 && GridSize > 0 ? ScrollOffset.y / GridSize * GridSize : 0;
    std::vector<TfrView*> pasted;
    // Band copies of kinds other than 4–12, 16 and 17 are dropped when the page already has a band
    // of that kind.
    std::erase_if(items, [&](const std::unique_ptr<TfrView>& v) {
        if (!IsBand(*v)) return false;
        int k = KindOf(*v);
        bool once = !((k >= 4 && k <= 12) || k == 16 || k == 17);
        for (const auto& o : Page().Objects)
            if (once && IsBand(*o) && KindOf(*o) == k) return true;
        return false;
    });
    // Called only when something is left to add; RestoreBandOrder follows once objects were
    // placed.
    if (!items.empty()) EnsureBandOrder();
    for (auto& v : items) {
        v->Left = v->Left - minLeft + offX;
        v->Top = band ? bandTop : v->Top - minTop + offY;
        TfrView* placed = Page().Add(std::move(v));
        std::string name = placed->Name;
        // The name is cleared before the lookup so FindObject cannot match the pasted object
        // itself; an empty or already used name gets a fresh unique one, otherwise the old name is
        // set back through SetProperty.
        placed->Name.clear();
        if (name.empty() || report_.FindObject(name)) placed->CreateUniqueName();
        else placed->SetProperty("Name", name);
        placed->Selected = true;
        pasted.push_back(placed);
    }
    // When every copy was unreadable or dropped, no undo entry is made and Changed is called
    // instead of Touch.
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
    // Moves selected movable objects to the end of the list, keeping the order within each group;
    // immovable selected ones stay among the rest.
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
    // The mirror of BringToFront: selected movable objects go to the start of the list.
    std::stable_partition(objects.begin(), objects.end(),
                          [](const auto& o) { return o->Selected && Movable(*o); });
    RestoreBandOrder();
    Touch();
}

void TfrDesignerModel::FitToGrid()
{
    if (SelNum() == 0 || GridSize <= 0) return;
    AddUndo(acEdit);
    // Rounds to the nearest grid multiple: with grid 8, 13 gives 16 and 3 gives 0.
    auto fit = [&](int v) { return RoundInt(static_cast<double>(v) / GridSize) * GridSize; };
    for (TfrView* v : Selection()) {
        v->Left = fit(v->Left);
        v->Top = fit(v->Top);
        v->Width = fit(v->Width);
        v->Height = fit(v->Height);
        // A size that rounds to 0 becomes one grid step so the object keeps an extent.
        if (v->Width == 0) v->Width = GridSize;
        if (v->Height == 0) v->Height = GridSize;
    }
    Touch();
}

void TfrDesignerModel::Align(TfrAlign op)
{
    auto sel = Selection();
    // Centring in the window works with one object; the other alignments need two and equal
    // spacing needs three.
    bool inWindow = op == TfrAlign::HCenterInWindow || op == TfrAlign::VCenterInWindow;
    TfrView* bandSel = nullptr;
    // If several bands are selected, the last one in the selection is used.
    for (TfrView* v : sel)
        if (IsBand(*v)) bandSel = v;
    if (op == TfrAlign::Lefts && bandSel) {
        // Lays the band's objects side by side from the left margin.
        AddUndo(acEdit);
        // Takes every non-band object lying wholly within the band's vertical span, selected or
        // not.
        std::vector<TfrView*> inside;
        for (auto& o : Page().Objects)
            if (!IsBand(*o) && o->Top >= bandSel->Top && o->Top + o->Height <= bandSel->Top + bandSel->Height)
                inside.push_back(o.get());
        std::stable_sort(inside.begin(), inside.end(), [](TfrView* a, TfrView* b) { return a->Left < b->Left; });
        // The row's top is the band's Top, or, with more than the band selected, the Top of the
        // leftmost selected non-band object.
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
            // x advances past every object, immovable ones too, so a fixed object keeps its spot
            // and the next one starts at its right edge.
            x = v->Left + v->Width;
        }
        Touch();
        return;
    }
    if (sel.empty() || (!inWindow && sel.size() < 2)) return;
    if ((op == TfrAlign::HSpaceEqually || op == TfrAlign::VSpaceEqually) && sel.size() < 3) return;
    TfrView* ref = nullptr;
    // The reference is the selected object whose id equals referenceId_, else the last one in the
    // selection.
    for (TfrView* v : sel)
        if (v->ObjectId == referenceId_) ref = v;
    if (!ref) ref = sel.back();
    AddUndo(acEdit);
    // Immovable selected objects are skipped by every alignment below.
    auto each = [&](const std::function<void(TfrView&)>& f) {
        for (TfrView* v : sel)
            if (Movable(*v)) f(*v);
    };
    switch (op) {
    case TfrAlign::Lefts: each([&](TfrView& v) { v.Left = ref->Left; }); break;
    case TfrAlign::Rights: each([&](TfrView& v) { v.Left = ref->Left + ref->Width - v.Width; }); break;
    case TfrAlign::HCenters:
        // Integer halves: ref Left 10, Width 21 and an object Width 7 give 10 + 10 − 3 = 17.
        each([&](TfrView& v) { v.Left = ref->Left + ref->Width / 2 - v.Width / 2; });
        break;
    case TfrAlign::Tops: each([&](TfrView& v) { v.Top = ref->Top; }); break;
    case TfrAlign::Bottoms: each([&](TfrView& v) { v.Top = ref->Top + ref->Height - v.Height; }); break;
    case TfrAlign::VCenters:
        each([&](TfrView& v) { v.Top = ref->Top + ref->Height / 2 - v.Height / 2; });
        break;
    case TfrAlign::HCenterInWindow: {
        Rect box = SelectionBounds();
        // Shifts the selection box so it is centred on the page width: Pgw 800 and a box 200 wide
        // at left 100 give dx 200.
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
        // The ends stay put; inner objects are placed one step after the previous one and
        // truncated to int. For 0, 50 and 90 the step is 45 and the middle object moves to 45; an
        // immovable inner object keeps its place and the next one steps from it.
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
    // Objects flagged frrfDontEditContents open nothing; a subreport switches to its page; other
    // objects go to ShowEditor only when it is set.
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
    // No target means no undo entry and no Touch.
    if (targets.empty()) return;
    AddUndo(acEdit);
    try {
        for (TfrView* v : targets) f(*v);
    } catch (...) {
        // A refused value leaves the objects as they were and no entry behind.
        Undo();
        // Redo is emptied after the rollback and the exception passes on to the caller.
        redo_.clear();
        throw;
    }
    Touch();
}

void TfrDesignerModel::ToggleFrameLine(int bit)
{
    // Each target flips its own bits, so mixed frames can stay mixed; shown keeps the last
    // target's value and stays -1 with no target, leaving Defaults untouched.
    int shown = -1;
    ApplyProperty([&](TfrView& v) {
        v.FrameTyp = static_cast<std::uint16_t>(v.FrameTyp ^ bit);
        shown = v.FrameTyp;
    }, false);
    if (shown >= 0) Defaults.FrameTyp = shown;
}

void TfrDesignerModel::SetFrameLines(int bits)
{
    // The default is set first, so it changes even when nothing is selected.
    Defaults.FrameTyp = bits;
    ApplyProperty([&](TfrView& v) { v.FrameTyp = static_cast<std::uint16_t>(bits); }, false);
}

void TfrDesignerModel::SetFrameWidth(float width)
{
    ApplyProperty([&](TfrView& v) { v.FrameWidth = width; }, false);
    auto sel = Selection();
    // LineWidth is the default changed only when exactly one line is selected; otherwise
    // FrameWidth is.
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
    // Clamped before use: 100 becomes 72 and 3 becomes 5, for the default as well as the objects.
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
        // Flips one bit of the stored style encoding and writes the whole style back to the font.
        int style = FontStyleToStored(f) ^ bit;
        ApplyStoredFontStyle(f, style);
        shown = style;
    }, true);
    if (shown >= 0) Defaults.FontStyle = shown;
}

void TfrDesignerModel::SetHAlign(int align)
{
    // The low two bits hold the horizontal alignment: Alignment 9 with align 2 gives (9 & ~3) | 2
    // = 10.
    Defaults.Alignment = (Defaults.Alignment & ~3) | (align & 3);
    ApplyProperty([&](TfrView& v) {
        auto& m = static_cast<TfrMemoView&>(v);
        m.Alignment = (m.Alignment & ~3) | (align & 3);
    }, true);
}

void TfrDesignerModel::ToggleRotate()
{
    ApplyProperty([&](TfrView& v) { static_cast<TfrMemoView&>(v).Alignment ^= frtaVertical; }, true);
    // The default flips even when no text object was changed.
    Defaults.Alignment ^= frtaVertical;
}

void TfrDesignerModel::SetVAlign(int bits)
{
    // Only the bits under mask 24 change; the horizontal and rotation bits are kept.
    Defaults.Alignment = (Defaults.Alignment & ~24) | (bits & 24);
    ApplyProperty([&](TfrView& v) {
        auto& m = static_cast<TfrMemoView&>(v);
        m.Alignment = (m.Alignment & ~24) | (bits & 24);
    }, true);
}

void TfrDesignerModel::ChangeSelection(const std::function<void(TfrView&)>& f)
{
    // Unlike ApplyProperty, this filters nothing: every selected object gets f.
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
    // The property list is declared on first use.
    if (page.PropertyList.empty()) page.DeclareProperties();
    const TfrPropRec* rec = page.FindPropertyRec(name);
    Variant v = value;
    // Size properties without kind bit 4 are converted from the designer units when Units is
    // nonzero, except on dialog pages.
    if (rec && (rec->Kind & frdtSize) && !(rec->Kind & 4) && Units != 0 && page.PageType != ptDialog)
        v = ParseUnits(value.ToDouble());
    if (UpperCase(name) == "TYPE" && v.ToInt() != page.PageType && !page.Objects.empty()) {
        // Report objects mean nothing on a dialog form and controls nothing on a sheet: the page is
        // emptied first, or the type stays.
        if (Confirm && !Confirm("这将删除该页所有对象.", "警告")) {
            // When the user declines, the page stays as it was and only Changed is signalled.
            Changed();
            return;
        }
        page.Objects.clear();
        // The undo entries of this page name objects that are gone.
        ClearUndo();
    }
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
    // A rename alone applies to the current object only and fails on an empty name or one held by
    // another object; ChildBand references to the old name are updated on every page, regardless
    // of case.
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
            // NAME is ignored in a batch so several objects never share one name.
            if (n == "NAME") continue;
            if ((n == "LEFT" || n == "TOP") && !Movable(o)) continue;
            if ((n == "WIDTH" || n == "HEIGHT") && !Sizable(o)) continue;
            Variant v = value;
            // The unit conversion is decided per object from its own property record.
            if (isSize(o, name) && Units != 0 && !dialogPage) v = ParseUnits(value.ToDouble());
            o.SetProperty(name, v);
        }
    }, false, true);
    // True even when ApplyProperty found no target.
    return true;
}

} // namespace vantaro
