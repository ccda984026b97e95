// Picture formats the platform's libraries decode: PNG images (inside icons) and Windows metafiles,
// enhanced (EMF) and old-style (WMF, with or without the placeable header); and PNG written for
// the formats that embed pictures (web pages, workbooks). Metafiles are drawn into
// a bitmap finer than the screen, so stretched pictures stay sharp on paper and in PDF files.
#pragma once

#include "platform/Canvas.h"

#include <string>

namespace vantaro {

// A decoded picture: its pixels and the size it has at 96 pixels per inch (for a metafile the size
// its header gives; for a bitmap the pixel size).
struct DecodedPicture {
    Image pixels;
    int width = 0;
    int height = 0;
};

// PNG, BMP and the other bitmap formats of the desktop's image readers; throws vantaro::Error.
Image DecodeImageBytes(const std::string& bytes);

// The pixels as a PNG file: with an alpha channel when any pixel is not opaque, else plain RGB.
// Empty for an empty image; throws vantaro::Error when the image cannot be encoded.
std::string EncodePng(const Image& image);

// Whether the bytes start like an enhanced metafile, a placeable metafile or a plain one.
bool IsEnhancedMetafile(const std::string& bytes);
bool IsWindowsMetafile(const std::string& bytes);

// Draws an EMF or WMF into pixels `scale` times its 96-dpi size (less for a large one: at most 4096
// pixels a side and 8 megapixels), on a transparent background; throws vantaro::Error when the
// metafile cannot be read.
DecodedPicture RenderMetafile(const std::string& bytes, int scale = 3);

// Draws an EMF or WMF stretched into `target` as figures, text and bitmaps on a canvas that draws
// paths, so it stays a vector drawing with text that can be found. Draws nothing and answers false
// when the canvas draws no paths, the metafile cannot be read, or it holds what only a bitmap shows
// (gradients, patterns, transparency): the caller then draws RenderMetafile's bitmap.
bool DrawMetafileVectors(const std::string& bytes, Canvas& canvas, const Rect& target);

} // namespace vantaro
