// Pictures decoded with the desktop's libraries: bitmaps through Qt's image readers; enhanced
// metafiles turned into SVG by libemf2svg and drawn by Qt's SVG renderer; old-style metafiles drawn
// by libwmf's bitmap device.
#include "platform/PictureDecode.h"

#include "base/Codec.h"
#include "base/Error.h"
#include "platform/qt/QtCanvas.h"
#include "platform/qt/QtMetafileSvg.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>
#include <libwmf/svg.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantaro {

namespace {

constexpr int kMaxSide = 4096;
// A page-sized metafile drawn finer than this would cost more memory than sharpness is worth.
constexpr double kMaxPixels = 8.0 * 1024 * 1024;

// The scale asked for, made smaller so the drawing stays within the limits.
int FittingScale(int scale, int width, int height)
{
    while (scale > 1 && (static_cast<double>(width) * scale * height * scale > kMaxPixels ||
                         std::max(width, height) * scale > kMaxSide))
        --scale;
    return scale;
}

std::uint32_t Le32(const std::string& d, std::size_t at)
{
    auto b = reinterpret_cast<const unsigned char*>(d.data() + at);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

// Enhanced metafile: the picture frame of the header, in hundredths of a millimetre.
bool EmfSize(const std::string& d, int& width, int& height)
{
    if (d.size() < 88) return false;
    const auto l = static_cast<std::int32_t>(Le32(d, 24)), t = static_cast<std::int32_t>(Le32(d, 28));
    const auto r = static_cast<std::int32_t>(Le32(d, 32)), b = static_cast<std::int32_t>(Le32(d, 36));
    const double w = (static_cast<double>(r) - l) / 2540.0 * 96.0, h = (static_cast<double>(b) - t) / 2540.0 * 96.0;
    if (!(w >= 1 && h >= 1 && w <= kMaxSide && h <= kMaxSide)) return false;
    width = static_cast<int>(std::lround(w));
    height = static_cast<int>(std::lround(h));
    return true;
}

std::string EmfToSvg(const std::string& bytes, int width, int height)
{
    generatorOptions options{};
    // No prefix: with one, the library closes some elements without it and the SVG is not well formed.
    options.nameSpace = const_cast<char*>("");
    options.svgDelimiter = true;
    options.emfplus = true;
    options.imgWidth = width;
    options.imgHeight = height;
    char* out = nullptr;
    std::size_t length = 0;
    std::vector<char> copy(bytes.begin(), bytes.end());
    const int ok = emf2svg(copy.data(), copy.size(), &out, &length, &options);
    std::string svg = out ? std::string(out, length) : std::string();
    std::free(out);
    if (!ok || svg.empty()) throw Error("增强型图元文件无法读取");
    return svg;
}

// libwmf's SVG device names each colour by the nearest of the SVG colour names. Its drawing calls are
// wrapped so that what each call wrote gets the exact colours of its pen, brush or text instead.
struct WmfSvgOutput {
    std::string text;
    wmfFunctionReference device{};  // the SVG device's own calls
};
thread_local WmfSvgOutput* wmfOutput = nullptr;

int WmfAppend(char* s, void* context)
{
    static_cast<std::string*>(context)->append(s);
    return 0;
}

int WmfRewind(void* context)
{
    static_cast<std::string*>(context)->clear();
    return 0;
}

void ExactColour(std::string& text, std::size_t from, const char* property, const wmfRGB& c)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", c.r, c.g, c.b);
    const std::string key = std::string(property) + ":";
    for (std::size_t at = text.find(key, from); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-')) continue;
        std::size_t v = at + key.size();
        while (v < text.size() && text[v] == ' ') ++v;
        std::size_t end = v;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '#')) ++end;
        if (end == v || text.compare(v, end - v, "none") == 0) continue;
        text.replace(v, end - v, hex);
    }
}

// Calls the device's drawing call `slot` and puts the drawing's exact colours into what it wrote.
template <typename T, void (*wmfFunctionReference::*Slot)(wmfAPI*, T*), bool Text = false>
void Exact(wmfAPI* api, T* draw)
{
    WmfSvgOutput& out = *wmfOutput;
    const std::size_t from = out.text.size();
    (out.device.*Slot)(api, draw);
    const wmfDC* dc = draw->dc;
    if (!dc) return;
    if (Text) {
        ExactColour(out.text, from, "fill", dc->textcolor);
        return;
    }
    if (dc->brush) ExactColour(out.text, from, "fill", *WMF_BRUSH_COLOR(dc->brush));
    if (dc->pen) ExactColour(out.text, from, "stroke", *WMF_PEN_COLOR(dc->pen));
}

