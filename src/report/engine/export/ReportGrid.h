// The cell grid the spreadsheet, CSV and web-page exports share. The distinct left and right edges of
// the report's text objects, over all pages, become column boundaries, and each page's top and bottom
// edges its row boundaries (edges closer than EdgeTolerance are one); an object spanning several
// cells is one merged cell. Objects are grouped into band rows (objects whose heights overlap), read
// top to bottom and left to right by where they print. Page headers and footers are the band rows
// whose objects a page header or footer printed (the prepared pages say which band printed each
// object); pages of older files, which do not say, have them recognised as the band rows every page
// begins (ends) with, alike but for the page number. A label without frame or fill takes the cells
// its text is drawn in rather than its whole rectangle (a title as wide as the page leaves room for
// the lines beside it), but the rows of a neighbour of its band row that has its rectangle's height
// (a label beside a framed total stays on the total's row); an object without text only decorates:
// it takes cells nobody else wants, and lends its fill to the texts it lies under. The pages are
// walked twice: once to find columns and repeated rows, once to hand each finished page to the format.
#pragma once

#include "report/engine/ExportFilter.h"

#include <cstdint>
#include <set>
#include <unordered_set>
#include <vector>

namespace vantaro {

// What becomes of page headers and footers.
enum class TRepeatedRows {
    EveryPage,  // kept on every page, as printed
    Once,       // headers once at the top, footers once at the bottom
    LeftOut,    // not written
};

struct TGridCell {
    int Row = 0, Col = 0;  // row within the page, column of the report
    int RowSpan = 1, ColSpan = 1;
    std::size_t Object = 0;  // index into TGridPage::Objects
};

struct TGridPage {
    std::size_t Index = 0;  // prepared page
    std::vector<TfrExportObject> Objects;  // text objects and pictures kept on this page
    std::vector<int> RowHeights;  // pixels
    std::vector<TGridCell> Cells;  // by row, then column; no two overlapping
    std::vector<bool> Placed;      // per object: has a cell (shading behind texts has none)
    // Band rows from the top: their objects from left to right.
    std::vector<std::vector<std::size_t>> BandRows;
    // How many rows at the top are the page header kept here (column titles among them).
    int HeaderRows = 0;
};

class TReportGridFilter : public TfrExportFilter {
public:
    static constexpr int EdgeTolerance = 3;  // pixels

    TRepeatedRows Repeated = TRepeatedRows::Once;

    int Passes() const override { return 2; }
    // Only labels (no frame, no fill) are placed by where their text is drawn.
    bool WantsLines(const TfrExportObject& object) const override;
    void OnBeginPass(int pass, std::size_t pageCount) override;
    void OnBeginPage(std::size_t index, const TfrEMFPage& page) override;
    void OnObject(const TfrExportObject& object) override;
    void OnEndPage(std::size_t index) override;
    void OnEndDoc() override;

protected:
    // Column boundaries in page pixels, from left to right; columns lie between two of them.
    const std::vector<int>& ColumnEdges() const { return edges_; }
    int ColumnCount() const { return edges_.size() > 1 ? static_cast<int>(edges_.size()) - 1 : 1; }
    int PageCount() const { return static_cast<int>(pageCount_); }
    // Called once before the first page is written, with the columns known.
    virtual void BeginWrite() {}
    virtual void WritePage(const TGridPage& page) = 0;
    // After the last page (also when there was none): the file is completed.
    virtual void EndWrite() = 0;

private:
    struct TBand {
        int Top = 0, Bottom = 0;
        std::vector<std::size_t> Objects;
        int Printed = 0;      // by the band kinds: +1 page header, -1 page footer, 0 body
        bool Known = true;    // every object says which band printed it
        std::uint64_t Key = 0;       // geometry and text, page numbers aside
        std::uint64_t KeyAtTop = 0;  // the same with its place on the page
    };
    std::vector<TBand> Bands(std::size_t pageIndex) const;
    // Which bands of a page are headers (+1) and footers (-1), from their keys.
    std::vector<int> RepeatedOf(const std::vector<TBand>& bands) const;
    // The first column boundary at or before x, and the first at or after it (within the tolerance).
    int ColumnFrom(int x) const;
    int ColumnTo(int x) const;

    int pass_ = 0;
    std::size_t pageCount_ = 0;
    const TfrEMFPage* page_ = nullptr;
    std::vector<TfrExportObject> objects_;  // of the page being walked
    std::set<int> xs_;                      // first pass: every distinct edge seen
    std::vector<int> edges_;
    std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> pageKeys_;  // first pass: per page, band keys
    std::unordered_set<std::uint64_t> headers_, footers_;
    // First pass: per page, 1 when it has page header rows, 2 footer rows, 4 objects of unknown band.
    std::vector<std::uint8_t> pageBands_;
    bool byKinds_ = false;  // the prepared pages say which rows are page headers and footers
    std::size_t headerCount_ = 0, footerCount_ = 0;
    long long headerPage_ = -1, footerPage_ = -1;  // where they are kept under Once
};

} // namespace vantaro
