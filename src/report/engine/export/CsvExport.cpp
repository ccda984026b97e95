#include "report/engine/export/CsvExport.h"

#include "base/File.h"
#include "base/OutputText.h"
#include "base/TextOps.h"
#include "report/engine/export/CellValue.h"

namespace vantaro {

TReportCsvExport::TReportCsvExport(AtomicFile& out) : out_(out) {
    Repeated = TRepeatedRows::Once;
    buffer_ = "\xEF\xBB\xBF";
}

void TReportCsvExport::WritePage(const TGridPage& page) {
    for (const auto& row : page.BandRows) {
        // Texts of the row; shading behind them is no value, and a row of blank cells no line.
        std::string line;
        bool first = true, any = false;
        for (std::size_t i : row) {
            const TfrExportObject& o = page.Objects[i];
            if (o.Kind != TfrExportObject::TKind::Text || !page.Placed[i]) continue;
            if (!first) line += Separator;
            first = false;
            any = any || !o.Text.empty();
            // A text a spreadsheet would run as a formula stays text; a number ("-12.50") as printed.
            const std::string text = OutputText(o.Text, TTextTarget::Utf8, replaced_);
            line += CsvQuoted(ReadCellValue(text).IsNumber ? text : CsvTextValue(text));
        }
        if (!any) continue;
        if (!firstLine_) buffer_ += "\r\n";
        firstLine_ = false;
        buffer_ += line;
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
