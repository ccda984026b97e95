// TDBGridEh: data link, binding, layout, data events, viewport, selection and sort markers.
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

// ---- data link --------------------------------------------------------------------------------------

class TDBGridEh::Link : public TDataLink {
public:
    // Keeps a reference to the grid that owns it through link_, and forwards each data-link
    // notification to one grid method, so the grid must outlive the link; the grid's destructor
    // detaches the source last for that reason.
    explicit Link(TDBGridEh& grid) : grid_(grid) {}
    // A dataset opened, closed or rebound: the grid drops its field pointers and selection and
    // lays itself out again.
    void ActiveChanged() override {
        grid_.DataActiveChanged();
    }
    void DataSetChanged() override {
        grid_.DataChanged();
    }
    void LayoutChanged() override {
        grid_.DataLayoutChanged();
    }
    // The scroll distance is ignored; the grid works out its top row again from the current
    // record.
    void DataSetScrolled(int) override {
        grid_.DataScrolled();
    }
    // One record's values changed: the columns and sizes stay, so a repaint is enough.
    void RecordChanged(TField*) override {
        grid_.Invalidate();
    }
    void RecordsAdded() override {
        // The scroll bar grows; rows appear if the screen was not full.
        grid_.Invalidate();
    }

private:
    TDBGridEh& grid_;
};

namespace {

// Holds a re-entrancy flag raised for a scope, however the scope is left.
class TRaisedFlag {
public:
    // The destructor writes false whatever the flag held before, so leaving the scope always
    // lowers it.
    explicit TRaisedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TRaisedFlag() { flag_ = false; }
    // Copying is barred so that only one object ever lowers the flag.
    TRaisedFlag(const TRaisedFlag&) = delete;
    TRaisedFlag& operator=(const TRaisedFlag&) = delete;

private:
    bool& flag_;
};

} // namespace

// ---- construction and binding ----------------------------------------------------------------------

TDBGridEh::TDBGridEh() : link_(std::make_unique<Link>(*this)), columns_(this) {
    font_.name = "MS Sans Serif";
    font_.size = 8;
    // The title and footer fonts start as copies of the data font's name and size; each then gets
    // its own color.
    titleFont_ = font_;
    footerFont_ = font_;
    font_.color = clWindowText;
    titleFont_.color = clWindowText;
    footerFont_.color = clWindowText;
    sumList_.SumListChanged = [this] { Invalidate(); };
    // Runs the first layout: with no data source, BuildColumns leaves one default column in an
    // empty collection.
    LayoutChanged();
}

// The layout lock taken here stays raised: layout requests from columns being deleted then only
// rebuild the visible list, and no repaint reaches a window.
TDBGridEh::~TDBGridEh() {
    // Columns call back into the grid while they go; drop them while the grid is still whole.
    OnInvalidate = nullptr;
    ++layoutLock_;
    sumList_.SetDataSet(nullptr);
    columns_.Clear();
    link_->SetDataSource(nullptr);
}

void TDBGridEh::SetDataSource(TDataSource* source) {
    // Rebinding the same source does nothing; any other source, null included, resets the grid
    // through DataActiveChanged.
    if (source == link_->DataSource()) return;
    link_->SetDataSource(source);
    DataActiveChanged();
}

TQuery* TDBGridEh::DataSet() const { return link_->DataSet(); }
TDataSource* TDBGridEh::DataSource() const { return link_->DataSource(); }
bool TDBGridEh::DataLinkActive() const { return link_->Active(); }

// ---- property setters ------------------------------------------------------------------------------

void TDBGridEh::SetOptions(TDBGridOptions v) {
    // Row selection and editing exclude each other: the stored options never hold dgRowSelect
    // together with dgEditing or dgAlwaysShowEditor.
    if (v.Contains(dgRowSelect)) v.Exclude(dgEditing).Exclude(dgAlwaysShowEditor);
    options_ = v;
    LayoutChanged();
}

