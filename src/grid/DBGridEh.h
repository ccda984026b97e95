// TDBGridEh: the data grid without its window. It keeps the columns bound to the dataset's fields,
// lays out titles and rows, paints any part of itself on a Canvas and answers keys and mouse clicks;
// the Qt widget (DBGridEhWidget) only supplies a canvas, scroll bars and input.
#pragma once

#include "grid/ColumnEh.h"
#include "grid/ColumnFooterEh.h"
#include "grid/GridMetrics.h"
#include "grid/GridSelection.h"
#include "grid/GridTypes.h"
#include "grid/HeadTree.h"
#include "grid/SumList.h"

#include "db/DataSource.h"

#include <functional>
#include <memory>
#include <string>

namespace vantaro {

class TQuery;
class TDBGridEh;

// Keys the grid handles itself.
enum class TGridKey : std::uint8_t { Up, Down, PageUp, PageDown, Home, End, Left, Right, Tab, BackTab, Escape, A };
enum TGridShiftItem : std::uint8_t { ssShift, ssCtrl, ssAlt };
using TGridShiftState = EnumSet<TGridShiftItem>;

// Where a point of the grid lies.
// Parameters of a footer cell handed to OnGetFooterParams before painting.
struct TFooterCellParamsEh {
    TGridDrawState State;
    vantaro::Font FooterFont;
    vantaro::Color Background = clWindow;
    TAlignment Alignment = taLeftJustify;
    std::string Text;
};

struct TGridHitInfo {
    enum Area : std::uint8_t { None, Corner, Title, Indicator, Data, Footer } area = None;
    int visCol = -1;          // index into VisibleColumns(), -1 outside the columns
    int row = -1;             // record index (0-based) for Indicator and Data; footer row for Footer
    int resizeVisCol = -1;    // the column whose right edge is under the point (title row, dgColumnResize)
};

class TDBGridEh {
public:
    TDBGridEh();
    ~TDBGridEh();
    TDBGridEh(const TDBGridEh&) = delete;
    TDBGridEh& operator=(const TDBGridEh&) = delete;

    // ---- binding ----
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    // The bound dataset when the source has one.
    TQuery* DataSet() const;
    // The dataset is open and the source enabled.
    bool DataLinkActive() const;

    // ---- properties ----
    TDBGridColumnsEh& Columns() { return columns_; }
    const TDBGridColumnsEh& Columns() const { return columns_; }
    // Visible columns in display order (rebuilt by every layout).
    const TColumnsEhList& VisibleColumns() const { return visibleColumns_; }

