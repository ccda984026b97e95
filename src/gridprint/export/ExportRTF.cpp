/*
 * Writes the grid's titles, records and footers as an RTF table into the export stream. Rows are
 * collected into body_ while the colour and font tables grow as cells use them. WriteSuffix then
 * puts the header with both tables in front of the body, so WritePrefix must run first and
 * WriteSuffix last. Each grid row becomes one RTF table row, with widths taken from the columns in
 * screen pixels. The title may add group rows from the grid's title tree above the column
 * captions.
 */
#include "gridprint/export/ExportRTF.h"

#include "base/Colors.h"
#include "base/OutputText.h"
#include "grid/DBGridEh.h"
#include "grid/HeadTree.h"

#include <cstdio>

namespace vantaro {

namespace {

constexpr int kScreenPixelsPerInch = 96;

// Points of a font: its size, or its pixel height at screen resolution (rounded).
int FontPoints(const Font& f)
{
    // The size is used when no pixel height is set; a 13-pixel height gives (936 + 48) / 96 = 10
    // points.
    if (f.height == 0)
        return f.size;
    const int h = f.height < 0 ? -f.height : f.height;
    return (h * 72 + kScreenPixelsPerInch / 2) / kScreenPixelsPerInch;
}

// Decodes one UTF-8 character at i (advancing i); malformed bytes read as U+FFFD.
char32_t NextCodePoint(const std::string& s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and
    // 11110xxx four. Any other lead byte is malformed.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    // A malformed or truncated sequence costs one byte, so decoding resumes at the next byte.
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // For the bytes C3 A9 this gives (0x03 << 6) | 0x29 = 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

void PutUnicode(std::string& out, unsigned unit)
{
    // \u takes a signed 16-bit number; "?" is what a reader without Unicode shows.
    out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(unit))) + "?";
}

} // namespace

std::string RtfEscape(const std::string& text)
{
    std::size_t replaced = 0;
    return RtfEscape(text, replaced);
}

std::string RtfEscape(const std::string& text, std::size_t& replaced)
{
    // replaced is passed on to OutputText for the UTF-8 conversion.
    const std::string utf8 = OutputText(text, TTextTarget::Utf8, replaced);
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char c = utf8[i];
        if (c == '\r' || c == '\n') {
            // CR LF, CR or LF: one line break.
            ++i;
            if (c == '\r' && i < utf8.size() && utf8[i] == '\n')
                ++i;
            out += "\\line ";
            continue;
        }
        // In ASCII text only the backslash and braces are special; other ASCII characters, control
        // characters included, are copied as they are.
        if (static_cast<unsigned char>(c) < 0x80) {
            if (c == '\\' || c == '{' || c == '}')
                out += '\\';
            out += c;
            ++i;
            continue;
        }
        const char32_t cp = NextCodePoint(utf8, i);
        // Characters beyond the basic plane go out as a UTF-16 surrogate pair: U+1F600 gives
        // 0xD83D and 0xDE00.
        if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            PutUnicode(out, 0xD800 + static_cast<unsigned>(v >> 10));
            PutUnicode(out, 0xDC00 + static_cast<unsigned>(v & 0x3FF));
        } else {
            PutUnicode(out, static_cast<unsigned>(cp));
        }
    }
    return out;
}

