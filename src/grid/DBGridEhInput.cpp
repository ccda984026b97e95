// TDBGridEh input: mouse and keyboard on the grid: moving, selecting, resizing and sorting.
#include "grid/DBGridEh.h"

#include "grid/ColumnSetFile.h"

#include "grid/GridSorting.h"
#include "grid/GridText.h"

#include "base/Error.h"
#include "db/Query.h"
#include "platform/Metafile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vantaro {

// ---- input -----------------------------------------------------------------------------------------

TGridHitInfo TDBGridEh::HitTest(int x, int y) const {
    TGridHitInfo h;
    // Points outside the client area hit nothing.
    if (x < 0 || y < 0 || x >= clientWidth_ || y >= clientHeight_) return h;
    // With column lines each column also owns the one-pixel line to its right, so a column of
    // width 80 takes hits over 81 pixels.
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const bool indicator = options_.Contains(dgIndicator);
    const bool inTitle = options_.Contains(dgTitles) && y < DataTop();
    // Every visible column is tested in order, so where two columns cover the same x the later
    // one's index is kept.
    for (int v = 0; v < static_cast<int>(visibleColumns_.size()); ++v) {
        int cx = ColumnX(v), w = visibleColumns_[static_cast<std::size_t>(v)]->Width();
        // A scrolled column whose left edge lies under the frozen columns is skipped entirely,
        // even if part of it shows to their right.
        if (v >= frozenCols_ && cx < FixedWidth()) continue;  // scrolled under the frozen part
        if (x >= cx && x < cx + w + line) h.visCol = v;
        // The resize zone spans 2 pixels on either side of a column's right edge, and only in the
        // title. For an edge at x=100 that is 98 to 102.
        if (inTitle && options_.Contains(dgColumnResize) && std::abs(x - (cx + w)) <= 2) h.resizeVisCol = v;
    }
    // The indicator strip overrides any column found under it.
    if (indicator && x < IndicatorWidth + line) h.visCol = -1;
    if (inTitle) {
        h.area = indicator && x < IndicatorWidth + line ? TGridHitInfo::Corner : TGridHitInfo::Title;
        // Title space right of the last column is no area, though a resize column found there is
        // still returned.
        if (h.area == TGridHitInfo::Title && h.visCol < 0) h.area = TGridHitInfo::None;
        return h;
    }
    if (footerRowCount_ > 0 && y >= FooterTop()) {
        // Footer rows are counted from the footer top. The pitch is clamped to 1 so a zero row
        // height cannot divide by zero.
        int k = (y - FooterTop()) / std::max(RowPitch(), 1);
        // Below the last footer row, or over the indicator, the whole hit is dropped, including
        // any resize column.
        if (k >= footerRowCount_ || h.visCol < 0) return TGridHitInfo{};
        h.area = TGridHitInfo::Footer;
        h.row = k;
        return h;
    }
    // The row is counted from the top visible record. With DataTop 20, pitch 18 and y 60 this
    // gives (60-20)/18 = 2, so the row is topRow_+2.
    int row = topRow_ + (y - DataTop()) / std::max(RowPitch(), 1);
    // Space below the last record hits nothing.
    if (row >= RecordCount()) return TGridHitInfo{};
    h.row = row;
    // The indicator wins first, then a column gives Data; a row with no column under the mouse is
    // no area.
    h.area = indicator && x < IndicatorWidth + line ? TGridHitInfo::Indicator
             : h.visCol >= 0                          ? TGridHitInfo::Data
                                                      : TGridHitInfo::None;
    return h;
}

void TDBGridEh::MoveTo(int row) {
    TQuery* ds = DataSet();
    // Without an active, non-empty dataset nothing moves.
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // Moving down past the rows read so far reads as many as the move needs.
    row = std::max(row, 0);
    // Asks for records up to index row to be loaded, so a target beyond the rows read so far can
    // be reached.
    ds->FetchUntil(static_cast<std::size_t>(row) + 1);
    // The target is clamped to the last loaded record. A request for row 500 with only 320 records
    // loaded lands on 319.
    row = std::min(row, ds->LoadedCount() - 1);
    // The dataset moves relative to the current record, and not at all when the target is already
    // current.
    if (row != CurrentRow()) ds->MoveBy(row - CurrentRow());
    // The view scrolls to the new current record before it is repainted.
    ScrollToCurrent();
    Invalidate();
}

