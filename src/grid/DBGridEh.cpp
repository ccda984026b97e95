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
    explicit Link(TDBGridEh& grid) : grid_(grid) {}
    void ActiveChanged() override {
        grid_.DataActiveChanged();
    }
    void DataSetChanged() override {
        grid_.DataChanged();
    }
    void LayoutChanged() override {
        grid_.DataLayoutChanged();
    }
    void DataSetScrolled(int) override {
        grid_.DataScrolled();
    }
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
    explicit TRaisedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TRaisedFlag() { flag_ = false; }
    TRaisedFlag(const TRaisedFlag&) = delete;
    TRaisedFlag& operator=(const TRaisedFlag&) = delete;

private:
    bool& flag_;
};

bool IsDark(Color c) {
    c = ResolveColor(c);
    int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return r * 299 + g * 587 + b * 114 < 128000;
}

} // namespace

// ---- construction and binding ----------------------------------------------------------------------

TDBGridEh::TDBGridEh() : link_(std::make_unique<Link>(*this)), columns_(this) {
    font_.name = "MS Sans Serif";
    font_.size = 8;
    titleFont_ = font_;
    footerFont_ = font_;
    font_.color = clWindowText;
    titleFont_.color = clWindowText;
    footerFont_.color = clWindowText;
    sumList_.SumListChanged = [this] { Invalidate(); };
    LayoutChanged();
}

TDBGridEh::~TDBGridEh() {
    // Columns call back into the grid while they go; drop them while the grid is still whole.
    OnInvalidate = nullptr;
    ++layoutLock_;
    sumList_.SetDataSet(nullptr);
    columns_.Clear();
    link_->SetDataSource(nullptr);
}

void TDBGridEh::SetDataSource(TDataSource* source) {
    if (source == link_->DataSource()) return;
    link_->SetDataSource(source);
    DataActiveChanged();
}

TQuery* TDBGridEh::DataSet() const { return link_->DataSet(); }
TDataSource* TDBGridEh::DataSource() const { return link_->DataSource(); }
bool TDBGridEh::DataLinkActive() const { return link_->Active(); }

// ---- property setters ------------------------------------------------------------------------------

void TDBGridEh::SetOptions(TDBGridOptions v) {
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
void TDBGridEh::SetRowHeight(int v) { rowHeight_ = std::max(v, 0); LayoutChanged(); }
void TDBGridEh::SetRowLines(int v) { rowLines_ = std::max(v, 0); LayoutChanged(); }
void TDBGridEh::SetFrozenCols(int v) { frozenCols_ = std::max(v, 0); LayoutChanged(); }
void TDBGridEh::SetAutoFitColWidths(bool v) { autoFitColWidths_ = v; LayoutChanged(); }
void TDBGridEh::SetMinAutoFitWidth(int v) { minAutoFitWidth_ = v; LayoutChanged(); }
void TDBGridEh::SetDrawMemoText(bool v) { drawMemoText_ = v; Invalidate(); }

void TDBGridEh::SetFooterRowCount(int v) {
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
    if (measure_) return *measure_;
    // Without a window the grid still needs sizes: a recording canvas estimates them from the font.
    if (!ownMeasure_) ownMeasure_ = std::make_unique<Metafile>();
    return *ownMeasure_;
}

void TDBGridEh::BeginLayout() { ++layoutLock_; }

void TDBGridEh::EndLayout() {
    if (layoutLock_ > 0 && --layoutLock_ == 0 && layoutPending_) LayoutChanged();
}

void TDBGridEh::LayoutChanged() {
    if (layoutLock_ > 0 || inLayout_) {
        layoutPending_ = layoutLock_ > 0 || layoutPending_;
        // The sizes wait for the layout; the list of shown columns may not, as columns may have gone:
        // input and painting while a long sort runs under the lock still read it.
        RefreshVisibleColumns();
        return;
    }
    layoutPending_ = false;
    {
        TRaisedFlag raised(inLayout_);
        InternalLayout();
    }
    Invalidate();
}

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
    if (columns_.Customized()) {
        for (int i = 0; i < columns_.Count(); ++i) columns_[i].ClearField();
    } else if (!open) {
        while (columns_.Count() > 0) columns_.Delete(columns_.Count() - 1);
    } else {
        for (int i = columns_.Count() - 1; i >= 0; --i) {
            TColumnEh& c = columns_[i];
            c.ClearField();
            TField* f = c.Field();
            if (!f || !f->Visible) columns_.Delete(i);
        }
        int pos = 0;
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
    if (columns_.Count() == 0 && (!open || ds->FieldCount() == 0)) columns_.Insert(0, false);
}

GridFontMetrics TDBGridEh::Metrics(const vantaro::Font& f) {
    Canvas& c = MeasureCanvas();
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
    rowHeight_ = rh.rowHeight;
    rowLines_ = rh.rowLines;
    multiLineRows_ = RowsAreMultiLine(dataRowHeight_, flat_, data);

    headTree_.Clear();
    leafFieldArr_.assign(static_cast<std::size_t>(columns_.Count()), nullptr);
    if (!options_.Contains(dgTitles)) {
        titleRowHeight_ = 0;
        return;
    }
    GridFontMetrics title = Metrics(titleFont_);
    if (columns_.Count() > 0) {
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
            h = n.Width <= 0 ? 0 : mc.TextWidth(n.Text.empty() ? " " : n.Text) + 6;
        } else {
            int w = std::max(n.Width - n.WIndent - 4, 1);
            h = (n.Width <= 0 ? 0 : WrappedTextHeight(mc, n.Text.empty() ? " " : n.Text, w)) + vTitleMargin_;
        }
        mc.Restore();
        return h;
    });
    titleRowHeight_ = treeHeight - (optionsEh_.Contains(dghFixed3D) ? 1 : 3);
}