void TDBGridEh::SetOptionsEh(TDBGridEhOptions v) {
    optionsEh_ = v;
    LayoutChanged();
}

void TDBGridEh::SetFlat(bool v) { flat_ = v; LayoutChanged(); }
void TDBGridEh::SetFont(const vantaro::Font& v) { font_ = v; LayoutChanged(); }
void TDBGridEh::SetColor(vantaro::Color v) { color_ = v; Invalidate(); }
void TDBGridEh::SetFixedColor(vantaro::Color v) { fixedColor_ = v; Invalidate(); }
void TDBGridEh::SetTitleFont(const vantaro::Font& v) { titleFont_ = v; LayoutChanged(); }
void TDBGridEh::SetTitleHeight(int v) { titleHeight_ = v; LayoutChanged(); }
void TDBGridEh::SetTitleLines(int v) { titleLines_ = v; LayoutChanged(); }
void TDBGridEh::SetUseMultiTitle(bool v) { useMultiTitle_ = v; LayoutChanged(); }
void TDBGridEh::SetVTitleMargin(int v) { vTitleMargin_ = v; LayoutChanged(); }
// Negative heights and line counts are stored as 0.
void TDBGridEh::SetRowHeight(int v) { rowHeight_ = std::max(v, 0); LayoutChanged(); }
void TDBGridEh::SetRowLines(int v) { rowLines_ = std::max(v, 0); LayoutChanged(); }
void TDBGridEh::SetFrozenCols(int v) { frozenCols_ = std::max(v, 0); LayoutChanged(); }
void TDBGridEh::SetAutoFitColWidths(bool v) { autoFitColWidths_ = v; LayoutChanged(); }
void TDBGridEh::SetMinAutoFitWidth(int v) { minAutoFitWidth_ = v; LayoutChanged(); }
void TDBGridEh::SetDrawMemoText(bool v) { drawMemoText_ = v; Invalidate(); }

void TDBGridEh::SetFooterRowCount(int v) {
    // A negative count is ignored and the old count stays.
    if (v < 0) return;
    footerRowCount_ = v;
    LayoutChanged();
}

// ---- layout ----------------------------------------------------------------------------------------

void TDBGridEh::SetMeasureCanvas(Canvas* canvas) {
    measure_ = canvas;
    LayoutChanged();
}

Canvas& TDBGridEh::MeasureCanvas() {
    // A canvas given by the window is used first; otherwise the grid creates its own recording
    // canvas once and keeps it for later calls.
    if (measure_) return *measure_;
    // Without a window the grid still needs sizes: a recording canvas estimates them from the font.
    if (!ownMeasure_) ownMeasure_ = std::make_unique<Metafile>();
    return *ownMeasure_;
}

// Layout locks nest as a counter; each BeginLayout needs one EndLayout.
void TDBGridEh::BeginLayout() { ++layoutLock_; }

void TDBGridEh::EndLayout() {
    // An EndLayout without a lock does nothing. Only the call that brings the count to zero runs a
    // layout, and only if one was asked for meanwhile: Begin, Begin, LayoutChanged, End leaves the
    // layout waiting; the second End runs it.
    if (layoutLock_ > 0 && --layoutLock_ == 0 && layoutPending_) LayoutChanged();
}

void TDBGridEh::LayoutChanged() {
    if (layoutLock_ > 0 || inLayout_) {
        // A request made while a layout is already running, with no lock held, leaves the pending
        // flag as it was (cleared just before the run), so it is absorbed by the running layout
        // instead of repeating it.
        layoutPending_ = layoutLock_ > 0 || layoutPending_;
        // The sizes wait for the layout; the list of shown columns may not, as columns may have gone:
        // input and painting while a long sort runs under the lock still read it.
        RefreshVisibleColumns();
        return;
    }
    // Cleared before the run so that requests raised from inside InternalLayout do not schedule
    // another one.
    layoutPending_ = false;
    {
        TRaisedFlag raised(inLayout_);
        InternalLayout();
    }
    Invalidate();
}

