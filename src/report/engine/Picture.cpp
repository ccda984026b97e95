/*
 * Converts picture file bytes into 32-bit ARGB pixel images and back. libjpeg decodes and encodes
 * JPEG, hand-written readers handle device-independent bitmaps (raw and run-length encoded) and
 * icons, and metafiles go to the platform renderer. TfrPicture keeps the stored bytes with a kind
 * and decodes them lazily: Graphic, Width, Height and DecodeError all run Decode, which caches
 * pixels, size and any error in mutable members until SetData or Clear resets them. Texts reads
 * text records straight from the stored metafile bytes and maps their positions to fractions of
 * the metafile's frame. The bitmap, icon and JPEG readers check sizes against the same side and
 * pixel limits before allocating.
 */
#include "report/engine/Picture.h"

#include "base/Codec.h"
#include "base/Error.h"
#include "platform/PictureDecode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <jpeglib.h>

namespace vantaro {

namespace {

// Large enough for any real picture, small enough that hostile sizes cannot exhaust memory.
constexpr std::int64_t kMaxPixels = 64LL * 1024 * 1024;
// Together with kMaxPixels: 32768 x 2048 is exactly 64 Mi pixels and passes, while 32768 x 2049
// exceeds the pixel cap even though each side is allowed.
constexpr int kMaxSide = 32768;

// Takes 64-bit sides so the product cannot overflow. Zero or negative sides fail too, which is why
// DecodeBmp passes the absolute height of a top-down bitmap.
void CheckSize(std::int64_t w, std::int64_t h) {
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels)
        throw Error("图片尺寸无效");
}

// libjpeg is handed &mgr as its error manager. mgr must stay the first member so that
// JpegErrorExit can cast that pointer back to the whole struct and reach jump and message.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's fatal-error handler. It formats the library's message into the struct and
// jumps back to the setjmp point of the running decode or encode, so control never returns into
// libjpeg.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Drops warnings and trace messages, so data that is damaged but still readable decodes without
// any output.
void JpegSilence(j_common_ptr, int) {}

// Runs the libjpeg calls in a frame without C++ objects, so longjmp skips no destructor.
bool DecodeJpegRaw(const unsigned char* bytes, unsigned long size, Image* out, char* message) {
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegSilence;
    err.message[0] = 0;
    // setjmp returns nonzero only when JpegErrorExit jumps here. The decompressor is destroyed to
    // free libjpeg's pools, and the formatted message is copied to the caller's buffer.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Reads straight from the caller's bytes, so they must outlive the call.
    jpeg_mem_src(&cinfo, bytes, size);
    jpeg_read_header(&cinfo, TRUE);
    // Asking for RGB output gives three samples per pixel, which is the layout the row loop below
    // unpacks.
    cinfo.out_color_space = JCS_RGB;
    // The header's size is checked before start_decompress, so oversized images never get pixel
    // memory. These are the same limits as CheckSize, written out so the decompressor can be
    // destroyed before returning.
    std::int64_t w = cinfo.image_width, h = cinfo.image_height;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        std::strncpy(message, "image too large", JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    out->width = static_cast<int>(cinfo.output_width);
    out->height = static_cast<int>(cinfo.output_height);
    // The vector was reserved by the caller for the largest allowed image only when needed; resize here
    // happens before any further libjpeg call that may jump.
    out->pixels.resize(static_cast<size_t>(out->width) * out->height);
    // The row buffer comes from libjpeg's image pool, so jpeg_destroy_decompress frees it on both
    // the normal path and the error path.
    unsigned char* row = static_cast<unsigned char*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 3));
    while (cinfo.output_scanline < cinfo.output_height) {
        // The scanline index is taken before the read, because jpeg_read_scanlines advances
        // output_scanline.
        unsigned y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
        std::uint32_t* dst = out->pixels.data() + static_cast<size_t>(y) * out->width;
        // Each pixel is packed as 0xAARRGGBB with full alpha. For example, bytes 0x10, 0x20, 0x30
        // become 0xFF102030.
        for (int x = 0; x < out->width; ++x)
            dst[x] = 0xFF000000u | (row[3 * x] << 16) | (row[3 * x + 1] << 8) | row[3 * x + 2];
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Works from the caller's row buffer (width*3 bytes), so this frame, like the decoder's, holds no
// C++ objects. EncodeJpeg frees *outBuf whichever way this returns.
bool EncodeJpegRaw(const Image* image, int quality, unsigned char** outBuf, unsigned long* outSize,
                   unsigned char* row, char* message) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegSilence;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::strncpy(message, err.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest grows the output buffer itself and reports its final length through outSize
    // when compression finishes.
    jpeg_mem_dest(&cinfo, outBuf, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(image->width);
    cinfo.image_height = static_cast<JDIMENSION>(image->height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality is set after the defaults, because jpeg_set_defaults would otherwise overwrite it.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint32_t* src = image->pixels.data() + static_cast<size_t>(cinfo.next_scanline) * image->width;
        for (int x = 0; x < image->width; ++x) {
            // The top byte of each pixel, its alpha, is dropped; only RGB is written.
            row[3 * x] = (src[x] >> 16) & 0xFF;
            row[3 * x + 1] = (src[x] >> 8) & 0xFF;
            row[3 * x + 2] = src[x] & 0xFF;
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Little-endian readers with no bounds check, so each caller must make sure that at+4 (or at+2)
// bytes exist. The last byte is widened before shifting so that bit 31 lands in an unsigned value.
std::uint32_t Le32(const std::string& d, size_t at) {
    auto b = reinterpret_cast<const unsigned char*>(d.data() + at);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint16_t Le16(const std::string& d, size_t at) {
    auto b = reinterpret_cast<const unsigned char*>(d.data() + at);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
// Append little-endian values, the byte order used by bitmap and icon headers.
void Put32(std::string& d, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& d, std::uint16_t v) {
    d.push_back(static_cast<char>(v & 0xFF));
    d.push_back(static_cast<char>(v >> 8));
}

// Run-length encoded 8- or 4-bit rows, bottom row first. Pixels the runs skip keep colour 0.
Image DecodeRle(const std::string& d, std::uint32_t offset, int w, int h, int bpp,
                const std::vector<std::uint32_t>& palette) {
    // offset comes from the file header. After this, the need lambda guards every read by
    // comparing against the bytes remaining, so at never runs past the end.
    if (offset > d.size()) throw Error("位图数据不完整");
    Image img;
    img.width = w;
    img.height = h;
    // Pixels no run reaches take palette entry 0, or opaque black when the palette is empty.
    const std::uint32_t background = palette.empty() ? 0xFF000000u : palette[0];
    img.pixels.assign(static_cast<size_t>(w) * h, background);
    // Indexes past the palette become opaque black instead of reading out of range.
    auto colour = [&](unsigned v) { return v < palette.size() ? palette[v] : 0xFF000000u; };
    // Rows count from the bottom, so row 0 lands on the image's last line. Pixels beyond the width
    // or height are dropped, which lets runs and deltas overshoot without writing out of bounds.
    auto put = [&](int x, int row, unsigned v) {
        if (x < w && row < h) img.pixels[static_cast<size_t>(h - 1 - row) * w + x] = colour(v);
    };
    const auto* p = reinterpret_cast<const unsigned char*>(d.data());
    size_t at = offset;
    int x = 0, row = 0;
    auto need = [&](size_t n) {
        if (d.size() - at < n) throw Error("位图数据不完整");
    };
    while (row < h) {
        need(2);
        const unsigned count = p[at], value = p[at + 1];
        at += 2;
        // An encoded run is count pixels of one value. At 4 bits the two nibbles alternate, high
        // first: count 3 with value 0x12 gives 1, 2, 1.
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i, ++x)
                put(x, row, bpp == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F));
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            need(2);
            x += p[at];
            row += p[at + 1];
            at += 2;
        } else {  // `value` pixels as they are, padded to a word
            // Absolute runs are padded to 16 bits. Five pixels at 4 bits need 3 bytes and consume
            // 4; five pixels at 8 bits take 5 bytes and consume 6.
            const size_t bytes = bpp == 8 ? value : (value + 1) / 2;
            need(bytes + (bytes & 1));
            for (unsigned i = 0; i < value; ++i, ++x)
                put(x, row, bpp == 8 ? p[at + i] : (i % 2 == 0 ? p[at + i / 2] >> 4 : p[at + i / 2] & 0x0F));
            at += bytes + (bytes & 1);
        }
        // Rejects data whose runs and deltas push x more than 255 past the width.
        if (x > w + 255) throw Error("位图无效");
    }
    return img;
}

// The largest image of an icon (the deepest colours among equal sizes), with its transparency: the
// alpha channel of a 32-bit image that has one, else the AND mask.
Image DecodeIcon(const std::string& d) {
    // An icon directory starts with a word of 0, a word of 1 and the image count, followed by
    // 16-byte entries. The size check covers all entries before any of them is read.
    if (d.size() < 6 || Le16(d, 0) != 0 || Le16(d, 2) != 1) throw Error("图标无效");
    const unsigned count = Le16(d, 4);
    if (count == 0 || d.size() < 6 + 16 * static_cast<size_t>(count)) throw Error("图标无效");
    size_t best = 0;
    long long bestArea = -1;
    unsigned bestBits = 0;
    for (unsigned i = 0; i < count; ++i) {
        const size_t e = 6 + 16 * static_cast<size_t>(i);
        // A stored width or height of 0 means 256.
        const int w = static_cast<unsigned char>(d[e]) ? static_cast<unsigned char>(d[e]) : 256;
        const int h = static_cast<unsigned char>(d[e + 1]) ? static_cast<unsigned char>(d[e + 1]) : 256;
        const unsigned bits = Le16(d, e + 6);
        const long long area = static_cast<long long>(w) * h;
        // The largest area wins, and on equal area the higher bit count wins; the first of fully
        // equal entries is kept. For example, 32x32 at 32 bits beats 32x32 at 8 bits but loses to
        // 48x48 at 4 bits.
        if (area > bestArea || (area == bestArea && bits > bestBits)) {
            best = e;
            bestArea = area;
            bestBits = bits;
        }
    }
    // The 40-byte minimum also lets the header fields below (up to byte 36) be read without
    // further checks.
    const std::uint32_t size = Le32(d, best + 8), offset = Le32(d, best + 12);
    if (offset > d.size() || size > d.size() - offset || size < 40) throw Error("图标数据不完整");
    const std::string entry = d.substr(offset, size);
    // Entries that hold a PNG file go to the generic decoder unchanged.
    if (entry.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return DecodeImageBytes(entry);
    const std::uint32_t headerSize = Le32(entry, 0);
    if (headerSize < 40 || headerSize > entry.size()) throw Error("图标无效");
    const int w = static_cast<std::int32_t>(Le32(entry, 4));
    // The header's height counts colour and mask rows together, so a 32x32 icon stores 64.
    const int h = static_cast<std::int32_t>(Le32(entry, 8)) / 2;  // colour rows, then the mask's
    const unsigned bpp = Le16(entry, 14);
    CheckSize(w, h);
    std::uint32_t used = Le32(entry, 32);
    // Four palette bytes per colour. For example, a 4-bit image with no used count has 16 colours
    // and 64 bytes; images above 8 bits have none.
    const std::uint32_t paletteSize = bpp <= 8 ? 4 * (used ? used : (1u << bpp)) : 0;
    // Colour rows are padded to 32 bits. The AND mask uses one bit per pixel, so a 20-pixel-wide
    // icon has 4-byte mask rows.
    const std::uint64_t colourBytes = ((static_cast<std::uint64_t>(w) * bpp + 31) / 32) * 4 * h;
    const std::uint64_t maskStride = ((static_cast<std::uint64_t>(w) + 31) / 32) * 4;
    // The colour part as a bitmap file of its own.
    std::string bmp = "BM";
    // A 14-byte file header is prepended so that DecodeBmp can read the colour part. Its pixel
    // offset skips the info header and the palette.
    Put32(bmp, static_cast<std::uint32_t>(14 + entry.size()));
    Put32(bmp, 0);
    Put32(bmp, 14 + headerSize + paletteSize);
    std::string info = entry;
    // The copied header gets the halved height and no compression, so DecodeBmp sees only the
    // colour rows. After CheckSize, h is at most 32768, so its two low bytes hold it and the high
    // two are cleared.
    info[8] = static_cast<char>(h & 0xFF);
    info[9] = static_cast<char>((h >> 8) & 0xFF);
    info[10] = info[11] = 0;
    info[16] = info[17] = info[18] = info[19] = 0;  // no compression
    bmp += info;
    // DecodeBmp makes every pixel opaque; transparency is applied afterwards.
    Image img = DecodeBmp(bmp);
    const size_t colourAt = headerSize + paletteSize;
    bool alpha = false;
    // The alpha channel counts only if some pixel's alpha byte is nonzero. An all-zero channel is
    // treated as absent, and the mask is used instead.
    if (bpp == 32 && colourAt + colourBytes <= entry.size())
        for (std::uint64_t i = 3; i < colourBytes && !alpha; i += 4) alpha = entry[colourAt + i] != 0;
    const size_t maskAt = colourAt + colourBytes;
    for (int row = 0; row < h; ++row) {
        // Colour and mask rows are both stored bottom first, so row 0 writes the last image line.
        std::uint32_t* dst = img.pixels.data() + static_cast<size_t>(h - 1 - row) * w;
        for (int x = 0; x < w; ++x) {
            if (alpha) {
                const auto a = static_cast<unsigned char>(entry[colourAt + (static_cast<size_t>(row) * w + x) * 4 + 3]);
                dst[x] = (dst[x] & 0xFFFFFFu) | (static_cast<std::uint32_t>(a) << 24);
            } else if (maskAt + maskStride * h <= entry.size()) {
                const auto m = static_cast<unsigned char>(entry[maskAt + row * maskStride + x / 8]);
                // A set mask bit makes the pixel transparent by clearing its alpha. Bits are read
                // most significant first.
                if (m & (0x80 >> (x % 8))) dst[x] &= 0xFFFFFFu;
            }
        }
    }
    return img;
}

} // namespace

Image DecodeJpeg(const std::string& data) {
    Image img;
    char message[JMSG_LENGTH_MAX] = {0};
    // Empty input is rejected before libjpeg sees it, with an empty message.
    if (data.empty() ||
        !DecodeJpegRaw(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()), &img, message))
        throw Error(std::string("JPEG图片无效: ") + message);
    return img;
}

std::string EncodeJpeg(const Image& image, int quality) {
    // An empty image encodes to no bytes rather than throwing.
    if (image.IsEmpty()) return {};
    CheckSize(image.width, image.height);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // The row buffer lives here so that EncodeJpegRaw keeps no C++ object alive across libjpeg's
    // longjmp.
    std::string row(static_cast<size_t>(image.width) * 3, '\0');
    char message[JMSG_LENGTH_MAX] = {0};
    bool ok = EncodeJpegRaw(&image, quality, &buf, &size, reinterpret_cast<unsigned char*>(row.data()), message);
    std::string out;
    if (ok) out.assign(reinterpret_cast<char*>(buf), size);
    // The libjpeg output buffer is freed on both outcomes, after being copied on success.
    std::free(buf);
    if (!ok) throw Error(std::string("JPEG编码失败: ") + message);
    return out;
}

Image DecodeBmp(const std::string& d) {
    // 54 bytes are the file header plus the smallest accepted info header, so the fixed fields
    // read below exist.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') throw Error("位图无效");
    std::uint32_t offset = Le32(d, 10);
    std::uint32_t headerSize = Le32(d, 14);
    if (headerSize < 40 || 14 + static_cast<std::uint64_t>(headerSize) > d.size()) throw Error("位图无效");
    std::int32_t w = static_cast<std::int32_t>(Le32(d, 18));
    std::int32_t h = static_cast<std::int32_t>(Le32(d, 22));
    std::uint16_t bpp = Le16(d, 28);
    std::uint32_t compression = Le32(d, 30);
    std::uint32_t used = Le32(d, 46);
    // A negative height marks rows stored top first; ah is the positive row count.
    bool topDown = h < 0;
    std::int64_t ah = h < 0 ? -static_cast<std::int64_t>(h) : h;
    CheckSize(w, ah);
    // Run-length coding is accepted only as method 1 with 8 bits or method 2 with 4 bits. Method 3
    // is accepted only at 32 bits and is read like uncompressed data.
    const bool rle = (compression == 1 && bpp == 8) || (compression == 2 && bpp == 4);
    if (compression != 0 && !rle && !(compression == 3 && bpp == 32)) throw Error("不支持的位图压缩方式");
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) throw Error("不支持的位图颜色数");
    // Run-length bitmaps must be stored bottom up.
    if (rle && topDown) throw Error("位图无效");
    std::vector<std::uint32_t> palette;
    if (bpp <= 8) {
        // A zero used count means the full 2^bpp palette; counts above 256 are refused.
        std::uint32_t n = used ? used : (1u << bpp);
        if (n > 256) throw Error("位图无效");
        size_t at = 14 + headerSize;
        if (at + static_cast<size_t>(n) * 4 > d.size()) throw Error("位图无效");
        for (std::uint32_t i = 0; i < n; ++i) palette.push_back(0xFF000000u | (Le32(d, at + 4 * i) & 0xFFFFFF));
    }
    if (rle) return DecodeRle(d, offset, w, static_cast<int>(ah), bpp, palette);
    // Rows are padded to 4 bytes. For example, a 3-pixel 24-bit row holds 9 bytes of colour and
    // takes 12.
    std::uint64_t stride = ((static_cast<std::uint64_t>(w) * bpp + 31) / 32) * 4;
    // The comparison uses subtraction in 64 bits, so a huge offset or stride cannot wrap around.
    if (offset > d.size() || stride * ah > d.size() - offset) throw Error("位图数据不完整");
    Image img;
    img.width = w;
    img.height = static_cast<int>(ah);
    img.pixels.resize(static_cast<size_t>(w) * ah);
    for (std::int64_t row = 0; row < ah; ++row) {
        const auto* src = reinterpret_cast<const unsigned char*>(d.data() + offset + row * stride);
        std::int64_t y = topDown ? row : ah - 1 - row;
        std::uint32_t* dst = img.pixels.data() + y * w;
        for (int x = 0; x < w; ++x) {
            std::uint32_t px = 0xFF000000u;
            switch (bpp) {
            case 32:
            case 24: {
                const unsigned char* p = src + x * (bpp / 8);
                // Stored order is B, G, R. At 32 bits the fourth byte is skipped and the pixel
                // stays opaque.
                px |= (p[2] << 16) | (p[1] << 8) | p[0];
                break;
            }
            default: {
                unsigned bit = static_cast<unsigned>(x) * bpp;
                // Sub-byte pixels are packed from the high bit. At 4 bits, x=3 is bit 12, the low
                // nibble of byte 1; at 1 bit, x=5 shifts byte 0 right by 2.
                unsigned v = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                px = v < palette.size() ? palette[v] : 0xFF000000u;
                break;
            }
            }
            dst[x] = px;
        }
    }
    return img;
}

// Writes an uncompressed 24-bit bitmap with a 54-byte header and rows stored bottom first; alpha
// is dropped.
std::string EncodeBmp(const Image& image) {
    if (image.IsEmpty()) return {};
    CheckSize(image.width, image.height);
    std::uint32_t stride = ((static_cast<std::uint32_t>(image.width) * 24 + 31) / 32) * 4;
    std::uint32_t dataSize = stride * static_cast<std::uint32_t>(image.height);
    std::string d;
    d += "BM";
    Put32(d, 54 + dataSize);
    Put32(d, 0);
    Put32(d, 54);
    Put32(d, 40);
    Put32(d, static_cast<std::uint32_t>(image.width));
    Put32(d, static_cast<std::uint32_t>(image.height));
    Put16(d, 1);
    Put16(d, 24);
    Put32(d, 0);
    Put32(d, dataSize);
    Put32(d, 3780);
    Put32(d, 3780);
    Put32(d, 0);
    Put32(d, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        const std::uint32_t* src = image.pixels.data() + static_cast<size_t>(y) * image.width;
        size_t start = d.size();
        for (int x = 0; x < image.width; ++x) {
            d.push_back(static_cast<char>(src[x] & 0xFF));
            d.push_back(static_cast<char>((src[x] >> 8) & 0xFF));
            d.push_back(static_cast<char>((src[x] >> 16) & 0xFF));
        }
        // Each row is padded with zeros up to the stride, for example 3 bytes after a 3-pixel row.
        d.append(stride - (d.size() - start), '\0');
    }
    return d;
}

// The same reset as SetData with no data: the cached decode is dropped, so the next query decodes
// again.
void TfrPicture::Clear() {
    kind_ = TfrGraphicKind::None;
    data_.clear();
    decoded_ = false;
    image_ = Image{};
    error_.clear();
}

void TfrPicture::SetData(TfrGraphicKind kind, std::string data) {
    // Empty bytes always give kind None, whatever kind was passed, so IsEmpty and Kind agree.
    kind_ = data.empty() ? TfrGraphicKind::None : kind;
    data_ = std::move(data);
    decoded_ = false;
    image_ = Image{};
    error_.clear();
}

bool TfrPicture::LoadFromData(std::string data) {
    // The signature test is false when data is shorter than the signature.
    auto starts = [&](const char* sig, size_t n, size_t at = 0) {
        return data.size() >= at + n && std::memcmp(data.data() + at, sig, n) == 0;
    };
    TfrGraphicKind kind = TfrGraphicKind::None;
    // The icon signature needs the four bytes 00 00 01 00. Metafiles, enhanced or old-style, are
    // recognised by the platform checks, and only after the three byte signatures fail.
    if (starts("BM", 2)) kind = TfrGraphicKind::Bitmap;
    else if (starts("\xFF\xD8", 2)) kind = TfrGraphicKind::Jpeg;
    else if (starts("\x00\x00\x01\x00", 4)) kind = TfrGraphicKind::Icon;
    else if (IsEnhancedMetafile(data) || IsWindowsMetafile(data)) kind = TfrGraphicKind::Metafile;
    if (kind == TfrGraphicKind::None) {
        // Unknown bytes empty the picture rather than keeping the previous one.
        Clear();
        return false;
    }
    SetData(kind, std::move(data));
    return true;
}

bool TfrPicture::LoadFromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Clear();
        return false;
    }
    // The whole file is read into memory; format detection then decides success.
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadFromData(std::move(data));
}

void TfrPicture::SetBitmap(const Image& image) { SetData(TfrGraphicKind::Bitmap, EncodeBmp(image)); }

void TfrPicture::SetJpeg(const Image& image, int quality) { SetData(TfrGraphicKind::Jpeg, EncodeJpeg(image, quality)); }

// Runs at most once per stored data, because decoded_ is set before decoding. A failure is
// therefore cached with its message and is not retried until SetData or Clear.
void TfrPicture::Decode() const {
    if (decoded_) return;
    decoded_ = true;
    image_ = Image{};
    width_ = height_ = 0;
    error_.clear();
    // A picture that cannot be decoded paints as an empty one and says why in DecodeError.
    try {
        switch (kind_) {
        case TfrGraphicKind::Bitmap: image_ = DecodeBmp(data_); break;
        case TfrGraphicKind::Jpeg: image_ = DecodeJpeg(data_); break;
        case TfrGraphicKind::Icon: image_ = DecodeIcon(data_); break;
        case TfrGraphicKind::Metafile: {
            // A metafile's size is its own frame as reported by the renderer, independent of the
            // pixel size it is drawn at.
            DecodedPicture m = RenderMetafile(data_);
            image_ = std::move(m.pixels);
            width_ = m.width;
            height_ = m.height;
            break;
        }
        case TfrGraphicKind::None: break;
        }
    } catch (const std::exception& e) {
        image_ = Image{};
        error_ = e.what();
    }
    // For every kind other than a metafile, the size is simply the decoded pixel size.
    if (kind_ != TfrGraphicKind::Metafile) {
        width_ = image_.width;
        height_ = image_.height;
    }
}

// Graphic, Width, Height and DecodeError each run the lazy decode first, so they always describe
// the same decode.
const Image& TfrPicture::Graphic() const {
    Decode();
    return image_;
}

int TfrPicture::Width() const {
    Decode();
    return width_;
}

int TfrPicture::Height() const {
    Decode();
    return height_;
}

namespace {

// The texts of an old-style metafile's text records, placed in the frame of its placeable header or,
// without one, of its window. Their bytes are the system's code page unless they read as UTF-8.
std::vector<TfrPictureText> WmfTexts(const std::string& d) {
    std::vector<TfrPictureText> out;
    // Reads a signed 16-bit field as a double; all coordinates in these records are signed words.
    auto s16 = [&](size_t at) { return static_cast<double>(static_cast<std::int16_t>(Le16(d, at))); };
    size_t at = 0;
    double fl = 0, ft = 0, fw = 0, fh = 0;
    // With the placeable header, its bounding box (left, top, right, bottom words) sets the frame,
    // and the records start after its 22 bytes.
    if (d.size() >= 22 && Le32(d, 0) == 0x9AC6CDD7u) {
        fl = s16(6);
        ft = s16(8);
        fw = s16(10) - fl;
        fh = s16(12) - ft;
        at = 22;
    }
    // The standard header needs 18 bytes. Its size field, counted in 16-bit words, is used to skip
    // it.
    if (d.size() < at + 18) return out;
    at += static_cast<size_t>(Le16(d, at + 2)) * 2;
    double wox = 0, woy = 0, wex = 0, wey = 0;
    struct Placed {
        std::string text;
        double x, y;
    };
    std::vector<Placed> placed;
    while (at + 6 <= d.size()) {
        // Record sizes are in 16-bit words. A size under 6 bytes, a size past the data, or a zero
        // function ends the scan.
        const size_t size = static_cast<size_t>(Le32(d, at)) * 2;
        const unsigned function = Le16(d, at + 4);
        if (size < 6 || size > d.size() - at || function == 0) break;
        const size_t p = at + 6, end = at + size;
        // Origins and extents are simply overwritten, so the last values in the file apply to all
        // texts.
        if (function == 0x020B && p + 4 <= end) {  // window origin, y first
            woy = s16(p);
            wox = s16(p + 2);
        } else if (function == 0x020C && p + 4 <= end) {  // window extent
            wey = s16(p);
            wex = s16(p + 2);
        } else if (function == 0x0521 && p + 2 <= end) {  // text out: length, bytes, y, x
            // The string is padded to an even length (5 bytes take 6), and then y and x follow.
            const size_t n = Le16(d, p), padded = (n + 1) & ~size_t{1};
            if (p + 2 + padded + 4 <= end) placed.push_back({d.substr(p + 2, n), s16(p + 4 + padded), s16(p + 2 + padded)});
        } else if (function == 0x0A32 && p + 8 <= end) {  // extended text out: y, x, length, options, [rectangle], bytes
            const size_t n = Le16(d, p + 4);
            // If option bits 0x0002 or 0x0004 are set, an 8-byte rectangle precedes the text.
            const size_t text = p + 8 + ((Le16(d, p + 6) & 0x0006) ? 8 : 0);
            if (text + n <= end) placed.push_back({d.substr(text, n), s16(p + 2), s16(p)});
        }
        at = end;
    }
    // The window becomes the frame only when the placeable header gave none or gave a zero-sized
    // one.
    if (fw == 0 || fh == 0) {
        fl = wox;
        ft = woy;
        fw = wex;
        fh = wey;
    }
    // Without a frame no fractions can be computed, so no texts are returned.
    if (fw == 0 || fh == 0) return out;
    for (Placed& t : placed) {
        while (!t.text.empty() && (t.text.back() == '\0')) t.text.pop_back();
        if (t.text.empty()) continue;
        TfrPictureText pt;
        pt.Text = IsValidUtf8(t.text) ? t.text : DecodeText(t.text).text;
        // The reference point stands for the text's box, as for an enhanced record without bounds.
        pt.Left = pt.Right = (t.x - fl) / fw;
        // For example, a frame top of 0 and height 1000 put a text at y 250 at 0.25; the
        // horizontal position works the same way.
        pt.Top = pt.Bottom = (t.y - ft) / fh;
        out.push_back(std::move(pt));
    }
    return out;
}

} // namespace

std::vector<TfrPictureText> TfrPicture::Texts() const {
    std::vector<TfrPictureText> out;
    const std::string& d = data_;
    // Old-style metafiles have their own reader; the rest of this method handles enhanced ones.
    if (kind_ == TfrGraphicKind::Metafile && IsWindowsMetafile(d)) return WmfTexts(d);
    // An enhanced metafile starts with record type 1 and carries the " EMF" signature at byte 40.
    // 88 bytes cover the header fields read here.
    if (kind_ != TfrGraphicKind::Metafile || d.size() < 88 || Le32(d, 0) != 1 || d.compare(40, 4, " EMF") != 0)
        return out;
    auto i32 = [&](size_t at) { return static_cast<std::int32_t>(Le32(d, at)); };
    // The frame in device pixels: hundredths of a millimetre through the reference device's size.
    const double mmX = i32(80), mmY = i32(84), devX = i32(72), devY = i32(76);
    if (mmX <= 0 || mmY <= 0 || devX <= 0 || devY <= 0) return out;
    // For example, with 1920 device pixels across 508 mm, a frame left of 1000 (10 mm) becomes
    // 1000*1920/50800 = 37.8 pixels.
    const double fl = i32(24) * devX / (mmX * 100), ft = i32(28) * devY / (mmY * 100);
    const double fw = (static_cast<double>(i32(32)) - i32(24)) * devX / (mmX * 100);
    const double fh = (static_cast<double>(i32(36)) - i32(28)) * devY / (mmY * 100);
    if (fw <= 0 || fh <= 0) return out;
    // Logical to device coordinates by the mapping records met so far.
    int mode = 1;
    // Starts at mode 1 with unit extents. Only modes 7 and 8 apply the window and viewport;
    // otherwise logical units are used as device pixels.
    double wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
    auto map = [&](double x, double y, double& fx, double& fy) {
        if (mode == 7 || mode == 8) {
            x = vox + (x - wox) * vex / wex;
            y = voy + (y - woy) * vey / wey;
        }
        fx = (x - fl) / fw;
        fy = (y - ft) / fh;
    };
    size_t at = 0;
    while (at + 8 <= d.size()) {
        const std::uint32_t type = Le32(d, at), size = Le32(d, at + 4);
        // Sizes must be multiples of 4 and stay within the data. A bad size stops the scan,
        // keeping what was found so far.
        if (size < 8 || size % 4 != 0 || size > d.size() - at) break;
        if (type == 17 && size >= 12) mode = i32(at + 8);
        if (size >= 16) {
            const double a = i32(at + 8), b = i32(at + 12);
            // Zero extents are ignored so the mapping never divides by zero.
            if (type == 9 && a != 0 && b != 0) { wex = a; wey = b; }
            else if (type == 10) { wox = a; woy = b; }
            else if (type == 11 && a != 0 && b != 0) { vex = a; vey = b; }
            else if (type == 12) { vox = a; voy = b; }
        }
        // Text records need 76 bytes for the fields read here. Type 84 holds 16-bit characters and
        // type 83 single bytes.
        if ((type == 84 || type == 83) && size >= 76) {
            const std::uint32_t chars = Le32(d, at + 44), offset = Le32(d, at + 48);
            const size_t bytes = static_cast<size_t>(chars) * (type == 84 ? 2 : 1);
            // The character count and the offset, which is relative to the record start, must
            // leave the text inside the record.
            if (chars > 0 && offset <= size && bytes <= size - offset) {
                TfrPictureText t;
                if (type == 84) {
                    for (size_t i = 0; i < chars; ++i) {
                        std::uint32_t c = Le16(d, at + offset + 2 * i);
                        // A high surrogate followed by a low one forms one code point: D83D DE00
                        // gives 0x1F600, written as four UTF-8 bytes. An unpaired surrogate is
                        // encoded as it stands.
                        if (c >= 0xD800 && c < 0xDC00 && i + 1 < chars) {
                            const std::uint32_t lo = Le16(d, at + offset + 2 * (i + 1));
                            if (lo >= 0xDC00 && lo < 0xE000) {
                                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                                ++i;
                            }
                        }
                        // UTF-8 length by code point range: one byte below 0x80, two below 0x800,
                        // three below 0x10000, otherwise four.
                        if (c < 0x80) t.Text += static_cast<char>(c);
                        else if (c < 0x800) {
                            t.Text += static_cast<char>(0xC0 | (c >> 6));
                            t.Text += static_cast<char>(0x80 | (c & 0x3F));
                        } else if (c < 0x10000) {
                            t.Text += static_cast<char>(0xE0 | (c >> 12));
                            t.Text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                            t.Text += static_cast<char>(0x80 | (c & 0x3F));
                        } else {
                            t.Text += static_cast<char>(0xF0 | (c >> 18));
                            t.Text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                            t.Text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                            t.Text += static_cast<char>(0x80 | (c & 0x3F));
                        }
                    }
                } else {
                    t.Text.assign(d, at + offset, bytes);  // single-byte text: kept as written
                }
                // The bounds the record gives; a record without them stands at its reference point.
                double l = i32(at + 8), tp = i32(at + 12), r = i32(at + 16), bt = i32(at + 20);
                // An empty or inverted rectangle falls back to the reference point, giving a
                // zero-sized box.
                if (r <= l || bt <= tp) {
                    l = r = i32(at + 36);
                    tp = bt = i32(at + 40);
                }
                map(l, tp, t.Left, t.Top);
                map(r, bt, t.Right, t.Bottom);
                out.push_back(std::move(t));
            }
        }
        // The scan stops at this record even if more bytes follow.
        if (type == 14) break;  // end of file
        at += size;
    }
    return out;
}

// Decodes first, so the message matches what Graphic returns.
const std::string& TfrPicture::DecodeError() const {
    Decode();
    return error_;
}

} // namespace vantaro