void TDBGridEh::AutoFitWidths() {
    if (!autoFitColWidths_ || !WindowExists() || clientWidth_ <= 0) return;
    const bool lines = options_.Contains(dgColLines);
    const bool indicator = options_.Contains(dgIndicator);
    int space = std::max(clientWidth_, minAutoFitWidth_);
    std::vector<TColumnEh*> fit;
    for (TColumnEh* c : visibleColumns_) {
        if (c->AutoFitColWidth()) {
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
            int w = static_cast<int>((num * 2 + sum) / (2 * sum));  // nearest, halves away from zero
            int clamped = w;
            if (c->MaxWidth() > 0) clamped = std::min(clamped, c->MaxWidth());
            if (c->MinWidth() > 0) clamped = std::max(clamped, c->MinWidth());
            c->StoreWidthRaw(clamped);
            used += clamped;
            if (clamped != w) {
                // Frozen at its limit; the others share what remains.
                space -= clamped;
                open.erase(std::find(open.begin(), open.end(), c));
                again = true;
                break;
            }
        }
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
    if (useMultiTitle_ && autoFitColWidths_) ComputeHeights();  // widths changed the tree
    SetLeftCol(leftCol_);
}

THeadTreeNode* TDBGridEh::LeafFieldArr(int columnIndex) const {
    if (columnIndex < 0 || columnIndex >= static_cast<int>(leafFieldArr_.size())) return nullptr;
    return leafFieldArr_[static_cast<std::size_t>(columnIndex)];
}

void TDBGridEh::ColumnRemoved(TColumnEh* column) {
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
    sortChangePending_ = false;
    sumList_.SetDataSet(DataSet());
    {
        TRaisedFlag raised(structureLayout_);
        LayoutChanged();
    }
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
    return ds && ds->Active() ? ds->RecNo() - 1 : -1;
}

int TDBGridEh::RowPitch() const { return dataRowHeight_ + (options_.Contains(dgRowLines) ? 1 : 0); }

int TDBGridEh::DataTop() const {
    return options_.Contains(dgTitles) ? titleRowHeight_ + (options_.Contains(dgRowLines) ? 1 : 0) : 0;
}

int TDBGridEh::VisibleRowCount() const {
    int room = clientHeight_ - DataTop() - footerRowCount_ * RowPitch();
    return std::max(room / std::max(RowPitch(), 1), 1);
}

int TDBGridEh::FooterTop() const {
    int shown = std::clamp(RecordCount() - topRow_, 0, VisibleRowCount());
    return DataTop() + shown * RowPitch();
}

// ---- selection -------------------------------------------------------------------------------------

void TDBGridEh::SetAllowedSelections(TDBGridEhAllowedSelections v) {
    allowedSelections_ = v;
    TDBGridEhSelectionType t = selection_.SelectionType();
    if (t != gstNon && !allowedSelections_.Contains(t)) selection_.Clear();
}

bool TDBGridEh::CanSelectType(TDBGridEhSelectionType type) const {
    if (!options_.Contains(dgMultiSelect) || type == gstNon || !allowedSelections_.Contains(type)) return false;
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
    return options_.Contains(dgMultiSelect) &&
           (options_.Contains(dgAlwaysShowSelection) || (focused_ && optionsEh_.Contains(dghHighlightFocus)));
}

// ---- sort markers ----------------------------------------------------------------------------------

void TDBGridEh::RebuildSortMarkedColumns() {
    sortMarkedColumns_.clear();
    for (int i = 0; i < columns_.Count(); ++i) {
        TColumnEh& c = columns_[i];
        if (c.Title().SortMarker() != TSortMarkerEh::smNoneEh && c.Title().SortIndex() > 0)
            sortMarkedColumns_.push_back(&c);
    }
    std::stable_sort(sortMarkedColumns_.begin(), sortMarkedColumns_.end(), [](TColumnEh* a, TColumnEh* b) {
        return a->Title().SortIndex() < b->Title().SortIndex();
    });
}

void TDBGridEh::DoSortMarkingChanged() {
    if (!optionsEh_.Contains(dghAutoSortMarking)) return;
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
    BeginLayout();
    if (!ctrl)
        for (int i = 0; i < columns_.Count(); ++i)
            if (&columns_[i] != &col && columns_[i].Title().SortMarker() != TSortMarkerEh::smNoneEh)
                columns_[i].Title().SetSortMarker(TSortMarkerEh::smNoneEh);
    TSortMarkerEh m = col.Title().SortMarker();
    TSortMarkerEh next = m == TSortMarkerEh::smNoneEh   ? TSortMarkerEh::smDownEh
                         : m == TSortMarkerEh::smDownEh ? TSortMarkerEh::smUpEh
                         : ctrl                         ? TSortMarkerEh::smNoneEh
                                                        : TSortMarkerEh::smDownEh;
    col.Title().SetSortMarker(next);
    EndLayout();
}

void TDBGridEh::CtrlReleased() {
    if (!sortChangePending_) return;
    sortChangePending_ = false;
    DoSortMarkingChanged();
}

void TDBGridEh::SetTopRow(int row) {
    int maxTop = std::max(RecordCount() - VisibleRowCount(), 0);
    row = std::clamp(row, 0, maxTop);
    if (row != topRow_) {
        topRow_ = row;
        Invalidate();
    }
}

void TDBGridEh::ScrollToCurrent() {
    int cur = CurrentRow();
    if (cur < 0) {
        topRow_ = 0;
        return;
    }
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
    if (visCol < frozen) {
        for (int i = 0; i < visCol; ++i) x += visibleColumns_[static_cast<std::size_t>(i)]->Width() + line;
        return x;
    }
    x = FixedWidth();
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
    return std::max(ColumnX(n - 1) + visibleColumns_.back()->Width() + line, FixedWidth());
}

void TDBGridEh::SetLeftCol(int visCol) {
    int n = static_cast<int>(visibleColumns_.size());
    int frozen = std::min(frozenCols_, n);
    int v = std::clamp(visCol, frozen, std::max(frozen, n - 1));
    if (v != leftCol_) {
        leftCol_ = v;
        Invalidate();
    }
}

void TDBGridEh::SetSelectedIndex(int visCol) {
    int n = static_cast<int>(visibleColumns_.size());
    if (n == 0) return;
    selectedIndex_ = std::clamp(visCol, 0, n - 1);
    // Keep the current column in view.
    if (selectedIndex_ >= frozenCols_) {
        if (selectedIndex_ < leftCol_) {
            SetLeftCol(selectedIndex_);
        } else {
            while (leftCol_ < selectedIndex_ &&
                   ColumnX(selectedIndex_) + visibleColumns_[static_cast<std::size_t>(selectedIndex_)]->Width() >
                       clientWidth_)
                SetLeftCol(leftCol_ + 1);
        }
    }
    Invalidate();
}

void TDBGridEh::SetFocused(bool v) {
    focused_ = v;
    Invalidate();
}

// ---- painting --------------------------------------------------------------------------------------

void TDBGridEh::DrawFrame3D(Canvas& c, const Rect& r) {
    c.SetPen(Pen{ResolveColor(clBtnHighlight), 1, PenStyle::Solid});
    c.Line(r.left, r.bottom - 1, r.left, r.top);
    c.Line(r.left, r.top, r.right, r.top);
    c.SetPen(Pen{ResolveColor(clBtnShadow), 1, PenStyle::Solid});
    c.Line(r.right - 1, r.top, r.right - 1, r.bottom);
    c.Line(r.left, r.bottom - 1, r.right, r.bottom - 1);
}

void TDBGridEh::DrawSortMarker(Canvas& c, TColumnEh& col, Rect& r, bool highlighted) {
    TSortMarkerEh m = col.Title().SortMarker();
    if (m == TSortMarkerEh::smNoneEh) return;
    const int reserved = 16;
    int markerRight = r.right;
    int cy = (r.top + r.bottom) / 2;
    if (sortMarkedColumns_.size() >= 2 && col.Title().SortIndex() > 0) {
        // The column's place among the sorted columns, right of its marker.
        vantaro::Font f;
        f.name = "Arial";
        f.height = 8;
        f.color = highlighted ? clWhite : clBlack;
        c.Save();
        c.SetFont(f);
        std::string number = std::to_string(col.Title().SortIndex());
        int w = c.TextWidth(number);
        if (w + 2 <= r.Width()) {
            c.TextOut(r.right - 2 - w, cy - c.GetFontMetrics().height / 2, number, &r);
            markerRight = r.right - 2 - w;
        }
        c.Restore();
        if (markerRight == r.right) return;
        if (r.Width() < reserved) {
            r.right = markerRight;
            return;
        }
    } else if (r.Width() < reserved) {
        return;
    }
    r.right = std::min(r.right - reserved, markerRight);
    if (markerRight - r.left < 9) return;  // no room for the image itself
    int cx = markerRight - 8;
    c.SetPen(Pen{highlighted ? clWhite : ResolveColor(clBtnShadow), 1, PenStyle::Solid});
    // A small triangle: pointing down for smDownEh, up for smUpEh.
    for (int i = 0; i < 4; ++i) {
        int y = m == TSortMarkerEh::smDownEh ? cy - 2 + i : cy + 1 - i;
        c.Line(cx - 3 + i, y, cx + 4 - i, y);
    }
}

void TDBGridEh::PaintTitleCell(Canvas& c, TColumnEh& col, const Rect& r, const std::string& caption,
                               bool leafOfTree) {
    const bool frame = optionsEh_.Contains(dghFixed3D);
    const bool highlighted = ColumnSelected(&col) && ShowSelection();
    const int pressedVis = PressedTitleButton();
    const bool pressed = pressedVis >= 0 && pressedVis < static_cast<int>(visibleColumns_.size()) &&
                         visibleColumns_[static_cast<std::size_t>(pressedVis)] == &col;
    c.FillRect(r, highlighted ? vantaro::Color{0x404040} : col.Title().Color());
    if (pressed) {
        // A held title button looks pushed in.
        c.SetPen(Pen{ResolveColor(clBtnShadow), 1, PenStyle::Solid});
        c.Line(r.left, r.bottom - 1, r.left, r.top);
        c.Line(r.left, r.top, r.right, r.top);
    } else if (frame) {
        DrawFrame3D(c, r);
    }
    Rect text = r;
    if (pressed) {
        const int shift = r.Height() > 2 * dataRowHeight_ ? 2 : 1;
        text.left += shift;
        text.top += shift;
        text.right += shift;
        text.bottom += shift;
    }
    DrawSortMarker(c, col, text, highlighted);
    vantaro::Font titleFont = col.Title().Font();
    if (highlighted) titleFont.color = clWhite;
    c.SetFont(titleFont);
    CellTextOptions o;
    o.dx = frame ? 1 : 2;
    o.dy = flat_ ? o.dx - 1 : o.dx;
    o.fill = false;
    o.endEllipsis = col.Title().EndEllipsis();
    if (col.Title().Orientation() == TTextOrientationEh::tohVertical) {
        // Bottom-up text, bottom-aligned, centred across the cell.
        vantaro::Font f = titleFont;
        f.angle = 90;
        c.SetFont(f);
        int h = c.GetFontMetrics().height;
        c.TextOut(text.left + (text.Width() - h) / 2, text.bottom - 3, caption, &text);
        return;
    }
    if (leafOfTree) {
        o.alignment = taCenter;
        o.layout = TTextLayout::tlCenter;
        o.wordWrap = true;
    } else {
        o.alignment = col.Title().Alignment();
        if (titleHeight_ != 0 || titleLines_ != 0) {
            o.wordWrap = true;
            o.layout = TTextLayout::tlCenter;
        }
    }
    WriteCellText(c, text, caption, o);
}

void TDBGridEh::PaintGroups(Canvas& c, const Rect& clip, bool frozenPart) {
    // Group captions span all their leaves; each group is painted once over the leaves it has in this
    // part of the grid (frozen or scrolled), so its caption stays centred over them.
    struct Span { int left, right; };
    std::vector<std::pair<const THeadTreeNode*, Span>> spans;
    for (int v = 0; v < static_cast<int>(visibleColumns_.size()); ++v) {
        if ((v < frozenCols_) != frozenPart) continue;
        TColumnEh* col = visibleColumns_[static_cast<std::size_t>(v)];
        THeadTreeNode* leaf = LeafFieldArr(col->Index());
        if (!leaf) continue;
        int x = ColumnX(v), right = x + col->Width();
        for (THeadTreeNode* g = leaf->Host; g && g->Host; g = g->Host) {
            auto it = std::find_if(spans.begin(), spans.end(), [g](const auto& s) { return s.first == g; });
            if (it == spans.end())
                spans.push_back({g, Span{x, right}});
            else
                it->second.right = std::max(it->second.right, right);
        }
    }
    const bool frame = optionsEh_.Contains(dghFixed3D);
    const bool rowLines = options_.Contains(dgRowLines);
    const vantaro::Color lineColor = flat_ ? ResolveColor(clGray) : clBlack;
    for (const auto& [g, span] : spans) {
        int top = 0;
        for (THeadTreeNode* a = g->Host; a && a->Host; a = a->Host) top += a->Height;
        Rect r{span.left, top, span.right, top + g->Height};
        if (r.right <= clip.left || r.left >= clip.right) continue;
        c.Save();
        c.IntersectClip(clip);
        c.FillRect(r, fixedColor_);
        if (frame) DrawFrame3D(c, r);
        c.SetFont(titleFont_);
        CellTextOptions o;
        o.dx = frame ? 1 : 2;
        o.dy = 0;
        o.fill = false;
        o.alignment = taCenter;
        o.layout = TTextLayout::tlCenter;
        o.wordWrap = true;
        WriteCellText(c, r, g->Text, o);
        c.SetPen(Pen{lineColor, 1, PenStyle::Solid});
        if (rowLines) c.Line(r.left, r.bottom - (frame ? 0 : 1), r.right + 1, r.bottom - (frame ? 0 : 1));
        if (options_.Contains(dgColLines)) c.Line(r.right, r.top, r.right, r.bottom);
        c.Restore();
    }
}

void TDBGridEh::PaintIndicator(Canvas& c, const Rect& r, bool current, bool selected) {
    const bool highlighted = selected && ShowSelection();
    c.FillRect(r, highlighted ? vantaro::Color{0x404040} : fixedColor_);
    if (optionsEh_.Contains(dghFixed3D)) DrawFrame3D(c, r);
    const vantaro::Color mark = highlighted ? clWhite : clBlack;
    int cy = (r.top + r.bottom) / 2;
    if (current) {
        // The current-record arrow, right-aligned and vertically centred.
        c.SetPen(Pen{mark, 1, PenStyle::Solid});
        int x = r.right - 8;
        for (int i = 0; i < 4; ++i) c.Line(x + i, cy - 3 + i, x + i, cy + 4 - i);
    } else if (selected) {
        // The multi-selection dot.
        c.FillRect(Rect{r.right - 7, cy - 1, r.right - 4, cy + 2}, mark);
    }
}

void TDBGridEh::PaintDataCell(Canvas& c, int visCol, int row, const Rect& r) {
    TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(visCol)];
    const bool current = row == paintCurrent_;
    const bool currentCell = current && visCol == selectedIndex_;

    TColCellParamsEh p;
    p.Col = visCol;
    p.Row = row;
    p.CellFont = col.Font();
    p.Background = col.Color();
    p.Alignment = col.Alignment();
    p.ReadOnly = col.ReadOnly();
    TColumnEhType kind = col.GetColumnType();
    p.Text = col.DisplayText();
    if (kind == TColumnEhType::ctKeyImageList)
        p.ImageIndex = col.ImageIndexOf();
    else if (kind == TColumnEhType::ctCheckboxes)
        p.CheckState = col.CheckState();

    // Highlight: the current cell, the cells of the selection, and with row highlight (while nothing
    // is selected) the rest of the current row.
    const bool focusHighlight = focused_ && optionsEh_.Contains(dghHighlightFocus);
    const bool rowSelect = options_.Contains(dgRowSelect);
    bool inSelection = false;
    if (options_.Contains(dgMultiSelect) && selection_.SelectionType() != gstNon) {
        TQuery* ds = DataSet();
        inSelection = ds && ds->Active() && selection_.DataCellSelected(visCol, ds->BookmarkAt(row));
    }
    bool rowHighlight = selection_.SelectionType() == gstNon && current && !currentCell &&
                        optionsEh_.Contains(dghRowHighlight);
    bool highlighted = false;
    if (currentCell || (current && rowSelect))
        highlighted = focused_ || options_.Contains(dgAlwaysShowSelection);
    else if (inSelection)
        highlighted = ShowSelection();
    else if (rowHighlight)
        highlighted = true;
    if (highlighted) p.State.Include(gdSelected);
    if (currentCell && focused_) p.State.Include(gdFocused);

    if (OnGetCellParams) OnGetCellParams(*this, col, p);
    if (col.OnGetCellParams) col.OnGetCellParams(col, p);

    if (highlighted) {
        const bool primary = currentCell || (current && rowSelect);
        if (focused_) {
            if (primary) {
                p.Background = clHighlight;
                p.CellFont.color = clHighlightText;
            } else {
                p.Background = LightenedMix(p.Background, clHighlight, true);
            }
        } else if (primary) {
            if (focusHighlight || options_.Contains(dgAlwaysShowSelection)) {
                p.Background = clBtnShadow;
                p.CellFont.color = clHighlightText;
            }
        } else {
            p.Background = LightenedMix(p.Background, clBtnShadow, false);
        }
    }

    const bool frozen = visCol < frozenCols_;
    const bool frame = frozen ? optionsEh_.Contains(dghFrozen3D) : optionsEh_.Contains(dghData3D);
    if (kind == TColumnEhType::ctKeyImageList) {
        c.FillRect(r, p.Background);
        const auto* images = col.ImageList();
        if (images && p.ImageIndex >= 0 && p.ImageIndex < static_cast<int>(images->size())) {
            const Image& img = (*images)[static_cast<std::size_t>(p.ImageIndex)];
            int x = r.left + (r.Width() - img.width) / 2, y = r.top + (r.Height() - img.height) / 2;
            c.Save();
            c.IntersectClip(r);
            c.DrawImage(img, Rect{x, y, x + img.width, y + img.height});
            c.Restore();
        }
    } else if (kind == TColumnEhType::ctCheckboxes) {
        c.FillRect(r, p.Background);
        const int size = 13;
        int x = r.left + (r.Width() - size) / 2, y = r.top + (r.Height() - size) / 2;
        Rect box{x, y, x + size, y + size};
        c.Save();
        c.IntersectClip(r);
        c.FillRect(box, p.CheckState == TCheckBoxState::cbGrayed ? ResolveColor(clBtnFace) : clWhite);
        c.SetPen(Pen{flat_ ? ResolveColor(clBtnShadow) : clBlack, 1, PenStyle::Solid});
        c.SetBrush(Brush{0, BrushStyle::Clear});
        c.Rectangle(box);
        if (p.CheckState != TCheckBoxState::cbUnchecked) {
            c.SetPen(Pen{p.CheckState == TCheckBoxState::cbGrayed ? ResolveColor(clBtnShadow) : clBlack, 1,
                         PenStyle::Solid});
            for (int i = 0; i < 3; ++i) {
                c.Line(x + 3, y + 5 + i, x + 5, y + 7 + i);
                c.Line(x + 5, y + 7 + i, x + 10, y + 2 + i);
            }
        }
        c.Restore();
    } else {
        c.SetFont(p.CellFont);
        CellTextOptions o;
        o.dx = frame ? 1 : 2;
        o.dy = flat_ ? o.dx - 1 : o.dx;
        o.alignment = p.Alignment;
        o.endEllipsis = col.EndEllipsis();
        o.wordWrap = col.WordWrap() && multiLineRows_;
        o.background = p.Background;
        WriteCellText(c, r, p.Text, o);
    }
    if (frame) DrawFrame3D(c, r);
    if (currentCell && focused_ && !rowSelect) {
        c.SetPen(Pen{IsDark(p.Background) ? clWhite : clBlack, 1, PenStyle::Dot});
        c.SetBrush(Brush{0, BrushStyle::Clear});
        c.Rectangle(r);
    }
}

