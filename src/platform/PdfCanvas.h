// A Canvas that writes a PDF file as it is drawn on: each page goes to the output when it ends, so
// memory does not grow with the page count. Text is shaped once per font, string and direction with
// HarfBuzz and drawn as glyph runs of the installed fonts, which are embedded at the end as subsets
// (hb-subset) with a ToUnicode map so the text extracts; rules are filled rectangles, each drawn once
// per page. Its pieces: PdfFonts.cpp (fonts and shaping), PdfWriter.cpp (objects, pages, the file),
// PdfRules.cpp (rules), PdfPaths.cpp (figures) and this file's drawing.
#pragma once

#include "platform/Canvas.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct libdeflate_compressor;
struct hb_buffer_t;

namespace vantaro {

class PdfCanvas : public Canvas {
public:
    // Receives the file's bytes in order, in pieces of a quarter megabyte or so.
    using Sink = std::function<void(std::string_view)>;

    // Drawing units are `unitsPerInch` to the inch, y growing downwards from the page's top-left corner.
    PdfCanvas(Sink sink, double unitsPerInch);
    ~PdfCanvas() override;
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    // Starts a page of the given size in drawing units; pen, brush, font and clipping start afresh.
    void BeginPage(int width, int height);
    // Writes the page out.
    void EndPage();
    // Ends the last page if open, writes the fonts and the document's trailer. Nothing may be drawn after.
    void Finish();

    void SetPen(const Pen& pen) override { state_.pen = pen; }
    void SetBrush(const Brush& brush) override { state_.brush = brush; }
    void SetFont(const Font& font) override;
    const Pen& GetPen() const override { return state_.pen; }
    const Brush& GetBrush() const override { return state_.brush; }
    const Font& GetFont() const override { return state_.font; }
    void Save() override;
    void Restore() override;
    void IntersectClip(const Rect& r) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void Rectangle(const Rect& r) override;
    void FillRect(const Rect& r, Color color) override;
    void TextOut(int x, int y, const std::string& text, const Rect* clip = nullptr) override;
    void DrawImage(const Image& image, const Rect& target) override;
    int TextWidth(const std::string& text) override;
    FontMetrics GetFontMetrics() override;
    bool DrawsPaths() const override { return true; }
    void DrawPath(const Path& path, const PathPaint& paint) override;
    void ClipPath(const Path& path, bool evenOdd) override;

    struct Face;
    struct FontSet;
    struct Shaped;

private:
    // What the PDF graphics state holds now; `q` pushes it and `Q` brings it back.
    struct PdfState {
        Color fill = 0xFFFFFFFF;    // none set yet
        Color stroke = 0xFFFFFFFF;
        int lineWidth = -1;
        const Face* font = nullptr;
        int fontSize = 0;
        int render = 0;             // text rendering mode
    };
    struct State {
        Pen pen;
        Brush brush;
        Font font;
        FontSet* fonts = nullptr;
        bool clipped = false;       // a clip was set in this Save level (so `q` was written)
    };
    // A horizontal or vertical rule as the filled rectangle it is; collected over the page and written
    // at its end, joined where rules of the same colour and thickness meet or overlap.
    // Packed so that sorting compares two numbers: `line` holds colour, direction and the position
    // across, `run` the thickness and the start; rules that can join sort next to each other.
    struct Rule {
        std::uint64_t line;
        std::uint64_t run;
        int to;
        Rule(Color color, bool horizontal, int across, int thickness, int from, int to);
        Color color() const { return static_cast<Color>(line >> 33); }
        bool horizontal() const { return (line >> 32) & 1; }
        int across() const { return static_cast<int>(static_cast<std::uint32_t>(line) ^ 0x80000000u); }
        int thickness() const { return static_cast<int>(run >> 32); }
        int from() const { return static_cast<int>(static_cast<std::uint32_t>(run) ^ 0x80000000u); }
    };
    // The string shaped last and its set, asked for again when a measured text is drawn.
    struct LastShaped {
        FontSet* set = nullptr;
        bool rtl = false;
        std::string text;
        const Shaped* shaped = nullptr;
        void Set(FontSet& s, const std::string& t, bool r, const Shaped* sh) {
            set = &s;
            rtl = r;
            text.assign(t);  // reuses the room of the last one
            shaped = sh;
        }
    };

    FontSet& Resolve(const Font& font);
    Face& FaceFor(const std::string& file, int index);
    // The text's glyph runs from the left; `rtl` makes its base direction right to left.
    const Shaped& Shape(FontSet& fonts, const std::string& text, bool rtl);
    void ShapeRun(FontSet& fonts, const std::string& text, std::size_t from, std::size_t to, bool rtl, Shaped& shaped,
                  double& width);
    // Whether the text is made of characters the set's first face shapes to their nominal glyphs.
    bool Nominal(FontSet& fonts, const std::string& text);
    hb_buffer_t* Buffer();
    void Fill(int x, int y, int w, int h, Color color);
    void SetFill(Color c);
    void SetStroke(Color c);
    void BeginText();
    void EndText();
    void FlushRules();
    void SortRules();  // by line, then by run
    void Push();  // writes `q`
    void PathOperators(const Path& path);  // the figure's m, l, c and h
    void BeginClip();  // the first clip of this Save level pushes the graphics state
    int NewObject();
    void BeginObject(int number);
    void Out(std::string_view s);
    void WriteStream(int number, std::string_view data, const std::string& extraDict, bool compress = true);
    void WriteFont(Face& face);

    struct Compressor {
        struct Deleter {
            void operator()(libdeflate_compressor* c) const;
        };
        std::unique_ptr<libdeflate_compressor, Deleter> state;
        std::string out;
        std::string_view Compress(std::string_view data);
    };

    struct BufferDeleter {
        void operator()(hb_buffer_t* b) const;
    };

    Sink sink_;
    Compressor compressor_;
    std::unique_ptr<hb_buffer_t, BufferDeleter> buffer_;  // shaping buffer, kept between strings
    std::unique_ptr<Shaped> scratch_;  // the last text shaped without shaping (see Nominal)
    double scale_;  // points per drawing unit
    std::string out_;
    std::uint64_t written_ = 0;
    std::vector<std::uint64_t> offsets_;  // by object number
    std::vector<int> pageObjects_;
    std::vector<std::pair<std::string, int>> images_;  // resource name, object
    bool inPage_ = false;
    bool finished_ = false;
    int pageHeight_ = 0;
    double pageHeightPt_ = 0, pageWidthPt_ = 0;

    std::string content_;
    bool inText_ = false;
    int textX_ = 0, textY_ = 0;  // line start of the open text object
    PdfState pdf_;
    std::vector<PdfState> pdfStack_;
    int clipDepth_ = 0;
    State state_;
    std::vector<State> stack_;
    std::vector<Rule> rules_;
    // SortRules' working room, kept from page to page.
    struct RuleOrder {
        struct Group {
            std::uint64_t line;
            std::uint32_t count, next;
        };
        std::vector<Group> groups;
        std::vector<std::uint32_t> table;    // group number + 1 by hashed line; 0 is free
        std::vector<std::uint32_t> groupOf;  // by rule
        std::vector<std::uint32_t> order;    // groups by line
        std::vector<Rule> sorted;
    } ruleOrder_;
    LastShaped last_;

    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> faces_;
    std::vector<Face*> faceOrder_;
    std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<FontSet>> fontSets_;
};

} // namespace vantaro
