// TfrDesignerModel's undo and redo stacks: records, their inverses and applying them.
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

// ---- undo ----

int TfrDesignerModel::FindById(int id) const
{
    // Linear scan of the current page, matched by ObjectId rather than by index, so records stay
    // valid while objects move; returns -1 when no object on the page has the id, and every caller
    // treats -1 as "object gone, skip it".
    const auto& objects = Page().Objects;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->ObjectId == id) return static_cast<int>(i);
    return -1;
}

void TfrDesignerModel::Push(std::deque<TfrUndoRec>& buffer, TfrUndoRec rec)
{
    // The stack holds at most kUndoLimit records: at the limit the oldest record is dropped before
    // the new one is appended, so the most recent history survives.
    if (buffer.size() >= static_cast<std::size_t>(kUndoLimit)) buffer.pop_front();
    buffer.push_back(std::move(rec));
}

// Called before a change is made. acZOrder records every object with its current index so the
// whole order can be put back. Other actions record only the selected objects, and acDelete and
// acEdit also keep a serialized copy, so the object can be rebuilt. A new action empties the redo
// stack.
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

// Called after objects were added. Only ids and indices are kept, with no copies, because undoing
// an insert only has to find those objects and delete them.
void TfrDesignerModel::InsertUndo(TfrUndoAction action, const std::vector<TfrView*>& objects)
{
    TfrUndoRec rec;
    rec.Action = action;
    rec.Page = curPage_;
    for (TfrView* v : objects) rec.Objects.push_back(TfrUndoObject{v->ObjectId, Page().IndexOf(v), {}});
    redo_.clear();
    Push(undo_, std::move(rec));
}

// Builds the record that reverses rec from the page as it is now, so it must run before Apply(rec)
// changes the page. An insert turns into a delete carrying copies of the objects still present. A
// delete turns into an insert known by id alone, an edit captures fresh copies, and a z-order
// captures the full current order.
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
    // Rebuilds an object from its stored copy under its old ObjectId, so later records still find
    // it. The object is put back on the current page and selected, and its name is set again
    // through SetProperty.
    auto restore = [&](const TfrUndoObject& u) {
        std::unique_ptr<TfrView> v = frReadObjectCopy(u.Copy);
        v->ObjectId = u.ObjectId;
        v->SetProperty("Name", v->Name);
        v->ParentPage = &Page();
        v->Selected = true;
        return v;
    };
    // The selection is cleared first, so after an undo or redo only restored objects are selected.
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
        // Reinserting in ascending Position makes each recorded index valid when it is used. For
        // example, deleting B and D from [A,B,C,D] leaves [A,C]; inserting B at 1 gives [A,B,C],
        // then D at 3 gives [A,B,C,D]. Positions are clamped to 0..size.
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
        // Sorts by recorded index. Objects with no recorded index get 1<<30 and so go to the end,
        // and stable_sort keeps their relative order there.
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
    // Only the top record is considered, and only when it belongs to the current page; a record of
    // another page blocks undo until that page is current again.
    if (undo_.empty() || undo_.back().Page != curPage_) return;
    TfrUndoRec rec = std::move(undo_.back());
    undo_.pop_back();
    // The inverse is taken before Apply because it reads the page state that Apply is about to
    // change.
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
    // Both stacks are cleared together, so a redo can never outlive its undo history.
    undo_.clear();
    redo_.clear();
}

} // namespace vantaro