// Example: [default A, persistent B] becomes [B]; [persistent B, default A] stays as it is, as no
// persistent column follows a default one.
void TDBGridEh::BuildColumns() {
    // A persistent column after a default one: the program has started choosing its own columns, so
    // the default ones go.
    bool seenDefault = false, persistentAfterDefault = false;
    for (int i = 0; i < columns_.Count(); ++i) {
        if (!columns_[i].Persistent())
            seenDefault = true;
        else if (seenDefault)
            persistentAfterDefault = true;
    }
    if (persistentAfterDefault)
        for (int i = columns_.Count() - 1; i >= 0; --i)
            if (!columns_[i].Persistent()) columns_.Delete(i);

    TQuery* ds = DataSet();
    bool open = ds && ds->Active();
    // A customized collection keeps its columns and only drops their field pointers; an
    // uncustomized one is emptied while the dataset is closed, or else matched to the visible
    // fields.
    if (columns_.Customized()) {
        for (int i = 0; i < columns_.Count(); ++i) columns_[i].ClearField();
    } else if (!open) {
        while (columns_.Count() > 0) columns_.Delete(columns_.Count() - 1);
    } else {
        for (int i = columns_.Count() - 1; i >= 0; --i) {
            TColumnEh& c = columns_[i];
            // The field is read again after ClearField; only columns whose Field() then gives a
            // visible field survive.
            c.ClearField();
            TField* f = c.Field();
            if (!f || !f->Visible) columns_.Delete(i);
        }
        int pos = 0;
        // Places one column per visible field in field order. The search starts at pos because the
        // columns before it are already placed. Example: fields X, hidden Y, Z and columns [Z, X]:
        // X moves from 1 to 0, Z then stands at 1.
        for (int k = 0; k < ds->FieldCount(); ++k) {
            TField& f = ds->Fields(k);
            if (!f.Visible) continue;
            int found = -1;
            for (int i = pos; i < columns_.Count(); ++i)
                if (columns_[i].Field() == &f) {
                    found = i;
                    break;
                }
            if (found >= 0) {
                columns_.Move(found, pos);
            } else {
                TColumnEh& c = columns_.Insert(pos, false);
                c.SetField(&f);
            }
            ++pos;
        }
    }
    // A closed dataset or one without fields still gets a single default column; an open dataset
    // whose fields are all hidden can leave the collection empty.
    if (columns_.Count() == 0 && (!open || ds->FieldCount() == 0)) columns_.Insert(0, false);
}

GridFontMetrics TDBGridEh::Metrics(const vantaro::Font& f) {
    Canvas& c = MeasureCanvas();
    // Save and Restore keep the measure canvas's font as callers left it.
    c.Save();
    c.SetFont(f);
    FontMetrics m = c.GetFontMetrics();
    c.Restore();
    GridFontMetrics g;
    g.textHeight = m.height;
    g.tmHeight = m.height;
    return g;
}

