// The report as plain text (UTF-8): the pages laid out in one monospace grid for the whole report, a
// Chinese character taking two columns, a form feed between pages. The grid's columns come from the
// text objects' left and right edges over all pages (the first pass), each edge at one character
// column wide enough for every text between two edges, so a column ends in the same place on every
// page and in every row; left, right and centred texts keep their place within their object.
#pragma once

#include "report/engine/ExportFilter.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantaro {

class TReportTextExport : public TfrExportFilter {
public:
    static constexpr int EdgeTolerance = 3;  // pixels: edges closer than this are one

    explicit TReportTextExport(AtomicFile& out);

    int Passes() const override { return 2; }
    void OnBeginPass(int pass, std::size_t pageCount) override;
    void OnBeginPage(std::size_t index, const TfrEMFPage& page) override;
    void OnObject(const TfrExportObject& object) override;
    void OnEndPage(std::size_t index) override;
    void OnEndDoc() override;

private:
    struct TPlaced {
        TfrExportLine Line;
        int Alignment = 0;
        int Left = 0, Right = 0;  // the object's edges, pixels
    };
    // The character columns of the edges around [left, right): where the object's text may begin,
    // and the column after the last one it may fill.
    std::pair<long long, long long> Columns(int left, int right) const;

    AtomicFile& out_;
    int pass_ = 0;
    // First pass: every edge, the widest text between two edges, pixels and characters drawn.
    std::set<int> xs_;
    std::map<std::pair<int, int>, long long> widest_;
    long long pixels_ = 0, chars_ = 0;
    // The merged edges and their character columns.
    std::vector<int> edges_;
    std::vector<long long> at_;
    std::vector<TPlaced> lines_;
    std::string buffer_;
    bool firstPage_ = true;
};

} // namespace vantaro