    TDBGridOptions Options() const { return options_; }
    void SetOptions(TDBGridOptions v);
    TDBGridEhOptions OptionsEh() const { return optionsEh_; }
    void SetOptionsEh(TDBGridEhOptions v);
    bool Flat() const { return flat_; }
    void SetFlat(bool v);
    vantaro::Font Font() const { return font_; }
    void SetFont(const vantaro::Font& v);
    vantaro::Color Color() const { return color_; }
    void SetColor(vantaro::Color v);
    vantaro::Color FixedColor() const { return fixedColor_; }
    void SetFixedColor(vantaro::Color v);
    vantaro::Font TitleFont() const { return titleFont_; }
    void SetTitleFont(const vantaro::Font& v);
    int TitleHeight() const { return titleHeight_; }
    void SetTitleHeight(int v);
    int TitleLines() const { return titleLines_; }
    void SetTitleLines(int v);
    bool UseMultiTitle() const { return useMultiTitle_; }
    void SetUseMultiTitle(bool v);
    int VTitleMargin() const { return vTitleMargin_; }
    void SetVTitleMargin(int v);
    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int v);
    int RowLines() const { return rowLines_; }
    void SetRowLines(int v);
    int FrozenCols() const { return frozenCols_; }
    void SetFrozenCols(int v);
    bool AutoFitColWidths() const { return autoFitColWidths_; }
    void SetAutoFitColWidths(bool v);
    int MinAutoFitWidth() const { return minAutoFitWidth_; }
    void SetMinAutoFitWidth(int v);
    bool DrawMemoText() const { return drawMemoText_; }
    void SetDrawMemoText(bool v);
    bool DefaultDrawing() const { return defaultDrawing_; }
    void SetDefaultDrawing(bool v) { defaultDrawing_ = v; Invalidate(); }
    TColumnDefValuesEh& ColumnDefValues() { return columnDefValues_; }
    const TColumnDefValuesEh& ColumnDefValues() const { return columnDefValues_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) { readOnly_ = v; Invalidate(); }
    TDBGridEhAllowedOperations AllowedOperations() const { return allowedOperations_; }
    void SetAllowedOperations(TDBGridEhAllowedOperations v) { allowedOperations_ = v; }
    TDBGridEhEditActions EditActions() const { return editActions_; }
    void SetEditActions(TDBGridEhEditActions v) { editActions_ = v; }
    bool SortLocal() const { return sortLocal_; }
    void SetSortLocal(bool v) { sortLocal_ = v; }
    TDBGridEhAllowedSelections AllowedSelections() const { return allowedSelections_; }
    // Narrowing clears a selection of a kind no longer allowed.
    void SetAllowedSelections(TDBGridEhAllowedSelections v);
    // A kind is possible with dgMultiSelect when allowed; rectangles and columns not under dgRowSelect.
    bool CanSelectType(TDBGridEhSelectionType type) const;
    TDBGridEhSelection& Selection() { return selection_; }
    const TDBGridEhSelection& Selection() const { return selection_; }
    // Select-all as the keyboard and the main window ask for it: only when it is possible (the data
    // link active, the dataset not empty, gstAll possible); true when it selected.
    bool SelectAllIfPossible();

    // Columns with a sort marker, in SortIndex order.
    const TColumnsEhList& SortMarkedColumns() const { return sortMarkedColumns_; }
    // Rebuilds the sorted-column list from the titles' SortIndex values (after loading columns).
    void RebuildSortMarkedColumns();
    // Reports a change of the sort markers: OnSortMarkingChanged, else the dataset's sorting provider.
    void DoSortMarkingChanged();
    // A change reported late, when the Ctrl key goes up.
    bool SortMarkingChangePending() const { return sortChangePending_; }

    TDBGridEhSumList& SumList() { return sumList_; }
    const TDBGridEhSumList& SumList() const { return sumList_; }
    int FooterRowCount() const { return footerRowCount_; }
    void SetFooterRowCount(int v);
    vantaro::Color FooterColor() const { return footerColor_; }
    void SetFooterColor(vantaro::Color v) { footerColor_ = v; Invalidate(); }
    vantaro::Font FooterFont() const { return footerFont_; }
    void SetFooterFont(const vantaro::Font& v) { footerFont_ = v; LayoutChanged(); }
    int DefaultColWidth() const { return 64; }
    static constexpr int IndicatorWidth = 11;

    // ---- layout ----
    void LayoutChanged();
    void BeginLayout();
    void EndLayout();
    // Measuring happens on this canvas (the widget gives one in its font resolution). Setting it also
    // means the grid has a window: default columns then hand widths back to their fields.
    void SetMeasureCanvas(Canvas* canvas);
    Canvas& MeasureCanvas();
    bool WindowExists() const { return measure_ != nullptr; }
    bool StructureLayoutRunning() const { return structureLayout_; }

    int DataRowHeight() const { return dataRowHeight_; }
    int TitleRowHeight() const { return titleRowHeight_; }
    bool MultiLineRows() const { return multiLineRows_; }
    // The title tree (only with UseMultiTitle); leaf of each column by collection index.
    const THeadTree* HeadTree() const { return useMultiTitle_ ? &headTree_ : nullptr; }
    THeadTreeNode* LeafFieldArr(int columnIndex) const;