int TDBGridEhExportAsRTF::ColorIndex(Color c)
{
    const Color rgb = ColorToRGB(c);
    char key[16];
    // The key holds red, green and blue from the low byte up, each padded to three places (red
    // 255, green 0, blue 128 gives "255  0128"), so WriteSuffix can read them back at fixed
    // offsets. Equal colours share one entry, and an index is the entry's place in the colour
    // table.
    std::snprintf(key, sizeof key, "%3d%3d%3d", static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
    auto [it, added] = colorIndex_.emplace(key, static_cast<int>(colors_.size()));
    if (added)
        colors_.push_back(key);
    return it->second;
}

int TDBGridEhExportAsRTF::FontIndex(const std::string& name)
{
    // Indices follow first use, which is also the order of the font table.
    auto [it, added] = fontIndex_.emplace(name, static_cast<int>(fonts_.size()));
    if (added)
        fonts_.push_back(name);
    return it->second;
}

std::string TDBGridEhExportAsRTF::CellSpacing() const
{
    // Sets the space before and after each paragraph, in twips; a flat grid gets less.
    const std::string s = DBGridEh()->Flat() ? "12" : "24";
    return "\\sb" + s + "\\sa" + s;
}

void TDBGridEhExportAsRTF::WritePrefix()
{
    body_.clear();
    colors_.clear();
    colorIndex_.clear();
    fonts_.clear();
    fontIndex_.clear();
    // The colour table always starts with black, white and the button face.
    ColorIndex(clBlack);
    ColorIndex(clWhite);
    ColorIndex(clBtnFace);
}

void TDBGridEhExportAsRTF::WriteSuffix()
{
    // The header can be written only now, since both tables are complete once every row has been
    // written.
    std::string head = "{\\rtf0\\ansi\r\n";
    head += "{\\colortbl";
    for (const std::string& key : colors_) {
        const int r = std::stoi(key.substr(0, 3)), g = std::stoi(key.substr(3, 3)), b = std::stoi(key.substr(6, 3));
        head += "\\red" + std::to_string(r) + "\\green" + std::to_string(g) + "\\blue" + std::to_string(b) + ";";
    }
    head += "}\r\n";
    head += "{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        head += "\\f" + std::to_string(i) + "\\fnil " + RtfEscape(fonts_[i]) + ";";
    head += "}\r\n";
    // The document group opened by the header.
    body_ += "}";
    std::string& out = Stream();
    if (out.empty()) {
        // The body becomes the output in place: a large table is not held twice.
        body_.insert(0, head);
        out.swap(body_);
    } else {
        out += head;
        out += body_;
    }
    // Swapping with an empty string frees the body's memory, which clear would keep.
    std::string().swap(body_);
}

std::string TDBGridEhExportAsRTF::TextRun(const Cell& cell)
{
    const Font& f = cell.CellFont;
    // \fs counts half points, so 12 points give \fs24. Registering the font and colours here puts
    // them in the tables before WriteSuffix writes those tables out.
    std::string run = "\\fs" + std::to_string(FontPoints(f) * 2);
    if (f.bold)
        run += "\\b";
    if (f.italic)
        run += "\\i";
    if (f.strikeOut)
        run += "\\strike";
    if (f.underline)
        run += "\\ul";
    run += "\\f" + std::to_string(FontIndex(f.name));
    run += "\\cf" + std::to_string(ColorIndex(f.color));
    run += "\\cb" + std::to_string(ColorIndex(cell.Background));
    run += ' ';
    run += RtfEscape(cell.Text, ReplacedCount());
    return run;
}

void TDBGridEhExportAsRTF::WriteRow(const std::vector<Cell>& cells)
{
    std::string& out = body_;
    out += "\\trowd\\trgaph40\r\n";
    long long right = 0;
    for (const Cell& cell : cells) {
        if (cell.LeftBorder)
            out += "\\clbrdrl\\brdrs\\brdrcf0\r\n";
        out += "\\clbrdrt\\brdrs\\brdrcf0\r\n";
        out += "\\clbrdrb\\brdrs\\brdrcf0\r\n";
        if (cell.RightBorder)
            out += "\\clbrdrr\\brdrs\\brdrcf0\r\n";
        // \cellx is each cell's right edge, accumulated across the row at 15 twips per screen
        // pixel: widths 64 and 100 give 960 and 2460.
        right += static_cast<long long>(cell.Width) * 1440 / kScreenPixelsPerInch;
        // Full shading, with the background as the pattern colour, fills the cell.
        out += "\\clshdng10000\\clcfpat" + std::to_string(ColorIndex(cell.Background)) + "\\cellx" +
               std::to_string(right) + "\r\n";
    }
    out += "{\\trrh0\r\n";
    for (const Cell& cell : cells) {
        const char* align = cell.Alignment == taRightJustify ? "\\qr" : cell.Alignment == taCenter ? "\\qc" : "\\ql";
        out += "\\pard\\intbl{";
        out += align;
        out += cell.Spacing;
        out += TextRun(cell);
        out += "\\cell}\r\n";
    }
    out += "\\pard\\intbl\\row}\r\n";
}

void TDBGridEhExportAsRTF::WriteTitle(const TColumnsEhList& columns)
{
    TDBGridEh& grid = *DBGridEh();
    // Each column's path in the title tree, from the top group down to its leaf.
    std::vector<std::vector<const THeadTreeNode*>> paths;
    std::size_t levels = 1;
    if (grid.HeadTree()) {
        for (TColumnEh* col : columns) {
            std::vector<const THeadTreeNode*> path;
            // Climbs from the column's leaf through its Host links and stops below the node that
            // has no Host, so that node is never part of a path.
            for (const THeadTreeNode* n = grid.LeafFieldArr(col->Index()); n && n->Host; n = n->Host)
                path.insert(path.begin(), n);
            // If one column is outside the tree, the group rows are dropped for all columns, and
            // every column then uses its title caption.
            if (path.empty()) {
                paths.clear();
                break;
            }
            levels = std::max(levels, path.size());
            paths.push_back(std::move(path));
        }
    }

    // Group rows: a group's caption in the first cell of its span, the span's inner borders left out.
    if (!paths.empty()) {
        // Half the grid's vertical title margin in twips, less 20: a margin of 10 pixels gives 55.
        const int groupSpace = static_cast<int>(grid.VTitleMargin() / 2.0 / kScreenPixelsPerInch * 1440 - 20);
        const std::string spacing = "\\sb" + std::to_string(groupSpace) + "\\sa" + std::to_string(groupSpace);
        for (std::size_t level = 0; level + 1 < levels; ++level) {
            std::vector<Cell> cells(columns.size());
            auto groupAt = [&](std::size_t c) -> const THeadTreeNode* {
                const auto& path = paths[c];
                // Only the nodes above a column's leaf are groups; a column with a shorter path
                // gets an empty cell on that level.
                return level + 1 < path.size() ? path[level] : nullptr;
            };
            for (std::size_t c = 0; c < columns.size(); ++c) {
                const THeadTreeNode* node = groupAt(c);
                Cell& cell = cells[c];
                cell.Width = columns[c]->Width();
                cell.Alignment = taCenter;
                cell.Background = grid.FixedColor();
                cell.CellFont = grid.TitleFont();
                cell.Spacing = spacing;
                // Neighbours with the same group node form one span. With columns A and B under G
                // and C alone, A shows "G" with a left border, B gets only a right border, and C
                // gets both borders and no text.
                const bool first = c == 0 || !node || groupAt(c - 1) != node;
                const bool last = c + 1 == columns.size() || !node || groupAt(c + 1) != node;
                cell.LeftBorder = first;
                cell.RightBorder = last;
                if (node && first)
                    cell.Text = node->Text;
            }
            WriteRow(cells);
        }
    }

    std::vector<Cell> cells;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        TColumnEh& col = *columns[c];
        Cell cell;
        // When the tree is used, the leaf caption comes from its node's text.
        cell.Text = paths.empty() ? col.Title().Caption() : paths[c].back()->Text;
        cell.Alignment = col.Title().Alignment();
        cell.Background = col.Title().Color();
        cell.CellFont = col.Title().Font();
        cell.Width = col.Width();
        cell.Spacing = CellSpacing();
        cells.push_back(std::move(cell));
    }
    WriteRow(cells);
}