void TDBGridEh::ExtendRect(int visCol, int row) {
    TQuery* ds = DataSet();
    if (!ds || !ds->Active() || row < 0) return;
    // Passing true extends the rectangle from its existing start cell (see AfterMove) to this
    // cell.
    selection_.Rect().Select(visCol, ds->BookmarkAt(row), true);
}

void TDBGridEh::ExtendRows(int fromRow, int toRow) {
    TQuery* ds = DataSet();
    if (!ds || !ds->Active() || fromRow < 0 || toRow < 0) return;
    // The range is ordered, so upward and downward moves select the same inclusive rows.
    if (fromRow > toRow) std::swap(fromRow, toRow);
    // Each row in the range is added; rows already in the selection stay selected.
    for (int r = fromRow; r <= toRow; ++r) selection_.Rows().Select(ds->BookmarkAt(r), true);
}

void TDBGridEh::AfterMove(TGridShiftState shift, bool rectMove, int oldRow, int oldCol) {
    const int row = CurrentRow();
    // If neither the row nor the column changed, the selection is left as it was.
    if (row == oldRow && selectedIndex_ == oldCol) return;
    // Shift with multi-select extends the selection and never clears it.
    if (shift.Contains(ssShift) && options_.Contains(dgMultiSelect)) {
        TQuery* ds = DataSet();
        // Column-wise moves extend a rectangle when rectangles are allowed; otherwise the move
        // selects whole records.
        if (rectMove && CanSelectType(gstRectangle)) {
            // The rectangle grows from the cell the move started on.
            if (selection_.SelectionType() != gstRectangle || selection_.Rect().Empty())
                selection_.Rect().Select(oldCol, ds->BookmarkAt(oldRow), false);
            // Extends the rectangle to the new current cell.
            ExtendRect(selectedIndex_, row);
        } else if (CanSelectType(gstRecordBookmarks)) {
            // Every record from the old row to the new one is selected.
            ExtendRows(oldRow, row);
        }
        return;
    }
    // A plain move drops any selection, but only when dghClearSelection is set.
    if (optionsEh_.Contains(dghClearSelection) && selection_.SelectionType() != gstNon) selection_.Clear();
}