void TDBGridEh::ComputeHeights() {
    GridFontMetrics data = Metrics(font_);
    RowHeightResult rh = ComputeDataRowHeight(rowHeight_, rowLines_, flat_, options_.Contains(dgRowLines),
                                            optionsEh_.Contains(dghFitRowHeightToText), data);
    dataRowHeight_ = rh.height;
    // ComputeDataRowHeight also returns the row height and line count it settled on, and these are
    // written back into the properties.
    rowHeight_ = rh.rowHeight;
    rowLines_ = rh.rowLines;
    multiLineRows_ = RowsAreMultiLine(dataRowHeight_, flat_, data);

    headTree_.Clear();
    // Reset on every layout, so LeafFieldArr gives null for every column unless multi-titles fill
    // it below.
    leafFieldArr_.assign(static_cast<std::size_t>(columns_.Count()), nullptr);
    if (!options_.Contains(dgTitles)) {
        titleRowHeight_ = 0;
        return;
    }
    GridFontMetrics title = Metrics(titleFont_);
    if (columns_.Count() > 0) {
        // With columns, the grid's title font no longer decides: the column title font with the
        // largest text height supplies all the title metrics.
        title.textHeight = 0;
        for (int i = 0; i < columns_.Count(); ++i) {
            GridFontMetrics m = Metrics(columns_[i].Title().Font());
            if (m.textHeight > title.textHeight) title = m;
        }
    }
    titleRowHeight_ = ComputeTitleHeight(titleHeight_, titleLines_, flat_, options_.Contains(dgRowLines), title);

    if (!useMultiTitle_) return;
    const bool lines = options_.Contains(dgColLines);
    for (int i = 0; i < columns_.Count(); ++i) {
        TColumnEh& c = columns_[i];
        int width = c.Visible() ? c.Width() : (lines ? -1 : 0);
        // A sort marker takes 16 pixels from the caption's room.
        int indent = c.Title().SortMarker() != TSortMarkerEh::smNoneEh ? 16 : 0;
        leafFieldArr_[static_cast<std::size_t>(i)] =
            headTree_.AddLeaf(&c, c.Title().Caption(), width, indent, lines ? 1 : 0);
    }
    headTree_.BuildGroups();
    Canvas& mc = MeasureCanvas();
    int treeHeight = headTree_.ComputeHeights([&](const THeadTreeNode& n) {
        mc.Save();
        mc.SetFont(n.Column ? n.Column->Title().Font() : titleFont_);
        int h;
        if (n.Column && n.Column->Title().Orientation() == TTextOrientationEh::tohVertical) {
            // A vertical caption needs its text width plus 6; a node of no width needs nothing,
            // and an empty caption is measured as a space so it still gets a line.
            h = n.Width <= 0 ? 0 : mc.TextWidth(n.Text.empty() ? " " : n.Text) + 6;
        } else {
            // The wrap width leaves out the node's indent and 4 pixels, and is never below 1.
            int w = std::max(n.Width - n.WIndent - 4, 1);
            h = (n.Width <= 0 ? 0 : WrappedTextHeight(mc, n.Text.empty() ? " " : n.Text, w)) + vTitleMargin_;
        }
        mc.Restore();
        return h;
    });
    titleRowHeight_ = treeHeight - (optionsEh_.Contains(dghFixed3D) ? 1 : 3);
}

void TDBGridEh::AutoFitWidths() {
    // Auto-fit needs a window and a positive client width; otherwise widths stay as they are.
    if (!autoFitColWidths_ || !WindowExists() || clientWidth_ <= 0) return;
    const bool lines = options_.Contains(dgColLines);
    const bool indicator = options_.Contains(dgIndicator);
    // A MinAutoFitWidth above the client width makes the columns share that larger width, so they
    // overflow the window.
    int space = std::max(clientWidth_, minAutoFitWidth_);
    std::vector<TColumnEh*> fit;
    for (TColumnEh* c : visibleColumns_) {
        if (c->AutoFitColWidth()) {
            // The width a column had when first fitted is kept as its weight in the sharing, at
            // least 1.
            if (c->designWidth_ <= 0) c->designWidth_ = std::max(c->Width(), 1);
            fit.push_back(c);
        } else {
            space -= c->Width();
        }
        if (lines) space -= 1;
    }
    if (indicator) space -= IndicatorWidth + (lines ? 1 : 0);
    std::vector<TColumnEh*> open = fit;
    bool again = true;
    while (again && !open.empty()) {
        again = false;
        std::int64_t sum = 0;
        for (TColumnEh* c : open) sum += c->designWidth_;
        if (sum <= 0) break;
        int used = 0;
        for (TColumnEh* c : open) {
            std::int64_t num = static_cast<std::int64_t>(c->designWidth_) * std::max(space, 0);
            // Example: space 300, weights 100 and 50, sum 150: (60000 + 150) / 300 gives 200 and
            // (30000 + 150) / 300 gives 100.
            int w = static_cast<int>((num * 2 + sum) / (2 * sum));  // nearest, halves away from zero
            int clamped = w;
            if (c->MaxWidth() > 0) clamped = std::min(clamped, c->MaxWidth());
            if (c->MinWidth() > 0) clamped = std::max(clamped, c->MinWidth());
            c->StoreWidthRaw(clamped);
            used += clamped;
            // Example: the first column above with MaxWidth 150 stores 150, space drops to 150,
            // and the pass starts again with the second column alone, which then gets all 150.
            if (clamped != w) {
                // Frozen at its limit; the others share what remains.
                space -= clamped;
                open.erase(std::find(open.begin(), open.end(), c));
                again = true;
                break;
            }
        }
        // The last open column takes the rounding remainder, space minus what was handed out, and
        // never goes below 0.
        if (!again && !open.empty()) {
            TColumnEh* last = open.back();
            last->StoreWidthRaw(std::max(last->Width() + space - used, 0));
        }
    }
}

