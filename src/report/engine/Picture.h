// The graphic held by a picture object: bitmap, metafile, icon or JPEG image, kept as the bytes of its
// own file format (so templates round-trip exactly) and decoded on demand for painting.
#pragma once

#include "platform/Canvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantaro {

enum class TfrGraphicKind : std::uint8_t { None = 0, Bitmap = 1, Metafile = 2, Icon = 3, Jpeg = 4 };

// A text an enhanced metafile writes, with its box as fractions of the picture's frame (0..1).
struct TfrPictureText {
    std::string Text;
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TfrPicture {
public:
    TfrGraphicKind Kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == TfrGraphicKind::None || data_.empty(); }
    const std::string& Data() const { return data_; }

    void Clear();
    // Takes file bytes of the given kind as they are (template reading).
    void SetData(TfrGraphicKind kind, std::string data);
    // Detects the format from the bytes (BMP, JPEG, icon, enhanced metafile); false when unknown.
    bool LoadFromData(std::string data);
    // False when the file cannot be read or is of no known format; the picture is then empty.
    bool LoadFromFile(const std::string& path);
    // Stores a bitmap (as a 24-bit device-independent bitmap file).
    void SetBitmap(const Image& image);
    // Stores a JPEG image encoded with the given quality.
    void SetJpeg(const Image& image, int quality = 90);

    // Decoded pixels (a metafile drawn finer than its own size); empty for undecodable data. Cached
    // after the first call.
    const Image& Graphic() const;
    // The picture's own size in screen pixels: a bitmap's pixel size, a metafile's frame at 96 dpi.
    int Width() const;
    int Height() const;
    // The texts a metafile writes, in the order it writes them (none for other kinds).
    std::vector<TfrPictureText> Texts() const;
    // Why a picture that holds data has no pixels ("" when it decoded).
    const std::string& DecodeError() const;

    bool operator==(const TfrPicture& o) const { return kind_ == o.kind_ && data_ == o.data_; }

private:
    TfrGraphicKind kind_ = TfrGraphicKind::None;
    std::string data_;
    void Decode() const;
    mutable bool decoded_ = false;
    mutable Image image_;
    mutable int width_ = 0, height_ = 0;
    mutable std::string error_;
};

// JPEG through libjpeg. DecodeJpeg throws vantaro::Error on corrupt data or images too large to hold.
Image DecodeJpeg(const std::string& data);
std::string EncodeJpeg(const Image& image, int quality);
// Device-independent bitmap files (1/4/8/24/32 bits per pixel, 4- and 8-bit ones also run-length
// encoded); throws on bad data.
Image DecodeBmp(const std::string& data);
std::string EncodeBmp(const Image& image);

} // namespace vantaro
