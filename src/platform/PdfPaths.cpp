// Figures on the PDF canvas: paths of lines and cubic curves, filled, stroked or used as a clip.
#include "platform/PdfCanvasDetail.h"

namespace vantaro {

using namespace pdf;

void PdfCanvas::PathOperators(const Path& path) {
    std::size_t at = 0;
    auto point = [&](std::size_t i) {
        Num(content_, path.points[i].x);
        content_ += ' ';
        Num(content_, path.points[i].y);
        content_ += ' ';
    };
    for (Path::Verb v : path.verbs) {
        switch (v) {
        case Path::Verb::Move:
        case Path::Verb::Line:
            if (at >= path.points.size()) return;
            point(at++);
            content_ += v == Path::Verb::Move ? "m\n" : "l\n";
            break;
        case Path::Verb::Cubic:
            if (at + 3 > path.points.size()) return;
            for (int k = 0; k < 3; ++k) point(at++);
            content_ += "c\n";
            break;
        case Path::Verb::Close: content_ += "h\n"; break;
        }
    }
}

void PdfCanvas::DrawPath(const Path& path, const PathPaint& paint) {
    if (path.IsEmpty() || !inPage_ || !(paint.fill || paint.stroke)) return;
    EndText();
    // Rules collected so far lie under the figure.
    FlushRules();
    if (paint.fill) SetFill(paint.fillColor);
    if (paint.stroke) SetStroke(paint.strokeColor);
    // The line's own width, ends, joins and dashes hold for this figure alone.
    const bool own = paint.stroke;
    if (own) {
        content_ += "q ";
        Num(content_, paint.width);
        content_ += " w ";
        Num(content_, static_cast<int>(paint.cap));
        content_ += " J ";
        Num(content_, static_cast<int>(paint.join));
        content_ += " j ";
        if (paint.join == PathPaint::Join::Miter) {
            Num(content_, std::max(1.0, paint.miterLimit));
            content_ += " M ";
        }
        if (!paint.dashes.empty()) {
            content_ += '[';
            for (double d : paint.dashes) {
                Num(content_, d);
                content_ += ' ';
            }
            content_ += "] 0 d";
        }
        content_ += '\n';
    }
    PathOperators(path);
    if (paint.fill && paint.stroke) content_ += paint.evenOdd ? "B*\n" : "B\n";
    else if (paint.fill) content_ += paint.evenOdd ? "f*\n" : "f\n";
    else content_ += "S\n";
    if (own) content_ += "Q\n";
}

void PdfCanvas::ClipPath(const Path& path, bool evenOdd) {
    if (!inPage_) return;
    BeginClip();
    if (path.IsEmpty()) {
        content_ += "0 0 0 0 re W n\n";  // nothing is inside an empty figure
        return;
    }
    PathOperators(path);
    content_ += evenOdd ? "W* n\n" : "W n\n";
}

} // namespace vantaro