void TDBGridEh::PaintTitleRow(Canvas& c) {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const int th = titleRowHeight_;
    const bool indicator = options_.Contains(dgIndicator);
    const vantaro::Color fixedLine = flat_ ? ResolveColor(clGray) : clBlack;
    if (indicator) {
        Rect r{0, 0, IndicatorWidth, th};
        c.FillRect(r, fixedColor_);
        if (optionsEh_.Contains(dghFixed3D)) DrawFrame3D(c, r);
    }
    const int fixedRight = FixedWidth();
    const int n = static_cast<int>(visibleColumns_.size());
    // Scrolled part first, then the frozen part over it, each clipped to its own area.
    for (int pass = 0; pass < 2; ++pass) {
        Rect clip = pass == 0 ? Rect{fixedRight, 0, clientWidth_, th + 1}
                              : Rect{indicator ? IndicatorWidth + line : 0, 0, fixedRight, th + 1};
        if (clip.IsEmpty()) continue;
        c.Save();
        c.IntersectClip(clip);
        for (int v = 0; v < n; ++v) {
            if ((pass == 0) != (v >= frozenCols_)) continue;
            TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(v)];
            int x = ColumnX(v);
            int w = col.Width();
            if (x + w < clip.left || x >= clip.right) continue;
            THeadTreeNode* leaf = LeafFieldArr(col.Index());
            if (leaf) {
                // A leaf reaches from below its groups down to the bottom of the title row.
                int top = 0;
                for (THeadTreeNode* a = leaf->Host; a && a->Host; a = a->Host) top += a->Height;
                PaintTitleCell(c, col, Rect{x, top, x + w, th}, leaf->Text, true);
            } else {
                PaintTitleCell(c, col, Rect{x, 0, x + w, th}, col.Title().Caption(), false);
            }
            if (line) {
                c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
                c.Line(x + w, 0, x + w, th + 1);
            }
        }
        if (useMultiTitle_) PaintGroups(c, clip, pass == 1);
        c.Restore();
    }
    if (indicator && line) {
        c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
        c.Line(IndicatorWidth, 0, IndicatorWidth, th + 1);
    }
    if (options_.Contains(dgRowLines)) {
        c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
        c.Line(0, th, std::min(VisibleRight(), clientWidth_), th);
    }
}

