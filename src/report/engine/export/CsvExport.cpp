#include "report/engine/export/CsvExport.h"

#include "base/File.h"
#include "base/TextOps.h"

namespace vantaro {

TReportCsvExport::TReportCsvExport(AtomicFile& out) : out_(out) {
    Repeated = TRepeatedRows::LeftOut;
    buffer_ = "\xEF\xBB\xBF";
}

void TReportCsvExport::WritePage(const TGridPage& page) {
    for (const auto& row : page.BandRows) {
        if (!firstLine_) buffer_ += "\r\n";
        firstLine_ = false;
        bool first = true;
        for (std::size_t i : row) {
            const TfrExportObject& o = page.Objects[i];
            if (o.Kind != TfrExportObject::TKind::Text) continue;
            if (!first) buffer_ += Separator;
            first = false;
            buffer_ += CsvQuoted(o.Text);
        }
    }
    if (buffer_.size() > (1 << 20)) {
        out_.Write(buffer_);
        buffer_.clear();
    }
}

void TReportCsvExport::EndWrite() {
    out_.Write(buffer_);
    buffer_.clear();
}

} // namespace vantaro
