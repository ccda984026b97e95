// The writers' own escape points on arbitrary bytes as a cell's text: a workbook cell, an RTF run and
// a web page's text.
#include "gridprint/export/ExportRTF.h"
#include "platform/XlsxWriter.h"
#include "report/engine/export/HtmlExport.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace vantaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t replaced = 0;
    RtfEscape(text, replaced);
    HtmlEscaped(text, replaced);
    std::string book;
    TXlsxWriter writer([&book](std::string_view bytes) { book.append(bytes); });
    writer.BeginSheet({text.substr(0, 31)});
    writer.Row(0);
    if (text.size() <= TXlsxWriter::MaxText) writer.String(0, text);
    writer.EndSheet();
    writer.Finish();
    return 0;
}
