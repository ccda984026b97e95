// Metafiles drawn as vectors: the metafile's SVG is played by Qt's SVG renderer onto a paint engine
// of ours that keeps each figure, text and bitmap in canvas coordinates. Only when everything kept
// can be drawn as it is (solid colours, no transparency) does it go to the canvas.
//
// Qt's SVG renderer draws text as glyph outlines, which a reader cannot find. So each text element is
// taken out of the SVG and a marker (a dot of a colour of its own) put in its place: where the
// renderer draws the marker, under the text's own transform, the text is kept as canvas text.
#include "platform/PictureDecode.h"

#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtMetafileSvg.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextItem>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

namespace vantaro {

namespace {

Color FromQColor(const QColor& c) {
    return static_cast<Color>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

Path ToPath(const QPainterPath& p) {
    Path out;
    for (int i = 0; i < p.elementCount(); ++i) {
        const QPainterPath::Element e = p.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: out.MoveTo(e.x, e.y); break;
        case QPainterPath::LineToElement: out.LineTo(e.x, e.y); break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = p.elementAt(i + 1), end = p.elementAt(i + 2);
            out.CubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement: break;
        }
    }
    return out;
}

struct Figure {
    QPainterPath path;
    PathPaint paint;
};
struct Text {
    Font font;
    QPointF baseline;
    std::string text;
    int anchor = 0;  // where the baseline point is on the text: 0 start, 1 middle, 2 end
};
struct Bitmap {
    QImage image;
    QRectF target;
};
struct Item {
    std::variant<Figure, Text, Bitmap> what;
    std::optional<QPainterPath> clip;
};

// A text element taken out of the SVG.
struct SvgText {
    std::string text;
    std::string family = "Arial";
    double size = 12;  // user units
    bool bold = false, italic = false;
    QColor color = Qt::black;
    int anchor = 0;  // 0 start, 1 middle, 2 end
};

constexpr QRgb kMarker = 0xFF010203;

// The value of an attribute of a start tag; empty when it has none.
std::string Attribute(const std::string& tag, const std::string& name, bool& found) {
    found = false;
    for (std::size_t at = tag.find(name + '='); at != std::string::npos; at = tag.find(name + '=', at + 1)) {
        const std::size_t v = at + name.size() + 1;
        if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])) || v >= tag.size() ||
            (tag[v] != '"' && tag[v] != '\''))
            continue;
        const std::size_t end = tag.find(tag[v], v + 1);
        if (end == std::string::npos) break;
        found = true;
        return tag.substr(v + 1, end - v - 1);
    }
    return {};
}

// A presentation attribute: a declaration of the style attribute wins over the attribute itself.
std::string Attribute(const std::string& tag, const std::string& name) {
    bool found = false;
    const std::string style = Attribute(tag, "style", found);
    for (const QString& decl : QString::fromStdString(style).split(QLatin1Char(';'))) {
        const int colon = decl.indexOf(QLatin1Char(':'));
        if (colon > 0 && decl.left(colon).trimmed() == QString::fromStdString(name))
            return decl.mid(colon + 1).trimmed().toStdString();
    }
    return Attribute(tag, name, found);
}

double Number(const std::string& s, double otherwise) {
    bool ok = false;
    QString t = QString::fromStdString(s).trimmed();
    if (t.endsWith(QLatin1String("px"))) t.chop(2);
    const int space = t.indexOf(QRegularExpression(QStringLiteral("[ ,]")));
    if (space > 0) t.truncate(space);  // the first of a list of positions
    const double v = t.toDouble(&ok);
    return ok ? v : otherwise;
}

