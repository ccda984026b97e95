#include "gridprint/PrintDBGridEh.h"

#include "base/DateTime.h"
#include "base/Error.h"
#include "base/Locale.h"
#include "base/Rounding.h"
#include "base/TextOps.h"
#include "base/Variant.h"
#include "db/Field.h"
#include "db/Query.h"
#include "grid/ColumnEh.h"
#include "grid/ColumnFooterEh.h"
#include "grid/DBGridEh.h"
#include "grid/GridText.h"
#include "grid/HeadTree.h"
#include "grid/SumList.h"
#include "gridprint/ScaledCanvas.h"
#include "gridprint/VirtualPrinter.h"
#include "platform/Metafile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace vantaro {

// ---- text macros --------------------------------------------------------------------------------------

std::string ApplyPrintMacros(const std::string& text, int page, const TPrintMacroValues& v) {
    const std::pair<const char*, std::string> macros[] = {
        {"&[PAGE]", std::to_string(page)}, {"&[SHORTDATE]", v.ShortDate}, {"&[DATE]", v.ShortDate},
        {"&[LONGDATE]", v.LongDate},       {"&[TIME]", v.Time},           {"&[PAGES]", std::to_string(v.Pages)},
    };
    std::string s = text;
    for (const auto& [macro, value] : macros) {
        const std::string m = macro;
        std::string out;
        std::string upper = UpperCase(s);
        std::size_t from = 0;
        for (;;) {
            std::size_t at = upper.find(m, from);
            if (at == std::string::npos) break;
            // A doubled "&" writes the macro itself.
            if (at > 0 && s[at - 1] == '&') {
                out.append(s, from, at + m.size() - from);
            } else {
                out.append(s, from, at - from);
                out += value;
            }
            from = at + m.size();
        }
        out.append(s, from, std::string::npos);
        s = std::move(out);
    }
    return s;
}

TPrintMacroValues CurrentMacroValues(int pages) {
    const DateTime now = Now();
    TPrintMacroValues v;
    v.ShortDate = DateToStr(now);
    v.LongDate = FormatDateTime(Locale().LongDateFormat, now);
    v.Time = TimeToStr(now);
    v.Pages = pages;
    return v;
}

std::int64_t ParseMargin(const std::string& text) {
    double v = 0;
    if (!TryStrToFloat(Trim(text), v)) throw Error("'" + text + "' is not a valid floating point value");
    return RoundToInt64(v * static_cast<double>(kFixedPointOne));
}

std::string MarginText(std::int64_t value) {
    return FloatToStr(static_cast<double>(value) / static_cast<double>(kFixedPointOne));
}

// ---- the component --------------------------------------------------------------------------------------

TPrintDBGridEh::TPrintDBGridEh() {
    PageHeader.Font.name = "MS Sans Serif";
    PageFooter.Font.name = "MS Sans Serif";
}

void TPrintDBGridEh::SetUnits(TMeasureUnits units) {
    if (units == units_) return;
    const std::int64_t factor = units == TMeasureUnits::Inches ? 3937 : 25400;
    for (std::int64_t* m : {&Page.BottomMargin, &Page.LeftMargin, &Page.RightMargin, &Page.TopMargin})
        *m = RoundToInt64(static_cast<double>(*m) * static_cast<double>(factor) / 10000.0);
    units_ = units;
}

