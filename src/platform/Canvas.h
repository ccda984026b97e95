// Abstract drawing surface in logical pixels of 96 per inch. Report, grid and print code draws only
// through this interface so the same code paints the screen, a printer, a PDF file, a PNG or a Metafile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantaro {

// 0x00BBGGRR; values with the high bit set name system colours (see ResolveColor).
using Color = std::uint32_t;

// Resolves a system-colour code (high bit set) to a plain 0x00BBGGRR value; plain colours pass through.
Color ResolveColor(Color c);

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Right and bottom are exclusive, as everywhere in the drawing code.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

enum class PenStyle : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Clear };

struct Pen {
    Color color = 0;
    int width = 1;
    PenStyle style = PenStyle::Solid;
    bool operator==(const Pen&) const = default;
};

enum class BrushStyle : std::uint8_t { Solid, Clear };

struct Brush {
    Color color = 0xFFFFFF;
    BrushStyle style = BrushStyle::Solid;
    bool operator==(const Brush&) const = default;
};

struct Font {
    std::string name = "Arial";  // Windows face name; mapped through the font substitution table
    int size = 10;               // points; used when height is 0
    int height = 0;              // character height in pixels when non-zero (sign ignored)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 1;
    Color color = 0;
    int angle = 0;  // counter-clockwise rotation in degrees, about the text origin
    // Right-to-left reading: the line's base direction is right to left, so its runs are ordered from
    // the right (a run of digits or Latin inside stays left to right).
    bool rightToLeft = false;
    bool operator==(const Font&) const = default;
    // Character height in logical pixels (96 per inch).
    int PixelHeight() const;
};

struct FontMetrics {
    int height = 0;  // ascent + descent
    int ascent = 0;
    int descent = 0;
};

// A decoded bitmap in memory, 0xAARRGGBB pixels row by row (not premultiplied).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const Image&) const = default;
};

// A figure of straight and cubic Bezier pieces, in drawing units (fractions allowed).
struct Path {
    enum class Verb : std::uint8_t { Move, Line, Cubic, Close };
    struct Point {
        double x = 0, y = 0;
    };
    std::vector<Verb> verbs;
    std::vector<Point> points;  // one for each Move and Line, three for each Cubic (two controls, the end)
    void MoveTo(double x, double y) { verbs.push_back(Verb::Move), points.push_back({x, y}); }
    void LineTo(double x, double y) { verbs.push_back(Verb::Line), points.push_back({x, y}); }
    void CubicTo(double x1, double y1, double x2, double y2, double x, double y) {
        verbs.push_back(Verb::Cubic);
        points.insert(points.end(), {{x1, y1}, {x2, y2}, {x, y}});
    }
    void Close() { verbs.push_back(Verb::Close); }
    bool IsEmpty() const { return verbs.empty(); }
};

// How a figure is painted: its inside filled, its outline stroked, or both.
struct PathPaint {
    enum class Cap : std::uint8_t { Flat, Round, Square };
    enum class Join : std::uint8_t { Miter, Round, Bevel };
    bool fill = false;
    bool evenOdd = false;  // the fill rule: even-odd, else non-zero winding
    Color fillColor = 0;
    bool stroke = false;
    Color strokeColor = 0;
    double width = 1;             // drawing units
    std::vector<double> dashes;   // on/off lengths in drawing units; empty for a solid line
    Cap cap = Cap::Flat;
    Join join = Join::Miter;
    double miterLimit = 10;
};

// On/off run lengths of a styled one-pixel pen, as the desktop platform draws horizontal and vertical
// lines; empty for solid and clear pens.
std::vector<int> PenDashRuns(PenStyle style);

class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void SetPen(const Pen& pen) = 0;
    virtual void SetBrush(const Brush& brush) = 0;
    virtual void SetFont(const Font& font) = 0;
    virtual const Pen& GetPen() const = 0;
    virtual const Brush& GetBrush() const = 0;
    virtual const Font& GetFont() const = 0;

    // Pushes and pops pen, brush, font and clipping.
    virtual void Save() = 0;
    virtual void Restore() = 0;
    // Restricts all later drawing to the rectangle (intersected with the current clip) until Restore.
    virtual void IntersectClip(const Rect& r) = 0;

    // A line with the current pen from (x1, y1) to (x2, y2), end point excluded as on the desktop platform.
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // Outline with the pen and interior with the brush.
    virtual void Rectangle(const Rect& r) = 0;
    virtual void FillRect(const Rect& r, Color color) = 0;
    // Text in the current font with the top-left of its cell at (x, y); clipped to *clip when given.
    virtual void TextOut(int x, int y, const std::string& text, const Rect* clip = nullptr) = 0;
    virtual void DrawImage(const Image& image, const Rect& target) = 0;

    virtual int TextWidth(const std::string& text) = 0;
    virtual FontMetrics GetFontMetrics() = 0;

    // Figures, for canvases whose output keeps vector drawings as such (a PDF file). Where DrawsPaths
    // is false, DrawPath and ClipPath draw nothing and a vector picture is drawn as a bitmap instead.
    virtual bool DrawsPaths() const { return false; }
    virtual void DrawPath(const Path& path, const PathPaint& paint) { (void)path, (void)paint; }
    // Restricts later drawing to the figure's inside (intersected with the current clip) until Restore.
    virtual void ClipPath(const Path& path, bool evenOdd) { (void)path, (void)evenOdd; }
};

} // namespace vantaro
