/*
 * Writes the report as one HTML document in three stages that the grid filter calls in order:
 * BeginWrite once, WritePage for each page, then EndWrite. BeginWrite builds a shared table
 * opening from the grid's column edges. WritePage renders each page's cells into a buffer, and
 * ClassOf collects each distinct cell style in classes_ along the way. The buffer spills into the
 * scratch file body_ once it passes 1 MiB. EndWrite can only write the head after every class is
 * known, so the body is held back and copied in after it.
 */
#include "report/engine/export/HtmlExport.h"

#include "base/OutputText.h"
#include "report/engine/Views.h"
#include "report/engine/export/CellValue.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vantaro {

// Same escaping, with the count of replaced characters thrown away.
std::string HtmlEscaped(const std::string& text) {
    std::size_t replaced = 0;
    return HtmlEscaped(text, replaced);
}

std::string HtmlEscaped(const std::string& text, std::size_t& replaced) {
    std::string out;
    out.reserve(text.size());
    // Escapes the text OutputText returns for the Xml target, so replacements are made before any
    // markup is added.
    for (char c : OutputText(text, TTextTarget::Xml, replaced)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br>"; break;
        // CR is dropped so that a CR LF pair gives a single <br>, not two.
        case '\r': break;
        default: out += c;
        }
    }
    return out;
}