// Text content as written: character data, entities and CDATA sections; markup inside is dropped.
std::string TextContent(const std::string& body) {
    std::string out;
    for (std::size_t i = 0; i < body.size();) {
        if (body.compare(i, 9, "<![CDATA[") == 0) {
            const std::size_t end = body.find("]]>", i + 9);
            out += body.substr(i + 9, end == std::string::npos ? std::string::npos : end - i - 9);
            i = end == std::string::npos ? body.size() : end + 3;
        } else if (body[i] == '<') {
            const std::size_t end = body.find('>', i);
            i = end == std::string::npos ? body.size() : end + 1;
        } else if (body[i] == '&') {
            const std::size_t end = body.find(';', i);
            if (end == std::string::npos) {
                out += body.substr(i);
                break;
            }
            const std::string e = body.substr(i + 1, end - i - 1);
            if (e == "amp") out += '&';
            else if (e == "lt") out += '<';
            else if (e == "gt") out += '>';
            else if (e == "quot") out += '"';
            else if (e == "apos") out += '\'';
            else if (!e.empty() && e[0] == '#') {
                bool ok = false;
                const uint cp = e.size() > 1 && (e[1] == 'x' || e[1] == 'X') ? QString::fromStdString(e.substr(2)).toUInt(&ok, 16)
                                                                            : QString::fromStdString(e.substr(1)).toUInt(&ok, 10);
                if (ok) {
                    const char32_t c = cp;
                    out += QString::fromUcs4(&c, 1).toStdString();
                }
            }
            i = end + 1;
        } else {
            out += body[i++];
        }
    }
    // Line breaks and tabs of the file's layout are not the text's.
    const std::size_t first = out.find_first_not_of("\r\n\t"), last = out.find_last_not_of("\r\n\t");
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

// Takes the text elements out of the SVG, each replaced by a marker dot at its position under its
// transform; the texts in the order of their markers.
std::string TakeTexts(const std::string& svg, std::vector<SvgText>& texts) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t open = svg.find("<text", at); open != std::string::npos; open = svg.find("<text", at)) {
        const char after = open + 5 < svg.size() ? svg[open + 5] : '>';
        const std::size_t tagEnd = svg.find('>', open);
        const std::size_t close = svg.find("</text>", open);
        if ((after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '>') || tagEnd == std::string::npos ||
            close == std::string::npos || close < tagEnd) {
            out += svg.substr(at, open + 5 - at);
            at = open + 5;
            continue;
        }
        const std::string tag = svg.substr(open, tagEnd - open);
        SvgText t;
        t.text = TextContent(svg.substr(tagEnd + 1, close - tagEnd - 1));
        std::string family = Attribute(tag, "font-family");
        family = family.substr(0, family.find(','));
        family.erase(std::remove_if(family.begin(), family.end(), [](char c) { return c == '\'' || c == '"'; }), family.end());
        family = QString::fromStdString(family).trimmed().toStdString();
        if (!family.empty()) t.family = family;
        t.size = Number(Attribute(tag, "font-size"), t.size);
        const std::string weight = Attribute(tag, "font-weight");
        t.bold = weight == "bold" || weight == "bolder" || Number(weight, 400) >= 600;
        const std::string style = Attribute(tag, "font-style");
        t.italic = style == "italic" || style == "oblique";
        const std::string fill = Attribute(tag, "fill");
        if (!fill.empty() && fill != "none") t.color = QColor(QString::fromStdString(fill));
        const std::string anchor = Attribute(tag, "text-anchor");
        t.anchor = anchor == "middle" ? 1 : anchor == "end" ? 2 : 0;
        out += svg.substr(at, open - at);
        if (!t.text.empty() && fill != "none" && t.color.isValid()) {
            const std::string transform = Attribute(tag, "transform");
            out += "<rect x=\"" + std::to_string(Number(Attribute(tag, "x"), 0)) + "\" y=\"" +
                   std::to_string(Number(Attribute(tag, "y"), 0)) +
                   "\" width=\"0.001\" height=\"0.001\" fill=\"#010203\" stroke=\"none\"" +
                   (transform.empty() ? std::string() : " transform=\"" + transform + "\"") + "/>";
            texts.push_back(std::move(t));
        }
        at = close + 7;
    }
    out += svg.substr(at);
    return out;
}