void TDBGridEh::RefreshVisibleColumns() {
    visibleColumns_.clear();
    for (int i = 0; i < columns_.Count(); ++i)
        if (columns_[i].Visible()) visibleColumns_.push_back(&columns_[i]);
    // The current column is pulled back to the last visible one, or to 0 when none is visible;
    // SetLeftCol then clamps the left column against the new list.
    if (selectedIndex_ >= static_cast<int>(visibleColumns_.size()))
        selectedIndex_ = std::max(0, static_cast<int>(visibleColumns_.size()) - 1);
    SetLeftCol(leftCol_);
}

void TDBGridEh::InternalLayout() {
    BuildColumns();
    RefreshVisibleColumns();
    for (int i = 0; i < columns_.Count(); ++i)
        if (!columns_[i].Visible()) selection_.Columns().Forget(&columns_[i]);
    ComputeHeights();
    AutoFitWidths();
    // The tree's leaf widths come from the column widths, which auto-fit may just have changed, so
    // the heights are measured again.
    if (useMultiTitle_ && autoFitColWidths_) ComputeHeights();  // widths changed the tree
}

THeadTreeNode* TDBGridEh::LeafFieldArr(int columnIndex) const {
    // An index outside the array gives null.
    if (columnIndex < 0 || columnIndex >= static_cast<int>(leafFieldArr_.size())) return nullptr;
    return leafFieldArr_[static_cast<std::size_t>(columnIndex)];
}

void TDBGridEh::ColumnRemoved(TColumnEh* column) {
    // Every pointer the grid keeps to the column is dropped, so none is left pointing at a removed
    // column; tree leaves are set to null rather than erased.
    std::erase(visibleColumns_, column);
    std::erase(sortMarkedColumns_, column);
    selection_.Columns().Forget(column);
    for (auto& leaf : leafFieldArr_)
        if (leaf && leaf->Column == column) leaf = nullptr;
}

void TDBGridEh::Invalidate() {
    if (OnInvalidate) OnInvalidate();
}

// ---- data events -----------------------------------------------------------------------------------

void TDBGridEh::DataActiveChanged() {
    // Fields are new objects after every open: forget the old ones before anything reads them.
    for (int i = 0; i < columns_.Count(); ++i) columns_[i].ClearField();
    // A selection names records of one result: opening or closing ends it.
    selection_.Clear();
    // A sort change waiting for the Ctrl key is dropped with the old data.
    sortChangePending_ = false;
    sumList_.SetDataSet(DataSet());
    {
        // While raised, StructureLayoutRunning reports true to code called from this layout.
        TRaisedFlag raised(structureLayout_);
        LayoutChanged();
    }
    // The view starts at the first record and then scrolls to the current one.
    topRow_ = 0;
    ScrollToCurrent();
    Invalidate();
}

void TDBGridEh::DataLayoutChanged() {
    // Field properties (labels, widths, visibility) changed; the fields themselves are the same.
    {
        TRaisedFlag raised(structureLayout_);
        LayoutChanged();
    }
}