// Owns a libwmf session; everything it allocated goes with it.
class WmfSession {
public:
    // `svg`: the session writes SVG text rather than a bitmap.
    explicit WmfSession(bool svg = false)
    {
        wmfAPI_Options options{};
        options.function = svg ? wmf_svg_function : wmf_gd_function;
        const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&api_, flags, &options) != wmf_E_None) {
            if (api_) wmf_api_destroy(api_);
            api_ = nullptr;
            throw Error("Windows图元文件无法读取");
        }
        if (!svg && !(WMF_GD_GetData(api_)->flags & WMF_GD_SUPPORTS_PNG)) {
            wmf_api_destroy(api_);
            api_ = nullptr;
            throw Error("Windows图元文件无法读取");
        }
    }
    ~WmfSession()
    {
        if (!api_) return;
        if (open_) wmf_mem_close(api_);
        wmf_api_destroy(api_);
    }
    WmfSession(const WmfSession&) = delete;
    WmfSession& operator=(const WmfSession&) = delete;

    // Draws the metafile `scale` times its 96-dpi size (given back in width and height).
    Image Render(std::string& bytes, int scale, int& width, int& height)
    {
        wmfD_Rect bbox = Open(bytes, width, height);
        scale = FittingScale(scale, width, height);
        wmf_gd_t* device = WMF_GD_GetData(api_);
        device->type = wmf_gd_png;
        device->flags |= WMF_GD_OUTPUT_MEMORY;
        device->bbox = bbox;
        device->width = static_cast<unsigned>(width * scale);
        device->height = static_cast<unsigned>(height * scale);
        if (wmf_play(api_, 0, &bbox) != wmf_E_None || !device->memory) throw Error("Windows图元文件无法绘制");
        // The PNG the device wrote: its length is where its last chunk ends.
        const std::size_t limit = static_cast<std::size_t>(device->width) * device->height * 5 + (1 << 20);
        const auto* m = reinterpret_cast<const unsigned char*>(device->memory);
        if (std::memcmp(m, "\x89PNG\r\n\x1A\n", 8) != 0) throw Error("Windows图元文件无法绘制");
        std::size_t at = 8;
        for (;;) {
            if (at + 12 > limit) throw Error("Windows图元文件无法绘制");
            const std::size_t n = (static_cast<std::size_t>(m[at]) << 24) | (m[at + 1] << 16) | (m[at + 2] << 8) | m[at + 3];
            const bool last = std::memcmp(m + at + 4, "IEND", 4) == 0;
            at += 12 + n;
            if (last) break;
        }
        return DecodeImageBytes(std::string(device->memory, at));
    }

    // The metafile as an SVG drawing of its 96-dpi size (given back in width and height).
    std::string Svg(std::string& bytes, int& width, int& height)
    {
        wmfD_Rect bbox = Open(bytes, width, height);
        wmf_svg_t* device = WMF_SVG_GetData(api_);
        WmfSvgOutput output;
        wmfStream stream{&output.text, WmfAppend, WmfRewind};
        device->out = &stream;
        device->bbox = bbox;
        device->width = static_cast<unsigned>(width);
        device->height = static_cast<unsigned>(height);
        device->flags |= WMF_SVG_INLINE_IMAGES;
        auto* calls = static_cast<wmfFunctionReference*>(api_->function_reference);
        output.device = *calls;
        using F = wmfFunctionReference;
        calls->flood_interior = Exact<wmfFlood_t, &F::flood_interior>;
        calls->flood_exterior = Exact<wmfFlood_t, &F::flood_exterior>;
        calls->draw_pixel = Exact<wmfDrawPixel_t, &F::draw_pixel>;
        calls->draw_pie = Exact<wmfDrawArc_t, &F::draw_pie>;
        calls->draw_chord = Exact<wmfDrawArc_t, &F::draw_chord>;
        calls->draw_arc = Exact<wmfDrawArc_t, &F::draw_arc>;
        calls->draw_ellipse = Exact<wmfDrawArc_t, &F::draw_ellipse>;
        calls->draw_line = Exact<wmfDrawLine_t, &F::draw_line>;
        calls->poly_line = Exact<wmfPolyLine_t, &F::poly_line>;
        calls->draw_polygon = Exact<wmfPolyLine_t, &F::draw_polygon>;
        calls->draw_polypolygon = Exact<wmfPolyPoly_t, &F::draw_polypolygon>;
        calls->draw_rectangle = Exact<wmfDrawRectangle_t, &F::draw_rectangle>;
        calls->region_paint = Exact<wmfPolyRectangle_t, &F::region_paint>;
        calls->draw_text = Exact<wmfDrawText_t, &F::draw_text, true>;
        wmfOutput = &output;
        const bool played = wmf_play(api_, 0, &bbox) == wmf_E_None;
        wmfOutput = nullptr;
        *calls = output.device;
        device->out = nullptr;
        if (!played || output.text.empty()) throw Error("Windows图元文件无法绘制");
        return std::move(output.text);
    }