// Keeps what the SVG renderer paints, in the painter's device coordinates (the canvas's).
class KeepingEngine : public QPaintEngine {
public:
    KeepingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    std::vector<Item> items;
    bool drawable = true;  // false once something only a bitmap shows
    std::vector<SvgText> texts;  // taken out of the SVG, in the order of their markers
    std::size_t nextText = 0;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& s) override {
        const DirtyFlags f = s.state();
        if (f & DirtyPen) pen_ = s.pen();
        if (f & DirtyBrush) brush_ = s.brush();
        if (f & DirtyTransform) transform_ = s.transform();
        if (f & DirtyOpacity && s.opacity() < 0.999) drawable = false;
        if (f & DirtyCompositionMode && s.compositionMode() != QPainter::CompositionMode_SourceOver) drawable = false;
        if (f & DirtyClipEnabled) clipEnabled_ = s.isClipEnabled();
        if (f & (DirtyClipPath | DirtyClipRegion)) {
            QPainterPath path;
            if (f & DirtyClipPath) path = s.clipPath();
            else path.addRegion(s.clipRegion());
            path = transform_.map(path);
            switch (s.clipOperation()) {
            case Qt::NoClip: clip_.reset(); break;
            case Qt::ReplaceClip: clip_ = path; break;
            case Qt::IntersectClip: clip_ = clip_ ? clip_->intersected(path) : path; break;
            }
            clipEnabled_ = s.clipOperation() != Qt::NoClip;
        }
    }

    void drawPath(const QPainterPath& path) override {
        if (Marker(path)) return;
        Figure f;
        f.path = transform_.map(path);
        f.paint.evenOdd = path.fillRule() == Qt::OddEvenFill;
        if (!Paint(f.paint, true)) return;
        Keep(std::move(f));
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (count < 2) return;
        QPainterPath path;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i) path.lineTo(points[i]);
        if (mode != PolylineMode) path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        if (Marker(path)) return;
        Figure f;
        f.path = transform_.map(path);
        f.paint.evenOdd = mode == OddEvenMode;
        if (!Paint(f.paint, mode != PolylineMode)) return;
        Keep(std::move(f));
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
        // A bitmap stands upright on the canvas: turned or slanted ones are left to the bitmap route.
        if (transform_.type() > QTransform::TxScale) {
            drawable = false;
            return;
        }
        Keep(Bitmap{image.copy(sr.toAlignedRect()), transform_.mapRect(r)});
    }

    // Text the renderer draws itself comes as outlines; text items only from elsewhere, kept as drawn.
    void drawTextItem(const QPointF& p, const QTextItem& ti) override {
        QPainterPath path;
        path.addText(p, ti.font(), ti.text());
        drawPath(path);
    }

private:
    // A text's marker: the text is kept where it stands, at the size its transform gives it.
    bool Marker(const QPainterPath& path) {
        const QRectF r = path.boundingRect();
        if (brush_.style() != Qt::SolidPattern || brush_.color().rgba() != kMarker || r.width() > 0.01 || r.height() > 0.01 ||
            nextText >= texts.size())
            return false;
        const SvgText& t = texts[nextText++];
        // The transform's rotation, and its scale along the text for the font's size: a picture
        // stretched unevenly keeps its letters' shape, and the line its length.
        const double scale = std::hypot(transform_.m11(), transform_.m12());
        const double angle = std::atan2(-transform_.m12(), transform_.m11()) * 180.0 / M_PI;
        Text k;
        k.font.name = t.family;
        k.font.height = std::max(1, static_cast<int>(std::lround(t.size * scale)));
        k.font.bold = t.bold;
        k.font.italic = t.italic;
        k.font.color = FromQColor(t.color);
        k.font.angle = static_cast<int>(std::lround(angle));
        k.anchor = t.anchor;
        k.baseline = transform_.map(r.topLeft());
        k.text = t.text;
        if (t.color.alpha() < 255) drawable = false;
        Keep(std::move(k));
        return true;
    }

    template <typename T>
    void Keep(T&& what) {
        Item item{std::forward<T>(what), std::nullopt};
        if (clipEnabled_ && clip_) item.clip = *clip_;
        items.push_back(std::move(item));
    }

    // The pen and brush as a canvas paints them; false when the figure paints nothing, or something
    // only a bitmap shows (then the whole drawing goes that way).
    bool Paint(PathPaint& paint, bool closed) {
        if (closed && brush_.style() != Qt::NoBrush) {
            if (brush_.style() != Qt::SolidPattern || brush_.color().alpha() < 255) {
                if (brush_.color().alpha() != 0 || brush_.style() != Qt::SolidPattern) drawable = false;
            } else {
                paint.fill = true;
                paint.fillColor = FromQColor(brush_.color());
            }
        }
        if (pen_.style() != Qt::NoPen && pen_.brush().style() != Qt::NoBrush) {
            const QColor c = pen_.color();
            if (pen_.brush().style() != Qt::SolidPattern || (c.alpha() < 255 && c.alpha() != 0)) {
                drawable = false;
            } else if (c.alpha() == 255) {
                const double scale = pen_.isCosmetic() ? 1.0 : std::sqrt(std::abs(transform_.determinant()));
                paint.stroke = true;
                paint.strokeColor = FromQColor(c);
                paint.width = std::max(pen_.widthF(), pen_.isCosmetic() ? 1.0 : 0.0) * scale;
                if (paint.width <= 0) paint.width = 1;  // a zero-width pen is one device pixel wide
                if (pen_.style() != Qt::SolidLine)
                    for (qreal d : pen_.dashPattern()) paint.dashes.push_back(d * std::max(1.0, paint.width));
                paint.cap = pen_.capStyle() == Qt::RoundCap    ? PathPaint::Cap::Round
                            : pen_.capStyle() == Qt::SquareCap ? PathPaint::Cap::Square
                                                               : PathPaint::Cap::Flat;
                paint.join = pen_.joinStyle() == Qt::RoundJoin   ? PathPaint::Join::Round
                             : pen_.joinStyle() == Qt::BevelJoin ? PathPaint::Join::Bevel
                                                                 : PathPaint::Join::Miter;
                paint.miterLimit = pen_.miterLimit();
            }
        }
        return paint.fill || paint.stroke;
    }

    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    std::optional<QPainterPath> clip_;
    bool clipEnabled_ = false;
};

class KeepingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable KeepingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 1 << 24;
        case PdmWidthMM:
        case PdmHeightMM: return static_cast<int>((1 << 24) * 25.4 / 96);
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        case PdmDepth: return 32;
        case PdmNumColors: return 1 << 24;
        default: return 0;
        }
    }
};

} // namespace

bool DrawMetafileVectors(const std::string& bytes, Canvas& canvas, const Rect& target) {
    if (!canvas.DrawsPaths() || target.IsEmpty()) return false;
    std::string svg;
    try {
        int width = 0, height = 0;
        svg = MetafileSvg(bytes, width, height);
    } catch (const std::exception&) {
        return false;
    }
    KeepingDevice device;
    svg = TakeTexts(svg, device.engine.texts);
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) return false;
    {
        QPainter painter(&device);
        renderer.render(&painter, QRectF(target.left, target.top, target.Width(), target.Height()));
    }
    const KeepingEngine& kept = device.engine;
    if (!kept.drawable) return false;
    canvas.Save();
    canvas.IntersectClip(target);
    for (const Item& item : kept.items) {
        if (item.clip) {
            canvas.Save();
            canvas.ClipPath(ToPath(*item.clip), item.clip->fillRule() == Qt::OddEvenFill);
        }
        if (const auto* f = std::get_if<Figure>(&item.what)) {
            canvas.DrawPath(ToPath(f->path), f->paint);
        } else if (const auto* t = std::get_if<Text>(&item.what)) {
            // The canvas places text by the top-left of its cell: the baseline an ascent above that.
            canvas.SetFont(t->font);
            const double ascent = canvas.GetFontMetrics().ascent;
            const double along = t->anchor == 0 ? 0.0 : canvas.TextWidth(t->text) * (t->anchor == 1 ? 0.5 : 1.0);
            const double a = t->font.angle * M_PI / 180.0;
            canvas.TextOut(static_cast<int>(std::lround(t->baseline.x() - std::sin(a) * ascent - std::cos(a) * along)),
                           static_cast<int>(std::lround(t->baseline.y() - std::cos(a) * ascent + std::sin(a) * along)), t->text);
        } else if (const auto* b = std::get_if<Bitmap>(&item.what)) {
            const QRect r = b->target.toAlignedRect();
            canvas.DrawImage(FromQImage(b->image), Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
        }
        if (item.clip) canvas.Restore();
    }
    canvas.Restore();
    return true;
}

} // namespace vantaro
