// The graphic held by a picture object: bitmap, metafile, icon or JPEG image, kept as the bytes of its
// own file format (so templates round-trip exactly) and decoded on demand for painting.
#pragma once

#include "platform/Canvas.h"

#include <cstdint>
#include <string>

namespace vantaro {

enum class TfrGraphicKind : std::uint8_t { None = 0, Bitmap = 1, Metafile = 2, Icon = 3, Jpeg = 4 };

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

    // Decoded pixels; empty for metafiles, icons and undecodable data. Cached after the first call.
    const Image& Graphic() const;
    int Width() const { return Graphic().width; }
    int Height() const { return Graphic().height; }

    bool operator==(const TfrPicture& o) const { return kind_ == o.kind_ && data_ == o.data_; }

private:
    TfrGraphicKind kind_ = TfrGraphicKind::None;
    std::string data_;
    mutable bool decoded_ = false;
    mutable Image image_;
};

// JPEG through libjpeg. DecodeJpeg throws vantaro::Error on corrupt data or images too large to hold.
Image DecodeJpeg(const std::string& data);
std::string EncodeJpeg(const Image& image, int quality);
// Device-independent bitmap files (uncompressed 1/4/8/24/32 bits per pixel); throws on bad data.
Image DecodeBmp(const std::string& data);
std::string EncodeBmp(const Image& image);

} // namespace vantaro
