/*
 * Writes a zip archive strictly front to back through a sink. Begin emits a local header with
 * zeroed checksum and sizes and records where it starts. Write folds bytes into the CRC and
 * length, then feeds them to one raw-deflate stream that is reused for every entry. End finishes
 * that stream and emits a descriptor with the real checksum and sizes. Finish writes the central
 * directory from the recorded entries, then the end records, adding the large-archive pair when an
 * offset, size or count overflows its classic field. Every byte passes through Emit, so offset_ is
 * always the archive length so far.
 */
#include "platform/ZipWriter.h"

#include "base/Error.h"

#include <zlib.h>

#include <limits>

namespace vantaro {

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kDescriptor = 0x08074b50;
constexpr std::uint32_t kCentralEntry = 0x02014b50;
constexpr std::uint32_t kEnd = 0x06054b50;
constexpr std::uint32_t kEnd64 = 0x06064b50;
constexpr std::uint32_t kEnd64Locator = 0x07064b50;
constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kHasDescriptor = 0x0008;
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kDate1980 = 0x0021;  // 1980-01-01: the same bytes for the same content

// Appends the low `bytes` bytes of v, least significant first; for example, Put(h, 0x1234, 2)
// appends 0x34 and then 0x12.
void Put(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

struct TZipWriter::TStream {
    z_stream z{};
    std::uint32_t crc = 0;
    std::uint64_t size = 0, packed = 0;
};

TZipWriter::TZipWriter(TSink sink, int level) : sink_(std::move(sink)), z_(std::make_unique<TStream>()) {
    // Raw deflate (no zlib header), as zip entries hold it.
    if (deflateInit2(&z_->z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw Error("无法初始化 zlib 压缩");
    // One 64 KiB output buffer that each deflate call fills and drains, so memory per entry does
    // not grow with its length.
    packed_.resize(1 << 16);
}

TZipWriter::~TZipWriter() { deflateEnd(&z_->z); }

// Keeping offset_ in step here is what Begin relies on for entry offsets and Finish relies on for
// the directory start.
void TZipWriter::Emit(std::string_view bytes) {
    sink_(bytes);
    offset_ += bytes.size();
}

// An entry may begin only when none is open and the archive is not finished; the name must fit the
// 16-bit length field.
void TZipWriter::Begin(const std::string& name) {
    if (open_ || finished_) throw Error("zip 条目的写入顺序不对");
    if (name.size() > 0xFFFF) throw Error("zip 条目的名字过长");
    TEntry e;
    e.Name = name;
    // Recorded before the header is emitted, so the offset points at the entry's local header.
    e.Offset = offset_;
    entries_.push_back(std::move(e));
    std::string h;
    Put(h, kLocalHeader, 4);
    Put(h, 20, 2);  // version needed
    Put(h, kHasDescriptor | kUtf8Names, 2);
    Put(h, kDeflated, 2);
    Put(h, 0, 2);  // time
    Put(h, kDate1980, 2);
    Put(h, 0, 4);  // checksum and sizes follow the data
    Put(h, 0, 4);
    Put(h, 0, 4);
    Put(h, name.size(), 2);
    Put(h, 0, 2);
    h += name;
    Emit(h);
    // The shared stream is reset so no state carries over from the previous entry, and the CRC
    // starts from crc32's initial value.
    deflateReset(&z_->z);
    z_->crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    z_->size = z_->packed = 0;
    open_ = true;
}

void TZipWriter::Deflate(std::string_view bytes, bool last) {
    z_stream& z = z_->z;
    // zlib counts in 32 bits: long input goes in slices.
    std::size_t done = 0;
    // Each slice is at most 2^30 bytes because avail_in is 32 bits wide, and only the final slice
    // of a call with `last` asks for Z_FINISH. The inner loop keeps draining while the buffer
    // comes back full, and when finishing it loops until Z_STREAM_END. End's empty call is one
    // zero-length slice under Z_FINISH.
    do {
        const std::size_t slice = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + done));
        z.avail_in = static_cast<uInt>(slice);
        done += slice;
        const int flush = last && done == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(packed_.data());
            z.avail_out = static_cast<uInt>(packed_.size());
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) throw Error("zlib 压缩失败");
            const std::size_t n = packed_.size() - z.avail_out;
            if (n) {
                Emit(std::string_view(packed_.data(), n));
                z_->packed += n;
            }
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    } while (done < bytes.size());
}

void TZipWriter::Write(std::string_view bytes) {
    if (!open_) throw Error("zip 条目尚未开始");
    if (bytes.empty()) return;
    z_->crc = static_cast<std::uint32_t>(crc32_z(z_->crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    z_->size += bytes.size();
    // The check runs after counting, so an entry that reaches 0xFFFFFFFF bytes is refused before
    // those bytes are compressed, since the descriptor holds only 4-byte sizes.
    if (z_->size >= kMax32) throw Error("zip 条目 " + entries_.back().Name + " 超过 4 GB");
    Deflate(bytes, false);
}

void TZipWriter::End() {
    if (!open_) throw Error("zip 条目尚未开始");
    // Empty input with `last` flushes what deflate still holds and ends the stream.
    Deflate({}, true);
    open_ = false;
    TEntry& e = entries_.back();
    e.Crc = z_->crc;
    e.Size = z_->size;
    e.Packed = z_->packed;
    if (e.Packed >= kMax32) throw Error("zip 条目 " + e.Name + " 超过 4 GB");
    std::string d;
    Put(d, kDescriptor, 4);
    Put(d, e.Crc, 4);
    Put(d, e.Packed, 4);
    Put(d, e.Size, 4);
    Emit(d);
}

void TZipWriter::Add(const std::string& name, std::string_view bytes) {
    Begin(name);
    Write(bytes);
    End();
}

void TZipWriter::Finish() {
    if (open_ || finished_) throw Error("zip 条目的写入顺序不对");
    // Set first, so any later Begin or Finish throws.
    finished_ = true;
    const std::uint64_t start = offset_;
    std::string dir;
    for (const TEntry& e : entries_) {
        // An entry beyond 4 GiB into the archive gives its place in a large-archive field.
        const bool far = e.Offset >= kMax32;
        std::string extra;
        if (far) {
            Put(extra, 0x0001, 2);
            Put(extra, 8, 2);
            Put(extra, e.Offset, 8);
        }
        Put(dir, kCentralEntry, 4);
        Put(dir, far ? 45 : 20, 2);  // made by
        Put(dir, far ? 45 : 20, 2);  // needed
        Put(dir, kHasDescriptor | kUtf8Names, 2);
        Put(dir, kDeflated, 2);
        Put(dir, 0, 2);
        Put(dir, kDate1980, 2);
        Put(dir, e.Crc, 4);
        Put(dir, e.Packed, 4);
        Put(dir, e.Size, 4);
        Put(dir, e.Name.size(), 2);
        Put(dir, extra.size(), 2);
        Put(dir, 0, 2);  // comment
        Put(dir, 0, 2);  // disk
        Put(dir, 0, 2);  // internal attributes
        Put(dir, 0, 4);  // external attributes
        // For a far entry, 0xFFFFFFFF in the 4-byte offset sends readers to the 8-byte offset in
        // the extra field.
        Put(dir, far ? kMax32 : e.Offset, 4);
        dir += e.Name;
        dir += extra;
        // The directory goes out in chunks once it reaches 64 KiB, so its memory stays bounded
        // however many entries there are.
        if (dir.size() >= (1u << 16)) {
            Emit(dir);
            dir.clear();
        }
    }
    Emit(dir);
    const std::uint64_t size = offset_ - start;
    std::string end;
    // A count of 0xFFFF already counts as large, because the classic record uses that value to
    // mean the count is in the large record.
    const bool large = start >= kMax32 || size >= kMax32 || entries_.size() >= 0xFFFF;
    if (large) {
        // Nothing of `end` has been emitted yet, so offset_ is where the large-archive end record
        // will start; the locator points back to it.
        const std::uint64_t at = offset_;
        Put(end, kEnd64, 4);
        // Size of the record after this field: 2+2+4+4+8+8+8+8 = 44 bytes.
        Put(end, 44, 8);
        Put(end, 45, 2);
        Put(end, 45, 2);
        Put(end, 0, 4);
        Put(end, 0, 4);
        Put(end, entries_.size(), 8);
        Put(end, entries_.size(), 8);
        Put(end, size, 8);
        Put(end, start, 8);
        Put(end, kEnd64Locator, 4);
        Put(end, 0, 4);
        Put(end, at, 8);
        Put(end, 1, 4);
    }
    Put(end, kEnd, 4);
    Put(end, 0, 4);
    // In a large archive, the classic fields carry all-ones values so readers take the figures
    // from the large record.
    Put(end, large ? 0xFFFF : entries_.size(), 2);
    Put(end, large ? 0xFFFF : entries_.size(), 2);
    Put(end, large ? kMax32 : size, 4);
    Put(end, large ? kMax32 : start, 4);
    Put(end, 0, 2);
    Emit(end);
}

} // namespace vantaro
