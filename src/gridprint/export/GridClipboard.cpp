#include "gridprint/export/GridClipboard.h"

#include "gridprint/export/ExportRTF.h"
#include "gridprint/export/ExportText.h"
#include "gridprint/export/ExportVCLDBIF.h"
#include "grid/DBGridEh.h"

namespace vantaro {

std::vector<ClipboardItem> GridClipboardItems(TDBGridEh& grid, const TExportRows* rows, const TExportFooters* footers)
{
    std::vector<ClipboardItem> items;
    if (!rows)
        return items;
    items.push_back({kMimePlainText, {}});
    ExportGridToStream<TDBGridEhExportAsText>(grid, items.back().Bytes, rows, footers);
    items.push_back({kMimeCsv, {}});
    ExportGridToStream<TDBGridEhExportAsCSV>(grid, items.back().Bytes, rows, footers);
    // RTF spends some 180 bytes on every cell's borders and shading: beyond kMaxRtfClipboardRows a
    // copy would hand the clipboard hundreds of megabytes that no paste wants. Text and VCLDBIF stay.
    const TQuery* ds = grid.DataSet();
    if (ds && rows->Count(*ds) <= kMaxRtfClipboardRows) {
        items.push_back({kMimeRtf, {}});
        ExportGridToStream<TDBGridEhExportAsRTF>(grid, items.back().Bytes, rows, footers);
        }
    items.push_back({kMimeVCLDBIF, {}});
    ExportGridToStream<TDBGridEhExportAsVCLDBIF>(grid, items.back().Bytes, rows, footers);
    return items;
}

} // namespace vantaro