bool TDBGridEh::KeyDown(TGridKey key, TGridShiftState shift) {
    // Returning false leaves the key to the caller whenever there is no active data link.
    if (!DataLinkActive()) return false;
    const bool ctrl = shift.Contains(ssCtrl);
    // The row and column before the move are captured for AfterMove.
    const int cur = CurrentRow();
    const int oldCol = selectedIndex_;
    // A page is the visible rows less the footers and one row for the line that parts them, and
    // never less than 1. With 20 visible rows and 2 footers it is 20-3 = 17.
    const int page = std::max(VisibleRowCount() - (footerRowCount_ > 0 ? footerRowCount_ + 1 : 0), 1);
    const int ncols = static_cast<int>(visibleColumns_.size());
    const bool rowSelect = options_.Contains(dgRowSelect);
    const bool rectKeys = CanSelectType(gstRectangle);
    switch (key) {
    case TGridKey::Up:
        // Ctrl+Up goes to the top visible row instead of the previous record.
        ctrl ? MoveTo(topRow_) : MoveTo(cur - 1);
        AfterMove(shift, rectKeys, cur, oldCol);
        return true;
    case TGridKey::Down:
        // Ctrl+Down goes to the bottom visible row.
        ctrl ? MoveTo(topRow_ + VisibleRowCount() - 1) : MoveTo(cur + 1);
        AfterMove(shift, rectKeys, cur, oldCol);
        return true;
    case TGridKey::PageUp:
        ctrl ? MoveTo(topRow_) : MoveTo(cur - page);
        // The view scrolls by the same page, so the current record keeps its place on screen.
        if (!ctrl) SetTopRow(topRow_ - page);
        AfterMove(shift, rectKeys, cur, oldCol);
        return true;
    case TGridKey::PageDown:
        ctrl ? MoveTo(topRow_ + VisibleRowCount() - 1) : MoveTo(cur + page);
        // After the view scrolls, ScrollToCurrent brings the current record back into view if the
        // scroll left it outside.
        if (!ctrl) SetTopRow(topRow_ + page), ScrollToCurrent();
        AfterMove(shift, rectKeys, cur, oldCol);
        return true;
    case TGridKey::Home:
        // Without Ctrl, Home and End move between the first and last columns; with Ctrl, a single
        // column or row select, they move to the first or last record.
        if (!ctrl && ncols > 1 && !rowSelect) {
            SetSelectedIndex(0);
            AfterMove(shift, true, cur, oldCol);
        } else {
            MoveTo(0);
            AfterMove(shift, false, cur, oldCol);
        }
        return true;
    case TGridKey::End:
        if (!ctrl && ncols > 1 && !rowSelect) {
            SetSelectedIndex(ncols - 1);
            AfterMove(shift, true, cur, oldCol);
        } else {
            // The last record: a result still being read is read to its end.
            if (TQuery* ds = DataSet(); ds && ds->Active()) ds->FetchAll();
            // The last record is taken after FetchAll, so RecordCount covers the whole result.
            MoveTo(RecordCount() - 1);
            AfterMove(shift, false, cur, oldCol);
        }
        return true;
    case TGridKey::Left:
        // In row select there is no current column, so Left and Right scroll the columns and no
        // selection changes follow.
        rowSelect ? SetLeftCol(leftCol_ - 1) : SetSelectedIndex(selectedIndex_ - 1);
        if (!rowSelect) AfterMove(shift, true, cur, oldCol);
        return true;
    case TGridKey::Right:
        rowSelect ? SetLeftCol(leftCol_ + 1) : SetSelectedIndex(selectedIndex_ + 1);
        if (!rowSelect) AfterMove(shift, true, cur, oldCol);
        return true;
    case TGridKey::Tab:
    case TGridKey::BackTab: {
        // Without dgTabs, Tab is left to the caller.
        if (!options_.Contains(dgTabs)) return false;
        // Shift+Tab counts as BackTab.
        bool back = key == TGridKey::BackTab || shift.Contains(ssShift);
        if (!back) {
            // Past the last column Tab wraps to the first column of the next record. On the last
            // cell of the last record it does nothing.
            if (selectedIndex_ + 1 < ncols)
                SetSelectedIndex(selectedIndex_ + 1);
            else if (cur + 1 < RecordCount())
                SetSelectedIndex(0), MoveTo(cur + 1);
        } else {
            // Before the first column BackTab wraps to the last column of the previous record.
            if (selectedIndex_ > 0)
                SetSelectedIndex(selectedIndex_ - 1);
            else if (cur > 0)
                SetSelectedIndex(ncols - 1), MoveTo(cur - 1);
        }
        // An empty shift state means Tab never extends a selection, though it may still clear one.
        AfterMove({}, false, cur, oldCol);
        return true;
    }
    case TGridKey::Escape:
        // Escape is consumed only when it actually clears a selection.
        if (optionsEh_.Contains(dghClearSelection) && selection_.SelectionType() != gstNon) {
            selection_.Clear();
            return true;
        }
        return false;
    case TGridKey::A:
        // Ctrl+A is handled only when geaSelectAllEh is enabled.
        if (!ctrl || !editActions_.Contains(geaSelectAllEh)) return false;
        SelectAllIfPossible();
        return true;
    }
    return false;
}