void TDBGridEh::DataChanged() {
    // The records may stand in a new order: the selected rows are kept in record order.
    if (selection_.SelectionType() == gstRecordBookmarks) selection_.Rows().Refresh();
    // The record count may have shrunk: this clamps the top row again.
    SetTopRow(topRow_);
    ScrollToCurrent();
    Invalidate();
}

void TDBGridEh::DataScrolled() {
    ScrollToCurrent();
    Invalidate();
}

// ---- viewport --------------------------------------------------------------------------------------

void TDBGridEh::SetClientSize(int width, int height) {
    bool widthChanged = width != clientWidth_;
    clientWidth_ = width;
    clientHeight_ = height;
    // Only a width change affects auto-fit; a new height only changes how many rows fit.
    if (widthChanged && autoFitColWidths_)
        LayoutChanged();
    ScrollToCurrent();
    Invalidate();
}

int TDBGridEh::RecordCount() const {
    // The rows read so far: the grid shows and scrolls them while the rest of a result is read.
    TQuery* ds = DataSet();
    return ds && ds->Active() ? ds->LoadedCount() : 0;
}

int TDBGridEh::CurrentRow() const {
    TQuery* ds = DataSet();
    // RecNo counts from 1: RecNo 1 is row 0.
    return ds && ds->Active() ? ds->RecNo() - 1 : -1;
}

int TDBGridEh::RowPitch() const { return dataRowHeight_ + (options_.Contains(dgRowLines) ? 1 : 0); }

int TDBGridEh::DataTop() const {
    return options_.Contains(dgTitles) ? titleRowHeight_ + (options_.Contains(dgRowLines) ? 1 : 0) : 0;
}

int TDBGridEh::VisibleRowCount() const {
    int room = clientHeight_ - DataTop() - footerRowCount_ * RowPitch();
    // At least one row, even when none fits. Example: height 200, title 18 plus a line, 2 footer
    // rows of pitch 19: 200 - 19 - 38 = 143, 143 / 19 = 7 rows.
    return std::max(room / std::max(RowPitch(), 1), 1);
}

int TDBGridEh::FooterTop() const {
    // Example: 3 records from the top and room for 7 rows puts the footer 3 pitches below DataTop.
    int shown = std::clamp(RecordCount() - topRow_, 0, VisibleRowCount());
    return DataTop() + shown * RowPitch();
}

// ---- selection -------------------------------------------------------------------------------------

void TDBGridEh::SetAllowedSelections(TDBGridEhAllowedSelections v) {
    allowedSelections_ = v;
    TDBGridEhSelectionType t = selection_.SelectionType();
    // A selection of a kind no longer allowed is cleared; an empty selection is left alone.
    if (t != gstNon && !allowedSelections_.Contains(t)) selection_.Clear();
}

bool TDBGridEh::CanSelectType(TDBGridEhSelectionType type) const {
    if (!options_.Contains(dgMultiSelect) || type == gstNon || !allowedSelections_.Contains(type)) return false;
    // Row selection rules out rectangles and columns even when they are allowed.
    if (options_.Contains(dgRowSelect) && (type == gstRectangle || type == gstColumns)) return false;
    return true;
}

bool TDBGridEh::SelectAllIfPossible() {
    TQuery* ds = DataSet();
    if (!DataLinkActive() || !ds || ds->IsEmpty() || !CanSelectType(gstAll)) return false;
    selection_.SelectAll();
    return true;
}

bool TDBGridEh::RowSelected(int row) const {
    switch (selection_.SelectionType()) {
    case gstAll: return true;
    case gstRecordBookmarks: {
        TQuery* ds = DataSet();
        return ds && ds->Active() && selection_.Rows().IndexOf(ds->BookmarkAt(row));
    }
    default: return false;
    }
}