// The cells of one row at `y`: the scrolling columns, then the frozen ones over them, each part
// clipped to its own area, with the column lines after each cell in `lineColor`.
template <typename PaintCell>
void TDBGridEh::PaintRowCells(Canvas& c, int y, vantaro::Color lineColor, PaintCell paintCell) {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const int pitch = RowPitch();
    const int n = static_cast<int>(visibleColumns_.size());
    const int fixedRight = FixedWidth();
    const int indicatorRight = options_.Contains(dgIndicator) ? IndicatorWidth + line : 0;
    for (int pass = 0; pass < 2; ++pass) {
        Rect clip = pass == 0 ? Rect{fixedRight, y, clientWidth_, y + pitch} : Rect{indicatorRight, y, fixedRight, y + pitch};
        if (clip.IsEmpty()) continue;
        c.Save();
        c.IntersectClip(clip);
        for (int v = 0; v < n; ++v) {
            if ((pass == 0) != (v >= frozenCols_)) continue;
            int x = ColumnX(v);
            int w = visibleColumns_[static_cast<std::size_t>(v)]->Width();
            if (x + w < clip.left || x >= clip.right) continue;
            paintCell(v, Rect{x, y, x + w, y + dataRowHeight_});
            if (line) {
                c.SetPen(Pen{lineColor, 1, PenStyle::Solid});
                c.Line(x + w, y, x + w, y + pitch);
            }
        }
        c.Restore();
    }
}