void TDBGridEh::MouseDown(int x, int y, TGridShiftState shift) {
    TGridHitInfo h = HitTest(x, y);
    // Each press resets the press, button and drag state left over from the last gesture.
    pressedTitle_ = -1;
    titleButtonDown_ = false;
    resized_ = false;
    drag_ = Drag::None;
    // A press on a column edge starts a resize and nothing else. The start x and width are kept so
    // MouseMove can add the mouse travel.
    if (h.resizeVisCol >= 0) {
        resizeVisCol_ = h.resizeVisCol;
        resizeStartX_ = x;
        resizeStartWidth_ = visibleColumns_[static_cast<std::size_t>(h.resizeVisCol)]->Width();
        return;
    }
    const bool shiftKey = shift.Contains(ssShift);
    const bool ctrl = shift.Contains(ssCtrl);
    const bool clearSel = optionsEh_.Contains(dghClearSelection);
    switch (h.area) {
    case TGridHitInfo::Corner:
        // A corner click toggles: any selection is cleared, otherwise everything is selected.
        if (options_.Contains(dgColumnResize) && CanSelectType(gstAll) && DataLinkActive()) {
            if (selection_.SelectionType() != gstNon)
                selection_.Clear();
            else
                selection_.SelectAll();
        }
        return;
    case TGridHitInfo::Title: {
        // The pressed title and the press x are kept for the click check in MouseUp and the column
        // drag in MouseMove.
        pressedTitle_ = h.visCol;
        titlePressX_ = x;
        TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(h.visCol)];
        bool isButton = col.Title().TitleButton();
        if (OnCheckButton) OnCheckButton(*this, col.Index(), col, isButton);
        if (isButton) {
            // With multi-level titles only the column's own caption is the button.
            if (THeadTreeNode* leaf = LeafFieldArr(col.Index())) {
                // top is the total height of the leaf's group captions, not counting the root. A
                // press above it lands on a group caption.
                int top = 0;
                for (THeadTreeNode* a = leaf->Host; a && a->Host; a = a->Host) top += a->Height;
                if (y < top) isButton = false;
            }
        }
        if (isButton) {
            // The title button is shown pushed in until MouseUp.
            titleButtonDown_ = true;
            Invalidate();
        } else if (CanSelectType(gstColumns)) {
            TDBGridEhSelectionCols& cols = selection_.Columns();
            // Shift extends from the column anchor, Ctrl toggles one column, and a plain click
            // replaces the selection with this column.
            if (shiftKey && cols.Anchor()) {
                cols.SelectShift(&col);
            } else if (ctrl) {
                if (cols.Contains(&col))
                    cols.Remove(&col);
                else
                    cols.Add(&col);
            } else {
                selection_.Clear();
                cols.Add(&col);
            }
        }
        return;
    }
    case TGridHitInfo::Data:
    case TGridHitInfo::Indicator: {
        TQuery* ds = DataSet();
        if (!ds || !ds->Active()) return;
        const int oldRow = CurrentRow();
        const int oldCol = selectedIndex_;
        // Whole records are selected in row select, from the indicator, or whenever rectangles are
        // not allowed.
        const bool rowsMode = CanSelectType(gstRecordBookmarks) &&
                              (options_.Contains(dgRowSelect) || h.area == TGridHitInfo::Indicator ||
                               !CanSelectType(gstRectangle));
        const bool rectMode = !rowsMode && h.area == TGridHitInfo::Data && CanSelectType(gstRectangle);
        if (rectMode) {
            if (shiftKey) {
                // A Shift click with no rectangle yet starts one at the old current cell, so the
                // rectangle spans from there to the clicked cell.
                if (selection_.SelectionType() != gstRectangle || selection_.Rect().Empty())
                    selection_.Rect().Select(oldCol, ds->BookmarkAt(oldRow), false);
                selection_.Rect().Select(h.visCol, ds->BookmarkAt(h.row), true);
            } else {
                if (clearSel && selection_.SelectionType() != gstNon) selection_.Clear();
                // A plain click anchors a new rectangle at the clicked cell.
                selection_.Rect().Select(h.visCol, ds->BookmarkAt(h.row), false);
            }
            // Further movement with the button held extends the rectangle in MouseMove.
            drag_ = Drag::Rect;
        } else if (rowsMode) {
            TBookmarkListEh& rows = selection_.Rows();
            if (shiftKey) {
                // Shift selects every record from the old current row to the clicked one, and the
                // drag that follows keeps selecting.
                if (clearSel && selection_.SelectionType() != gstNon) selection_.Clear();
                ExtendRows(oldRow, h.row);
                dragSelects_ = true;
            } else if (ctrl || !clearSel) {
                TBookmark b = ds->BookmarkAt(h.row);
                // dragSelects_ records whether the click selected or deselected the row; the drag
                // in MouseMove then applies the same to each row it passes.
                dragSelects_ = !(selection_.SelectionType() == gstRecordBookmarks && rows.IndexOf(b));
                // A selection of another kind is cleared before records are toggled.
                if (selection_.SelectionType() != gstRecordBookmarks) selection_.Clear();
                rows.Select(b, dragSelects_);
            } else {
                selection_.Clear();
                // A plain click leaves the clicked record as the only one selected.
                rows.Select(ds->BookmarkAt(h.row), true);
                dragSelects_ = true;
            }
            drag_ = Drag::Rows;
            // dragLastRow_ is where the next drag step starts its range.
            dragLastRow_ = h.row;
        } else if (clearSel && selection_.SelectionType() != gstNon) {
            selection_.Clear();
        }
        // The column is set before the record moves. An indicator click keeps the current column.
        if (h.visCol >= 0) SetSelectedIndex(h.visCol);
        MoveTo(h.row);
        return;
    }
    default: return;
    }
}

