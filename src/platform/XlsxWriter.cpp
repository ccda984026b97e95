/*
 * Streams an XLSX workbook into a zip archive one worksheet at a time. BeginSheet opens the
 * sheet's zip entry, Row and the cell calls append XML to buf_, which goes to the zip in kChunk
 * pieces at row ends, and EndSheet closes the entry and adds the sheet's drawing parts. Rows and
 * cells must come in strictly increasing position, or Error is thrown. Merge references spill to a
 * scratch file when they grow large, and the picture bytes of all sheets collect in one shared
 * scratch file. Style deduplicates formats into indices. Finish writes the media, styles,
 * workbook, relationships and content types, then closes the zip.
 */
#include "platform/XlsxWriter.h"

#include "base/Error.h"
#include "base/File.h"
#include "base/OutputText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace vantaro {

namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRel = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// 262144 bytes: buf_ is handed to the zip once it reaches this size, merges spill at it, and the
// merge file is read back in pieces of it.
constexpr std::size_t kChunk = 1 << 18;

void PutUnsigned(std::string& out, unsigned long long v) {
    char digits[24];
    // to_chars ignores the process locale and writes the shortest text that reads back to the same
    // value.
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

void PutDouble(std::string& out, double v) {
    char digits[40];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

void PutColumn(std::string& out, unsigned col) {
    char letters[4];
    int n = 0;
    // Bijective base 26, built from the last letter backwards. Column 0 is "A", 25 is "Z", 26 is
    // "AA", and the last column, 16383, is "XFD", so four slots are enough.
    for (unsigned c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) out += letters[--n];
}

void PutRef(std::string& out, unsigned row, unsigned col) {
    PutColumn(out, col);
    // Both are 0-based here, so row 0, column 0 writes "A1".
    PutUnsigned(out, row + 1ULL);
}

// Text as XML character data (or an attribute's value); what XML cannot hold is counted in `replaced`.
void PutEscaped(std::string& out, std::string_view text, std::size_t& replaced) {
    for (char c : OutputText(text, TTextTarget::Xml, replaced)) {
        // Quotes are escaped as well, because this text also lands inside attribute values.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

// A cell's text: besides XML's escapes, the characters XML cannot hold as "_xHHHH_" (see OutputText).
void PutCellText(std::string& out, std::string_view text, std::size_t& replaced) {
    // Cell text sits only in element content, so quotes pass through unescaped.
    for (char c : OutputText(text, TTextTarget::Ooxml, replaced)) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A reader turns a literal CR LF into LF (XML's line-end rule); the reference keeps the CR.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

std::string Argb(int rgb) {
    char s[12];
    // Only the low 24 bits count, behind an opaque alpha byte: 0x123456 gives "FF123456". Callers
    // treat negative colours as "none" and do not call this.
    std::snprintf(s, sizeof s, "FF%06X", static_cast<unsigned>(rgb) & 0xFFFFFFu);
    return s;
}

const char* LineName(TXlsxStyle::TLine l) {
    switch (l) {
    case TXlsxStyle::TLine::Thin: return "thin";
    case TXlsxStyle::TLine::Medium: return "medium";
    case TXlsxStyle::TLine::Thick: return "thick";
    case TXlsxStyle::TLine::Dashed: return "dashed";
    case TXlsxStyle::TLine::Dotted: return "dotted";
    case TXlsxStyle::TLine::DashDot: return "dashDot";
    case TXlsxStyle::TLine::DashDotDot: return "dashDotDot";
    case TXlsxStyle::TLine::Double: return "double";
    // Any other line kind yields nullptr, which BorderXml writes as a side with no line.
    default: return nullptr;
    }
}

std::string FontXml(const TXlsxStyle& s) {
    std::string x = "<font>";
    if (s.Bold) x += "<b/>";
    if (s.Italic) x += "<i/>";
    if (s.StrikeOut) x += "<strike/>";
    if (s.Underline) x += "<u/>";
    x += "<sz val=\"";
    PutDouble(x, s.FontSize);
    x += "\"/>";
    if (s.FontColor >= 0) x += "<color rgb=\"" + Argb(s.FontColor) + "\"/>";
    x += "<name val=\"";
    std::size_t unreadable = 0;  // a font name is no cell text: not counted
    PutEscaped(x, s.FontName, unreadable);
    x += "\"/><family val=\"2\"/></font>";
    return x;
}

std::string FillXml(const TXlsxStyle& s) {
    if (s.Fill < 0) return {};
    return "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + Argb(s.Fill) +
           "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
}

std::string BorderXml(const TXlsxStyle& s) {
    static const char* const sides[] = {"left", "right", "top", "bottom"};
    std::string x = "<border>";
    for (int i = 0; i < 4; ++i) {
        const char* line = LineName(s.Border[i]);
        if (!line) {
            x += std::string("<") + sides[i] + "/>";
            continue;
        }
        x += std::string("<") + sides[i] + " style=\"" + line + "\">";
        // A side with a line but a negative colour gets the automatic colour.
        x += s.BorderColor[i] >= 0 ? "<color rgb=\"" + Argb(s.BorderColor[i]) + "\"/>" : "<color auto=\"1\"/>";
        x += std::string("</") + sides[i] + ">";
    }
    return x + "<diagonal/></border>";
}

std::string StyleKey(const TXlsxStyle& s) {
    // Two styles share an index when this whole key matches. Rotation is clamped, so 200 and 180
    // count as one. The '\0' keeps the rotation digits from running into the format: rotation 1
    // with "23" differs from rotation 12 with "3".
    std::string k = FontXml(s) + FillXml(s) + BorderXml(s);
    k += static_cast<char>(s.HAlign);
    k += static_cast<char>(s.VAlign);
    k += s.Wrap ? 'w' : '-';
    PutUnsigned(k, static_cast<unsigned>(std::clamp(s.Rotation, 0, 180)));
    k += '\0';
    k += s.NumberFormat;
    return k;
}

} // namespace

namespace {

// A width in characters as the file stores it: the width the column takes on screen (whole pixels of
// the default font's 7-pixel digits, 5 pixels of padding), in 256ths of a digit.
double StoredWidth(double characters) {
    if (characters <= 0) return 0;
    // 10 characters give floor(70.5) + 5 = 75 pixels, and 75 / 7 * 256 = 2742.86 floors to 2742,
    // which is 10.7109375. Half a character gives 6 pixels, stored as 219/256.
    const double pixels = characters < 1 ? std::floor(characters * 12 + 0.5) : std::floor(characters * 7 + 0.5) + 5;
    return std::floor(pixels / 7 * 256) / 256;
}

} // namespace

double TXlsxWriter::ColumnWidthOfPixels(int pixels) {
    // The default font's digit is 7 pixels wide, with 5 pixels of padding; narrower than 12 pixels a
    // column is a fraction of one character.
    if (pixels <= 0) return 0;
    // This inverts StoredWidth's pixel step: 75 pixels give (75 - 5) / 7 = 10 characters, which
    // StoredWidth turns back into 75 pixels. 6 pixels give 0.5.
    return pixels <= 12 ? pixels / 12.0 : (pixels - 5) / 7.0;
}

TXlsxWriter::TXlsxWriter(TZipWriter::TSink sink) : zip_(std::move(sink), 1) {
    // The default style is registered first, so it has index 0. Cell writes no s attribute for
    // index 0, and StylesXml puts its font and border first.
    Style(TXlsxStyle{});
    buf_.reserve(kChunk + 4096);
}

TXlsxWriter::~TXlsxWriter() = default;

// The returned index is the style's position in cellXfs, because StylesXml writes the styles in
// styleList_ order.
int TXlsxWriter::Style(const TXlsxStyle& style) {
    const std::string key = StyleKey(style);
    auto it = styles_.find(key);
    if (it != styles_.end()) return it->second;
    const int index = static_cast<int>(styleList_.size());
    styleList_.push_back(style);
    styles_.emplace(key, index);
    return index;
}

void TXlsxWriter::Flush(bool always) {
    // Unless forced, output waits until a full chunk has gathered. Flush is only reached at row
    // ends and at the end of the sheet, so buf_ can run past kChunk.
    if (buf_.size() < kChunk && !always) return;
    zip_.Write(buf_);
    buf_.clear();
}

void TXlsxWriter::BeginSheet(const TXlsxSheet& sheet) {
    // A sheet must be ended before the next one begins. The per-sheet state below is reset for
    // each new sheet.
    if (inSheet_) throw Error("XLSX 工作表的写入顺序不对");
    if (sheet.ColumnWidths.size() > MaxCols) throw Error("XLSX 工作表最多容纳 16384 列");
    sheets_.push_back(sheet.Name);
    inSheet_ = true;
    inRow_ = false;
    lastRow_ = -1;
    merges_.clear();
    mergeFile_.reset();
    mergeBytes_ = 0;
    mergeCount_ = 0;
    breaks_.clear();
    pictures_.clear();
    // Sheet parts are numbered by the count of sheets so far, this one included, so the first is
    // sheet1.xml.
    zip_.Begin("xl/worksheets/sheet" + std::to_string(sheets_.size()) + ".xml");
    buf_ = kXmlHead;
    buf_ += "<worksheet xmlns=\"";
    buf_ += kMain;
    buf_ += "\" xmlns:r=\"";
    buf_ += kRel;
    buf_ += "\">";
    if (sheet.FitToWidth) buf_ += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    buf_ += "<sheetViews><sheetView ";
    // Only the first sheet is marked as the selected tab.
    if (sheets_.size() == 1) buf_ += "tabSelected=\"1\" ";
    buf_ += "workbookViewId=\"0\">";
    // FrozenRows = 2 writes ySplit="2" with "A3" as the first cell below the frozen pane.
    if (sheet.FrozenRows > 0) {
        buf_ += "<pane ySplit=\"";
        PutUnsigned(buf_, sheet.FrozenRows);
        buf_ += "\" topLeftCell=\"";
        PutRef(buf_, sheet.FrozenRows, 0);
        buf_ += "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/>";
    }
    buf_ += "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!sheet.ColumnWidths.empty()) {
        buf_ += "<cols>";
        // Each width gets its own one-column <col> element, and the widths start at column A.
        for (std::size_t c = 0; c < sheet.ColumnWidths.size(); ++c) {
            buf_ += "<col min=\"";
            PutUnsigned(buf_, c + 1);
            buf_ += "\" max=\"";
            PutUnsigned(buf_, c + 1);
            buf_ += "\" width=\"";
            PutDouble(buf_, StoredWidth(sheet.ColumnWidths[c]));
            buf_ += "\" customWidth=\"1\"/>";
        }
        buf_ += "</cols>";
    }
    buf_ += "<sheetData>";
    // Printing: kept until the sheet ends.
    pageSetup_.clear();
    if (sheet.Paper > 0 || sheet.Landscape || sheet.FitToWidth) {
        pageSetup_ = "<pageSetup";
        if (sheet.Paper > 0) {
            pageSetup_ += " paperSize=\"";
            PutUnsigned(pageSetup_, static_cast<unsigned>(sheet.Paper));
            pageSetup_ += "\"";
        }
        if (sheet.FitToWidth) pageSetup_ += " fitToHeight=\"0\"";
        if (sheet.Landscape) pageSetup_ += " orientation=\"landscape\"";
        pageSetup_ += "/>";
    }
}

void TXlsxWriter::CloseRow() {
    // CloseRow does nothing when no row is open. Row and EndSheet call it before they add their
    // own tags.
    if (!inRow_) return;
    buf_ += "</row>";
    inRow_ = false;
    Flush(false);
}

void TXlsxWriter::Row(unsigned row, double height) {
    if (!inSheet_) throw Error("XLSX 工作表尚未开始");
    // lastRow_ starts at -1, and the cast to long long lets row 0 pass that test.
    if (static_cast<long long>(row) <= lastRow_ || row >= MaxRows)
        throw Error("XLSX 的行 " + std::to_string(row + 1ULL) + " 不在工作表的顺序或范围内");
    CloseRow();
    lastRow_ = row;
    row_ = row;
    lastCol_ = -1;
    rowRef_.clear();
    // rowRef_ holds the 1-based row number as text and is reused in every cell reference of the
    // row.
    PutUnsigned(rowRef_, row + 1ULL);
    buf_ += "<row r=\"";
    buf_ += rowRef_;
    if (height > 0) {
        buf_ += "\" ht=\"";
        // The height is rounded to hundredths, so 15.456 is written as 15.46.
        PutDouble(buf_, std::round(height * 100) / 100);
        buf_ += "\" customHeight=\"1";
    }
    buf_ += "\">";
    inRow_ = true;
}

void TXlsxWriter::Cell(unsigned col, int style) {
    if (!inRow_) throw Error("XLSX 的单元格不在行内");
    // lastCol_ is reset to -1 by Row, so each row starts again at any column.
    if (static_cast<long long>(col) <= lastCol_ || col >= MaxCols)
        throw Error("XLSX 的列 " + std::to_string(col + 1ULL) + " 不在行的顺序或范围内");
    lastCol_ = col;
    buf_ += "<c r=\"";
    PutColumn(buf_, col);
    buf_ += rowRef_;
    if (style > 0) {
        buf_ += "\" s=\"";
        PutUnsigned(buf_, static_cast<unsigned>(style));
    }
    // The <c> tag is left open after r and s, so String, Number and Blank add the type and the
    // contents.
    buf_ += '"';
}

void TXlsxWriter::String(unsigned col, std::string_view text, int style) {
    // The limit applies to text.size(), the length in bytes, and is checked before any output is
    // written.
    if (text.size() > MaxText) throw Error("XLSX 单元格的文字超过 32767 个字符");
    Cell(col, style);
    buf_ += " t=\"inlineStr\"><is><t";
    // Text with leading or trailing whitespace is marked so that readers keep those spaces.
    if (!text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) || std::isspace(static_cast<unsigned char>(text.back()))))
        buf_ += " xml:space=\"preserve\"";
    buf_ += '>';
    // replaced_ adds up, across the whole workbook, the characters that OutputText had to replace.
    PutCellText(buf_, text, replaced_);
    buf_ += "</t></is></c>";
}

void TXlsxWriter::Number(unsigned col, double value, int style) {
    if (!std::isfinite(value)) {
        // NaN and infinities become a blank cell that still carries the style.
        Blank(col, style);
        return;
    }
    Cell(col, style);
    buf_ += "><v>";
    PutDouble(buf_, value);
    buf_ += "</v></c>";
}

void TXlsxWriter::Blank(unsigned col, int style) {
    Cell(col, style);
    buf_ += "/>";
}

void TXlsxWriter::Merge(unsigned firstRow, unsigned firstCol, unsigned lastRow, unsigned lastCol) {
    if (!inSheet_) throw Error("XLSX 工作表尚未开始");
    // Ranges are checked only for order and bounds. A one-cell range such as A1:A1 is accepted.
    if (lastRow < firstRow || lastCol < firstCol || lastRow >= MaxRows || lastCol >= MaxCols)
        throw Error("XLSX 的合并区域不对");
    merges_ += "<mergeCell ref=\"";
    PutRef(merges_, firstRow, firstCol);
    merges_ += ':';
    PutRef(merges_, lastRow, lastCol);
    merges_ += "\"/>";
    ++mergeCount_;
    // Once the references reach a chunk, they move to a scratch file so that memory stays bounded
    // on sheets with many merges.
    if (merges_.size() >= kChunk) FlushMerges();
}

void TXlsxWriter::FlushMerges() {
    if (merges_.empty()) return;
    // FlushMerges creates the scratch file on its first spill and counts the bytes it holds for
    // EndSheet to read back.
    if (!mergeFile_) mergeFile_ = std::make_unique<TScratchFile>();
    mergeFile_->Append(merges_);
    mergeBytes_ += merges_.size();
    merges_.clear();
}

void TXlsxWriter::PageBreakBefore(unsigned row) {
    // Row 0, rows that are not after the last break, and breaks beyond MaxPageBreaks are ignored
    // without an error: calls with 5, 3, 5, 7 keep [5, 7].
    if (row > 0 && breaks_.size() < MaxPageBreaks && (breaks_.empty() || breaks_.back() < row)) breaks_.push_back(row);
}

void TXlsxWriter::Picture(unsigned firstRow, unsigned firstCol, unsigned lastRow, unsigned lastCol, std::string_view bytes,
                          const std::string& kind, int width, int height) {
    if (!inSheet_) throw Error("XLSX 工作表尚未开始");
    if (kind != "png" && kind != "jpeg" && kind != "bmp" && kind != "gif") throw Error("XLSX 不能容纳 " + kind + " 图片");
    if (!media_) media_ = std::make_unique<TScratchFile>();
    // Media is numbered across the whole workbook: the picture stores mediaAt_'s 1-based position,
    // which Finish uses to name the file "imageN". The same bytes added twice are stored twice.
    const std::uint64_t at = media_->Append(bytes);
    mediaAt_.push_back({at, bytes.size(), kind});
    // The last row and column are raised to at least the first ones, and the pixel size to at
    // least 1.
    pictures_.push_back({firstRow, firstCol, std::max(firstRow, lastRow), std::max(firstCol, lastCol), std::max(1, width),
                         std::max(1, height), static_cast<unsigned>(mediaAt_.size())});
}

void TXlsxWriter::EndSheet() {
    if (!inSheet_) throw Error("XLSX 工作表尚未开始");
    CloseRow();
    buf_ += "</sheetData>";
    if (mergeCount_ > 0) {
        // The count is written before the references. When they were spilled, buf_ is flushed
        // first, then the rest of merges_ goes to the file, and the file is streamed in kChunk
        // pieces, so everything lands in file order after the open tag.
        buf_ += "<mergeCells count=\"";
        PutUnsigned(buf_, mergeCount_);
        buf_ += "\">";
        if (mergeFile_) {
            Flush(true);
            FlushMerges();
            for (std::uint64_t at = 0; at < mergeBytes_; at += kChunk)
                zip_.Write(mergeFile_->Read(at, static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, mergeBytes_ - at))));
            mergeFile_.reset();
        } else {
            buf_ += merges_;
        }
        merges_.clear();
        buf_ += "</mergeCells>";
    }
    buf_ += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
    // pageSetup_ is empty when the sheet asked for no paper, orientation or fit, and then nothing
    // is added.
    buf_ += pageSetup_;
    if (!breaks_.empty()) {
        buf_ += "<rowBreaks count=\"";
        PutUnsigned(buf_, breaks_.size());
        buf_ += "\" manualBreakCount=\"";
        PutUnsigned(buf_, breaks_.size());
        buf_ += "\">";
        for (unsigned r : breaks_) {
            buf_ += "<brk id=\"";
            PutUnsigned(buf_, r);
            buf_ += "\" max=\"16383\" man=\"1\"/>";
        }
        buf_ += "</rowBreaks>";
    }
    // The sheet's only relationship is to its drawing, so rId1 matches the sheet .rels part
    // written below.
    if (!pictures_.empty()) buf_ += "<drawing r:id=\"rId1\"/>";
    buf_ += "</worksheet>";
    Flush(true);
    // The sheet's zip entry is closed before any of the zip_.Add calls below.
    zip_.End();
    inSheet_ = false;
    if (pictures_.empty()) return;

    // The sheet's pictures: a drawing anchoring each over its cells, and the relations to it.
    const std::string d = std::to_string(++drawings_);
    drawingOf_.push_back(drawings_);
    std::string x = kXmlHead;
    x += "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
    std::string rels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRel + "\">";
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const TPicture& p = pictures_[i];
        const std::string id = std::to_string(i + 1);
        auto corner = [&x](const char* tag, unsigned col, unsigned row) {
            x += std::string("<xdr:") + tag + "><xdr:col>" + std::to_string(col) + "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" +
                 std::to_string(row) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + tag + ">";
        };
        x += "<xdr:twoCellAnchor editAs=\"oneCell\">";
        corner("from", p.Col0, p.Row0);
        // The "to" corner is the cell after the last one, with zero offset, so the picture covers
        // the last row and column in full.
        corner("to", p.Col1 + 1, p.Row1 + 1);
        // Shape ids start at 2 and relationship ids at rId1, both counted per drawing.
        x += "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(i + 2) + "\" name=\"Picture " + id +
             "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill><a:blip "
             "xmlns:r=\"" + std::string(kRel) + "\" r:embed=\"rId" + id +
             "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" +
             std::to_string(p.Width * 9525LL) + "\" cy=\"" + std::to_string(p.Height * 9525LL) +
             "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>";
        // Each picture's relationship points at the workbook-wide media file its index names.
        rels += "<Relationship Id=\"rId" + id + "\" Type=\"" + kRel + "/image\" Target=\"../media/image" +
                std::to_string(p.Media) + "." + mediaAt_[p.Media - 1].Kind + "\"/>";
    }
    x += "</xdr:wsDr>";
    rels += "</Relationships>";
    zip_.Add("xl/drawings/drawing" + d + ".xml", x);
    zip_.Add("xl/drawings/_rels/drawing" + d + ".xml.rels", rels);
    zip_.Add("xl/worksheets/_rels/sheet" + std::to_string(sheets_.size()) + ".xml.rels",
             std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRel + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                 "/drawing\" Target=\"../drawings/drawing" + d + ".xml\"/></Relationships>");
    pictures_.clear();
}

