// The grid print job's pages: the page loop, the title rows, cells and footers drawn on each page.
#include "gridprint/GridPrintJob.h"

namespace vantaro {

void GridPrintJob::InitPage() {
    Canvas& page = counting_ ? static_cast<Canvas&>(*scratch_) : target_.Canvas();
    if (scale_ != 1.0) {
        // A new scaled wrapper is made each time, since the page beneath it may be a different
        // canvas.
        scaled_ = std::make_unique<TScaledCanvas>(page, scale_);
        canvas_ = scaled_.get();
    } else {
        scaled_.reset();
        canvas_ = &page;
    }
    C().SetPen(Pen{0, lw_});
    C().SetBrush(Brush{0xFFFFFF, BrushStyle::Clear});
    C().SetFont(WithFace(grid_.Font(), o_.PrintFontName));
}

void GridPrintJob::NewPage() {
    if (counting_) {
        // The counting pass only counts and clears its scratch page; headers and footers are drawn
        // on real pages only.
        ++pageCount_;
        scratch_->Clear();
        InitPage();
        return;
    }
    target_.NewPage();
    InitPage();
    // Each real page gets its header and footer as soon as it starts.
    DrawColontitle(o_.PageHeader, true);
    DrawColontitle(o_.PageFooter, false);
}

// Plain text from the area's top plus offset, continued on new pages; returns the new offset.
int GridPrintJob::PrintPlainText(const std::string& text, int offset) {
    // Empty text prints nothing and returns the offset unchanged.
    if (text.empty()) return offset;
    Canvas& c = C();
    c.SetFont(WithFace(grid_.Font(), o_.PrintFontName));
    const int lh = LineHeight(c);
    // Wrapped to the printable width between left_ and right_.
    const std::vector<std::string> lines = TextLines(C(), WithoutFinalBreak(text), right_ - left_, true);
    int y = areaTop_ + offset;
    for (const std::string& line : lines) {
        // A line moves to a new page only if it overflows and something already sits above it, so
        // a line taller than the area still prints instead of breaking pages without end.
        if (y + lh > areaBottom_ && y > areaTop_) {
            NewPage();
            y = areaTop_;
        }
        // The font is set again for each line, because a page break reinitialises the canvas and
        // draws headers and footers in between.
        C().SetFont(WithFace(grid_.Font(), o_.PrintFontName));
        // The counting pass measures and pages the text without drawing it.
        if (!counting_) C().TextOut(left_, y, line, nullptr);
        y += lh;
    }
    // For example, areaTop_ 100, offset 0 and three lines of height 20 end at y 160 and return 60.
    return y - areaTop_;
}

// Builds the parameters of data cell i for the record the dataset is positioned on, so callers
// must set RecNo first.
GridPrintJob::CellParams GridPrintJob::DataParams(int i) {
    TColumnEh& col = *cols_[static_cast<std::size_t>(i)];
    CellParams p;
    TColCellParamsEh params;
    params.Col = col.Index();
    // Row is the 0-based record position.
    params.Row = ds_.RecNo() - 1;
    params.CellFont = WithFace(col.Font(), o_.PrintFontName);
    // Without pghColored, every cell is printed on white.
    params.Background = o_.Options.Contains(pghColored) ? col.Color() : Color{0xFFFFFF};
    params.Alignment = col.Alignment();
    params.ImageIndex = col.ImageIndexOf();
    params.Text = col.DisplayText();
    params.CheckState = col.CheckState();
    // The grid's handler runs first, then the column's, so the column's handler can override what
    // the grid's handler set.
    if (grid_.OnGetCellParams) grid_.OnGetCellParams(grid_, col, params);
    if (col.OnGetCellParams) col.OnGetCellParams(col, params);
    p.text = params.Text;
    // The print face is applied again so that a font set by a handler still keeps it.
    p.font = WithFace(params.CellFont, o_.PrintFontName);
    p.background = ResolveColor(params.Background);
    p.alignment = params.Alignment;
    p.endEllipsis = col.EndEllipsis();
    p.checkbox = col.GetColumnType() == TColumnEhType::ctCheckboxes;
    p.check = params.CheckState;
    return p;
}

GridPrintJob::CellParams GridPrintJob::FooterParams(int i, int k) {
    TColumnEh& col = *cols_[static_cast<std::size_t>(i)];
    const TColumnFooterEh& footer = col.UsedFooter(k);
    // Totals are stored one footer row after another: footer row k, column i sits at k times the
    // column count plus i.
    const TFixedTotal& acc = acc_[static_cast<std::size_t>(k) * cols_.size() + static_cast<std::size_t>(i)];
    TFooterCellParamsEh params;
    params.FooterFont = WithFace(footer.Font(), o_.PrintFontName);
    params.Alignment = footer.Alignment();
    params.Background = o_.Options.Contains(pghColored) ? footer.Color() : Color{0xFFFFFF};
    // Never a clamped figure on paper: a total out of range stops the print and names its column.
    if (!acc.Valid()) throw Error(TotalOutOfRangeMessage(col));
    const double value = acc.Value();
    switch (footer.ValueType()) {
    case TFooterValueType::fvtSum: {
        // A sum footer totals its own field when it names one, and otherwise the column's field.
        const std::string name = footer.FieldName().empty() ? col.FieldName() : footer.FieldName();
        TField* f = ds_.FindField(name);
        // Without such a field in the dataset, the text is empty.
        params.Text = f ? FooterTotalText(footer, *f, value) : std::string();
        // Text that TotalTextIsExact rejects for this total stops the print in the same way.
        if (!TotalTextIsExact(params.Text, acc)) throw Error(TotalOutOfRangeMessage(col));
        break;
    }
    case TFooterValueType::fvtCount: params.Text = FooterCountText(footer, value); break;
    // Any other footer type takes the grid's own footer value.
    default: params.Text = GetFooterValue(col, k); break;
    }
    // The grid's footer handler has the last say on text, font, colour and alignment.
    if (grid_.OnGetFooterParams) grid_.OnGetFooterParams(grid_, col.Index(), col, k, params);
    CellParams p;
    p.text = params.Text;
    p.font = WithFace(params.FooterFont, o_.PrintFontName);
    p.background = ResolveColor(params.Background);
    p.alignment = params.Alignment;
    p.endEllipsis = footer.EndEllipsis();
    return p;
}

// Adds the current record to every sum and count footer. The dataset must be positioned on that
// record. PageLoop calls this once per record as the record is placed, so the totals are complete
// by the time the footer rows, which come last, are measured and drawn.
void GridPrintJob::Accumulate(int record) {
    (void)record;
    for (int k = 0; k < grid_.FooterRowCount(); ++k) {
        for (std::size_t i = 0; i < cols_.size(); ++i) {
            const TColumnFooterEh& footer = cols_[i]->UsedFooter(k);
            const TFooterValueType type = footer.ValueType();
            if (type != TFooterValueType::fvtSum && type != TFooterValueType::fvtCount) continue;
            const std::string name = footer.FieldName().empty() ? cols_[i]->FieldName() : footer.FieldName();
            TField* f = ds_.FindField(name);
            // A footer whose field is not in the dataset collects nothing.
            if (!f) continue;
            TFixedTotal& a = acc_[static_cast<std::size_t>(k) * cols_.size() + i];
            // A count adds one whole unit per record, null or not; a sum adds only non-null
            // values.
            if (type == TFooterValueType::fvtCount)
                a.AddUnits(kFixedPointOne);
            else if (!f->IsNull())
                a.Add(f->AsFloat());
        }
    }
}

namespace {

// A cell's font a step smaller (percent of its size), for text that would not read otherwise.
Font Shrunk(Font f, int percent) {
    // A non-zero height is scaled and keeps its sign, so -16 at 90 percent gives -14; otherwise
    // the point size is scaled with rounding, so 9 at 80 percent gives 7. Neither result drops
    // below 1.
    if (f.height != 0) {
        const int h = std::max(1, std::abs(f.height) * percent / 100);
        f.height = f.height < 0 ? -h : h;
    } else {
        f.size = std::max(1, (f.size * percent + 50) / 100);
    }
    return f;
}

// Font sizes tried in turn, as a percentage of the cell's font.
constexpr int kShrinkSteps[] = {100, 90, 80};
// The most lines a fitted cell may take.
constexpr int kFitLines = 2;

} // namespace

// Tries each shrink step and keeps the first one that wraps the text into at most two lines, all
// within the cell's width less both margins. The width check also rejects any wrapped line that is
// still wider than that space.
GridPrintJob::TextFit GridPrintJob::FitTextUncached(const std::string& text, const Font& font, int width) {
    Canvas& c = C();
    const int avail = std::max(width - 2 * hm_, 1);
    TextFit fit;
    for (int percent : kShrinkSteps) {
        fit.font = Shrunk(font, percent);
        c.SetFont(fit.font);
        fit.lines = WrapText(c, text, avail);
        // An empty text still counts as one line.
        if (fit.lines.empty()) fit.lines.emplace_back();
        if (static_cast<int>(fit.lines.size()) <= kFitLines &&
            std::ranges::all_of(fit.lines, [&](const std::string& l) { return c.TextWidth(l) <= avail; }))
            return fit;
    }
    // Two lines in the smallest font, the second shortened with "...".
    std::string rest;
    // Every line after the first is joined with spaces into a single second line before
    // shortening, so four wrapped lines become line one plus lines two to four run together.
    for (std::size_t k = 1; k < fit.lines.size(); ++k) rest += (k > 1 ? " " : "") + fit.lines[k];
    fit.lines.resize(std::min<std::size_t>(fit.lines.size(), kFitLines));
    // The smallest step's font and wrapping are kept, and both lines are cut to the space with an
    // ellipsis.
    fit.lines[0] = EllipsisText(c, fit.lines[0], avail);
    if (fit.lines.size() > 1) fit.lines[1] = EllipsisText(c, rest, avail);
    fit.shortened = true;
    return fit;
}

GridPrintJob::TextFit GridPrintJob::FitText(const CellParams& p, int col, int width) {
    // Department and doctor names repeat on every page: each is set once.
    if (p.font == cellFont_[static_cast<std::size_t>(col)]) {
        // Each column has its own cache keyed by text alone. This works because the width is the
        // column's clipped width both when rows are measured and when cells are drawn.
        auto& cache = fitCache_[static_cast<std::size_t>(col)];
        if (auto it = cache.find(p.text); it != cache.end()) return it->second;
        TextFit fit = FitTextUncached(p.text, p.font, width);
        // Once a column holds 20000 entries, its new texts are fitted but not stored.
        if (cache.size() < 20000) cache.emplace(p.text, fit);
        return fit;
    }
    return FitTextUncached(p.text, p.font, width);
}

int GridPrintJob::RowHeight(const RowRef& row) {
    Canvas& c = C();
    // R_ is the least height any row gets.
    int h = R_;
    for (std::size_t i = 0; i < cols_.size(); ++i) {
        // Data rows need the dataset on their record; PageLoop and DrawPart set it before asking.
        const CellParams p = row.footer ? FooterParams(static_cast<int>(i), row.index) : DataParams(static_cast<int>(i));
        if (Readable(static_cast<int>(i)) && !p.checkbox) {
            const TextFit fit = FitText(p, static_cast<int>(i), clipped_[i]);
            c.SetFont(fit.font);
            // A fitted cell needs its lines at the fitted font plus the top and bottom margins;
            // two lines of 15 with vm_ 2 give 34.
            h = std::max(h, static_cast<int>(fit.lines.size()) * LineHeight(c) + 2 * vm_);
            continue;
        }
        c.SetFont(p.font);
        // Other cells count their lines, wrapped to width only under pghRowAutoStretch and
        // otherwise split at line breaks alone.
        const int lines = static_cast<int>(
            TextLines(c, p.text, clipped_[i] - 2 * hm_, o_.Options.Contains(pghRowAutoStretch)).size());
        h = std::max(h, lines * LineHeight(c) + 2 * vm_);
    }
    return h;
}

void GridPrintJob::AddCellLines(const Rect& r, bool firstOfPart) {
    // Each cell records its bottom and right edges, and the first cell of a part also records its
    // left edge; top edges come from the row or title band above.
    lines_.push_back({{r.left, r.bottom}, {r.right, r.bottom}});
    lines_.push_back({{r.right, r.top}, {r.right, r.bottom}});
    if (firstOfPart) lines_.push_back({{r.left, r.top}, {r.left, r.bottom}});
}

void GridPrintJob::DrawCell(const RowRef& row, int i, const Rect& r) {
    const CellParams p = row.footer ? FooterParams(i, row.index) : DataParams(i);
    Canvas& c = C();
    // White cells get no fill.
    if (p.background != 0xFFFFFF) c.FillRect(r, p.background);
    c.SetFont(p.font);
    if (p.checkbox) {
        // A box of the platform's check-box size, centred, with its state drawn in lines.
        const int size = std::min({13, r.Width() - 2 * hm_, r.Height() - 2 * vm_});
        // A cell too small for a visible box gets nothing drawn.
        if (size <= 2) return;
        const int x = r.left + (r.Width() - size) / 2, y = r.top + (r.Height() - size) / 2;
        c.SetPen(Pen{0, 1});
        c.SetBrush(Brush{0xFFFFFF, BrushStyle::Clear});
        c.Rectangle(Rect{x, y, x + size, y + size});
        if (p.check != TCheckBoxState::cbUnchecked) {
            if (p.check == TCheckBoxState::cbGrayed) c.SetPen(Pen{0x808080, 2});
            else c.SetPen(Pen{0, 2});
            // The tick is two strokes, grey for the grayed state; an unchecked box has none.
            c.Line(x + size / 4, y + size / 2, x + size / 2 - 1, y + size * 3 / 4);
            c.Line(x + size / 2 - 1, y + size * 3 / 4, x + size * 3 / 4 + 1, y + size / 4);
        }
        // Restores the grid-line pen that the box drawing replaced.
        c.SetPen(Pen{0, lw_});
        return;
    }
    CellTextOptions opt;
    opt.dx = hm_;
    opt.dy = vm_;
    opt.alignment = p.alignment;
    opt.wordWrap = wrap_;
    opt.endEllipsis = p.endEllipsis;
    opt.fill = false;
    if (Readable(i)) {
        // Set as the fit decided: its lines, in its font, one under the other.
        const TextFit fit = FitText(p, i, r.Width());
        c.SetFont(fit.font);
        const int lh = LineHeight(c);
        // Wrap and ellipsis are off here because the fit has already broken and shortened the
        // lines.
        opt.wordWrap = false;
        opt.endEllipsis = false;
        Rect line = r;
        for (const std::string& s : fit.lines) {
            // Each line gets a box one line tall plus margins, cut at the cell's foot; lines
            // beyond the cell are not written.
            line.bottom = std::min(r.bottom, line.top + lh + 2 * vm_);
            WriteCellText(c, line, s, opt);
            line.top += lh;
            if (line.top >= r.bottom) break;
        }
        return;
    }
    // Without word wrap, explicit line breaks are still honoured by writing each line in its own
    // box.
    if (!wrap_ && p.text.find_first_of("\r\n") != std::string::npos) {
        // Line breaks always show: each line written in turn.
        const std::vector<std::string> lines = SplitLines(p.text);
        const int lh = LineHeight(c);
        Rect line = r;
        for (const std::string& s : lines) {
            line.bottom = std::min(r.bottom, line.top + lh + 2 * vm_);
            WriteCellText(c, line, s, opt);
            line.top += lh;
            if (line.top >= r.bottom) break;
        }
        return;
    }
    // Plain text is written in a single call.
    WriteCellText(c, r, p.text, opt);
}

void GridPrintJob::DrawTitles(const Part& part, int bandBottom) {
    Canvas& c = C();
    const bool colored = o_.Options.Contains(pghColored);
    // Table title: whole on every sheet across, centred over the sheet's columns.
    if (tableTitleH_ > 0) {
        // The table title sits directly above the column title band, which ends at bandBottom.
        const int top = bandBottom - colTitleH_ - tableTitleH_;
        const Rect box{left_, top, left_ + part.Width(), top + tableTitleH_};
        if (colored) c.FillRect(box, ResolveColor(grid_.FixedColor()));
        c.Save();
        c.IntersectClip(box);
        c.SetFont(WithFace(grid_.TitleFont(), o_.PrintFontName));
        CellTextOptions opt;
        opt.dx = hm_;
        // With multi-titles, the vertical margin is half the grid's title margin at the printer's
        // scale, rounded half to even.
        opt.dy = grid_.UseMultiTitle() ? static_cast<int>(RoundHalfEven(grid_.VTitleMargin() * scaleY_ / 2)) : vm_;
        opt.alignment = taCenter;
        opt.wordWrap = true;
        opt.fill = false;
        WriteCellText(c, box, WithoutFinalBreak(o_.Title), opt);
        c.Restore();
        // The title box's left, top and right edges are recorded.
        lines_.push_back({{box.left, box.bottom}, {box.left, box.top}});
        lines_.push_back({{box.left, box.top}, {box.right, box.top}});
        lines_.push_back({{box.right, box.top}, {box.right, box.bottom}});
    }
    // With no column title band, the table title, if any, is all that is drawn.
    if (colTitleH_ <= 0) return;
    // A header tree draws grouped titles instead of one caption per column.
    if (tree_) {
        DrawMultiTitles(part, bandBottom);
        return;
    }
    for (std::size_t k = 0; k < part.cols.size(); ++k) {
        const int i = part.cols[k];
        TColumnEh& col = *cols_[static_cast<std::size_t>(i)];
        const int x = left_ + part.x[k];
        const Rect r{x, bandBottom - colTitleH_, x + clipped_[static_cast<std::size_t>(i)], bandBottom};
        if (colored) c.FillRect(r, ResolveColor(col.Title().Color()));
        c.SetFont(WithFace(col.Title().Font(), o_.PrintFontName));
        CellTextOptions opt;
        opt.dx = hm_;
        opt.dy = vm_;
        opt.alignment = col.Title().Alignment();
        opt.endEllipsis = col.Title().EndEllipsis();
        opt.fill = false;
        std::string caption = col.Title().Caption();
        // Only the first line of a caption is printed.
        caption = caption.substr(0, caption.find_first_of("\r\n"));
        WriteCellText(c, r, caption, opt);
        // Records the left, bottom and right edges of each title cell.
        lines_.push_back({{r.left, r.top}, {r.left, r.bottom}});
        lines_.push_back({{r.left, r.bottom}, {r.right, r.bottom}});
        lines_.push_back({{r.right, r.top}, {r.right, r.bottom}});
    }
}

// Draws grouped column titles for one part: each tree node gets a box over those of its columns
// that are on this part, and group nodes recurse into their children.
void GridPrintJob::DrawMultiTitles(const Part& part, int bandBottom) {
    Canvas& c = C();
    const bool colored = o_.Options.Contains(pghColored);
    // The printed columns under a node, in print order.
    std::function<void(const THeadTreeNode&, std::vector<int>&)> leaves = [&](const THeadTreeNode& n,
                                                                           std::vector<int>& out) {
        // A column node yields the print index of each printed column it heads; a column that is
        // not printed yields none.
        if (n.Column) {
            for (std::size_t i = 0; i < cols_.size(); ++i)
                if (cols_[i] == n.Column) out.push_back(static_cast<int>(i));
            return;
        }
        for (const auto& ch : n.Children()) leaves(*ch, out);
    };
    std::function<void(const THeadTreeNode&)> draw = [&](const THeadTreeNode& n) {
        std::vector<int> under;
        leaves(n, under);
        // Its box on this sheet spans its columns here; its caption is laid out over all its printed
        // columns, so that it stays centred over the whole group when the group goes on to another
        // sheet.
        int pf = 1 << 30, pt = -(1 << 30), wf = 1 << 30, wt = -(1 << 30), anchor = -1;
        // wf and wt span the node's columns in the full layout, while pf and pt span only those on
        // this part; anchor is the first of them found on this part.
        for (int i : under) {
            wf = std::min(wf, fullX_[static_cast<std::size_t>(i)]);
            wt = std::max(wt, fullX_[static_cast<std::size_t>(i) + 1]);
            const int k = part.IndexOf(i);
            if (k < 0) continue;
            if (anchor < 0) anchor = i;
            pf = std::min(pf, part.x[static_cast<std::size_t>(k)]);
            pt = std::max(pt, part.x[static_cast<std::size_t>(k) + 1]);
        }
        // A node with no column on this part draws nothing, and neither do its children.
        if (anchor < 0 || pf >= pt) return;  // nothing of it on this part
        const int anchorX = part.x[static_cast<std::size_t>(part.IndexOf(anchor))];
        // The left of the whole group in part coordinates is the anchor's place here less its
        // distance from the group's start in the full layout. For example, a group spanning full x
        // 100 to 400 whose anchor starts at full x 250 and at 0 on this part gets wholeLeft -150
        // and a caption laid out from -150 to 150.
        const int wholeLeft = anchorX - (fullX_[static_cast<std::size_t>(anchor)] - wf);
        // The node's box ends SubtreeHeight above the band's foot and is n.Height tall.
        const int bottom = bandBottom - n.SubtreeHeight();
        const Rect box{left_ + pf, bottom - n.Height, left_ + pt, bottom};
        const Rect whole{left_ + wholeLeft, box.top, left_ + wholeLeft + (wt - wf), box.bottom};
        if (colored)
            c.FillRect(box, ResolveColor(n.Column ? n.Column->Title().Color() : grid_.FixedColor()));
        c.Save();
        c.IntersectClip(box);
        c.SetFont(WithFace(n.Column ? n.Column->Title().Font() : grid_.TitleFont(), o_.PrintFontName));
        CellTextOptions opt;
        opt.dx = hm_;
        opt.dy = vh_;
        opt.alignment = taCenter;
        opt.layout = TTextLayout::tlCenter;
        opt.wordWrap = true;
        opt.fill = false;
        // The caption is laid out over the whole group but clipped to this part's box.
        WriteCellText(c, whole, n.Text, opt);
        c.Restore();
        lines_.push_back({{box.left, box.top}, {box.left, box.bottom}});
        lines_.push_back({{box.left, box.bottom}, {box.right, box.bottom}});
        lines_.push_back({{box.right, box.top}, {box.right, box.bottom}});
        // Only group nodes go on to their children.
        if (!n.Column)
            for (const auto& ch : n.Children()) draw(*ch);
    };
    const THeadTreeNode& root = tree_->Root();
    for (const auto& ch : root.Children()) draw(*ch);
    // The top edge of the band.
    lines_.push_back({{left_, bandBottom - colTitleH_}, {left_ + part.Width(), bandBottom - colTitleH_}});
}

// Draws one part of one page: the titles, then each placed row's cells in that part's columns,
// then all recorded grid lines at once so no fill covers them.
void GridPrintJob::DrawPart(const Part& part, const std::vector<std::pair<RowRef, int>>& rows, int offset, bool firstPage) {
    lines_.clear();
    // Titles move down by the offset only in the first block of rows; rows always start offset
    // below dataTop_.
    const int shift = firstPage ? offset : 0;
    DrawTitles(part, dataTop_ + shift);
    int y = dataTop_ + offset;
    for (const auto& [row, h] : rows) {
        // Data rows reposition the dataset so DataParams reads that record.
        if (!row.footer) ds_.SetRecNo(row.index + 1);
        for (std::size_t k = 0; k < part.cols.size(); ++k) {
            const int i = part.cols[k];
            const int x = left_ + part.x[k];
            const Rect r{x, y, x + clipped_[static_cast<std::size_t>(i)], y + h};
            // Everything a cell draws stays inside it (its text is clipped by the canvas where it
            // would cross the cell), so no clip is set around it.
            C().Save();
            DrawCell(row, i, r);
            // Restore undoes whatever canvas state the cell changed, so the next cell starts from
            // the same state.
            C().Restore();
            AddCellLines(r, k == 0);
        }
        y += h;
        // Pump lets the target process its messages, at most once every 50 ms.
        Pump();
    }
    Canvas& c = C();
    c.SetPen(Pen{0, lw_});
    // Every grid line is drawn with the grid pen after all the cells.
    for (const auto& [a, b] : lines_) c.Line(a.x, a.y, b.x, b.y);
    lines_.clear();
}

void GridPrintJob::PageLoop() {
    // Text before the grid starts at the area's top, and its end becomes the offset of the first
    // rows.
    int offset = PrintPlainText(o_.BeforeGridText, 0);
    // When that text reaches so far down that no row could start below it, the grid begins on a
    // new page.
    if (offset >= areaBottom_ - dataTop_ && !o_.BeforeGridText.empty()) {
        NewPage();
        offset = 0;
    }
    // The rows: the records chosen, then the footer rows.
    std::vector<RowRef> sequence;
    sequence.reserve(records_.size() + static_cast<std::size_t>(grid_.FooterRowCount()));
    for (int r : records_) sequence.push_back(RowRef{false, r});
    // Footer rows follow only when some column is printed.
    if (!cols_.empty())
        for (int k = 0; k < grid_.FooterRowCount(); ++k) sequence.push_back(RowRef{true, k});

    // next is the first row not yet placed; firstPart stays true until the first page has been
    // used, and firstPage until the first block of rows is drawn.
    std::size_t next = 0;
    bool firstPart = true;
    bool firstPage = true;
    std::vector<std::pair<RowRef, int>> placed;
    for (;;) {
        placed.clear();
        // Places rows on one page until the next row would pass areaBottom_.
        int y = dataTop_ + offset;
        while (next < sequence.size()) {
            const RowRef& row = sequence[next];
            if (!row.footer) ds_.SetRecNo(row.index + 1);
            int h = RowHeight(row);
            bool alone = false;
            // A row that does not fit ends the page, unless the page is still empty with no text
            // above it; in that case the row is cut to the space left, at least 1, and placed
            // alone.
            if (y + h > areaBottom_) {
                // A row taller than an empty page is printed alone and cut at the page's foot.
                if (!placed.empty() || offset > 0) break;
                h = std::max(areaBottom_ - y, 1);
                alone = true;
            }
            // Totals are gathered as records are placed, in both passes, which is why Run clears
            // them between passes.
            if (!row.footer) Accumulate(row.index);
            placed.emplace_back(row, h);
            y += h;
            ++next;
            if (alone) break;
            // While measuring long runs, messages are pumped every 256 rows.
            if (!counting_ && (next & 255) == 0) Pump();
        }
        // Each part, one sheet across, takes its own page for the same rows; only the very first
        // part goes on the page already started.
        for (const Part& part : parts_) {
            // An abort from the preview is checked before each part and unwinds to Run.
            if (!counting_ && target_.Aborted()) throw JobAborted{};
            if (!firstPart) NewPage();
            firstPart = false;
            // The counting pass only turns pages.
            if (counting_) continue;
            DrawPart(part, placed, offset, firstPage);
        }
        firstPage = false;
        // After the last block, the offset lies one line width below the last row, where the text
        // after the grid starts; otherwise the next block starts at the top of its page.
        offset = y - areaTop_ + lw_;
        if (next >= sequence.size()) break;
        offset = 0;
    }
    C().SetBrush(Brush{0xFFFFFF, BrushStyle::Clear});
    // Text after the grid goes on the last page, below the rows.
    PrintPlainText(o_.AfterGridText, offset);
}

int GridPrintJob::Run() {
    // Macros start with a page total of 1 until the real count is known.
    macros_ = CurrentMacroValues(1);
    BuildColumns();
    // One total per footer row and column, or none when the footer row count is zero or negative.
    acc_.assign(static_cast<std::size_t>(std::max(grid_.FooterRowCount(), 0)) * cols_.size(), TFixedTotal());

    target_.BeginDoc();
    // The current record is saved and controls are disabled while the job walks the records;
    // controls are enabled again and EndDoc is called on every exit.
    const TBookmark saved = ds_.GetBookmark();
    ds_.DisableControls();
    try {
        ds_.First();
        // The job is named after the table it prints (the first line of its title).
        const std::string title = WithoutFinalBreak(o_.Title);
        // The job is titled with the first line of the table title, or a fixed name when there is
        // none.
        target_.SetTitle(title.empty() ? std::string("网格打印") : title.substr(0, title.find_first_of("\r\n")));
        // The layout steps run with a canvas in place, and InitPage runs again after FitToPage so
        // the canvas matches the layout's settings.
        InitPage();
        Geometry();
        BuildRows();
        ColumnWidths();
        FitToPage();
        InitPage();
        SplitParts();
        MeasureBlocks();

        // A counting pass is needed only if a header or footer text uses &[Pages].
        bool countPages = false;
        for (const TPageColontitle* t : {&o_.PageHeader, &o_.PageFooter})
            for (const std::string* s : {&t->LeftText, &t->CenterText, &t->RightText})
                countPages = countPages || s->find("&[Pages]") != std::string::npos;
        if (countPages) {
            // The counting pass runs the whole page loop on a scratch metafile instead of the
            // target, counting pages in pageCount_.
            counting_ = true;
            scratch_ = std::make_unique<Metafile>(&target_.Canvas());
            pageCount_ = 1;
            InitPage();
            PageLoop();
            counting_ = false;
            // The macros then get the real page total, the totals gathered while counting are
            // cleared, and the canvas goes back to the target.
            macros_ = CurrentMacroValues(pageCount_);
            std::fill(acc_.begin(), acc_.end(), TFixedTotal());
            InitPage();
            scratch_.reset();
        }
        // The first real page gets its header and footer here; NewPage does the same for later
        // pages.
        DrawColontitle(o_.PageHeader, true);
        DrawColontitle(o_.PageFooter, false);
        PageLoop();
    } catch (const JobAborted&) {
        // Stopped from the preview: the pages so far stay.
    } catch (...) {
        // Any failure other than an abort restores the dataset and closes the document before
        // passing the error on.
        ds_.GotoBookmark(saved);
        ds_.EnableControls();
        scaled_.reset();
        target_.EndDoc();
        throw;
    }
    // At least 1 page is reported.
    const int pages = std::max(target_.PageNumber(), 1);
    // The saved record is restored only if one was taken.
    if (!saved.IsNone()) ds_.GotoBookmark(saved);
    ds_.EnableControls();
    scaled_.reset();
    target_.EndDoc();
    return pages;
}

} // namespace vantaro