bool TDBGridEh::ColumnSelected(const TColumnEh* col) const {
    switch (selection_.SelectionType()) {
    case gstAll: return true;
    case gstColumns: return selection_.Columns().Contains(col);
    default: return false;
    }
}

bool TDBGridEh::ShowSelection() const {
    // Selection shows only with dgMultiSelect, and then always with dgAlwaysShowSelection, or
    // while focused with dghHighlightFocus.
    return options_.Contains(dgMultiSelect) &&
           (options_.Contains(dgAlwaysShowSelection) || (focused_ && optionsEh_.Contains(dghHighlightFocus)));
}

// ---- sort markers ----------------------------------------------------------------------------------

void TDBGridEh::RebuildSortMarkedColumns() {
    sortMarkedColumns_.clear();
    for (int i = 0; i < columns_.Count(); ++i) {
        TColumnEh& c = columns_[i];
        // A marker whose SortIndex is 0 or below is not listed.
        if (c.Title().SortMarker() != TSortMarkerEh::smNoneEh && c.Title().SortIndex() > 0)
            sortMarkedColumns_.push_back(&c);
    }
    // Stable, so columns with equal indexes keep their collection order.
    std::stable_sort(sortMarkedColumns_.begin(), sortMarkedColumns_.end(), [](TColumnEh* a, TColumnEh* b) {
        return a->Title().SortIndex() < b->Title().SortIndex();
    });
}

void TDBGridEh::DoSortMarkingChanged() {
    if (!optionsEh_.Contains(dghAutoSortMarking)) return;
    // A handler replaces the dataset's sorting provider entirely; without a handler, an open
    // dataset with a provider found through its class chain is sorted, and otherwise nothing
    // happens.
    if (OnSortMarkingChanged) {
        OnSortMarkingChanged(*this);
        return;
    }
    TQuery* ds = DataSet();
    if (!ds || !ds->Active()) return;
    if (auto features = GetDatasetFeaturesForClassChain(DataSetClassChain(*ds)))
        features->ApplySorting(*this, *ds, false);
}

void TDBGridEh::ToggleTitleMarker(TColumnEh& col, bool ctrl) {
    // The lock folds the many marker changes into one layout at EndLayout; reporting the change is
    // left to the caller.
    BeginLayout();
    if (!ctrl)
        for (int i = 0; i < columns_.Count(); ++i)
            if (&columns_[i] != &col && columns_[i].Title().SortMarker() != TSortMarkerEh::smNoneEh)
                columns_[i].Title().SetSortMarker(TSortMarkerEh::smNoneEh);
    TSortMarkerEh m = col.Title().SortMarker();
    // Cycle: none, down, up, then none with Ctrl or down without. Example: a plain click on an Up
    // column makes it Down, and clears every other marker.
    TSortMarkerEh next = m == TSortMarkerEh::smNoneEh   ? TSortMarkerEh::smDownEh
                         : m == TSortMarkerEh::smDownEh ? TSortMarkerEh::smUpEh
                         : ctrl                         ? TSortMarkerEh::smNoneEh
                                                        : TSortMarkerEh::smDownEh;
    col.Title().SetSortMarker(next);
    EndLayout();
}

void TDBGridEh::CtrlReleased() {
    if (!sortChangePending_) return;
    // Cleared before reporting so that the change is reported once.
    sortChangePending_ = false;
    DoSortMarkingChanged();
}

void TDBGridEh::SetTopRow(int row) {
    int maxTop = std::max(RecordCount() - VisibleRowCount(), 0);
    // Example: 10 records with 7 rows shown allows top rows 0 to 3.
    row = std::clamp(row, 0, maxTop);
    if (row != topRow_) {
        topRow_ = row;
        Invalidate();
    }
}

