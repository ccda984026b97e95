// The report as one self-contained web page (UTF-8): each page a table on the shared cell grid, with
// merged cells, the objects' fonts, colours, alignment and frames as CSS classes, pictures embedded as
// PNG (JPEG as they are) data URIs where the printed page draws them, and a rule between pages. Nothing else is needed to read it in a browser.
#pragma once

#include "base/File.h"
#include "report/engine/export/ReportGrid.h"

#include <map>
#include <string>

namespace vantaro {

class TReportHtmlExport : public TReportGridFilter {
public:
    explicit TReportHtmlExport(AtomicFile& out);
    // The page's <title>: the report's name.
    std::string Title = "报表";

protected:
    void BeginWrite() override;
    void WritePage(const TGridPage& page) override;
    void EndWrite() override;

private:
    std::string ClassOf(const TfrExportObject& o);
    void Flush();

    AtomicFile& out_;
    // The body waits in a scratch file while the style classes are collected: they go in the head.
    TScratchFile body_;
    std::uint64_t bodySize_ = 0;
    std::string buffer_;
    std::string colgroup_;
    std::map<std::string, int> classes_;
    bool firstPage_ = true;
};

// Text for HTML: &, <, >, " escaped, line breaks as <br>; what HTML cannot hold as U+FFFD (see
// OutputText), counted in `replaced`.
std::string HtmlEscaped(const std::string& text, std::size_t& replaced);
std::string HtmlEscaped(const std::string& text);
// Bytes as base64 (for data URIs).
std::string Base64(const std::string& bytes);

} // namespace vantaro