void TDBGridEhExportAsRTF::WriteRecord(const TColumnsEhList& columns)
{
    // row_ is emptied first because WriteDataCell appends to it; whatever the base call adds is
    // then written as one table row.
    row_.clear();
    TDBGridEhExport::WriteRecord(columns);
    WriteRow(row_);
}

void TDBGridEhExportAsRTF::WriteDataCell(TColumnEh& column, const TColCellParamsEh& params)
{
    Cell cell;
    cell.Text = params.Text;
    cell.Alignment = params.Alignment;
    cell.Background = params.Background;
    cell.CellFont = params.CellFont;
    cell.Width = column.Width();
    cell.Spacing = CellSpacing();
    row_.push_back(std::move(cell));
}

void TDBGridEhExportAsRTF::WriteFooter(const TColumnsEhList& columns, int footerRow)
{
    // Footer cells reach row_ through WriteFooterCell in the same way, so row_ is emptied before
    // the base call.
    row_.clear();
    TDBGridEhExport::WriteFooter(columns, footerRow);
    WriteRow(row_);
}

void TDBGridEhExportAsRTF::WriteFooterCell(int, int, const std::string& text, TAlignment alignment, Color background,
                                           const Font& font, TColumnEh& column)
{
    Cell cell;
    cell.Text = text;
    cell.Alignment = alignment;
    cell.Background = background;
    cell.CellFont = font;
    cell.Width = column.Width();
    cell.Spacing = CellSpacing();
    row_.push_back(std::move(cell));
}

} // namespace vantaro