void TDBGridEh::Paint(Canvas& c) {
    c.Save();
    c.IntersectClip(Rect{0, 0, clientWidth_, clientHeight_});
    c.FillRect(Rect{0, 0, clientWidth_, clientHeight_}, color_);
    if (options_.Contains(dgTitles)) PaintTitleRow(c);

    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const int rowLine = options_.Contains(dgRowLines) ? 1 : 0;
    const bool indicator = options_.Contains(dgIndicator);
    const int top = DataTop();
    const int pitch = RowPitch();
    const int indicatorRight = indicator ? IndicatorWidth + line : 0;
    const int rightEdge = std::min(VisibleRight(), clientWidth_);
    const vantaro::Color dataLine = ResolveColor(clSilver);
    const vantaro::Color fixedLine = flat_ ? ResolveColor(clGray) : clBlack;

    TQuery* ds = DataSet();
    int count = RecordCount();
    // Only the rows on screen are read and painted, however long the result is.
    int rows = std::min(count - topRow_, (clientHeight_ - top + pitch - 1) / std::max(pitch, 1));
    // Footer rows take the bottom: the rows above them are whole rows.
    if (footerRowCount_ > 0) rows = std::min(rows, VisibleRowCount());
    if (ds && ds->Active() && rows > 0 && !ds->ControlsDisabled()) {
        int current = CurrentRow();
        paintCurrent_ = current;
        // Fields read the painted row through the reader; the dataset's cursor never moves.
        TRecordReader reader(*ds, topRow_);
        for (int k = 0; k < rows; ++k) {
            int row = topRow_ + k;
            reader.Go(row);
            int y = top + k * pitch;
            if (indicator)
                PaintIndicator(c, Rect{0, y, IndicatorWidth, y + dataRowHeight_}, row == current, RowSelected(row));
            PaintRowCells(c, y, dataLine, [&](int v, const Rect& r) { PaintDataCell(c, v, row, r); });
            if (rowLine) {
                c.SetPen(Pen{dataLine, 1, PenStyle::Solid});
                c.Line(indicatorRight, y + dataRowHeight_, rightEdge, y + dataRowHeight_);
                if (indicator) {
                    c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
                    c.Line(0, y + dataRowHeight_, IndicatorWidth + line, y + dataRowHeight_);
                }
            }
            if (indicator && line) {
                c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
                c.Line(IndicatorWidth, y, IndicatorWidth, y + pitch);
            }
        }
    }
    if (footerRowCount_ > 0) PaintFooters(c);
    c.Restore();
}