    // ---- viewport ----
    void SetClientSize(int width, int height);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    int RecordCount() const;
    // Record index (0-based) of the current record, -1 without one.
    int CurrentRow() const;
    int TopRow() const { return topRow_; }
    void SetTopRow(int row);
    // Data rows that fit wholly in the client area above the footer rows.
    int VisibleRowCount() const;
    // Top of the first footer row as painted: under the last data row, or at the bottom when the
    // rows fill the grid.
    int FooterTop() const;
    // First scrolled (non-frozen) visible column shown at the left of the scrolling part.
    int LeftCol() const { return leftCol_; }
    void SetLeftCol(int visCol);
    // Current column (index into VisibleColumns()).
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int visCol);
    // Left edge and width of a visible column as painted (x may lie outside the client area).
    int ColumnX(int visCol) const;
    int DataTop() const;
    int RowPitch() const;
    // Total width of everything when nothing is scrolled.
    int ContentWidth() const;
    bool Focused() const { return focused_; }
    void SetFocused(bool v);

    // ---- painting ----
    void Paint(Canvas& canvas);

    // ---- input ----
    TGridHitInfo HitTest(int x, int y) const;
    bool KeyDown(TGridKey key, TGridShiftState shift);
    // The Ctrl key went up: a sort change marked with Ctrl is reported now.
    void CtrlReleased();
    void MouseDown(int x, int y, TGridShiftState shift);
    void MouseUp(int x, int y, TGridShiftState shift = {});
    void MouseWheel(int steps);
    // Dragging a column's right edge (dgColumnResize).
    bool Resizing() const { return resizeVisCol_ >= 0; }
    // A title is being dragged to move its column.
    bool MovingColumn() const { return drag_ == Drag::Column; }
    // With the button down: resizes, drags a title, or drags the selection.
    void MouseMove(int x, int y);
    // The title of this visible column is held down as a button (-1: none).
    int PressedTitleButton() const { return titleButtonDown_ ? pressedTitle_ : -1; }

    // ---- events ----
    std::function<void(TColumnEh& column)> OnTitleClick;
    std::function<void(TDBGridEh& grid, int aCol, TColumnEh& column)> OnTitleBtnClick;
    // May change whether a title acts as a button.
    std::function<void(TDBGridEh& grid, int aCol, TColumnEh& column, bool& isButton)> OnCheckButton;
    std::function<void(TDBGridEh& grid)> OnSortMarkingChanged;
    std::function<void(TColumnEh& column)> OnCellClick;
    std::function<void(TDBGridEh& grid, int columnIndex, TColumnEh& column, int footerRow,
                       TFooterCellParamsEh& params)> OnGetFooterParams;
    std::function<void(TDBGridEh& grid, Canvas& canvas, const Rect& rect, int columnIndex, TColumnEh& column,
                       int footerRow)> OnDrawFooterCell;
    std::function<void(TDBGridEh& grid, TColumnEh& column, TColCellParamsEh& params)> OnGetCellParams;
    std::function<void()> OnColWidthsChanged;
    // The user dragged a title to another place: the column moved from collection index `from` to `to`.
    std::function<void(int from, int to)> OnColumnMoved;
    // Asks the window to repaint and to refresh its scroll bars.
    std::function<void()> OnInvalidate;

    void Invalidate();

    // Column model internals.
    void ColumnRemoved(TColumnEh* column);
    // Sort-marker internals: the list the titles keep in step.
    TColumnsEhList& SortMarkedColumnsList() { return sortMarkedColumns_; }
    // Selection internals: the kind changed.
    void SelectionTypeChanged() { Invalidate(); }
    bool LayoutLocked() const { return layoutLock_ > 0; }