std::string TXlsxWriter::StylesXml() const {
    std::map<std::string, int> formats, fonts, fills, borders;
    std::string numFmts, fontXml, fillXml, borderXml, xfs;
    std::size_t unreadable = 0;  // a number format is no cell text: not counted
    // Fill 0 (none) and fill 1 (gray125) are fixed, so a style's own fill gets index 2 or higher.
    fills.emplace("<fill><patternFill patternType=\"none\"/></fill>", 0);
    fills.emplace("<fill><patternFill patternType=\"gray125\"/></fill>", 1);
    fillXml = "<fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>";
    auto index = [](std::map<std::string, int>& seen, std::string& xml, const std::string& part) {
        // An XML part seen before gets its first index back, and a new part gets the next index
        // and is appended to the XML.
        auto [it, added] = seen.emplace(part, static_cast<int>(seen.size()));
        if (added) xml += part;
        return it->second;
    };
    for (const TXlsxStyle& s : styleList_) {
        int numFmt = 0;
        if (!s.NumberFormat.empty()) {
            // Custom number formats are numbered from 164 in order of first use: the first
            // distinct format is 164, the next 165.
            auto [it, added] = formats.emplace(s.NumberFormat, 164 + static_cast<int>(formats.size()));
            if (added) {
                numFmts += "<numFmt numFmtId=\"" + std::to_string(it->second) + "\" formatCode=\"";
                PutEscaped(numFmts, s.NumberFormat, unreadable);
                numFmts += "\"/>";
            }
            numFmt = it->second;
        }
        const int font = index(fonts, fontXml, FontXml(s));
        // A style with no fill uses fill 0 without adding a part.
        const int fill = s.Fill < 0 ? 0 : index(fills, fillXml, FillXml(s));
        const int border = index(borders, borderXml, BorderXml(s));
        xfs += "<xf numFmtId=\"" + std::to_string(numFmt) + "\" fontId=\"" + std::to_string(font) + "\" fillId=\"" +
               std::to_string(fill) + "\" borderId=\"" + std::to_string(border) + "\" xfId=\"0\"";
        if (numFmt) xfs += " applyNumberFormat=\"1\"";
        // The flags are set only where a part differs from index 0, which is the default style's
        // font and border and the "none" fill.
        if (font) xfs += " applyFont=\"1\"";
        if (fill) xfs += " applyFill=\"1\"";
        if (border) xfs += " applyBorder=\"1\"";
        const bool aligned = s.HAlign != TXlsxStyle::THAlign::General || s.VAlign != TXlsxStyle::TVAlign::Bottom ||
                             s.Wrap || s.Rotation != 0;
        if (!aligned) {
            xfs += "/>";
            continue;
        }
        xfs += " applyAlignment=\"1\"><alignment";
        static const char* const horizontal[] = {nullptr, "left", "center", "right", "justify"};
        // The array is indexed by HAlign's value. General maps to nullptr and writes no attribute.
        if (const char* h = horizontal[static_cast<int>(s.HAlign)]) xfs += std::string(" horizontal=\"") + h + "\"";
        // Bottom is the default, so it writes no vertical attribute.
        if (s.VAlign == TXlsxStyle::TVAlign::Top) xfs += " vertical=\"top\"";
        if (s.VAlign == TXlsxStyle::TVAlign::Center) xfs += " vertical=\"center\"";
        if (s.Rotation != 0) xfs += " textRotation=\"" + std::to_string(std::clamp(s.Rotation, 0, 180)) + "\"";
        if (s.Wrap) xfs += " wrapText=\"1\"";
        xfs += "/></xf>";
    }
    std::string x = kXmlHead;
    x += "<styleSheet xmlns=\"" + std::string(kMain) + "\">";
    if (!formats.empty()) x += "<numFmts count=\"" + std::to_string(formats.size()) + "\">" + numFmts + "</numFmts>";
    x += "<fonts count=\"" + std::to_string(fonts.size()) + "\">" + fontXml + "</fonts>";
    x += "<fills count=\"" + std::to_string(fills.size()) + "\">" + fillXml + "</fills>";
    x += "<borders count=\"" + std::to_string(borders.size()) + "\">" + borderXml + "</borders>";
    x += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
    x += "<cellXfs count=\"" + std::to_string(styleList_.size()) + "\">" + xfs + "</cellXfs>";
    x += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
    x += "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>";
    return x;
}