void TDBGridEh::PaintFooters(Canvas& c) {
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const bool indicator = options_.Contains(dgIndicator);
    const int pitch = RowPitch();
    const int rightEdge = std::min(VisibleRight(), clientWidth_);
    const vantaro::Color fixedLine = flat_ ? ResolveColor(clGray) : clBlack;
    const int top = FooterTop();
    // A fixed line parts the footers from the data.
    c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
    c.Line(0, top - 1, rightEdge, top - 1);
    for (int k = 0; k < footerRowCount_; ++k) {
        const int y = top + k * pitch;
        if (indicator) {
            Rect r{0, y, IndicatorWidth, y + dataRowHeight_};
            c.FillRect(r, fixedColor_);
            if (optionsEh_.Contains(dghFixed3D)) DrawFrame3D(c, r);
        }
        PaintRowCells(c, y, fixedLine, [&](int v, const Rect& r) { PaintFooterCell(c, v, k, r); });
        if (options_.Contains(dgRowLines)) {
            c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
            c.Line(0, y + dataRowHeight_, rightEdge, y + dataRowHeight_);
        }
        if (indicator && line) {
            c.SetPen(Pen{fixedLine, 1, PenStyle::Solid});
            c.Line(IndicatorWidth, y, IndicatorWidth, y + pitch);
        }
    }
}

void TDBGridEh::PaintFooterCell(Canvas& c, int visCol, int footerRow, const Rect& r) {
    TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(visCol)];
    const TColumnFooterEh& footer = col.UsedFooter(footerRow);
    TFooterCellParamsEh p;
    p.State.Include(gdFixed);
    p.FooterFont = footer.Font();
    p.Background = footer.Color();
    p.Alignment = footer.Alignment();
    try {
        p.Text = GetFooterValue(col, footerRow);
    } catch (const Error& e) {
        // A footer naming a missing field shows the dataset's error where its value would be.
        p.Text = e.what();
    }
    if (OnGetFooterParams) OnGetFooterParams(*this, col.Index(), col, footerRow, p);
    if (selection_.SelectionType() == gstAll && ShowSelection()) {
        p.State.Include(gdSelected);
        if (focused_) {
            p.Background = LightenedMix(p.Background, clHighlight, true);
        } else {
            p.Background = LightenedMix(p.Background, clBtnShadow, false);
        }
    }
    const bool frame = optionsEh_.Contains(dghFooter3D);
    c.SetFont(p.FooterFont);
    CellTextOptions o;
    o.dx = frame ? 1 : 2;
    o.dy = flat_ ? o.dx - 1 : o.dx;
    o.alignment = p.Alignment;
    o.endEllipsis = footer.EndEllipsis();
    o.wordWrap = footer.WordWrap() && multiLineRows_;
    o.background = p.Background;
    WriteCellText(c, r, p.Text, o);
    if (frame) DrawFrame3D(c, r);
    if (OnDrawFooterCell) OnDrawFooterCell(*this, c, r, col.Index(), col, footerRow);
}

// ---- input -----------------------------------------------------------------------------------------

TGridHitInfo TDBGridEh::HitTest(int x, int y) const {
    TGridHitInfo h;
    if (x < 0 || y < 0 || x >= clientWidth_ || y >= clientHeight_) return h;
    const int line = options_.Contains(dgColLines) ? 1 : 0;
    const bool indicator = options_.Contains(dgIndicator);
    const bool inTitle = options_.Contains(dgTitles) && y < DataTop();
    for (int v = 0; v < static_cast<int>(visibleColumns_.size()); ++v) {
        int cx = ColumnX(v), w = visibleColumns_[static_cast<std::size_t>(v)]->Width();
        if (v >= frozenCols_ && cx < FixedWidth()) continue;  // scrolled under the frozen part
        if (x >= cx && x < cx + w + line) h.visCol = v;
        if (inTitle && options_.Contains(dgColumnResize) && std::abs(x - (cx + w)) <= 2) h.resizeVisCol = v;
    }
    if (indicator && x < IndicatorWidth + line) h.visCol = -1;
    if (inTitle) {
        h.area = indicator && x < IndicatorWidth + line ? TGridHitInfo::Corner : TGridHitInfo::Title;
        if (h.area == TGridHitInfo::Title && h.visCol < 0) h.area = TGridHitInfo::None;
        return h;
    }
    if (footerRowCount_ > 0 && y >= FooterTop()) {
        int k = (y - FooterTop()) / std::max(RowPitch(), 1);
        if (k >= footerRowCount_ || h.visCol < 0) return TGridHitInfo{};
        h.area = TGridHitInfo::Footer;
        h.row = k;
        return h;
    }
    int row = topRow_ + (y - DataTop()) / std::max(RowPitch(), 1);
    if (row >= RecordCount()) return TGridHitInfo{};
    h.row = row;
    h.area = indicator && x < IndicatorWidth + line ? TGridHitInfo::Indicator
             : h.visCol >= 0                          ? TGridHitInfo::Data
                                                      : TGridHitInfo::None;
    return h;
}

