// The grid print job's layout: the printed columns and their widths, the parts across pages, the
// rows to print and the heights of the blocks every page repeats.
#include "gridprint/GridPrintJob.h"

#include "gridprint/PrintColumnFit.h"

#include <limits>

namespace vantaro {

// Chooses the printed columns from the grid's selection. A rectangle selection gives its columns
// as they stand. A column selection keeps only its visible columns. Any other selection gives all
// visible columns. The order of cols_ fixes the index i that widths_, clipped_, figure_ and the
// parts use for each column.
void GridPrintJob::BuildColumns() {
    const TDBGridEhSelection& sel = grid_.Selection();
    cols_.clear();
    if (sel.SelectionType() == gstRectangle) {
        // The rectangle's columns are taken without a visibility check.
        cols_ = sel.SelectedColumns();
    } else if (sel.SelectionType() == gstColumns) {
        for (TColumnEh* c : sel.Columns().Columns())
            if (c->Visible()) cols_.push_back(c);
    } else {
        cols_ = grid_.VisibleColumns();
    }
}

// Turns the options and the printer into printer pixels: offsets of the printable area,
// resolutions, scale from 96 logical pixels, page margins, cell margins and line width. It must
// run before ColumnWidths, SplitParts and MeasureBlocks, which read these values.
void GridPrintJob::Geometry() {
    // Half the unprintable border. Margins are measured from the paper's edge, so it is subtracted
    // to get coordinates within the printable area. For example, full width 5100 and printable
    // width 4900 give 100.
    const int offX = (target_.FullPageWidth() - target_.PageWidth()) / 2;
    const int offY = (target_.FullPageHeight() - target_.PageHeight()) / 2;
    // The grid's widths are in logical pixels of 96 per inch.
    const int sX = 96, sY = 96;
    // With no printer installed, 600 pixels per inch is assumed on both axes.
    pX_ = target_.Printers() > 0 ? target_.ResolutionX() : 600;
    pY_ = target_.Printers() > 0 ? target_.ResolutionY() : 600;
    // The larger resolution divided by the smaller, so it is never below 1. At 600 dpi this is 600
    // / 96 = 6.25.
    scaleX_ = static_cast<double>(std::max(sX, pX_)) / std::min(sX, pX_);
    scaleY_ = static_cast<double>(std::max(sY, pY_)) / std::min(sY, pY_);
    const double d = o_.Units() == TMeasureUnits::MM ? 2.54 : 1.0;
    auto m = [](std::int64_t v) { return static_cast<double>(v) / 10000.0; };
    // Margins are stored as whole numbers divided by 10000; in MM units they are also divided by
    // 2.54. For example, in inches a margin of 5000 at 600 dpi with offX_ 100 gives 0.5 × 600 −
    // 100 = 200.
    left_ = static_cast<int>(RoundHalfEven(pX_ * m(o_.Page.LeftMargin) / d)) - offX;
    top_ = static_cast<int>(RoundHalfEven(pY_ * m(o_.Page.TopMargin) / d)) - offY;
    right_ = target_.PageWidth() + offX - static_cast<int>(RoundHalfEven(pX_ * m(o_.Page.RightMargin) / d));
    bottom_ = target_.PageHeight() + offY - static_cast<int>(RoundHalfEven(pY_ * m(o_.Page.BottomMargin) / d));
    // Margins that leave no room would give pages without end.
    if (right_ - left_ < pX_ / 4 || bottom_ - top_ < pY_ / 4)
        throw Error("页边距太大，纸上没有可打印的地方");
    // Cell margins: 2 logical pixels across, and 1 (flat grid) or 2 down; vh_ is half of the
    // vertical one.
    hm_ = static_cast<int>(RoundHalfEven(2 * scaleX_));
    vm_ = static_cast<int>(RoundHalfEven(grid_.Flat() ? scaleY_ : 2 * scaleY_));
    vh_ = static_cast<int>(RoundHalfEven(grid_.Flat() ? scaleY_ / 2 : scaleY_));
    // A hairline at the logical resolution would vanish on paper: at least one pixel.
    lw_ = std::max(1, (pX_ + pY_) / 200);
}

// Sets widths_ per printed column. It needs Geometry for the scale and the margins, and BuildRows,
// because the optimal and readable paths measure every record. The readable option replaces
// everything else. Otherwise optimal widths may replace the grid's widths, and then fit-to-page
// may shrink them proportionally.
void GridPrintJob::ColumnWidths() {
    widths_.clear();
    for (TColumnEh* c : cols_)
        widths_.push_back(static_cast<int>(RoundHalfEven((c->Width() + 1) * scaleX_)));
    if (o_.Options.Contains(pghReadableColWidths)) {
        ReadableWidths();
        return;
    }
    if (o_.Options.Contains(pghOptimalColWidths)) OptimalWidths();
    if (o_.Options.Contains(pghFitGridToPageWidth) && o_.Options.Contains(pghFitingByColWidths) && !widths_.empty()) {
        const int u = right_ - left_ - lw_;
        long long s = 0;
        for (int w : widths_) s += w;
        // Widths are only shrunk, never stretched to fill the page.
        if (u < s) {
            long long s2 = 0;
            for (int& w : widths_) {
                // Each width is scaled by u/s. For example, widths 400 and 600 (s = 1000) with u =
                // 800 become 320 and 480.
                w = MulDiv(w, u, s);
                s2 += w;
            }
            // Rounding can push the sum past u; the last column absorbs only an overshoot, and a
            // shortfall is left as is.
            if (s2 > u) widths_.back() += static_cast<int>(u - s2);
        }
    }
}

// Optimal widths: each column at least 10 pixels. Otherwise the widest line of its title, data
// cells or footers, plus both cell margins.
void GridPrintJob::OptimalWidths() {
    Canvas& c = C();
    std::vector<int> best(cols_.size(), 10);
    for (std::size_t i = 0; i < cols_.size(); ++i) {
        TColumnEh* col = cols_[i];
        c.SetFont(WithFace(col->Title().Font(), o_.PrintFontName));
        std::string caption = col->Title().Caption();
        if (grid_.UseMultiTitle()) {
            // A multi-level caption keeps only its text after the last '|', the column's own
            // level.
            const std::size_t bar = caption.rfind('|');
            if (bar != std::string::npos) caption = caption.substr(bar + 1);
        }
        int w = 0;
        for (const std::string& line : TextLines(c, caption, 0, false)) w = std::max(w, c.TextWidth(line));
        best[i] = std::max(best[i], w + 2 * hm_);
    }
    auto measure = [&](const CellParams& p, std::size_t i) {
        c.SetFont(p.font);
        int w = 0;
        for (const std::string& line : TextLines(c, p.text, 0, false)) w = std::max(w, c.TextWidth(line));
        best[i] = std::max(best[i], w + 2 * hm_);
    };
    for (int rec : records_) {
        // records_ holds 0-based record indexes and the dataset's record numbers start at 1. This
        // moves the dataset cursor.
        ds_.SetRecNo(rec + 1);
        for (std::size_t i = 0; i < cols_.size(); ++i) measure(DataParams(static_cast<int>(i)), i);
    }
    for (int k = 0; k < grid_.FooterRowCount(); ++k)
        for (std::size_t i = 0; i < cols_.size(); ++i) measure(FooterParams(static_cast<int>(i), k), i);
    // The scaled grid widths are replaced entirely.
    widths_ = best;
}

namespace {

// True when any of the first footerRows footers of the column sums, averages or counts.
bool HasTotal(const TColumnEh& col, int footerRows) {
    for (int k = 0; k < footerRows; ++k) {
        const TFooterValueType t = col.UsedFooter(k).ValueType();
        if (t == TFooterValueType::fvtSum || t == TFooterValueType::fvtAvg || t == TFooterValueType::fvtCount)
            return true;
    }
    return false;
}

// The narrowest width in [from, to] for which fits(width) holds (to when none does).
template <class Fits>
int Narrowest(int from, int to, Fits fits) {
    // Binary search that assumes fits is false below some width and true from it on. For example,
    // from 1 to 10 with fits(w) = w >= 7 probes 5, 8, 7 and 6, and returns 7. When nothing fits,
    // lo climbs to to.
    if (from >= to) return to;
    int lo = from, hi = to;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (fits(mid)) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

} // namespace

// Widths from the printed texts themselves, measured in the print fonts: figures (numbers, dates and
// times, totals) as wide as their widest text; text columns between the width at which their longest
// text reads on two lines a little smaller and the width that holds it on one; titles on at most two
// lines. The sheets across come from the same fit.
void GridPrintJob::ReadableWidths() {
    // Tells SplitParts to use sheets_ instead of its own greedy split.
    readable_ = true;
    Canvas& c = C();
    const std::size_t n = cols_.size();
    figure_.assign(n, 0);
    cellFont_.assign(n, Font());
    fitCache_.assign(n, {});
    const int footers = std::max(grid_.FooterRowCount(), 0);
    const int slack = 2 * hm_ + 3;  // the writer's margins and the right-aligned text's 3 pixels
    std::vector<int> widest(n, 0), titleLeast(n, 0);
    std::vector<std::string> longest(n);
    std::vector<std::unordered_map<std::string, int>> measured(n);
    for (std::size_t i = 0; i < n; ++i) {
        TColumnEh& col = *cols_[i];
        const TField* f = col.Field();
        const TFieldType type = f ? f->DataType() : ftUnknown;
        // A column counts as a figure when it has a total or a numeric or date/time field. Figures
        // are measured by length and skip the per-text cache.
        figure_[i] = HasTotal(col, footers) || IsIntegerType(type) || IsFloatType(type) || IsDateTimeType(type);
        cellFont_[i] = WithFace(col.Font(), o_.PrintFontName);
        // Titles wrap when they are multi-level, so two lines are enough; one-level titles keep one.
        c.SetFont(WithFace(col.Title().Font(), o_.PrintFontName));
        std::string caption = col.Title().Caption();
        if (grid_.UseMultiTitle()) {
            const std::size_t bar = caption.rfind('|');
            if (bar != std::string::npos) caption = caption.substr(bar + 1);
        }
        int whole = 0;
        for (const std::string& line : SplitLines(caption)) whole = std::max(whole, c.TextWidth(line));
        const int m4x = static_cast<int>(RoundHalfEven(4 * scaleX_));
        // The one-line width of the caption's widest line plus the larger of slack and the 4-pixel
        // title margin.
        titleLeast[i] = whole + std::max(slack, m4x);
        if (grid_.UseMultiTitle()) {
            const int lh = LineHeight(c);
            // A multi-level title searches down to the narrowest width at which its caption wraps
            // to at most two lines. No wrapped line may exceed the room, so one long word cannot
            // overflow.
            titleLeast[i] = Narrowest(1, titleLeast[i], [&](int w) {
                return WrappedTextHeight(c, caption, std::max(w - m4x, 1)) <= 2 * lh &&
                       std::ranges::all_of(WrapText(c, caption, std::max(w - m4x, 1)),
                                           [&](const std::string& l) { return c.TextWidth(l) <= w - m4x; });
            });
        }
    }
    auto consider = [&](std::size_t i, const CellParams& p) {
        if (p.text.empty()) return;
        // Figures of one column differ in width mostly by their length: only texts about as long as
        // the longest so far are measured. Texts repeat (departments, doctors): each is measured once.
        if (figure_[i] && p.text.size() + 2 < longest[i].size()) return;
        auto width = [&] {
            c.SetFont(p.font);
            int w = 0;
            for (const std::string& line : SplitLines(p.text)) w = std::max(w, c.TextWidth(line));
            return w;
        };
        int w = 0;
        // Widths are cached per text, for non-figures in the column's own font only, because the
        // key has no font. Past 20000 entries the cache is only read: new texts are measured each
        // time without being stored.
        if (!figure_[i] && p.font == cellFont_[i] && measured[i].size() < 20000) {
            auto [it, added] = measured[i].try_emplace(p.text, 0);
            if (added) it->second = width();
            w = it->second;
        } else if (!figure_[i] && p.font == cellFont_[i]) {
            auto it = measured[i].find(p.text);
            w = it != measured[i].end() ? it->second : width();
        } else {
            w = width();
        }
        if (w > widest[i]) {
            widest[i] = w;
            longest[i] = p.text;
        } else if (figure_[i] && p.text.size() > longest[i].size()) {
            longest[i] = p.text;
        }
    };
    for (int rec : records_) {
        ds_.SetRecNo(rec + 1);
        for (std::size_t i = 0; i < n; ++i) consider(i, DataParams(static_cast<int>(i)));
    }
    for (int k = 0; k < footers; ++k)
        for (std::size_t i = 0; i < n; ++i) consider(i, FooterParams(static_cast<int>(i), k));

    const int usable = right_ - left_ - lw_;
    bool beforeTotal = true;
    std::vector<TPrintFitColumn> fit(n);
    for (std::size_t i = 0; i < n; ++i) {
        TPrintFitColumn& f = fit[i];
        // Becomes false at the first column with a total and stays false for every column after
        // it.
        beforeTotal = beforeTotal && !HasTotal(*cols_[i], footers);
        f.KeyCandidate = beforeTotal;
        f.Figure = figure_[i] != 0;
        // Need holds the widest text in one line. Least starts equal to it and is lowered only for
        // text columns.
        f.Need = std::max(widest[i] + slack, titleLeast[i]);
        f.Least = f.Need;
        if (!f.Figure && !longest[i].empty()) {
            // The narrowest width at which the longest text still reads, but never more than a third
            // of the sheet: past that a text is shortened rather than given sheets of its own.
            const int cap = std::max(usable / 3, titleLeast[i]);
            // Binary search between the title's least width and min(Need, cap) for the narrowest
            // width at which the longest text is not shortened. For example, usable 3000 gives a
            // cap of 1000 unless the title needs more.
            f.Least = std::max(titleLeast[i], Narrowest(titleLeast[i], std::min(f.Need, cap), [&](int w) {
                                   return !FitTextUncached(longest[i], cellFont_[i], w).shortened;
                               }));
        }
    }
    // Fitted to the page's width by scaling: every column whole, one sheet.
    const int room = o_.Options.Contains(pghFitGridToPageWidth) ? std::numeric_limits<int>::max() / 4 : usable;
    const TPrintFitResult r = FitPrintColumns(fit, room);
    widths_ = r.Widths;
    sheets_ = r.Sheets;
    // Puts the dataset cursor back on the first record after the scan above.
    ds_.First();
}

// When the columns plus one line width exceed the printable width, scale_ becomes a/t. The margins
// are multiplied by t/a, its inverse. For example, a = 4000 and t = 5000 give scale_ 0.8 and left_
// 200 → 250, and 250 × 0.8 = 200. It must run before SplitParts, which reads right_ − left_.
void GridPrintJob::FitToPage() {
    if (!o_.Options.Contains(pghFitGridToPageWidth)) return;
    long long t = lw_;
    for (int w : widths_) t += w;
    const int a = right_ - left_;
    if (t <= a) return;
    scale_ = static_cast<double>(a) / static_cast<double>(t);
    left_ = MulDiv(left_, t, a);
    top_ = MulDiv(top_, t, a);
    right_ = MulDiv(right_, t, a);
    bottom_ = MulDiv(bottom_, t, a);
}

// clipped_ caps each width at the printable width. fullX_ holds each column's start in the whole
// table plus the total, so it has one more entry than the columns. Each Part lists its columns and
// their offsets from the part's start; its last offset is the part's width.
void GridPrintJob::SplitParts() {
    clipped_.clear();
    fullX_.clear();
    parts_.clear();
    int full = 0;
    for (int w : widths_) {
        fullX_.push_back(full);
        clipped_.push_back(std::min(w, right_ - left_));
        full += clipped_.back();
    }
    fullX_.push_back(full);
    // With no columns there are no parts, and fullX_ is the single 0.
    if (cols_.empty()) return;
    auto add = [&](const std::vector<int>& columns) {
        Part part;
        part.cols = columns;
        int x = 0;
        for (int i : columns) {
            part.x.push_back(x);
            x += clipped_[static_cast<std::size_t>(i)];
        }
        part.x.push_back(x);
        parts_.push_back(std::move(part));
    };
    // Readable widths already grouped their columns into sheets through FitPrintColumns.
    if (readable_ && !sheets_.empty()) {
        for (const std::vector<int>& sheet : sheets_) add(sheet);
        return;
    }
    std::vector<int> columns;
    int x = left_ + lw_;
    for (std::size_t i = 0; i < clipped_.size(); ++i) {
        x += clipped_[i];
        // Greedy split: when a column would pass right_, it starts a new part. i > 0 keeps the
        // first column in the first part even when it alone is too wide. For example, printable
        // 1000, lw_ 6 and widths 400, 400, 400 give parts [0, 1] and [2].
        if (x > right_ && i > 0) {
            add(columns);
            columns.clear();
            x = left_ + lw_ + clipped_[i];
        }
        columns.push_back(static_cast<int>(i));
    }
    // The last part is added here, so with columns present it always holds at least one.
    add(columns);
}

// records_ gets 0-based record indexes: the selected rows for a bookmark or rectangle selection,
// otherwise every record. It stays empty with no columns or an empty dataset, and then nothing is
// measured or printed.
void GridPrintJob::BuildRows() {
    records_.clear();
    if (cols_.empty() || ds_.IsEmpty()) return;
    const TDBGridEhSelection& sel = grid_.Selection();
    if (sel.SelectionType() == gstRecordBookmarks || sel.SelectionType() == gstRectangle) {
        records_ = sel.SelectedRows();
    } else {
        const int n = ds_.RecordCount();
        records_.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) records_[static_cast<std::size_t>(i)] = i;
    }
}

// Height of a page header or footer: the tallest of its three texts, as line count × line height.
// A gap of pY_/20 is added when any text exists. A single line adds pY_/20, and a double line adds
// pY_/20 + pY_/30. At 600 dpi, two lines of 100 with a single line give 200 + 30 + 30 = 260.
int GridPrintJob::ColontitleHeight(const TPageColontitle& t) {
    C().SetFont(WithFace(t.Font, o_.PrintFontName));
    int h = 0;
    for (const std::string* s : {&t.LeftText, &t.CenterText, &t.RightText}) {
        if (s->empty()) continue;
        const std::string text = Macro(WithoutFinalBreak(*s));
        h = std::max(h, LineHeight(C()) * static_cast<int>(TextLines(C(), text, 0, false).size()));
    }
    if (h > 0) h += pY_ / 20;
    if (t.LineType == TPageColontitleLineType::pcltSingleLine) h += pY_ / 20;
    if (t.LineType == TPageColontitleLineType::pcltDoubleLine) h += pY_ / 20 + pY_ / 30;
    return h;
}

// Draws a page header at top_ or a footer ending at bottom_, using the heights left by
// MeasureBlocks. Header texts run downward from the block's top; footer texts end at its bottom.
// Each is clipped to the block, which MeasureBlocks may have cut. Rules lie d1 from the block's
// side nearest the table; a second rule lies d2 further toward the text.
void GridPrintJob::DrawColontitle(const TPageColontitle& t, bool header) {
    Canvas& c = C();
    c.SetFont(WithFace(t.Font, o_.PrintFontName));
    const int h = header ? headerH_ : footerH_;
    const Rect block = header ? Rect{left_, top_, right_, top_ + h} : Rect{left_, bottom_ - h, right_, bottom_};
    const TAlignment aligns[] = {taLeftJustify, taCenter, taRightJustify};
    const std::string* texts[] = {&t.LeftText, &t.CenterText, &t.RightText};
    for (int i = 0; i < 3; ++i) {
        if (texts[i]->empty()) continue;
        const std::string text = Macro(WithoutFinalBreak(*texts[i]));
        const std::vector<std::string> lines = TextLines(c, text, 0, false);
        const int lh = LineHeight(c);
        int y = header ? block.top : block.bottom - lh * static_cast<int>(lines.size());
        for (const std::string& line : lines) {
            const int w = c.TextWidth(line);
            int x = block.left;
            if (aligns[i] == taCenter) x = block.left + (block.Width() - w) / 2;
            if (aligns[i] == taRightJustify) x = block.right - w;
            c.TextOut(x, y, line, &block);
            y += lh;
        }
    }
    if (t.LineType == TPageColontitleLineType::pcltNon) return;
    c.SetPen(Pen{0, lw_});
    const int d1 = pY_ / 20, d2 = pY_ / 30;
    if (header) {
        c.Line(left_, block.bottom - d1, right_, block.bottom - d1);
        if (t.LineType == TPageColontitleLineType::pcltDoubleLine)
            c.Line(left_, block.bottom - d1 - d2, right_, block.bottom - d1 - d2);
    } else {
        c.Line(left_, block.top + d1, right_, block.top + d1);
        if (t.LineType == TPageColontitleLineType::pcltDoubleLine)
            c.Line(left_, block.top + d1 + d2, right_, block.top + d1 + d2);
    }
}

// Sets the vertical layout every page repeats: the header and footer heights, the data row height
// R_ and wrap_, the column-title and table-title heights, and dataTop_. It reads clipped_ and
// parts_, so it runs after SplitParts.
void GridPrintJob::MeasureBlocks() {
    headerH_ = ColontitleHeight(o_.PageHeader);
    footerH_ = ColontitleHeight(o_.PageFooter);
    areaTop_ = top_ + headerH_;
    areaBottom_ = bottom_ - footerH_;
    // Header and footer that fill the sheet leave a strip for the table: they are cut rather than
    // printing pages without end.
    const int minArea = pY_ / 2;
    if (areaBottom_ - areaTop_ < minArea) {
        // For example, top_ to bottom_ = 4000 at 600 dpi gives minArea 300, and each block is cut
        // to at most (4000 − 300) / 2 = 1850.
        areaTop_ = top_ + std::min(headerH_, (bottom_ - top_ - minArea) / 2);
        areaBottom_ = bottom_ - std::min(footerH_, (bottom_ - top_ - minArea) / 2);
        headerH_ = areaTop_ - top_;
        footerH_ = bottom_ - areaBottom_;
    }

    // Data row height.
    Canvas& c = C();
    c.SetFont(WithFace(grid_.Font(), o_.PrintFontName));
    const int th = LineHeight(c);
    if (grid_.RowHeight() != 0 || grid_.RowLines() != 0)
        R_ = grid_.RowLines() * th + static_cast<int>(RoundHalfEven(grid_.RowHeight() * scaleY_));
    else
        R_ = th + 2 * vm_;
    R_ = std::max(R_, 1);
    // Rows wrap their text when they are taller than one line with its margins, or when
    // auto-stretch is on.
    wrap_ = th + 2 * vm_ < R_ || o_.Options.Contains(pghRowAutoStretch);

    // Column titles.
    colTitleH_ = 0;
    tree_.reset();
    if (grid_.UseMultiTitle()) {
        tree_ = std::make_unique<THeadTree>();
        // Indexed by the grid column's Index over all grid columns, so visible columns that are
        // not printed keep width 0.
        std::vector<int> printWidth(static_cast<std::size_t>(grid_.Columns().Count()), 0);
        for (std::size_t i = 0; i < cols_.size(); ++i)
            printWidth[static_cast<std::size_t>(cols_[i]->Index())] = clipped_[i];
        // The tree is built from every visible column so that groups keep their shape. The height
        // callback returns 0 for zero-width nodes.
        for (TColumnEh* col : grid_.VisibleColumns())
            tree_->AddLeaf(col, col->Title().Caption(), printWidth[static_cast<std::size_t>(col->Index())], 0, 0);
        tree_->BuildGroups();
        const int m4x = static_cast<int>(RoundHalfEven(4 * scaleX_));
        const int vtm = static_cast<int>(RoundHalfEven(grid_.VTitleMargin() * scaleY_));
        colTitleH_ = tree_->ComputeHeights([&](const THeadTreeNode& n) {
            c.SetFont(WithFace(n.Column ? n.Column->Title().Font() : grid_.TitleFont(), o_.PrintFontName));
            if (n.Width <= 0) return 0;
            const std::string text = n.Text.empty() ? std::string(" ") : n.Text;
            return WrappedTextHeight(c, text, std::max(n.Width - m4x, 1)) + vtm;
        });
    } else {
        int h0 = 0;
        // Without explicit title settings, the title row is the tallest title font's line plus
        // both vertical margins.
        Font biggest = grid_.TitleFont();
        if (cols_.empty()) {
            c.SetFont(WithFace(grid_.TitleFont(), o_.PrintFontName));
            h0 = LineHeight(c);
        }
        for (TColumnEh* col : cols_) {
            c.SetFont(WithFace(col->Title().Font(), o_.PrintFontName));
            if (LineHeight(c) > h0) {
                h0 = LineHeight(c);
                biggest = col->Title().Font();
            }
        }
        if (grid_.TitleHeight() == 0 && grid_.TitleLines() == 0) {
            colTitleH_ = h0 + 2 * vm_;
        } else {
            c.SetFont(WithFace(biggest, o_.PrintFontName));
            colTitleH_ = vm_ + grid_.TitleLines() * LineHeight(c) +
                         static_cast<int>(RoundHalfEven(grid_.TitleHeight() * scaleY_));
            if (grid_.Options().Contains(dgRowLines)) colTitleH_ += vh_;
        }
    }
    // With no columns there is no title row, so all the room goes to the page blocks.
    if (cols_.empty()) colTitleH_ = 0;

    // Table title.
    tableTitleH_ = 0;
    if (!o_.Title.empty() && !cols_.empty()) {
        c.SetFont(WithFace(grid_.TitleFont(), o_.PrintFontName));
        const int vmargin = grid_.UseMultiTitle()
                                ? static_cast<int>(RoundHalfEven(grid_.VTitleMargin() * scaleY_ / 2))
                                : vm_;
        // Every sheet across shows the whole title over its own columns.
        int text = 0;
        // Each part prints the whole title wrapped to its own width, so the tallest wrapping wins.
        for (const Part& part : parts_)
            text = std::max(text, WrappedTextHeight(c, WithoutFinalBreak(o_.Title), std::max(part.Width() - 2 * hm_, 1)));
        tableTitleH_ = text + 2 * vmargin;
    }
    // Titles taller than the page leave no room for a row: they are cut so that one row fits.
    const int room = areaBottom_ - areaTop_ - R_;
    // The table title gives way first, then the column titles. For example, with room 500, a table
    // title of 300 and column titles of 400, the table title becomes 100. With room 200 it becomes
    // 0 and the column titles become 200.
    if (tableTitleH_ + colTitleH_ > room) {
        tableTitleH_ = std::clamp(room - colTitleH_, 0, tableTitleH_);
        colTitleH_ = std::clamp(room - tableTitleH_, 0, colTitleH_);
    }
    // The first data row starts below both titles.
    dataTop_ = areaTop_ + colTitleH_ + tableTitleH_;
}

} // namespace vantaro
