// The report as plain text (UTF-8): each page laid out in a monospace grid by where its lines are
// drawn, a Chinese character taking two columns, right-aligned and centred lines kept at their
// right edge and centre; a form feed between pages.
#pragma once

#include "report/engine/ExportFilter.h"

#include <string>
#include <vector>

namespace vantaro {

class TReportTextExport : public TfrExportFilter {
public:
    explicit TReportTextExport(AtomicFile& out);

    void OnBeginPage(std::size_t index, const TfrEMFPage& page) override;
    void OnObject(const TfrExportObject& object) override;
    void OnEndPage(std::size_t index) override;
    void OnEndDoc() override;

private:
    struct TPlaced {
        TfrExportLine Line;
        int Alignment = 0;
    };
    AtomicFile& out_;
    std::vector<TPlaced> lines_;
    std::string buffer_;
    bool firstPage_ = true;
};

} // namespace vantaro