void TXlsxWriter::Finish() {
    // An open sheet is ended first. A workbook with no sheets gets an empty "Sheet1", so the
    // package is never without a worksheet.
    if (inSheet_) EndSheet();
    if (sheets_.empty()) {
        BeginSheet(TXlsxSheet{"Sheet1", {}, 0, 0, false, false});
        EndSheet();
    }
    std::set<std::string> kinds;
    for (std::size_t i = 0; i < mediaAt_.size(); ++i) {
        const TMedia& m = mediaAt_[i];
        kinds.insert(m.Kind);
        // Media files are named image1, image2, … in mediaAt_ order, the same numbers the drawing
        // relationships use.
        zip_.Add("xl/media/image" + std::to_string(i + 1) + "." + m.Kind, media_->Read(m.At, m.Size));
    }
    zip_.Add("xl/styles.xml", StylesXml());

    std::string book = std::string(kXmlHead) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel +
                       "\"><bookViews><workbookView/></bookViews><sheets>";
    std::string bookRels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRel + "\">";
    std::string types = std::string(kXmlHead) +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // One Default content type is written per image extension in use, which the set collects once
    // each.
    for (const std::string& kind : kinds)
        types += "<Default Extension=\"" + kind + "\" ContentType=\"image/" + kind + "\"/>";
    types += "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        book += "<sheet name=\"";
        // Sheet names go into an attribute. Characters that XML cannot hold are counted in
        // replaced_ like those of cell text.
        PutEscaped(book, sheets_[i], replaced_);
        book += "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        bookRels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
        types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    for (unsigned d : drawingOf_)
        types += "<Override PartName=\"/xl/drawings/drawing" + std::to_string(d) +
                 ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
    book += "</sheets></workbook>";
    // rId1 to rIdN are the sheets, so the styles part takes the next id, N + 1.
    bookRels += "<Relationship Id=\"rId" + std::to_string(sheets_.size() + 1) + "\" Type=\"" + kRel +
                "/styles\" Target=\"styles.xml\"/></Relationships>";
    types += "</Types>";
    zip_.Add("xl/workbook.xml", book);
    zip_.Add("xl/_rels/workbook.xml.rels", bookRels);
    zip_.Add("[Content_Types].xml", types);
    zip_.Add("_rels/.rels", std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRel +
                                "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    // The zip is finished only after every part has been added.
    zip_.Finish();
}

} // namespace vantaro