void TDBGridEh::MouseMove(int x, int y) {
    if (resizeVisCol_ >= 0) {
        TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(resizeVisCol_)];
        // The new width is the start width plus the mouse travel, and at least 1. Starting at 80
        // with the press at x=200, a mouse at x=170 gives 50.
        int w = std::max(resizeStartWidth_ + x - resizeStartX_, 1);
        // The limits apply only when set. The minimum is applied last, so it wins over a smaller
        // maximum.
        if (col.MaxWidth() > 0) w = std::min(w, col.MaxWidth());
        if (col.MinWidth() > 0) w = std::max(w, col.MinWidth());
        if (w != col.Width()) {
            col.SetWidth(w);
            resized_ = true;
            // Listeners hear only of real changes. resized_ keeps MouseUp from taking this press
            // for a title click.
            if (OnColWidthsChanged) OnColWidthsChanged();
        }
        return;
    }
    // A title pulled sideways past a few pixels is being moved, no longer pressed as a button.
    if (drag_ == Drag::None && pressedTitle_ >= 0 && options_.Contains(dgColumnResize) && std::abs(x - titlePressX_) > 4) {
        drag_ = Drag::Column;
        titleButtonDown_ = false;
        Invalidate();
    }
    // Column drags finish in MouseUp; only rectangle and row drags continue here.
    if (drag_ == Drag::None || drag_ == Drag::Column) return;
    TQuery* ds = DataSet();
    if (!ds || !ds->Active()) return;
    // x is clamped to the client area, so a drag past either side still reaches the edge column. y
    // is not clamped, so leaving the data rows stops the drag step.
    TGridHitInfo h = HitTest(std::clamp(x, 0, std::max(clientWidth_ - 1, 0)), y);
    if (h.area != TGridHitInfo::Data && h.area != TGridHitInfo::Indicator) return;
    if (drag_ == Drag::Rect) {
        if (h.visCol < 0) return;
        selection_.Rect().Select(h.visCol, ds->BookmarkAt(h.row), true);
        SetSelectedIndex(h.visCol);
        MoveTo(h.row);
    } else if (h.row != dragLastRow_) {
        // Dragging over rows keeps selecting, or deselecting when the drag began on a selected row.
        int from = std::min(dragLastRow_, h.row), to = std::max(dragLastRow_, h.row);
        for (int r = from; r <= to; ++r) selection_.Rows().Select(ds->BookmarkAt(r), dragSelects_);
        dragLastRow_ = h.row;
        MoveTo(h.row);
    }
}