// Each three bytes become four digits, and a short tail is padded with '='. For example, "M"
// (0x4D) gives v = 0x4D0000, digits 19 and 16, so the result is "TQ==".
std::string Base64(const std::string& bytes) {
    static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Exact output size: a whole number of four-digit groups, one for each started triple.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Only full triples here; the one or two bytes left over are handled below.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        // With two bytes left the third digit is real, as in "Ma" giving "TWE="; with one byte
        // left it is padding.
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Page headers and footers stay on every page, so the grid filter skips its search for repeated
// rows.
TReportHtmlExport::TReportHtmlExport(AtomicFile& out) : out_(out) { Repeated = TRepeatedRows::EveryPage; }

void TReportHtmlExport::BeginWrite() {
    colgroup_ = "<colgroup>";
    const std::vector<int>& edges = ColumnEdges();
    int total = 0;
    // Each column's width is the gap between neighbouring edges, at least 1 px. For example, edges
    // {0,120,300} give columns of 120 and 180 px in a 300 px table.
    for (std::size_t c = 0; c + 1 < edges.size(); ++c) {
        const int w = std::max(1, edges[c + 1] - edges[c]);
        total += w;
        // The width attribute too, for readers that take no CSS.
        colgroup_ += "<col width=\"" + std::to_string(w) + "\" style=\"width:" + std::to_string(w) + "px\">";
    }
    colgroup_ += "</colgroup>\n";
    // The table tag goes in front of the colgroup so that each page's table opens with the same
    // string.
    colgroup_ = "<table width=\"" + std::to_string(total) + "\" cellspacing=\"0\" style=\"width:" + std::to_string(total) + "px\">" + colgroup_;
}

// Equal CSS text reuses the same class. The name is "s" plus the order in which that style was
// first seen.
std::string TReportHtmlExport::ClassOf(const TfrExportObject& o) {
    std::string css;
    if (o.Kind == TfrExportObject::TKind::Text) {
        const Font& f = o.TextFont;
        css += "font-family:'" + HtmlEscaped(f.name) + "';font-size:" + std::to_string(f.size) + "pt;";
        if (f.bold) css += "font-weight:bold;";
        if (f.italic) css += "font-style:italic;";
        if (f.underline || f.strikeOut)
            css += std::string("text-decoration:") + (f.underline ? "underline " : "") + (f.strikeOut ? "line-through" : "") + ";";
        if (RgbValue(f.color) != 0) css += "color:#" + HexRgb(f.color) + ";";
        // The low two bits choose the horizontal alignment, and the value 3 means justify.
        const int h = o.Alignment & 3;
        css += std::string("text-align:") + (h == frtaRight ? "right" : h == frtaCenter ? "center" : h == 3 ? "justify" : "left") + ";";
        css += std::string("vertical-align:") + ((o.Alignment & frtaMiddle) ? "middle" : (o.Alignment & frtaDown) ? "bottom" : "top") + ";";
        css += o.WordWrap ? "white-space:pre-wrap;" : "white-space:pre;";
        if (o.Alignment & frtaVertical) css += "writing-mode:vertical-rl;transform:rotate(180deg);";
    } else if (o.Kind == TfrExportObject::TKind::Picture) {
        css += "vertical-align:top;padding:0;";
    }
    // The frame width is rounded to the nearest pixel, at least 1: 0.4 gives 1, and 1.5 gives 2.
    const int width = std::max(1, static_cast<int>(o.FrameWidth + 0.5f));
    const char* style = o.FrameStyle == psDash ? "dashed" : o.FrameStyle == psDot ? "dotted" : o.FrameStyle == psDouble ? "double" : "solid";
    // A double border needs at least 3 px for CSS to draw both of its lines.
    const std::string border = std::to_string(o.FrameStyle == psDouble ? std::max(3, width) : width) + "px " + style + " #" + HexRgb(o.FrameColor) + ";";
    if (o.FrameTyp & frftLeft) css += "border-left:" + border;
    if (o.FrameTyp & frftRight) css += "border-right:" + border;
    if (o.FrameTyp & frftTop) css += "border-top:" + border;
    if (o.FrameTyp & frftBottom) css += "border-bottom:" + border;
    if (o.FillColor != clNone) css += "background:#" + HexRgb(o.FillColor) + ";";
    auto it = classes_.find(css);
    // A new class takes the current map size as its index, so indices run 0..n-1 without gaps;
    // EndWrite depends on this.
    if (it == classes_.end()) it = classes_.emplace(css, static_cast<int>(classes_.size())).first;
    return "s" + std::to_string(it->second);
}

// bodySize_ counts everything written to body_, so EndWrite knows how much to read back.
void TReportHtmlExport::Flush() {
    bodySize_ += buffer_.size();
    body_.Append(buffer_);
    buffer_.clear();
}

void TReportHtmlExport::WritePage(const TGridPage& page) {
    // The page rule goes before every page except the first, so none trails the last page.
    if (!firstPage_) buffer_ += "<hr class=\"page\">\n";
    firstPage_ = false;
    buffer_ += colgroup_;
    const int cols = ColumnCount();
    const std::size_t rows = page.RowHeights.size();
    // Which cell starts where, and which are covered by a merged one.
    std::vector<std::vector<int>> at(rows, std::vector<int>(static_cast<std::size_t>(cols), -1));
    for (std::size_t i = 0; i < page.Cells.size(); ++i) {
        const TGridCell& c = page.Cells[i];
        for (int r = c.Row; r < c.Row + c.RowSpan; ++r)
            for (int k = c.Col; k < c.Col + c.ColSpan; ++k)
                at[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = (r == c.Row && k == c.Col) ? static_cast<int>(i) : -2;
    }
    for (std::size_t r = 0; r < rows; ++r) {
        buffer_ += "<tr style=\"height:" + std::to_string(page.RowHeights[r]) + "px\">";
        for (int k = 0; k < cols; ++k) {
            const int i = at[r][static_cast<std::size_t>(k)];
            // Covered positions emit nothing because the spanning cell already stands for them.
            // Empty positions still need a <td> to keep later columns aligned.
            if (i == -2) continue;
            if (i == -1) {
                buffer_ += "<td></td>";
                continue;
            }
            const TGridCell& c = page.Cells[static_cast<std::size_t>(i)];
            const TfrExportObject& o = page.Objects[c.Object];
            buffer_ += "<td";
            if (c.ColSpan > 1) buffer_ += " colspan=\"" + std::to_string(c.ColSpan) + "\"";
            if (c.RowSpan > 1) buffer_ += " rowspan=\"" + std::to_string(c.RowSpan) + "\"";
            buffer_ += " class=\"" + ClassOf(o) + "\">";
            if (o.Kind == TfrExportObject::TKind::Picture) {
                // The picture where the printed page has it within its frame, cut off at the frame.
                const Rect& f = o.Bounds;
                // The image is placed relative to its frame: a frame at left 100 with the image at
                // 110 gives left:10px.
                const Rect& p = o.ImageBounds;
                // A picture with no bytes leaves its cell empty.
                if (!o.ImageBytes.empty())
                    buffer_ += "<div style=\"position:relative;overflow:hidden;width:" + std::to_string(f.Width()) +
                               "px;height:" + std::to_string(f.Height()) + "px\"><img alt=\"\" style=\"position:absolute;left:" +
                               std::to_string(p.left - f.left) + "px;top:" + std::to_string(p.top - f.top) + "px;width:" +
                               std::to_string(p.Width()) + "px;height:" + std::to_string(p.Height()) + "px\" src=\"data:" +
                               o.ImageType + ";base64," + Base64(o.ImageBytes) + "\"></div>";
            } else {
                buffer_ += HtmlEscaped(o.Text, replaced_);
            }
            buffer_ += "</td>";
        }
        buffer_ += "</tr>\n";
    }
    buffer_ += "</table>\n";
    // Flushing above 1 MiB keeps memory bounded for large reports; whatever remains is flushed by
    // EndWrite.
    if (buffer_.size() > (1 << 20)) Flush();
}

void TReportHtmlExport::EndWrite() {
    // The last buffer goes to body_ first so that bodySize_ is complete before it is copied.
    Flush();
    std::string head = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscaped(Title) +
                       "</title>\n<style>\n"
                       "body{margin:16px;background:#fff;color:#000}\n"
                       "table{border-collapse:collapse;table-layout:fixed}\n"
                       "td{padding:0 2px;overflow:hidden;box-sizing:border-box}\n"
                       "hr.page{border:0;border-top:1px dashed #888;margin:24px 0;page-break-after:always}\n";
    // classes_ is ordered by CSS text, so it is re-sorted by index to write each rule with its
    // matching td.sN name.
    std::vector<const std::string*> byIndex(classes_.size());
    for (const auto& [css, index] : classes_) byIndex[static_cast<std::size_t>(index)] = &css;
    for (std::size_t i = 0; i < byIndex.size(); ++i) head += "td.s" + std::to_string(i) + "{" + *byIndex[i] + "}\n";
    head += "</style>\n</head>\n<body>\n";
    // firstPage_ is still set only when WritePage never ran, so the body gets a notice instead of
    // being empty.
    if (firstPage_) head += "<p>报表没有页。</p>\n";
    out_.Write(head);
    constexpr std::size_t kChunk = 1 << 20;
    // The body is copied back in 1 MiB pieces, the last one being the remainder: 2.5 MiB is read
    // as 1, 1 and 0.5.
    for (std::uint64_t at = 0; at < bodySize_; at += kChunk)
        out_.Write(body_.Read(at, static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, bodySize_ - at))));
    out_.Write("</body>\n</html>\n");
}

} // namespace vantaro
