/*
 * Holds the grid's selection as one kind at a time: bookmarked rows, a rectangle spanned by an
 * anchor cell and a shift cell, a list of columns, or everything. A store that gains entries calls
 * SetSelectionType, which empties the previous kind's store. A store that runs empty calls
 * StoreEmptied, which falls back to no selection only if that store is current. The bookmark list
 * stays sorted in CompareBookmarks order so that Find can binary-search it.
 */
#include "grid/GridSelection.h"

#include "grid/ColumnEh.h"
#include "grid/DBGridEh.h"

#include "base/Error.h"

#include <algorithm>
#include <numeric>

namespace vantaro {

namespace {

constexpr const char* kClosedDataSet = "Cannot perform this operation on a closed dataset";

// Null stands for a missing or inactive dataset: the checked paths throw on it, and the others
// return empty results.
TQuery* OpenDataSet(const TDBGridEh& grid) {
    TQuery* ds = grid.DataSet();
    return ds && ds->Active() ? ds : nullptr;
}

} // namespace

// ---- rows ------------------------------------------------------------------------------------------

TQuery& TBookmarkListEh::CheckedDataSet() const {
    TQuery* ds = OpenDataSet(grid_);
    if (!ds) throw Error(kClosedDataSet);
    return *ds;
}

bool TBookmarkListEh::Find(const TBookmark& b, int& index) const {
    const TQuery& ds = CheckedDataSet();
    // This is a one-entry cache keyed on Row and Generation; Changed and Refresh drop it, and the
    // closed-dataset check above still runs first.
    if (cacheValid_ && cacheBookmark_.Row == b.Row && cacheBookmark_.Generation == b.Generation) {
        index = cacheIndex_;
        return cacheFound_;
    }
    // A lower-bound search: index ends at b's position if b is present, else where it would be
    // inserted. In the order [3, 7, 9], finding 7 gives index 1 and true, and finding 8 gives
    // index 2 and false.
    int lo = 0, hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = ds.CompareBookmarks(list_[static_cast<std::size_t>(mid)], b);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = lo;
    cacheBookmark_ = b;
    cacheIndex_ = lo;
    cacheFound_ = found;
    cacheValid_ = true;
    return found;
}

bool TBookmarkListEh::CurrentRowSelected() const {
    TQuery& ds = CheckedDataSet();
    if (ds.IsEmpty()) return false;
    return IndexOf(ds.GetBookmark());
}

void TBookmarkListEh::SetCurrentRowSelected(bool value) {
    TQuery& ds = CheckedDataSet();
    if (ds.IsEmpty()) return;
    Select(ds.GetBookmark(), value);
}

void TBookmarkListEh::Select(const TBookmark& b, bool value) {
    CheckedDataSet();
    if (b.IsNone()) return;
    int index;
    bool found = Find(b, index);
    // Adding a present bookmark or removing an absent one changes nothing, so the list holds no
    // duplicates and stays sorted by inserting at Find's index.
    if (found == value) return;
    if (value)
        list_.insert(list_.begin() + index, b);
    else
        list_.erase(list_.begin() + index);
    Changed();
}

void TBookmarkListEh::Clear() {
    // An already empty list causes no Changed call, so there is no repaint and no StoreEmptied.
    if (list_.empty()) return;
    list_.clear();
    Changed();
}

void TBookmarkListEh::Refresh() {
    cacheValid_ = false;
    TQuery* ds = OpenDataSet(grid_);
    if (!ds) {
        Clear();
        return;
    }
    // Bookmarks the dataset no longer accepts are dropped and the rest are re-sorted, which Find
    // relies on; unlike Changed, this does not invalidate the grid.
    std::erase_if(list_, [&](const TBookmark& b) { return !ds->BookmarkValid(b); });
    std::sort(list_.begin(), list_.end(),
              [&](const TBookmark& a, const TBookmark& b) { return ds->CompareBookmarks(a, b) < 0; });
    if (list_.empty()) grid_.Selection().StoreEmptied(gstRecordBookmarks);
}

std::vector<int> TBookmarkListEh::RecordIndexes() const {
    std::vector<int> rows;
    TQuery* ds = OpenDataSet(grid_);
    if (!ds) return rows;
    rows.reserve(list_.size());
    for (const TBookmark& b : list_) {
        // Bookmarks with no record index are skipped.
        int r = ds->RecordIndexOf(b);
        if (r >= 0) rows.push_back(r);
    }
    return rows;
}

// When the list is not empty, switching the kind to rows empties whichever other kind was current.
void TBookmarkListEh::Changed() {
    cacheValid_ = false;
    TDBGridEhSelection& sel = grid_.Selection();
    if (list_.empty())
        sel.StoreEmptied(gstRecordBookmarks);
    else if (sel.SelectionType() != gstRecordBookmarks)
        sel.SetSelectionType(gstRecordBookmarks);
    grid_.Invalidate();
}

// ---- rectangle -------------------------------------------------------------------------------------

void TDBGridEhSelectionRect::Select(int visCol, const TBookmark& row, bool addSel) {
    // A plain click, or the first click, sets a new anchor; a Shift click keeps the existing
    // anchor and moves only the shift corner. Clicking column 2 of row 5 and then Shift-clicking
    // column 4 of row 8 selects columns 2..4 over rows 5..8.
    if (!addSel || anchorCol_ < 0) {
        anchorCol_ = visCol;
        anchorRow_ = row;
    }
    shiftCol_ = visCol;
    shiftRow_ = row;
    // A rectangle of one cell is no selection, though its anchor stays for a later Shift.
    TDBGridEhSelection& sel = grid_.Selection();
    if (!SingleCell() && sel.SelectionType() != gstRectangle)
        sel.SetSelectionType(gstRectangle);
    else if (SingleCell())
        sel.StoreEmptied(gstRectangle);
    grid_.Invalidate();
}

void TDBGridEhSelectionRect::Clear() {
    // anchorCol_ = -1 marks an empty rectangle, which CellSelected checks; no StoreEmptied is sent
    // here.
    anchorCol_ = shiftCol_ = -1;
    anchorRow_ = shiftRow_ = TBookmark{};
}

bool TDBGridEhSelectionRect::SingleCell() const {
    return anchorCol_ == shiftCol_ && anchorRow_.Row == shiftRow_.Row &&
           anchorRow_.Generation == shiftRow_.Generation;
}

int TDBGridEhSelectionRect::LeftCol() const { return std::min(anchorCol_, shiftCol_); }
int TDBGridEhSelectionRect::RightCol() const { return std::max(anchorCol_, shiftCol_); }

TBookmark TDBGridEhSelectionRect::TopRow() const {
    TQuery* ds = OpenDataSet(grid_);
    if (!ds) throw Error("Error in TDBGridEhSelectionRect.GetBottomRow");
    // When both corners compare equal, TopRow returns the anchor and BottomRow returns the shift
    // row.
    return ds->CompareBookmarks(anchorRow_, shiftRow_) <= 0 ? anchorRow_ : shiftRow_;
}

TBookmark TDBGridEhSelectionRect::BottomRow() const {
    TQuery* ds = OpenDataSet(grid_);
    if (!ds) throw Error("Error in TDBGridEhSelectionRect.GetBottomRow");
    return ds->CompareBookmarks(anchorRow_, shiftRow_) <= 0 ? shiftRow_ : anchorRow_;
}

bool TDBGridEhSelectionRect::CellSelected(int visCol, const TBookmark& row) const {
    TQuery* ds = OpenDataSet(grid_);
    if (!ds) throw Error("Error in function TDBGridEhSelectionRect.CellSelected");
    if (anchorCol_ < 0 || visCol < LeftCol() || visCol > RightCol()) return false;
    return ds->CompareBookmarks(row, TopRow()) >= 0 && ds->CompareBookmarks(row, BottomRow()) <= 0;
}

// ---- columns ---------------------------------------------------------------------------------------

bool TDBGridEhSelectionCols::Contains(const TColumnEh* c) const {
    return std::find(list_.begin(), list_.end(), c) != list_.end();
}

void TDBGridEhSelectionCols::Add(TColumnEh* c) {
    // The anchor moves to c even when c is already selected, so a later Shift click spans from it.
    anchor_ = c;
    if (Contains(c)) return;
    list_.push_back(c);
    TDBGridEhSelection& sel = grid_.Selection();
    if (sel.SelectionType() != gstColumns) sel.SetSelectionType(gstColumns);
    grid_.Invalidate();
}

void TDBGridEhSelectionCols::Remove(TColumnEh* c) {
    auto it = std::find(list_.begin(), list_.end(), c);
    if (it == list_.end()) return;
    list_.erase(it);
    if (list_.empty()) grid_.Selection().StoreEmptied(gstColumns);
    grid_.Invalidate();
}

void TDBGridEhSelectionCols::SelectShift(TColumnEh* c) {
    const TColumnsEhList& vis = grid_.VisibleColumns();
    auto a = std::find(vis.begin(), vis.end(), anchor_);
    auto b = std::find(vis.begin(), vis.end(), c);
    // If the anchor or c is not visible, the selection restarts as c alone. Otherwise the range
    // follows visible order: with columns A B C D E, anchor D and Shift on B give B, C, D, and the
    // anchor stays D.
    if (a == vis.end() || b == vis.end()) {
        TColumnEh* keep = c;
        list_.clear();
        Add(keep);
        return;
    }
    if (a > b) std::swap(a, b);
    TColumnEh* anchor = anchor_;
    list_.assign(a, b + 1);
    anchor_ = anchor;
    TDBGridEhSelection& sel = grid_.Selection();
    if (sel.SelectionType() != gstColumns) {
        // The new range and anchor are saved across SetSelectionType and put back afterwards, so
        // whatever runs during the switch does not leave them altered.
        TColumnsEhList keep = list_;
        sel.SetSelectionType(gstColumns);
        list_ = keep;
        anchor_ = anchor;
    }
    grid_.Invalidate();
}

void TDBGridEhSelectionCols::Clear() {
    list_.clear();
    anchor_ = nullptr;
}

void TDBGridEhSelectionCols::Forget(const TColumnEh* c) {
    if (anchor_ == c) anchor_ = nullptr;
    auto it = std::find(list_.begin(), list_.end(), c);
    if (it == list_.end()) return;
    list_.erase(it);
    if (list_.empty()) grid_.Selection().StoreEmptied(gstColumns);
}

// ---- the selection ---------------------------------------------------------------------------------

TDBGridEhSelection::TDBGridEhSelection(TDBGridEh& grid)
    : grid_(grid), rows_(grid), rect_(grid), columns_(grid) {}

void TDBGridEhSelection::SetSelectionType(TDBGridEhSelectionType type) {
    if (type == type_) return;
    // Only one kind is held at a time: the store of the old kind is emptied quietly.
    switch (type_) {
    case gstRecordBookmarks:
        type_ = gstNon;  // so that emptying the list does not report back
        rows_.Clear();
        break;
    case gstRectangle: rect_.Clear(); break;
    case gstColumns: columns_.Clear(); break;
    default: break;
    }
    type_ = type;
    grid_.SelectionTypeChanged();
}

void TDBGridEhSelection::SelectAll() {
    if (type_ == gstAll) return;
    Clear();
    type_ = gstAll;
    grid_.SelectionTypeChanged();
    grid_.Invalidate();
}

void TDBGridEhSelection::Clear() {
    switch (type_) {
    case gstRecordBookmarks:
        type_ = gstNon;
        rows_.Clear();
        break;
    case gstColumns: columns_.Clear(); break;
    default: break;
    }
    // The rectangle is always cleared, so a one-cell anchor left by a plain click goes too; the
    // grid is notified and repainted even when nothing was selected.
    rect_.Clear();
    type_ = gstNon;
    grid_.SelectionTypeChanged();
    grid_.Invalidate();
}

void TDBGridEhSelection::StoreEmptied(TDBGridEhSelectionType store) {
    // A store that empties while another kind is current is ignored.
    if (type_ != store) return;
    type_ = gstNon;
    grid_.SelectionTypeChanged();
}

bool TDBGridEhSelection::DataCellSelected(int visCol, const TBookmark& row) const {
    switch (type_) {
    case gstRecordBookmarks: return rows_.IndexOf(row);
    // A one-cell rectangle counts as no selection.
    case gstRectangle: return !rect_.SingleCell() && rect_.CellSelected(visCol, row);
    case gstColumns: {
        const TColumnsEhList& vis = grid_.VisibleColumns();
        return visCol >= 0 && visCol < static_cast<int>(vis.size()) &&
               columns_.Contains(vis[static_cast<std::size_t>(visCol)]);
    }
    case gstAll: return true;
    default: return false;
    }
}

std::vector<int> TDBGridEhSelection::SelectedRows() const {
    std::vector<int> rows;
    TQuery* ds = OpenDataSet(grid_);
    if (!ds) return rows;
    switch (type_) {
    case gstRecordBookmarks: return rows_.RecordIndexes();
    case gstRectangle: {
        // Rectangle rows are contiguous: a top at index 4 and a bottom at 6 give 4, 5, 6, while an
        // unfound top or an inverted pair gives none.
        if (rect_.Empty() || rect_.SingleCell()) return rows;
        int top = ds->RecordIndexOf(rect_.TopRow()), bottom = ds->RecordIndexOf(rect_.BottomRow());
        if (top < 0 || bottom < top) return rows;
        rows.resize(static_cast<std::size_t>(bottom - top + 1));
        std::iota(rows.begin(), rows.end(), top);
        return rows;
    }
    case gstColumns:
    case gstAll:
        // Column selections and select-all both cover every record, from 0 to RecordCount - 1.
        rows.resize(static_cast<std::size_t>(ds->RecordCount()));
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    default: return rows;
    }
}

TColumnsEhList TDBGridEhSelection::SelectedColumns() const {
    const TColumnsEhList& vis = grid_.VisibleColumns();
    switch (type_) {
    case gstRecordBookmarks:
    case gstAll: return vis;
    case gstRectangle: {
        TColumnsEhList cols;
        if (rect_.Empty() || rect_.SingleCell()) return cols;
        for (int v = std::max(rect_.LeftCol(), 0); v <= rect_.RightCol() && v < static_cast<int>(vis.size()); ++v)
            cols.push_back(vis[static_cast<std::size_t>(v)]);
        return cols;
    }
    case gstColumns: {
        TColumnsEhList cols;
        // The result follows visible order, not the order in which columns were added.
        for (TColumnEh* c : vis)
            if (columns_.Contains(c)) cols.push_back(c);
        return cols;
    }
    default: return {};
    }
}

} // namespace vantaro