void TDBGridEh::MoveTo(int row) {
    TQuery* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // Moving down past the rows read so far reads as many as the move needs.
    row = std::max(row, 0);
    ds->FetchUntil(static_cast<std::size_t>(row) + 1);
    row = std::min(row, ds->LoadedCount() - 1);
    if (row != CurrentRow()) ds->MoveBy(row - CurrentRow());
    ScrollToCurrent();
    Invalidate();
}

void TDBGridEh::ExtendRect(int visCol, int row) {
    TQuery* ds = DataSet();
    if (!ds || !ds->Active() || row < 0) return;
    selection_.Rect().Select(visCol, ds->BookmarkAt(row), true);
}

void TDBGridEh::ExtendRows(int fromRow, int toRow) {
    TQuery* ds = DataSet();
    if (!ds || !ds->Active() || fromRow < 0 || toRow < 0) return;
    if (fromRow > toRow) std::swap(fromRow, toRow);
    for (int r = fromRow; r <= toRow; ++r) selection_.Rows().Select(ds->BookmarkAt(r), true);
}

void TDBGridEh::AfterMove(TGridShiftState shift, bool rectMove, int oldRow, int oldCol) {
    const int row = CurrentRow();
    if (row == oldRow && selectedIndex_ == oldCol) return;
    if (shift.Contains(ssShift) && options_.Contains(dgMultiSelect)) {
        TQuery* ds = DataSet();
        if (rectMove && CanSelectType(gstRectangle)) {
            // The rectangle grows from the cell the move started on.
            if (selection_.SelectionType() != gstRectangle || selection_.Rect().Empty())
                selection_.Rect().Select(oldCol, ds->BookmarkAt(oldRow), false);
            ExtendRect(selectedIndex_, row);
        } else if (CanSelectType(gstRecordBookmarks)) {
            ExtendRows(oldRow, row);
        }
        return;
    }
    if (optionsEh_.Contains(dghClearSelection) && selection_.SelectionType() != gstNon) selection_.Clear();
}

bool TDBGridEh::KeyDown(TGridKey key, TGridShiftState shift) {
    if (!DataLinkActive()) return false;
    const bool ctrl = shift.Contains(ssCtrl);
    const int cur = CurrentRow();
    const int oldCol = selectedIndex_;
    const int page = std::max(VisibleRowCount() - (footerRowCount_ > 0 ? footerRowCount_ + 1 : 0), 1);
    const int ncols = static_cast<int>(visibleColumns_.size());
    const bool rowSelect = options_.Contains(dgRowSelect);
    const bool rectKeys = CanSelectType(gstRectangle);
    switch (key) {
    case TGridKey::Up:
        ctrl ? MoveTo(topRow_) : MoveTo(cur - 1);
        AfterMove(shift, rectKeys, cur, oldCol);
        return true;
    case TGridKey::Down:
        ctrl ? MoveTo(topRow_ + VisibleRowCount() - 1) : MoveTo(cur + 1);
        AfterMove(shift, rectKeys, cur, oldCol);
        return true;
    case TGridKey::PageUp:
        ctrl ? MoveTo(topRow_) : MoveTo(cur - page);
        if (!ctrl) SetTopRow(topRow_ - page);
        AfterMove(shift, rectKeys, cur, oldCol);
        return true;
    case TGridKey::PageDown:
        ctrl ? MoveTo(topRow_ + VisibleRowCount() - 1) : MoveTo(cur + page);
        if (!ctrl) SetTopRow(topRow_ + page), ScrollToCurrent();
        AfterMove(shift, rectKeys, cur, oldCol);
        return true;
    case TGridKey::Home:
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
            MoveTo(RecordCount() - 1);
            AfterMove(shift, false, cur, oldCol);
        }
        return true;
    case TGridKey::Left:
        rowSelect ? SetLeftCol(leftCol_ - 1) : SetSelectedIndex(selectedIndex_ - 1);
        if (!rowSelect) AfterMove(shift, true, cur, oldCol);
        return true;
    case TGridKey::Right:
        rowSelect ? SetLeftCol(leftCol_ + 1) : SetSelectedIndex(selectedIndex_ + 1);
        if (!rowSelect) AfterMove(shift, true, cur, oldCol);
        return true;
    case TGridKey::Tab:
    case TGridKey::BackTab: {
        if (!options_.Contains(dgTabs)) return false;
        bool back = key == TGridKey::BackTab || shift.Contains(ssShift);
        if (!back) {
            if (selectedIndex_ + 1 < ncols)
                SetSelectedIndex(selectedIndex_ + 1);
            else if (cur + 1 < RecordCount())
                SetSelectedIndex(0), MoveTo(cur + 1);
        } else {
            if (selectedIndex_ > 0)
                SetSelectedIndex(selectedIndex_ - 1);
            else if (cur > 0)
                SetSelectedIndex(ncols - 1), MoveTo(cur - 1);
        }
        AfterMove({}, false, cur, oldCol);
        return true;
    }
    case TGridKey::Escape:
        if (optionsEh_.Contains(dghClearSelection) && selection_.SelectionType() != gstNon) {
            selection_.Clear();
            return true;
        }
        return false;
    case TGridKey::A:
        if (!ctrl || !editActions_.Contains(geaSelectAllEh)) return false;
        SelectAllIfPossible();
        return true;
    }
    return false;
}