void TDBGridEh::MouseUp(int x, int y, TGridShiftState shift) {
    // A column drag ends by dropping the column at the release x, and no click is reported.
    if (drag_ == Drag::Column) {
        drag_ = Drag::None;
        const int from = pressedTitle_;
        pressedTitle_ = -1;
        DropColumn(from, x);
        return;
    }
    drag_ = Drag::None;
    // Releasing after a resize ends it, and no click is reported.
    if (resizeVisCol_ >= 0) {
        resizeVisCol_ = -1;
        pressedTitle_ = -1;
        titleButtonDown_ = false;
        return;
    }
    TGridHitInfo h = HitTest(x, y);
    // The press state is copied before it is reset, because the checks below still need it.
    const int pressed = pressedTitle_;
    const bool button = titleButtonDown_;
    pressedTitle_ = -1;
    titleButtonDown_ = false;
    // Repaints so the title button no longer looks pushed in.
    if (button) Invalidate();
    // A title click reports the column under the mouse, unless the press was a resize.
    if (h.area == TGridHitInfo::Title && h.visCol >= 0 && h.visCol == pressed && !resized_) {
        TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(h.visCol)];
        if (button) {
            if (OnTitleBtnClick) OnTitleBtnClick(*this, col.Index(), col);
            if (optionsEh_.Contains(dghAutoSortMarking)) {
                const bool ctrl = shift.Contains(ssCtrl);
                // Ctrl is passed on to ToggleTitleMarker along with the column.
                ToggleTitleMarker(col, ctrl);
                // With Ctrl several columns may be marked first; the change is reported when the
                // key goes up.
                if (ctrl)
                    sortChangePending_ = true;
                else
                    DoSortMarkingChanged();
            }
        }
        // The title's own click comes after the sorting, on the same column.
        if (OnTitleClick) OnTitleClick(col);
        return;
    }
    // A data cell click is reported with its column after the mouse goes up.
    if (h.area == TGridHitInfo::Data && h.visCol >= 0 && OnCellClick)
        OnCellClick(*visibleColumns_[static_cast<std::size_t>(h.visCol)]);
}

void TDBGridEh::DropColumn(int fromVisCol, int x) {
    // An invalid source column drops nothing.
    if (fromVisCol < 0 || fromVisCol >= static_cast<int>(visibleColumns_.size())) return;
    // The drop position: the visible column under the mouse, the last one beyond the right edge.
    const int n = static_cast<int>(visibleColumns_.size());
    int to = n - 1;
    // The target is the first visible column whose right edge lies beyond x.
    for (int v = 0; v < n; ++v)
        if (x < ColumnX(v) + visibleColumns_[static_cast<std::size_t>(v)]->Width()) {
            to = v;
            break;
        }
    // Dropping a column on its own place only repaints it.
    if (to < 0 || to == fromVisCol) {
        Invalidate();
        return;
    }
    // Visible positions are turned into collection indexes, because the collection also holds
    // columns that are not visible.
    const int fromIndex = visibleColumns_[static_cast<std::size_t>(fromVisCol)]->Index();
    const int toIndex = visibleColumns_[static_cast<std::size_t>(to)]->Index();
    // Default columns follow the fields' order at every layout: the user's order needs the columns
    // to be the grid's own, so they become persistent copies of themselves first (same order).
    if (!columns_.Customized()) ReadColumnSet(WriteColumnSet(columns_), columns_);
    // Moves the column within the collection.
    columns_[fromIndex].SetIndex(toIndex);
    if (OnColumnMoved) OnColumnMoved(fromIndex, toIndex);
}

void TDBGridEh::MouseWheel(int steps) {
    if (!DataLinkActive() || steps == 0) return;
    // Each wheel event moves one record, whatever its size. Positive steps move up.
    MoveTo(CurrentRow() + (steps > 0 ? -1 : 1));
}

} // namespace vantaro
