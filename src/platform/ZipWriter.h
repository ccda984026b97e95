// A zip archive written front to back into a sink, as the Office Open XML formats are packed: each entry
// deflated as its bytes come (an entry of any length takes a buffer's memory), sizes and checksum in
// a descriptor after its data, the directory at the end. Entries larger than 4 GiB are refused; the
// archive itself may pass 4 GiB (its directory then takes the large-archive records).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

class TZipWriter {
public:
    using TSink = std::function<void(std::string_view bytes)>;

    // `level` is zlib's, 1 (fastest) to 9 (smallest).
    explicit TZipWriter(TSink sink, int level = 1);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // An entry in pieces: Begin, any number of Write, End. Throws vantaro::Error.
    void Begin(const std::string& name);
    void Write(std::string_view bytes);
    void End();
    // A whole entry at once.
    void Add(const std::string& name, std::string_view bytes);
    // Writes the directory; nothing can be added after.
    void Finish();

private:
    struct TEntry {
        std::string Name;
        std::uint32_t Crc = 0;
        std::uint64_t Packed = 0, Size = 0, Offset = 0;
    };
    struct TStream;
    void Deflate(std::string_view bytes, bool last);
    void Emit(std::string_view bytes);

    TSink sink_;
    std::unique_ptr<TStream> z_;
    std::vector<TEntry> entries_;
    std::uint64_t offset_ = 0;
    bool open_ = false, finished_ = false;
    std::string packed_;  // deflate output buffer
};

} // namespace vantaro