void TDBGridEh::MouseDown(int x, int y, TGridShiftState shift) {
    TGridHitInfo h = HitTest(x, y);
    pressedTitle_ = -1;
    titleButtonDown_ = false;
    resized_ = false;
    drag_ = Drag::None;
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
        if (options_.Contains(dgColumnResize) && CanSelectType(gstAll) && DataLinkActive()) {
            if (selection_.SelectionType() != gstNon)
                selection_.Clear();
            else
                selection_.SelectAll();
        }
        return;
    case TGridHitInfo::Title: {
        pressedTitle_ = h.visCol;
        titlePressX_ = x;
        TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(h.visCol)];
        bool isButton = col.Title().TitleButton();
        if (OnCheckButton) OnCheckButton(*this, col.Index(), col, isButton);
        if (isButton) {
            // With multi-level titles only the column's own caption is the button.
            if (THeadTreeNode* leaf = LeafFieldArr(col.Index())) {
                int top = 0;
                for (THeadTreeNode* a = leaf->Host; a && a->Host; a = a->Host) top += a->Height;
                if (y < top) isButton = false;
            }
        }
        if (isButton) {
            titleButtonDown_ = true;
            Invalidate();
        } else if (CanSelectType(gstColumns)) {
            TDBGridEhSelectionCols& cols = selection_.Columns();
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
        const bool rowsMode = CanSelectType(gstRecordBookmarks) &&
                              (options_.Contains(dgRowSelect) || h.area == TGridHitInfo::Indicator ||
                               !CanSelectType(gstRectangle));
        const bool rectMode = !rowsMode && h.area == TGridHitInfo::Data && CanSelectType(gstRectangle);
        if (rectMode) {
            if (shiftKey) {
                if (selection_.SelectionType() != gstRectangle || selection_.Rect().Empty())
                    selection_.Rect().Select(oldCol, ds->BookmarkAt(oldRow), false);
                selection_.Rect().Select(h.visCol, ds->BookmarkAt(h.row), true);
            } else {
                if (clearSel && selection_.SelectionType() != gstNon) selection_.Clear();
                selection_.Rect().Select(h.visCol, ds->BookmarkAt(h.row), false);
            }
            drag_ = Drag::Rect;
        } else if (rowsMode) {
            TBookmarkListEh& rows = selection_.Rows();
            if (shiftKey) {
                if (clearSel && selection_.SelectionType() != gstNon) selection_.Clear();
                ExtendRows(oldRow, h.row);
                dragSelects_ = true;
            } else if (ctrl || !clearSel) {
                TBookmark b = ds->BookmarkAt(h.row);
                dragSelects_ = !(selection_.SelectionType() == gstRecordBookmarks && rows.IndexOf(b));
                if (selection_.SelectionType() != gstRecordBookmarks) selection_.Clear();
                rows.Select(b, dragSelects_);
            } else {
                selection_.Clear();
                rows.Select(ds->BookmarkAt(h.row), true);
                dragSelects_ = true;
            }
            drag_ = Drag::Rows;
            dragLastRow_ = h.row;
        } else if (clearSel && selection_.SelectionType() != gstNon) {
            selection_.Clear();
        }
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
        int w = std::max(resizeStartWidth_ + x - resizeStartX_, 1);
        if (col.MaxWidth() > 0) w = std::min(w, col.MaxWidth());
        if (col.MinWidth() > 0) w = std::max(w, col.MinWidth());
        if (w != col.Width()) {
            col.SetWidth(w);
            resized_ = true;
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
    if (drag_ == Drag::None || drag_ == Drag::Column) return;
    TQuery* ds = DataSet();
    if (!ds || !ds->Active()) return;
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
    if (drag_ == Drag::Column) {
        drag_ = Drag::None;
        const int from = pressedTitle_;
        pressedTitle_ = -1;
        DropColumn(from, x);
        return;
    }
    drag_ = Drag::None;
    if (resizeVisCol_ >= 0) {
        resizeVisCol_ = -1;
        pressedTitle_ = -1;
        titleButtonDown_ = false;
        return;
    }
    TGridHitInfo h = HitTest(x, y);
    const int pressed = pressedTitle_;
    const bool button = titleButtonDown_;
    pressedTitle_ = -1;
    titleButtonDown_ = false;
    if (button) Invalidate();
    // A title click reports the column under the mouse, unless the press was a resize.
    if (h.area == TGridHitInfo::Title && h.visCol >= 0 && h.visCol == pressed && !resized_) {
        TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(h.visCol)];
        if (button) {
            if (OnTitleBtnClick) OnTitleBtnClick(*this, col.Index(), col);
            if (optionsEh_.Contains(dghAutoSortMarking)) {
                const bool ctrl = shift.Contains(ssCtrl);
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
    if (h.area == TGridHitInfo::Data && h.visCol >= 0 && OnCellClick)
        OnCellClick(*visibleColumns_[static_cast<std::size_t>(h.visCol)]);
}

void TDBGridEh::DropColumn(int fromVisCol, int x) {
    if (fromVisCol < 0 || fromVisCol >= static_cast<int>(visibleColumns_.size())) return;
    // The drop position: the visible column under the mouse, the last one beyond the right edge.
    const int n = static_cast<int>(visibleColumns_.size());
    int to = n - 1;
    for (int v = 0; v < n; ++v)
        if (x < ColumnX(v) + visibleColumns_[static_cast<std::size_t>(v)]->Width()) {
            to = v;
            break;
        }
    if (to < 0 || to == fromVisCol) {
        Invalidate();
        return;
    }
    const int fromIndex = visibleColumns_[static_cast<std::size_t>(fromVisCol)]->Index();
    const int toIndex = visibleColumns_[static_cast<std::size_t>(to)]->Index();
    // Default columns follow the fields' order at every layout: the user's order needs the columns
    // to be the grid's own, so they become persistent copies of themselves first (same order).
    if (!columns_.Customized()) ReadColumnSet(WriteColumnSet(columns_), columns_);
    columns_[fromIndex].SetIndex(toIndex);
    if (OnColumnMoved) OnColumnMoved(fromIndex, toIndex);
}

void TDBGridEh::MouseWheel(int steps) {
    if (!DataLinkActive() || steps == 0) return;
    MoveTo(CurrentRow() + (steps > 0 ? -1 : 1));
}

} // namespace vantaro