namespace {

struct JobAborted {};

// a * b / c rounded, halves away from zero.
int MulDiv(long long a, long long b, long long c) {
    if (c == 0) return -1;
    const long double r = static_cast<long double>(a) * b / c;
    return static_cast<int>(std::llround(r));
}

Font WithFace(Font f, const std::string& face) {
    if (!face.empty()) f.name = face;
    return f;
}

// The text without one final line break.
std::string WithoutFinalBreak(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

// Lines of a text as drawn: at line breaks, and wrapped to width when wrap is set.
std::vector<std::string> TextLines(Canvas& c, const std::string& text, int width, bool wrap) {
    if (wrap) return WrapText(c, text, std::max(width, 1));
    std::vector<std::string> lines = SplitLines(text);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

int LineHeight(Canvas& c) { return std::max(1, c.GetFontMetrics().height); }

// One footer row or data row of the rows to print.
struct RowRef {
    bool footer = false;
    int index = 0;  // record position (0-based) or footer row
};

// One horizontal part: printed columns [first, last].
struct Part {
    int first = 0;
    int last = -1;
};

class Job {
public:
    Job(TPrintDBGridEh& owner, TDBGridEh& grid, TQuery& ds, TVirtualPrinter& target)
        : o_(owner), grid_(grid), ds_(ds), target_(target) {}

    int Run();

private:
    // Setup.
    void BuildColumns();
    void Geometry();
    void ColumnWidths();
    void OptimalWidths();
    void FitToPage();
    void SplitParts();
    void BuildRows();
    void MeasureBlocks();
    // Pages.
    void InitPage();
    void NewPage();
    void PageLoop();
    void DrawColontitle(const TPageColontitle& c, bool header);
    int ColontitleHeight(const TPageColontitle& c);
    int PrintPlainText(const std::string& text, int offset);
    int RowHeight(const RowRef& row);
    void DrawPart(const Part& part, const std::vector<std::pair<RowRef, int>>& rows, int offset, bool firstPage);
    void DrawTitles(const Part& part, int bandBottom);
    void DrawMultiTitles(const Part& part, int bandBottom);
    void DrawCell(const RowRef& row, int col, const Rect& r);
    void Accumulate(int record);
    // Cell contents.
    struct CellParams {
        std::string text;
        Font font;
        Color background = 0xFFFFFF;
        TAlignment alignment = taLeftJustify;
        bool endEllipsis = false;
        bool checkbox = false;
        TCheckBoxState check = TCheckBoxState::cbUnchecked;
    };
    CellParams DataParams(int col);
    CellParams FooterParams(int col, int footerRow);
    void AddCellLines(const Rect& r, bool firstOfPart);

    Canvas& C() { return *canvas_; }
    std::string Macro(const std::string& text) {
        return ApplyPrintMacros(text, counting_ ? pageCount_ : target_.PageNumber(), macros_);
    }
    void Pump() {
        if (counting_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastPump_ < std::chrono::milliseconds(50)) return;
        lastPump_ = now;
        target_.ProcessMessages();
    }

    TPrintDBGridEh& o_;
    TDBGridEh& grid_;
    TQuery& ds_;
    TVirtualPrinter& target_;

    Canvas* canvas_ = nullptr;              // what the job draws on now
    std::unique_ptr<TScaledCanvas> scaled_; // the page canvas at the fit-to-width scale
    std::unique_ptr<Metafile> scratch_;     // the counting pass's canvas
    double scale_ = 1.0;

    TColumnsEhList cols_;
    std::vector<int> widths_, clipped_, fullX_;
    std::vector<Part> parts_;
    std::vector<int> records_;  // record positions to print, in order
    std::vector<TFixedTotal> acc_;  // FooterRowCount x columns

    int pX_ = 96, pY_ = 96;
    double scaleX_ = 1, scaleY_ = 1;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    int hm_ = 2, vm_ = 2, vh_ = 1, lw_ = 1;
    int areaTop_ = 0, areaBottom_ = 0;
    int R_ = 0;
    bool wrap_ = false;
    int colTitleH_ = 0, tableTitleH_ = 0, dataTop_ = 0;
    int headerH_ = 0, footerH_ = 0;
    std::unique_ptr<THeadTree> tree_;

    bool counting_ = false;
    int pageCount_ = 1;
    TPrintMacroValues macros_;
    std::vector<std::pair<Point, Point>> lines_;
    std::chrono::steady_clock::time_point lastPump_ = std::chrono::steady_clock::now();
};

void Job::BuildColumns() {
    const TDBGridEhSelection& sel = grid_.Selection();
    cols_.clear();
    if (sel.SelectionType() == gstRectangle) {
        cols_ = sel.SelectedColumns();
    } else if (sel.SelectionType() == gstColumns) {
        for (TColumnEh* c : sel.Columns().Columns())
            if (c->Visible()) cols_.push_back(c);
    } else {
        cols_ = grid_.VisibleColumns();
    }
}

void Job::Geometry() {
    const int offX = (target_.FullPageWidth() - target_.PageWidth()) / 2;
    const int offY = (target_.FullPageHeight() - target_.PageHeight()) / 2;
    // The grid's widths are in logical pixels of 96 per inch.
    const int sX = 96, sY = 96;
    pX_ = target_.Printers() > 0 ? target_.ResolutionX() : 600;
    pY_ = target_.Printers() > 0 ? target_.ResolutionY() : 600;
    scaleX_ = static_cast<double>(std::max(sX, pX_)) / std::min(sX, pX_);
    scaleY_ = static_cast<double>(std::max(sY, pY_)) / std::min(sY, pY_);
    const double d = o_.Units() == TMeasureUnits::MM ? 2.54 : 1.0;
    auto m = [](std::int64_t v) { return static_cast<double>(v) / 10000.0; };
    left_ = static_cast<int>(RoundHalfEven(pX_ * m(o_.Page.LeftMargin) / d)) - offX;
    top_ = static_cast<int>(RoundHalfEven(pY_ * m(o_.Page.TopMargin) / d)) - offY;
    right_ = target_.PageWidth() + offX - static_cast<int>(RoundHalfEven(pX_ * m(o_.Page.RightMargin) / d));
    bottom_ = target_.PageHeight() + offY - static_cast<int>(RoundHalfEven(pY_ * m(o_.Page.BottomMargin) / d));
    // Margins that leave no room would give pages without end.
    if (right_ - left_ < pX_ / 4 || bottom_ - top_ < pY_ / 4)
        throw Error("页边距太大，纸上没有可打印的地方");
    hm_ = static_cast<int>(RoundHalfEven(2 * scaleX_));
    vm_ = static_cast<int>(RoundHalfEven(grid_.Flat() ? scaleY_ : 2 * scaleY_));
    vh_ = static_cast<int>(RoundHalfEven(grid_.Flat() ? scaleY_ / 2 : scaleY_));
    // A hairline at the logical resolution would vanish on paper: at least one pixel.
    lw_ = std::max(1, (pX_ + pY_) / 200);
}

void Job::ColumnWidths() {
    widths_.clear();
    for (TColumnEh* c : cols_)
        widths_.push_back(static_cast<int>(RoundHalfEven((c->Width() + 1) * scaleX_)));
    if (o_.Options.Contains(pghOptimalColWidths)) OptimalWidths();
    if (o_.Options.Contains(pghFitGridToPageWidth) && o_.Options.Contains(pghFitingByColWidths) && !widths_.empty()) {
        const int u = right_ - left_ - lw_;
        long long s = 0;
        for (int w : widths_) s += w;
        if (u < s) {
            long long s2 = 0;
            for (int& w : widths_) {
                w = MulDiv(w, u, s);
                s2 += w;
            }
            if (s2 > u) widths_.back() += static_cast<int>(u - s2);
        }
    }
}

void Job::OptimalWidths() {
    Canvas& c = C();
    std::vector<int> best(cols_.size(), 10);
    for (std::size_t i = 0; i < cols_.size(); ++i) {
        TColumnEh* col = cols_[i];
        c.SetFont(WithFace(col->Title().Font(), o_.PrintFontName));
        std::string caption = col->Title().Caption();
        if (grid_.UseMultiTitle()) {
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
        ds_.SetRecNo(rec + 1);
        for (std::size_t i = 0; i < cols_.size(); ++i) measure(DataParams(static_cast<int>(i)), i);
    }
    for (int k = 0; k < grid_.FooterRowCount(); ++k)
        for (std::size_t i = 0; i < cols_.size(); ++i) measure(FooterParams(static_cast<int>(i), k), i);
    widths_ = best;
}

void Job::FitToPage() {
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

void Job::SplitParts() {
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
    if (cols_.empty()) return;
    Part part;
    int x = left_ + lw_;
    for (std::size_t i = 0; i < clipped_.size(); ++i) {
        x += clipped_[i];
        if (x > right_ && i > 0) {
            part.last = static_cast<int>(i) - 1;
            parts_.push_back(part);
            part.first = static_cast<int>(i);
            x = left_ + lw_ + clipped_[i];
        }
    }
    part.last = static_cast<int>(cols_.size()) - 1;
    parts_.push_back(part);
}

void Job::BuildRows() {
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

int Job::ColontitleHeight(const TPageColontitle& t) {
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

void Job::DrawColontitle(const TPageColontitle& t, bool header) {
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

void Job::MeasureBlocks() {
    headerH_ = ColontitleHeight(o_.PageHeader);
    footerH_ = ColontitleHeight(o_.PageFooter);
    areaTop_ = top_ + headerH_;
    areaBottom_ = bottom_ - footerH_;
    // Header and footer that fill the sheet leave a strip for the table: they are cut rather than
    // printing pages without end.
    const int minArea = pY_ / 2;
    if (areaBottom_ - areaTop_ < minArea) {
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
    wrap_ = th + 2 * vm_ < R_ || o_.Options.Contains(pghRowAutoStretch);

    // Column titles.
    colTitleH_ = 0;
    tree_.reset();
    if (grid_.UseMultiTitle()) {
        tree_ = std::make_unique<THeadTree>();
        std::vector<int> printWidth(static_cast<std::size_t>(grid_.Columns().Count()), 0);
        for (std::size_t i = 0; i < cols_.size(); ++i)
            printWidth[static_cast<std::size_t>(cols_[i]->Index())] = clipped_[i];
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
    if (cols_.empty()) colTitleH_ = 0;

    // Table title.
    tableTitleH_ = 0;
    if (!o_.Title.empty() && !cols_.empty()) {
        c.SetFont(WithFace(grid_.TitleFont(), o_.PrintFontName));
        const int vmargin = grid_.UseMultiTitle()
                                ? static_cast<int>(RoundHalfEven(grid_.VTitleMargin() * scaleY_ / 2))
                                : vm_;
        tableTitleH_ = WrappedTextHeight(c, WithoutFinalBreak(o_.Title), std::max(fullX_.back() - 2 * hm_, 1)) +
                       2 * vmargin;
    }
    // Titles taller than the page leave no room for a row: they are cut so that one row fits.
    const int room = areaBottom_ - areaTop_ - R_;
    if (tableTitleH_ + colTitleH_ > room) {
        tableTitleH_ = std::clamp(room - colTitleH_, 0, tableTitleH_);
        colTitleH_ = std::clamp(room - tableTitleH_, 0, colTitleH_);
    }
    dataTop_ = areaTop_ + colTitleH_ + tableTitleH_;
}

void Job::InitPage() {
    Canvas& page = counting_ ? static_cast<Canvas&>(*scratch_) : target_.Canvas();
    if (scale_ != 1.0) {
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

void Job::NewPage() {
    if (counting_) {
        ++pageCount_;
        scratch_->Clear();
        InitPage();
        return;
    }
    target_.NewPage();
    InitPage();
    DrawColontitle(o_.PageHeader, true);
    DrawColontitle(o_.PageFooter, false);
}

// Plain text from the area's top plus offset, continued on new pages; returns the new offset.
int Job::PrintPlainText(const std::string& text, int offset) {
    if (text.empty()) return offset;
    Canvas& c = C();
    c.SetFont(WithFace(grid_.Font(), o_.PrintFontName));
    const int lh = LineHeight(c);
    const std::vector<std::string> lines = TextLines(C(), WithoutFinalBreak(text), right_ - left_, true);
    int y = areaTop_ + offset;
    for (const std::string& line : lines) {
        if (y + lh > areaBottom_ && y > areaTop_) {
            NewPage();
            y = areaTop_;
        }
        C().SetFont(WithFace(grid_.Font(), o_.PrintFontName));
        if (!counting_) C().TextOut(left_, y, line, nullptr);
        y += lh;
    }
    return y - areaTop_;
}

Job::CellParams Job::DataParams(int i) {
    TColumnEh& col = *cols_[static_cast<std::size_t>(i)];
    CellParams p;
    TColCellParamsEh params;
    params.Col = col.Index();
    params.Row = ds_.RecNo() - 1;
    params.CellFont = WithFace(col.Font(), o_.PrintFontName);
    params.Background = o_.Options.Contains(pghColored) ? col.Color() : Color{0xFFFFFF};
    params.Alignment = col.Alignment();
    params.ImageIndex = col.ImageIndexOf();
    params.Text = col.DisplayText();
    params.CheckState = col.CheckState();
    if (grid_.OnGetCellParams) grid_.OnGetCellParams(grid_, col, params);
    if (col.OnGetCellParams) col.OnGetCellParams(col, params);
    p.text = params.Text;
    p.font = WithFace(params.CellFont, o_.PrintFontName);
    p.background = ResolveColor(params.Background);
    p.alignment = params.Alignment;
    p.endEllipsis = col.EndEllipsis();
    p.checkbox = col.GetColumnType() == TColumnEhType::ctCheckboxes;
    p.check = params.CheckState;
    return p;
}

Job::CellParams Job::FooterParams(int i, int k) {
    TColumnEh& col = *cols_[static_cast<std::size_t>(i)];
    const TColumnFooterEh& footer = col.UsedFooter(k);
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
        const std::string name = footer.FieldName().empty() ? col.FieldName() : footer.FieldName();
        TField* f = ds_.FindField(name);
        params.Text = f ? FooterTotalText(footer, *f, value) : std::string();
        if (!TotalTextIsExact(params.Text, acc)) throw Error(TotalOutOfRangeMessage(col));
        break;
    }
    case TFooterValueType::fvtCount: params.Text = FooterCountText(footer, value); break;
    default: params.Text = GetFooterValue(col, k); break;
    }
    if (grid_.OnGetFooterParams) grid_.OnGetFooterParams(grid_, col.Index(), col, k, params);
    CellParams p;
    p.text = params.Text;
    p.font = WithFace(params.FooterFont, o_.PrintFontName);
    p.background = ResolveColor(params.Background);
    p.alignment = params.Alignment;
    p.endEllipsis = footer.EndEllipsis();
    return p;
}

void Job::Accumulate(int record) {
    (void)record;
    for (int k = 0; k < grid_.FooterRowCount(); ++k) {
        for (std::size_t i = 0; i < cols_.size(); ++i) {
            const TColumnFooterEh& footer = cols_[i]->UsedFooter(k);
            const TFooterValueType type = footer.ValueType();
            if (type != TFooterValueType::fvtSum && type != TFooterValueType::fvtCount) continue;
            const std::string name = footer.FieldName().empty() ? cols_[i]->FieldName() : footer.FieldName();
            TField* f = ds_.FindField(name);
            if (!f) continue;
            TFixedTotal& a = acc_[static_cast<std::size_t>(k) * cols_.size() + i];
            if (type == TFooterValueType::fvtCount)
                a.AddUnits(kFixedPointOne);
            else if (!f->IsNull())
                a.Add(f->AsFloat());
        }
    }
}

int Job::RowHeight(const RowRef& row) {
    Canvas& c = C();
    int h = R_;
    for (std::size_t i = 0; i < cols_.size(); ++i) {
        const CellParams p = row.footer ? FooterParams(static_cast<int>(i), row.index) : DataParams(static_cast<int>(i));
        c.SetFont(p.font);
        const int lines = static_cast<int>(
            TextLines(c, p.text, clipped_[i] - 2 * hm_, o_.Options.Contains(pghRowAutoStretch)).size());
        h = std::max(h, lines * LineHeight(c) + 2 * vm_);
    }
    return h;
}

void Job::AddCellLines(const Rect& r, bool firstOfPart) {
    lines_.push_back({{r.left, r.bottom}, {r.right, r.bottom}});
    lines_.push_back({{r.right, r.top}, {r.right, r.bottom}});
    if (firstOfPart) lines_.push_back({{r.left, r.top}, {r.left, r.bottom}});
}

void Job::DrawCell(const RowRef& row, int i, const Rect& r) {
    const CellParams p = row.footer ? FooterParams(i, row.index) : DataParams(i);
    Canvas& c = C();
    if (p.background != 0xFFFFFF) c.FillRect(r, p.background);
    c.SetFont(p.font);
    if (p.checkbox) {
        // A box of the platform's check-box size, centred, with its state drawn in lines.
        const int size = std::min({13, r.Width() - 2 * hm_, r.Height() - 2 * vm_});
        if (size <= 2) return;
        const int x = r.left + (r.Width() - size) / 2, y = r.top + (r.Height() - size) / 2;
        c.SetPen(Pen{0, 1});
        c.SetBrush(Brush{0xFFFFFF, BrushStyle::Clear});
        c.Rectangle(Rect{x, y, x + size, y + size});
        if (p.check != TCheckBoxState::cbUnchecked) {
            if (p.check == TCheckBoxState::cbGrayed) c.SetPen(Pen{0x808080, 2});
            else c.SetPen(Pen{0, 2});
            c.Line(x + size / 4, y + size / 2, x + size / 2 - 1, y + size * 3 / 4);
            c.Line(x + size / 2 - 1, y + size * 3 / 4, x + size * 3 / 4 + 1, y + size / 4);
        }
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
    WriteCellText(c, r, p.text, opt);
}

void Job::DrawTitles(const Part& part, int bandBottom) {
    Canvas& c = C();
    const bool colored = o_.Options.Contains(pghColored);
    const int partLeft = fullX_[static_cast<std::size_t>(part.first)];
    const int partRight = fullX_[static_cast<std::size_t>(part.last) + 1];
    // Table title: laid out over the whole printed width, this part showing its slice.
    if (tableTitleH_ > 0) {
        const int top = bandBottom - colTitleH_ - tableTitleH_;
        const Rect box{left_, top, left_ + partRight - partLeft, top + tableTitleH_};
        const Rect whole{left_ - partLeft, top, left_ - partLeft + fullX_.back(), box.bottom};
        if (colored) c.FillRect(box, ResolveColor(grid_.FixedColor()));
        c.Save();
        c.IntersectClip(box);
        c.SetFont(WithFace(grid_.TitleFont(), o_.PrintFontName));
        CellTextOptions opt;
        opt.dx = hm_;
        opt.dy = grid_.UseMultiTitle() ? static_cast<int>(RoundHalfEven(grid_.VTitleMargin() * scaleY_ / 2)) : vm_;
        opt.alignment = taCenter;
        opt.wordWrap = true;
        opt.fill = false;
        WriteCellText(c, whole, WithoutFinalBreak(o_.Title), opt);
        c.Restore();
        lines_.push_back({{box.left, box.bottom}, {box.left, box.top}});
        lines_.push_back({{box.left, box.top}, {box.right, box.top}});
        lines_.push_back({{box.right, box.top}, {box.right, box.bottom}});
    }
    if (colTitleH_ <= 0) return;
    if (tree_) {
        DrawMultiTitles(part, bandBottom);
        return;
    }
    int x = left_;
    for (int i = part.first; i <= part.last; ++i) {
        TColumnEh& col = *cols_[static_cast<std::size_t>(i)];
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
        caption = caption.substr(0, caption.find_first_of("\r\n"));
        WriteCellText(c, r, caption, opt);
        lines_.push_back({{r.left, r.top}, {r.left, r.bottom}});
        lines_.push_back({{r.left, r.bottom}, {r.right, r.bottom}});
        lines_.push_back({{r.right, r.top}, {r.right, r.bottom}});
        x = r.right;
    }
}

void Job::DrawMultiTitles(const Part& part, int bandBottom) {
    Canvas& c = C();
    const bool colored = o_.Options.Contains(pghColored);
    const int partLeft = fullX_[static_cast<std::size_t>(part.first)];
    // Whole-table extent of every printed leaf, by column.
    auto leafExtent = [&](const THeadTreeNode& n, int& from, int& to, bool onPart) {
        for (std::size_t i = 0; i < cols_.size(); ++i) {
            if (cols_[i] != n.Column) continue;
            if (onPart && (static_cast<int>(i) < part.first || static_cast<int>(i) > part.last)) return;
            from = std::min(from, fullX_[i]);
            to = std::max(to, fullX_[i + 1]);
        }
    };
    std::function<void(const THeadTreeNode&, int&, int&, bool)> extent = [&](const THeadTreeNode& n, int& from,
                                                                             int& to, bool onPart) {
        if (n.Column) {
            leafExtent(n, from, to, onPart);
            return;
        }
        for (const auto& ch : n.Children()) extent(*ch, from, to, onPart);
    };
    std::function<void(const THeadTreeNode&)> draw = [&](const THeadTreeNode& n) {
        int pf = 1 << 30, pt = -(1 << 30), wf = 1 << 30, wt = -(1 << 30);
        extent(n, pf, pt, true);
        if (pf >= pt) return;  // nothing of it on this part
        extent(n, wf, wt, false);
        const int bottom = bandBottom - n.SubtreeHeight();
        const Rect box{left_ + pf - partLeft, bottom - n.Height, left_ + pt - partLeft, bottom};
        const Rect whole{left_ + wf - partLeft, box.top, left_ + wt - partLeft, box.bottom};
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
        WriteCellText(c, whole, n.Text, opt);
        c.Restore();
        lines_.push_back({{box.left, box.top}, {box.left, box.bottom}});
        lines_.push_back({{box.left, box.bottom}, {box.right, box.bottom}});
        lines_.push_back({{box.right, box.top}, {box.right, box.bottom}});
        if (!n.Column)
            for (const auto& ch : n.Children()) draw(*ch);
    };
    const THeadTreeNode& root = tree_->Root();
    for (const auto& ch : root.Children()) draw(*ch);
    // The top edge of the band.
    const int width = fullX_[static_cast<std::size_t>(part.last) + 1] - partLeft;
    lines_.push_back({{left_, bandBottom - colTitleH_}, {left_ + width, bandBottom - colTitleH_}});
}

void Job::DrawPart(const Part& part, const std::vector<std::pair<RowRef, int>>& rows, int offset, bool firstPage) {
    lines_.clear();
    const int shift = firstPage ? offset : 0;
    DrawTitles(part, dataTop_ + shift);
    int y = dataTop_ + offset;
    for (const auto& [row, h] : rows) {
        if (!row.footer) ds_.SetRecNo(row.index + 1);
        int x = left_;
        for (int i = part.first; i <= part.last; ++i) {
            const Rect r{x, y, x + clipped_[static_cast<std::size_t>(i)], y + h};
            // Everything a cell draws stays inside it (its text is clipped by the canvas where it
            // would cross the cell), so no clip is set around it.
            C().Save();
            DrawCell(row, i, r);
            C().Restore();
            AddCellLines(r, i == part.first);
            x = r.right;
        }
        y += h;
        Pump();
    }
    Canvas& c = C();
    c.SetPen(Pen{0, lw_});
    for (const auto& [a, b] : lines_) c.Line(a.x, a.y, b.x, b.y);
    lines_.clear();
}

void Job::PageLoop() {
    int offset = PrintPlainText(o_.BeforeGridText, 0);
    if (offset >= areaBottom_ - dataTop_ && !o_.BeforeGridText.empty()) {
        NewPage();
        offset = 0;
    }
    // The rows: the records chosen, then the footer rows.
    std::vector<RowRef> sequence;
    sequence.reserve(records_.size() + static_cast<std::size_t>(grid_.FooterRowCount()));
    for (int r : records_) sequence.push_back(RowRef{false, r});
    if (!cols_.empty())
        for (int k = 0; k < grid_.FooterRowCount(); ++k) sequence.push_back(RowRef{true, k});

    std::size_t next = 0;
    bool firstPart = true;
    bool firstPage = true;
    std::vector<std::pair<RowRef, int>> placed;
    for (;;) {
        placed.clear();
        int y = dataTop_ + offset;
        while (next < sequence.size()) {
            const RowRef& row = sequence[next];
            if (!row.footer) ds_.SetRecNo(row.index + 1);
            int h = RowHeight(row);
            bool alone = false;
            if (y + h > areaBottom_) {
                // A row taller than an empty page is printed alone and cut at the page's foot.
                if (!placed.empty() || offset > 0) break;
                h = std::max(areaBottom_ - y, 1);
                alone = true;
            }
            if (!row.footer) Accumulate(row.index);
            placed.emplace_back(row, h);
            y += h;
            ++next;
            if (alone) break;
            if (!counting_ && (next & 255) == 0) Pump();
        }
        for (const Part& part : parts_) {
            if (!counting_ && target_.Aborted()) throw JobAborted{};
            if (!firstPart) NewPage();
            firstPart = false;
            if (counting_) continue;
            DrawPart(part, placed, offset, firstPage);
        }
        firstPage = false;
        offset = y - areaTop_ + lw_;
        if (next >= sequence.size()) break;
        offset = 0;
    }
    C().SetBrush(Brush{0xFFFFFF, BrushStyle::Clear});
    PrintPlainText(o_.AfterGridText, offset);
}

int Job::Run() {
    macros_ = CurrentMacroValues(1);
    BuildColumns();
    acc_.assign(static_cast<std::size_t>(std::max(grid_.FooterRowCount(), 0)) * cols_.size(), TFixedTotal());

    target_.BeginDoc();
    const TBookmark saved = ds_.GetBookmark();
    ds_.DisableControls();
    try {
        ds_.First();
        target_.SetTitle("Tabular information");
        InitPage();
        Geometry();
        BuildRows();
        ColumnWidths();
        FitToPage();
        InitPage();
        SplitParts();
        MeasureBlocks();

        bool countPages = false;
        for (const TPageColontitle* t : {&o_.PageHeader, &o_.PageFooter})
            for (const std::string* s : {&t->LeftText, &t->CenterText, &t->RightText})
                countPages = countPages || s->find("&[Pages]") != std::string::npos;
        if (countPages) {
            counting_ = true;
            scratch_ = std::make_unique<Metafile>(&target_.Canvas());
            pageCount_ = 1;
            InitPage();
            PageLoop();
            counting_ = false;
            macros_ = CurrentMacroValues(pageCount_);
            std::fill(acc_.begin(), acc_.end(), TFixedTotal());
            InitPage();
            scratch_.reset();
        }
        DrawColontitle(o_.PageHeader, true);
        DrawColontitle(o_.PageFooter, false);
        PageLoop();
    } catch (const JobAborted&) {
        // Stopped from the preview: the pages so far stay.
    } catch (...) {
        ds_.GotoBookmark(saved);
        ds_.EnableControls();
        scaled_.reset();
        target_.EndDoc();
        throw;
    }
    const int pages = std::max(target_.PageNumber(), 1);
    if (!saved.IsNone()) ds_.GotoBookmark(saved);
    ds_.EnableControls();
    scaled_.reset();
    target_.EndDoc();
    return pages;
}

} // namespace

void TPrintDBGridEh::PrintTo(TVirtualPrinter& target) {
    if (OnBeforePrint) OnBeforePrint();
    TQuery* ds = grid_ ? grid_->DataSet() : nullptr;
    if (!ds || !ds->Active()) return;
    Job job(*this, *grid_, *ds, target);
    lastPageCount_ = job.Run();
    if (OnAfterPrint) OnAfterPrint();
}

} // namespace vantaro