void TDBGridEh::ScrollToCurrent() {
    int cur = CurrentRow();
    // Without a current record the view goes to the top without a repaint.
    if (cur < 0) {
        topRow_ = 0;
        return;
    }
    // Example: 7 rows shown, top 0, current row 9: the top becomes 3 and row 9 is the last one
    // shown.
    if (cur < topRow_)
        SetTopRow(cur);
    else if (cur >= topRow_ + VisibleRowCount())
        SetTopRow(cur - VisibleRowCount() + 1);
    else
        SetTopRow(topRow_);
}

int TDBGridEh::FixedWidth() const {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    int x = options_.Contains(dgIndicator) ? IndicatorWidth + line : 0;
    int frozen = std::min(frozenCols_, static_cast<int>(visibleColumns_.size()));
    for (int i = 0; i < frozen; ++i) x += visibleColumns_[static_cast<std::size_t>(i)]->Width() + line;
    return x;
}

int TDBGridEh::ColumnX(int visCol) const {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    int frozen = std::min(frozenCols_, static_cast<int>(visibleColumns_.size()));
    int x = options_.Contains(dgIndicator) ? IndicatorWidth + line : 0;
    // Frozen columns are laid out from the left edge and never scroll.
    if (visCol < frozen) {
        for (int i = 0; i < visCol; ++i) x += visibleColumns_[static_cast<std::size_t>(i)]->Width() + line;
        return x;
    }
    x = FixedWidth();
    // Columns left of leftCol_ get x values below FixedWidth, hidden under the frozen part.
    // Example: indicator and lines on, nothing frozen, leftCol_ 2, widths 64: column 2 at 12,
    // column 0 at 12 - 130 = -118.
    if (visCol >= leftCol_) {
        for (int i = leftCol_; i < visCol; ++i) x += visibleColumns_[static_cast<std::size_t>(i)]->Width() + line;
    } else {
        for (int i = visCol; i < leftCol_; ++i) x -= visibleColumns_[static_cast<std::size_t>(i)]->Width() + line;
    }
    return x;
}

int TDBGridEh::ContentWidth() const {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    int x = options_.Contains(dgIndicator) ? IndicatorWidth + line : 0;
    for (TColumnEh* c : visibleColumns_) x += c->Width() + line;
    return x;
}

int TDBGridEh::VisibleRight() const {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    int n = static_cast<int>(visibleColumns_.size());
    if (n == 0) return options_.Contains(dgIndicator) ? IndicatorWidth + line : 0;
    // Never left of the frozen part, even when every scrolled column lies left of it.
    return std::max(ColumnX(n - 1) + visibleColumns_.back()->Width() + line, FixedWidth());
}

void TDBGridEh::SetLeftCol(int visCol) {
    int n = static_cast<int>(visibleColumns_.size());
    int frozen = std::min(frozenCols_, n);
    // Example: 2 frozen of 5 columns allows 2 to 4; with no columns the left column is 0.
    int v = std::clamp(visCol, frozen, std::max(frozen, n - 1));
    if (v != leftCol_) {
        leftCol_ = v;
        Invalidate();
    }
}

void TDBGridEh::SetSelectedIndex(int visCol) {
    int n = static_cast<int>(visibleColumns_.size());
    // With no visible columns the call does nothing.
    if (n == 0) return;
    selectedIndex_ = std::clamp(visCol, 0, n - 1);
    // Keep the current column in view.
    if (selectedIndex_ >= frozenCols_) {
        if (selectedIndex_ < leftCol_) {
            SetLeftCol(selectedIndex_);
        } else {
            // Scrolls one column at a time until the current column's right edge fits in the
            // client width, or until it is itself the left column.
            while (leftCol_ < selectedIndex_ &&
                   ColumnX(selectedIndex_) + visibleColumns_[static_cast<std::size_t>(selectedIndex_)]->Width() >
                       clientWidth_)
                SetLeftCol(leftCol_ + 1);
        }
    }
    // Repaints even when nothing moved.
    Invalidate();
}

void TDBGridEh::SetFocused(bool v) {
    // Focus decides whether the selection shows, so the grid is repainted.
    focused_ = v;
    Invalidate();
}

} // namespace vantaro
