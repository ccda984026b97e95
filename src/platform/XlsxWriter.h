// An Excel workbook (Office Open XML) written front to back: each worksheet's rows go as XML straight
// into its zip entry while they come, so a sheet of any length takes little memory; the styles, the
// workbook and the relations are small parts written at the end. Numbers are written with the
// shortest digits that read back as the very same double; texts are inline (no shared table to keep).
// Pictures are anchored over a range of cells.
#pragma once

#include "platform/ZipWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantaro {

class TScratchFile;

// A cell's look. Colours are 0xRRGGBB, -1 for the automatic one.
struct TXlsxStyle {
    enum class THAlign : std::uint8_t { General, Left, Center, Right, Justify };
    enum class TVAlign : std::uint8_t { Bottom, Top, Center };
    // Line styles of the spreadsheet format.
    enum class TLine : std::uint8_t { None, Thin, Medium, Thick, Dashed, Dotted, DashDot, DashDotDot, Double };
    enum TSide { Left, Right, Top, Bottom };

    std::string FontName = "Calibri";
    double FontSize = 11;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    int FontColor = -1;
    THAlign HAlign = THAlign::General;
    TVAlign VAlign = TVAlign::Bottom;
    int Rotation = 0;  // degrees, 0 to 90
    bool Wrap = false;
    TLine Border[4] = {TLine::None, TLine::None, TLine::None, TLine::None};
    int BorderColor[4] = {-1, -1, -1, -1};
    int Fill = -1;  // solid fill colour
    std::string NumberFormat;  // "#,##0.00", "yyyy-mm-dd"; empty: General
};

// How a worksheet is laid out and printed.
struct TXlsxSheet {
    std::string Name;
    std::vector<double> ColumnWidths;  // in the format's character widths, from the first column
    unsigned FrozenRows = 0;           // rows kept in view at the top
    int Paper = 0;                     // the spreadsheet's paper code (9: A4); 0 leaves it to the reader
    bool Landscape = false;
    bool FitToWidth = false;  // printed one page wide
};

class TXlsxWriter {
public:
    static constexpr unsigned MaxRows = 1048576;
    static constexpr unsigned MaxCols = 16384;
    static constexpr std::size_t MaxText = 32767;  // bytes of one cell's text
    static constexpr std::size_t MaxPageBreaks = 1023;

    // The workbook's bytes go to `sink` as they are made.
    explicit TXlsxWriter(TZipWriter::TSink sink);
    ~TXlsxWriter();
    TXlsxWriter(const TXlsxWriter&) = delete;
    TXlsxWriter& operator=(const TXlsxWriter&) = delete;

    // Width in characters of a column so many screen pixels wide, as the spreadsheet reckons it.
    static double ColumnWidthOfPixels(int pixels);

    // The index of a style, the same one for the same look (0 is the default).
    int Style(const TXlsxStyle& style);

    // Sheets are written one after the other; rows in ascending order, cells of a row by ascending
    // column. Throws vantaro::Error.
    void BeginSheet(const TXlsxSheet& sheet);
    // Starts a row; a height in points, 0 for the default.
    void Row(unsigned row, double height = 0);
    void String(unsigned col, std::string_view text, int style = 0);  // UTF-8, at most MaxText bytes
    void Number(unsigned col, double value, int style = 0);           // not finite: left blank
    void Blank(unsigned col, int style);
    // One cell over the given rows and columns (inclusive); may be given any time in the sheet.
    void Merge(unsigned firstRow, unsigned firstCol, unsigned lastRow, unsigned lastCol);
    // The printed page ends before this row (at most MaxPageBreaks; later ones are not kept).
    void PageBreakBefore(unsigned row);
    // A picture over the given cells (inclusive), `width` x `height` pixels as shown: the bytes of a
    // file of the given kind ("png", "jpeg", "bmp", "gif").
    void Picture(unsigned firstRow, unsigned firstCol, unsigned lastRow, unsigned lastCol, std::string_view bytes,
                 const std::string& kind, int width, int height);
    void EndSheet();
    // The remaining parts and the archive's directory.
    void Finish();

    unsigned SheetCount() const { return static_cast<unsigned>(sheets_.size()); }
    // Characters of cell texts and sheet names written as U+FFFD (bytes that are not UTF-8, and
    // characters a sheet name cannot hold).
    std::size_t Replaced() const { return replaced_; }

private:
    struct TPicture {
        unsigned Row0, Col0, Row1, Col1;
        int Width, Height;
        unsigned Media;  // index of its image
    };
    void CloseRow();
    void Cell(unsigned col, int style);
    void Flush(bool always);
    void FlushMerges();
    std::string StylesXml() const;

    TZipWriter zip_;
    std::string buf_;  // sheet XML not yet compressed
    std::vector<std::string> sheets_;
    std::unordered_map<std::string, int> styles_;
    std::vector<TXlsxStyle> styleList_;
    bool inSheet_ = false, inRow_ = false;
    unsigned row_ = 0;
    long long lastCol_ = -1;
    long long lastRow_ = -1;
    std::string rowRef_;  // the current row's number as text
    // Merged ranges of the sheet being written, as XML; set aside on disk when many.
    std::string merges_;
    std::unique_ptr<TScratchFile> mergeFile_;
    std::uint64_t mergeBytes_ = 0;
    std::size_t mergeCount_ = 0;
    std::vector<unsigned> breaks_;
    std::vector<TPicture> pictures_;        // of the sheet being written
    std::unique_ptr<TScratchFile> media_;  // every picture's bytes
    struct TMedia {
        std::uint64_t At;
        std::size_t Size;
        std::string Kind;
    };
    std::vector<TMedia> mediaAt_;
    unsigned drawings_ = 0;
    std::vector<unsigned> drawingOf_;  // drawings made, for the content types
    std::string pageSetup_;             // of the sheet being written
    std::size_t replaced_ = 0;
};

} // namespace vantaro
