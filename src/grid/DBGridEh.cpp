#include "grid/DBGridEh.h"

#include "grid/GridText.h"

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
    LayoutChanged();
}

TDBGridEh::~TDBGridEh() {
    // Columns call back into the grid while they go; drop them while the grid is still whole.
    OnInvalidate = nullptr;
    ++layoutLock_;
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

void TDBGridEh::InternalLayout() {
    BuildColumns();
    visibleColumns_.clear();
    for (int i = 0; i < columns_.Count(); ++i)
        if (columns_[i].Visible()) visibleColumns_.push_back(&columns_[i]);
    ComputeHeights();
    AutoFitWidths();
    if (useMultiTitle_ && autoFitColWidths_) ComputeHeights();  // widths changed the tree
    if (selectedIndex_ >= static_cast<int>(visibleColumns_.size()))
        selectedIndex_ = std::max(0, static_cast<int>(visibleColumns_.size()) - 1);
    SetLeftCol(leftCol_);
}

THeadTreeNode* TDBGridEh::LeafFieldArr(int columnIndex) const {
    if (columnIndex < 0 || columnIndex >= static_cast<int>(leafFieldArr_.size())) return nullptr;
    return leafFieldArr_[static_cast<std::size_t>(columnIndex)];
}

void TDBGridEh::ColumnRemoved(TColumnEh* column) {
    std::erase(visibleColumns_, column);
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
    TQuery* ds = DataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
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
    int room = clientHeight_ - DataTop();
    return std::max(room / std::max(RowPitch(), 1), 1);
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

void TDBGridEh::DrawSortMarker(Canvas& c, TColumnEh& col, Rect& r) {
    TSortMarkerEh m = col.Title().SortMarker();
    if (m == TSortMarkerEh::smNoneEh || r.Width() < 16) return;
    Rect area{r.right - 16, r.top, r.right, r.bottom};
    r.right = area.left;
    int cx = area.left + 8, cy = (area.top + area.bottom) / 2;
    c.SetPen(Pen{ResolveColor(clBtnShadow), 1, PenStyle::Solid});
    // A small triangle: pointing down for smDownEh, up for smUpEh.
    for (int i = 0; i < 4; ++i) {
        int y = m == TSortMarkerEh::smDownEh ? cy - 2 + i : cy + 1 - i;
        c.Line(cx - 3 + i, y, cx + 4 - i, y);
    }
}

void TDBGridEh::PaintTitleCell(Canvas& c, TColumnEh& col, const Rect& r, const std::string& caption,
                               bool leafOfTree) {
    const bool frame = optionsEh_.Contains(dghFixed3D);
    c.FillRect(r, col.Title().Color());
    if (frame) DrawFrame3D(c, r);
    Rect text = r;
    DrawSortMarker(c, col, text);
    c.SetFont(col.Title().Font());
    CellTextOptions o;
    o.dx = frame ? 1 : 2;
    o.dy = flat_ ? o.dx - 1 : o.dx;
    o.fill = false;
    o.endEllipsis = col.Title().EndEllipsis();
    if (col.Title().Orientation() == TTextOrientationEh::tohVertical) {
        // Bottom-up text, bottom-aligned, centred across the cell.
        vantaro::Font f = col.Title().Font();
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

void TDBGridEh::PaintIndicator(Canvas& c, const Rect& r, bool current) {
    c.FillRect(r, fixedColor_);
    if (optionsEh_.Contains(dghFixed3D)) DrawFrame3D(c, r);
    if (!current) return;
    // The current-record arrow, right-aligned and vertically centred.
    c.SetPen(Pen{clBlack, 1, PenStyle::Solid});
    int cy = (r.top + r.bottom) / 2;
    int x = r.right - 8;
    for (int i = 0; i < 4; ++i) c.Line(x + i, cy - 3 + i, x + i, cy + 4 - i);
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

    // Highlight: the current cell, and with row highlight the rest of the current row.
    const bool focusHighlight = focused_ && optionsEh_.Contains(dghHighlightFocus);
    const bool rowSelect = options_.Contains(dgRowSelect);
    bool selected = current && !currentCell && optionsEh_.Contains(dghRowHighlight);
    bool highlighted = false;
    if (currentCell || (current && rowSelect))
        highlighted = focused_ || options_.Contains(dgAlwaysShowSelection);
    else if (selected)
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
    const int n = static_cast<int>(visibleColumns_.size());
    const int fixedRight = FixedWidth();
    const int indicatorRight = indicator ? IndicatorWidth + line : 0;
    const int rightEdge = std::min(VisibleRight(), clientWidth_);
    const vantaro::Color dataLine = ResolveColor(clSilver);
    const vantaro::Color fixedLine = flat_ ? ResolveColor(clGray) : clBlack;

    TQuery* ds = DataSet();
    int count = RecordCount();
    // Only the rows on screen are read and painted, however long the result is.
    int rows = std::min(count - topRow_, (clientHeight_ - top + pitch - 1) / std::max(pitch, 1));
    if (ds && ds->Active() && rows > 0 && !ds->ControlsDisabled()) {
        int current = CurrentRow();
        paintCurrent_ = current;
        // Fields read the painted row through the reader; the dataset's cursor never moves.
        TRecordReader reader(*ds, topRow_);
        for (int k = 0; k < rows; ++k) {
            int row = topRow_ + k;
            reader.Go(row);
            int y = top + k * pitch;
            if (indicator) PaintIndicator(c, Rect{0, y, IndicatorWidth, y + dataRowHeight_}, row == current);
            for (int pass = 0; pass < 2; ++pass) {
                Rect clip = pass == 0 ? Rect{fixedRight, y, clientWidth_, y + pitch}
                                      : Rect{indicatorRight, y, fixedRight, y + pitch};
                if (clip.IsEmpty()) continue;
                c.Save();
                c.IntersectClip(clip);
                for (int v = 0; v < n; ++v) {
                    if ((pass == 0) != (v >= frozenCols_)) continue;
                    int x = ColumnX(v);
                    int w = visibleColumns_[static_cast<std::size_t>(v)]->Width();
                    if (x + w < clip.left || x >= clip.right) continue;
                    PaintDataCell(c, v, row, Rect{x, y, x + w, y + dataRowHeight_});
                    if (line) {
                        c.SetPen(Pen{dataLine, 1, PenStyle::Solid});
                        c.Line(x + w, y, x + w, y + pitch);
                    }
                }
                c.Restore();
            }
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
    c.Restore();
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
    row = std::clamp(row, 0, ds->RecordCount() - 1);
    if (row != CurrentRow()) ds->MoveBy(row - CurrentRow());
    ScrollToCurrent();
    Invalidate();
}

bool TDBGridEh::KeyDown(TGridKey key, TGridShiftState shift) {
    if (!DataLinkActive()) return false;
    const bool ctrl = shift.Contains(ssCtrl);
    const int cur = CurrentRow();
    const int page = std::max(VisibleRowCount() - (footerRowCount_ > 0 ? footerRowCount_ + 1 : 0), 1);
    const int ncols = static_cast<int>(visibleColumns_.size());
    const bool rowSelect = options_.Contains(dgRowSelect);
    switch (key) {
    case TGridKey::Up:
        ctrl ? MoveTo(topRow_) : MoveTo(cur - 1);
        return true;
    case TGridKey::Down:
        ctrl ? MoveTo(topRow_ + VisibleRowCount() - 1) : MoveTo(cur + 1);
        return true;
    case TGridKey::PageUp:
        ctrl ? MoveTo(topRow_) : MoveTo(cur - page);
        if (!ctrl) SetTopRow(topRow_ - page);
        return true;
    case TGridKey::PageDown:
        ctrl ? MoveTo(topRow_ + VisibleRowCount() - 1) : MoveTo(cur + page);
        if (!ctrl) SetTopRow(topRow_ + page), ScrollToCurrent();
        return true;
    case TGridKey::Home:
        if (!ctrl && ncols > 1 && !rowSelect)
            SetSelectedIndex(0);
        else
            MoveTo(0);
        return true;
    case TGridKey::End:
        if (!ctrl && ncols > 1 && !rowSelect)
            SetSelectedIndex(ncols - 1);
        else
            MoveTo(RecordCount() - 1);
        return true;
    case TGridKey::Left:
        rowSelect ? SetLeftCol(leftCol_ - 1) : SetSelectedIndex(selectedIndex_ - 1);
        return true;
    case TGridKey::Right:
        rowSelect ? SetLeftCol(leftCol_ + 1) : SetSelectedIndex(selectedIndex_ + 1);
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
        return true;
    }
    }
    return false;
}

void TDBGridEh::MouseDown(int x, int y, TGridShiftState) {
    TGridHitInfo h = HitTest(x, y);
    pressedTitle_ = -1;
    resized_ = false;
    if (h.resizeVisCol >= 0) {
        resizeVisCol_ = h.resizeVisCol;
        resizeStartX_ = x;
        resizeStartWidth_ = visibleColumns_[static_cast<std::size_t>(h.resizeVisCol)]->Width();
        return;
    }
    if (h.area == TGridHitInfo::Title) {
        pressedTitle_ = h.visCol;
    } else if (h.area == TGridHitInfo::Data || h.area == TGridHitInfo::Indicator) {
        if (h.visCol >= 0) SetSelectedIndex(h.visCol);
        MoveTo(h.row);
    }
}

void TDBGridEh::MouseMove(int x, int) {
    if (resizeVisCol_ < 0) return;
    TColumnEh& col = *visibleColumns_[static_cast<std::size_t>(resizeVisCol_)];
    int w = std::max(resizeStartWidth_ + x - resizeStartX_, 1);
    if (col.MaxWidth() > 0) w = std::min(w, col.MaxWidth());
    if (col.MinWidth() > 0) w = std::max(w, col.MinWidth());
    if (w != col.Width()) {
        col.SetWidth(w);
        resized_ = true;
        if (OnColWidthsChanged) OnColWidthsChanged();
    }
}

void TDBGridEh::MouseUp(int x, int y) {
    if (resizeVisCol_ >= 0) {
        resizeVisCol_ = -1;
        pressedTitle_ = -1;
        return;
    }
    TGridHitInfo h = HitTest(x, y);
    int pressed = pressedTitle_;
    pressedTitle_ = -1;
    // A title click reports the column under the mouse, unless the press was a resize.
    if (h.area == TGridHitInfo::Title && h.visCol >= 0 && h.visCol == pressed && !resized_ && OnTitleClick)
        OnTitleClick(*visibleColumns_[static_cast<std::size_t>(h.visCol)]);
}

void TDBGridEh::MouseWheel(int steps) {
    if (!DataLinkActive() || steps == 0) return;
    MoveTo(CurrentRow() + (steps > 0 ? -1 : 1));
}

} // namespace vantaro
