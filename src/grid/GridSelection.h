// The grid's selection: rows by bookmark, a cell rectangle, columns, or everything. Printing, export
// and copy walk it through SelectedRows / SelectedColumns, which answer in dataset and display order
// whatever the kind.
#pragma once

#include "grid/GridTypes.h"

#include "db/Query.h"

#include <vector>

namespace vantaro {

class TDBGridEh;

// Selected rows: bookmarks kept sorted in record order, searched by bisection, with a one-entry
// cache of the last search (painting asks about the same record for every cell of a row).
class TBookmarkListEh {
public:
    explicit TBookmarkListEh(TDBGridEh& grid) : grid_(grid) {}

    int Count() const { return static_cast<int>(list_.size()); }
    const TBookmark& Items(int i) const { return list_.at(static_cast<std::size_t>(i)); }
    // True when b is in the list; index is its place, or where it would go.
    bool Find(const TBookmark& b, int& index) const;
    bool IndexOf(const TBookmark& b) const { int i; return Find(b, i); }
    bool CurrentRowSelected() const;
    void SetCurrentRowSelected(bool value);
    // Adds or removes one record.
    void Select(const TBookmark& b, bool value);
    void Clear();
    // Sorts the list again after the dataset changed its record order; drops invalid bookmarks.
    void Refresh();
    // Positions (0-based) of the selected records in the dataset's present order, ascending.
    std::vector<int> RecordIndexes() const;

private:
    TQuery& CheckedDataSet() const;
    void Changed();

    TDBGridEh& grid_;
    std::vector<TBookmark> list_;
    mutable TBookmark cacheBookmark_;
    mutable int cacheIndex_ = 0;
    mutable bool cacheFound_ = false;
    mutable bool cacheValid_ = false;
};

// Selected cell rectangle: an anchor cell and a moving cell (visible-column index and bookmark).
class TDBGridEhSelectionRect {
public:
    explicit TDBGridEhSelectionRect(TDBGridEh& grid) : grid_(grid) {}

    // Moves the moving corner to the cell; without addSel the anchor moves there too.
    void Select(int visCol, const TBookmark& row, bool addSel);
    void Clear();
    bool Empty() const { return anchorCol_ < 0; }
    // Both corners on the same cell: that is no selection.
    bool SingleCell() const;
    int LeftCol() const;
    int RightCol() const;
    TBookmark TopRow() const;
    TBookmark BottomRow() const;
    bool CellSelected(int visCol, const TBookmark& row) const;
    int AnchorCol() const { return anchorCol_; }
    const TBookmark& AnchorRow() const { return anchorRow_; }

private:
    TDBGridEh& grid_;
    int anchorCol_ = -1;
    TBookmark anchorRow_;
    int shiftCol_ = -1;
    TBookmark shiftRow_;
};

// Selected columns in selection order, with the anchor for Shift extension.
class TDBGridEhSelectionCols {
public:
    explicit TDBGridEhSelectionCols(TDBGridEh& grid) : grid_(grid) {}

    const TColumnsEhList& Columns() const { return list_; }
    int Count() const { return static_cast<int>(list_.size()); }
    bool Contains(const TColumnEh* c) const;
    void Add(TColumnEh* c);
    void Remove(TColumnEh* c);
    // The visible columns from the anchor to c, replacing the list.
    void SelectShift(TColumnEh* c);
    void Clear();
    TColumnEh* Anchor() const { return anchor_; }
    // Forgets a column that leaves the grid or is hidden.
    void Forget(const TColumnEh* c);

private:
    TDBGridEh& grid_;
    TColumnsEhList list_;
    TColumnEh* anchor_ = nullptr;
};

class TDBGridEhSelection {
public:
    explicit TDBGridEhSelection(TDBGridEh& grid);

    TDBGridEhSelectionType SelectionType() const { return type_; }
    // Sets the kind; the stores of other kinds are emptied.
    void SetSelectionType(TDBGridEhSelectionType type);
    void SelectAll();
    void Clear();

    TBookmarkListEh& Rows() { return rows_; }
    const TBookmarkListEh& Rows() const { return rows_; }
    TDBGridEhSelectionRect& Rect() { return rect_; }
    const TDBGridEhSelectionRect& Rect() const { return rect_; }
    TDBGridEhSelectionCols& Columns() { return columns_; }
    const TDBGridEhSelectionCols& Columns() const { return columns_; }

    // Is the data cell of visible column visCol in the record with bookmark row selected?
    bool DataCellSelected(int visCol, const TBookmark& row) const;

    // ---- walking (print, export, copy) ----
    // Record positions (0-based, present dataset order) the selection covers: the selected rows, the
    // rectangle's rows, or every record for columns and all. Empty for no selection.
    std::vector<int> SelectedRows() const;
    // Columns the selection covers, in display order: the rectangle's columns, the selected columns,
    // or every visible column for rows and all. Empty for no selection.
    TColumnsEhList SelectedColumns() const;

    // Grid internals: the stores report becoming empty.
    void StoreEmptied(TDBGridEhSelectionType store);

private:
    TDBGridEh& grid_;
    TDBGridEhSelectionType type_ = gstNon;
    TBookmarkListEh rows_;
    TDBGridEhSelectionRect rect_;
    TDBGridEhSelectionCols columns_;
};

} // namespace vantaro