private:
    class Link;
    friend class Link;

    // The shown columns, from the columns' list as it stands (no measuring).
    void RefreshVisibleColumns();
    void InternalLayout();
    void BuildColumns();
    void ComputeHeights();
    void AutoFitWidths();
    void DataActiveChanged();
    void DataLayoutChanged();
    void DataChanged();
    void DataScrolled();
    void ScrollToCurrent();
    int FixedWidth() const;
    // Right edge of the last column as painted now.
    int VisibleRight() const;
    GridFontMetrics Metrics(const vantaro::Font& f);

    void PaintTitleRow(Canvas& c);
    void PaintTitleCell(Canvas& c, TColumnEh& col, const Rect& r, const std::string& caption, bool leafOfTree);
    void PaintGroups(Canvas& c, const Rect& clip, bool frozenPart);
    void PaintIndicator(Canvas& c, const Rect& r, bool current, bool selected);
    void PaintDataCell(Canvas& c, int visCol, int row, const Rect& r);
    void PaintFooters(Canvas& c);
    template <typename PaintCell>
    void PaintRowCells(Canvas& c, int y, vantaro::Color lineColor, PaintCell paintCell);
    void PaintFooterCell(Canvas& c, int visCol, int footerRow, const Rect& r);
    bool RowSelected(int row) const;
    bool ColumnSelected(const TColumnEh* col) const;
    bool ShowSelection() const;
    // Keyboard moves: extend with Shift, clear without.
    void ExtendRect(int visCol, int row);
    void ExtendRows(int fromRow, int toRow);
    void AfterMove(TGridShiftState shift, bool rectMove, int oldRow, int oldCol);
    void ToggleTitleMarker(TColumnEh& col, bool ctrl);
    void DrawFrame3D(Canvas& c, const Rect& r);
    void DrawSortMarker(Canvas& c, TColumnEh& col, Rect& r, bool highlighted);
    void MoveTo(int row);
    // Ends a title drag at x: the column moves to the drop position.
    void DropColumn(int fromVisCol, int x);

    std::unique_ptr<Link> link_;
    // Before the columns: their footers give back sum items while they go.
    TDBGridEhSumList sumList_;
    TDBGridColumnsEh columns_;
    TDBGridEhSelection selection_{*this};
    TDBGridEhAllowedSelections allowedSelections_{gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
    TColumnsEhList sortMarkedColumns_;
    bool sortChangePending_ = false;
    TColumnsEhList visibleColumns_;
    THeadTree headTree_;
    std::vector<THeadTreeNode*> leafFieldArr_;

    TDBGridOptions options_{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
                            dgConfirmDelete, dgCancelOnExit};
    TDBGridEhOptions optionsEh_{dghFixed3D, dghHighlightFocus, dghClearSelection};
    bool flat_ = false;
    vantaro::Font font_;
    vantaro::Color color_ = clWindow;
    vantaro::Color fixedColor_ = clBtnFace;
    vantaro::Font titleFont_;
    int titleHeight_ = 0;
    int titleLines_ = 0;
    bool useMultiTitle_ = false;
    int vTitleMargin_ = 10;
    int rowHeight_ = 0;
    int rowLines_ = 0;
    int frozenCols_ = 0;
    bool autoFitColWidths_ = false;
    int minAutoFitWidth_ = 0;
    bool drawMemoText_ = false;
    bool defaultDrawing_ = true;
    TColumnDefValuesEh columnDefValues_;
    bool readOnly_ = false;
    TDBGridEhAllowedOperations allowedOperations_{alopInsertEh, alopUpdateEh, alopDeleteEh, alopAppendEh};
    TDBGridEhEditActions editActions_;
    bool sortLocal_ = false;
    int footerRowCount_ = 0;
    vantaro::Color footerColor_ = clWindow;
    vantaro::Font footerFont_;

    Canvas* measure_ = nullptr;
    std::unique_ptr<Canvas> ownMeasure_;
    int layoutLock_ = 0;
    bool layoutPending_ = false;
    bool inLayout_ = false;
    bool structureLayout_ = false;

    int dataRowHeight_ = 18;
    int titleRowHeight_ = 18;
    bool multiLineRows_ = false;

    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int topRow_ = 0;
    int leftCol_ = 0;
    int selectedIndex_ = 0;
    bool focused_ = false;

    int paintCurrent_ = -1;     // current record while a paint reads other rows
    int pressedTitle_ = -1;     // visible column whose title the mouse went down on
    bool titleButtonDown_ = false;
    // Mouse selection in progress: rectangle drag, row drag (selecting or deselecting).
    enum class Drag : std::uint8_t { None, Rect, Rows, Column } drag_ = Drag::None;
    int titlePressX_ = 0;       // where the press on a title was (a drag from there moves the column)
    bool dragSelects_ = true;
    int dragLastRow_ = -1;
    int resizeVisCol_ = -1;
    int resizeStartX_ = 0;
    int resizeStartWidth_ = 0;
    bool resized_ = false;
};

} // namespace vantaro
