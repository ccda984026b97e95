// The grid print job: lays the printed columns out across pages and the rows down them, then draws
// each page onto the target. Shared by the job's layout pass (GridPrintLayout.cpp) and its page
// drawing (GridPrintJob.cpp); only TPrintDBGridEh::PrintTo runs it.
#pragma once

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
#include <unordered_map>
#include <vector>

namespace vantaro {

struct JobAborted {};

// a * b / c rounded, halves away from zero.
inline int MulDiv(long long a, long long b, long long c) {
    if (c == 0) return -1;
    const long double r = static_cast<long double>(a) * b / c;
    return static_cast<int>(std::llround(r));
}

inline Font WithFace(Font f, const std::string& face) {
    if (!face.empty()) f.name = face;
    return f;
}

// The text without one final line break.
inline std::string WithoutFinalBreak(std::string s) {
    if (!s.empty() && s.back() == '\n') s.pop_back();
    if (!s.empty() && s.back() == '\r') s.pop_back();
    return s;
}

// Lines of a text as drawn: at line breaks, and wrapped to width when wrap is set.
inline std::vector<std::string> TextLines(Canvas& c, const std::string& text, int width, bool wrap) {
    if (wrap) return WrapText(c, text, std::max(width, 1));
    std::vector<std::string> lines = SplitLines(text);
    if (lines.empty()) lines.emplace_back();
    return lines;
}

inline int LineHeight(Canvas& c) { return std::max(1, c.GetFontMetrics().height); }

// One footer row or data row of the rows to print.
struct RowRef {
    bool footer = false;
    int index = 0;  // record position (0-based) or footer row
};

// One horizontal part (a sheet across): its printed columns, left to right (the key columns first
// when they repeat), and where each starts from the part's left.
struct Part {
    std::vector<int> cols;
    std::vector<int> x;  // one more than cols: the last is the part's width
    int Width() const { return x.empty() ? 0 : x.back(); }
    // The column's place on this part, or -1.
    int IndexOf(int col) const {
        for (std::size_t k = 0; k < cols.size(); ++k)
            if (cols[k] == col) return static_cast<int>(k);
        return -1;
    }
};

class GridPrintJob {
public:
    GridPrintJob(TPrintDBGridEh& owner, TDBGridEh& grid, TQuery& ds, TVirtualPrinter& target)
        : o_(owner), grid_(grid), ds_(ds), target_(target) {}

    int Run();

private:
    // Setup.
    void BuildColumns();
    void Geometry();
    void ColumnWidths();
    void OptimalWidths();
    void ReadableWidths();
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
    // A text cell as it is set in a readable fit: on one line, on two, or on two a little smaller,
    // shortened with "..." only when even that does not hold it.
    struct TextFit {
        Font font;
        std::vector<std::string> lines;
        bool shortened = false;  // ends in "..."
    };
    TextFit FitText(const CellParams& p, int col, int width);
    TextFit FitTextUncached(const std::string& text, const Font& font, int width);
    bool Readable(int col) const {
        return readable_ && !figure_[static_cast<std::size_t>(col)];
    }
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
    // The readable fit: on, which columns hold figures, the sheets it made, the cells it set.
    bool readable_ = false;
    std::vector<char> figure_;
    std::vector<std::vector<int>> sheets_;
    std::vector<Font> cellFont_;
    std::vector<std::unordered_map<std::string, TextFit>> fitCache_;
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

} // namespace vantaro