private:
    // Opens the metafile and gives its frame (in the library's units) and 96-dpi size.
    wmfD_Rect Open(std::string& bytes, int& width, int& height)
    {
        if (wmf_mem_open(api_, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size())) !=
            wmf_E_None)
            throw Error("Windows图元文件无法读取");
        open_ = true;
        wmfD_Rect bbox{};
        if (wmf_scan(api_, 0, &bbox) != wmf_E_None) throw Error("Windows图元文件无法读取");
        unsigned int w = 0, h = 0;
        if (wmf_display_size(api_, &w, &h, 96, 96) != wmf_E_None || w == 0 || h == 0)
            throw Error("Windows图元文件没有大小");
        width = static_cast<int>(std::min<unsigned>(w, kMaxSide));
        height = static_cast<int>(std::min<unsigned>(h, kMaxSide));
        // A placeable metafile shows the frame its header gives, cutting what lies outside as the
        // desktop does; the scan's box holds everything drawn.
        if (Le32(bytes, 0) == 0x9AC6CDD7u) {
            auto s16 = [&](std::size_t at) {
                return static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at]) |
                                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
            };
            const double inch = static_cast<std::uint16_t>(s16(14));
            if (inch > 0 && s16(10) > s16(6) && s16(12) > s16(8)) {
                bbox.TL.x = static_cast<float>(s16(6) / inch * 72);
                bbox.TL.y = static_cast<float>(s16(8) / inch * 72);
                bbox.BR.x = static_cast<float>(s16(10) / inch * 72);
                bbox.BR.y = static_cast<float>(s16(12) / inch * 72);
            }
        }
        return bbox;
    }

    wmfAPI* api_ = nullptr;
    bool open_ = false;
};

Image RenderSvg(const std::string& svg, int width, int height)
{
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid()) throw Error("图元文件的图形无法绘制");
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        renderer.render(&painter, QRectF(0, 0, width, height));
    }
    return FromQImage(image);
}

} // namespace

std::string MetafileSvg(const std::string& bytes, int& width, int& height)
{
    if (IsEnhancedMetafile(bytes)) {
        if (!EmfSize(bytes, width, height)) throw Error("增强型图元文件没有大小");
        return EmfToSvg(bytes, width, height);
    }
    if (IsWindowsMetafile(bytes)) {
        std::string copy = bytes;
        WmfSession session(true);
        std::string svg = session.Svg(copy, width, height);
        // The library writes text in the code page it was drawn in.
        return IsValidUtf8(svg) ? svg : DecodeText(svg).text;
    }
    throw Error("不是图元文件");
}

Image DecodeImageBytes(const std::string& bytes)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull()) throw Error("图片无法读取: " + reader.errorString().toStdString());
    if (image.width() > 32768 || image.height() > 32768) throw Error("图片尺寸无效");
    return FromQImage(image);
}

std::string EncodePng(const Image& image)
{
    if (image.IsEmpty())
        return {};
    QImage pixels = ToQImage(image);
    const bool opaque = std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
    if (opaque)
        pixels = pixels.convertToFormat(QImage::Format_RGB32);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!pixels.save(&buffer, "PNG"))
        throw Error("图片无法写成 PNG");
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

bool IsEnhancedMetafile(const std::string& d)
{
    return d.size() >= 44 && Le32(d, 0) == 1 && std::memcmp(d.data() + 40, " EMF", 4) == 0;
}

bool IsWindowsMetafile(const std::string& d)
{
    if (d.size() >= 22 && Le32(d, 0) == 0x9AC6CDD7u) return true;
    // A plain metafile header: type 1 (memory) or 2 (disk), header size 9 words, version 0x100 or 0x300.
    if (d.size() < 18) return false;
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
    };
    return (u16(0) == 1 || u16(0) == 2) && u16(2) == 9 && (u16(4) == 0x100 || u16(4) == 0x300);
}

DecodedPicture RenderMetafile(const std::string& bytes, int scale)
{
    scale = std::clamp(scale, 1, 8);
    DecodedPicture out;
    std::string svg;
    if (IsEnhancedMetafile(bytes)) {
        if (!EmfSize(bytes, out.width, out.height)) throw Error("增强型图元文件没有大小");
        scale = FittingScale(scale, out.width, out.height);
        svg = EmfToSvg(bytes, out.width * scale, out.height * scale);
    } else if (IsWindowsMetafile(bytes)) {
        std::string copy = bytes;
        WmfSession session;
        out.pixels = session.Render(copy, scale, out.width, out.height);
        return out;
    } else {
        throw Error("不是图元文件");
    }
    const int pw = std::min(out.width * scale, kMaxSide), ph = std::min(out.height * scale, kMaxSide);
    out.pixels = RenderSvg(svg, pw, ph);
    return out;
}

} // namespace vantaro
