/*
 * Holds TResultSet's rows column by column: each Put writes the cell of the row being filled
 * (index rows_) into that column's 1024-row blocks, and Get decodes a cell back into a TCell. A
 * block starts with 4-byte slots and is widened in place when a value needs 8 bytes, converting
 * the cells before it. Texts of up to 8 bytes stay in the slot; longer ones go into per-column
 * chunks, with a map that stores repeated values once.
 */
#include "db/ResultSet.h"

#include "base/Codec.h"

#include <cmath>
#include <cstring>

namespace vantaro {

void TResultSet::AddColumn(TColumnInfo info)
{
    // data_[i] holds column i; a column added after rows exist has no blocks for them.
    columns_.push_back(std::move(info));
    data_.emplace_back();
}

namespace {

std::uint64_t DoubleBits(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// An amount that is exactly a whole number of hundredths reads back bit for bit from them.
bool AsCents(double v, std::int32_t& cents)
{
    const double r = std::nearbyint(v * 100);
    // For 12.34, r is 1234 and 1234/100 gives back 12.34, so it fits; 0.1+0.2 gives r 30, but 0.3
    // differs from v. NaN and -0.0 are refused.
    if (!(std::fabs(r) < 2147483647.0) || r / 100 != v || (v == 0 && std::signbit(v)))
        return false;
    cents = static_cast<std::int32_t>(r);
    return true;
}

} // namespace

TResultSet::Block& TResultSet::RowBlock(ColumnData& c)
{
    // Row 1500 lands in block 1 (1500 >> 10) at slot 476.
    const std::size_t index = rows_ >> kBlockShift;
    // Only one block is appended, so this relies on each column getting one Put for every row.
    if (c.Blocks.size() <= index) {
        auto b = std::make_unique_for_overwrite<Block>();
        if (c.StartWide)
            b->Wide = std::make_unique_for_overwrite<std::uint64_t[]>(kBlockRows);
        else
            b->Narrow = std::make_unique_for_overwrite<std::uint32_t[]>(kBlockRows);
        c.Blocks.push_back(std::move(b));
    }
    return *c.Blocks[index];
}

void TResultSet::ToWide(std::uint8_t& tag, std::uint64_t& slot, std::uint32_t v)
{
    switch (tag) {
    case kStoredInt32:
        tag = kStoredInt;
        // Sign-extends: -5, held as 0xFFFFFFFB, becomes the int64 -5, and the tag changes to
        // match.
        slot = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v)));
        break;
    case kStoredCents:
        tag = kStoredFloat;
        slot = DoubleBits(static_cast<std::int32_t>(v) / 100.0);
        break;
    default: // null, or a short text whose bytes move along
        slot = v;
        break;
    }
}

void TResultSet::Widen(Block& b, std::size_t filled)
{
    auto wide = std::make_unique_for_overwrite<std::uint64_t[]>(kBlockRows);
    // Only the cells already put are converted; their tags are rewritten in place.
    for (std::size_t i = 0; i < filled; ++i)
        ToWide(b.Tags[i], wide[i], b.Narrow[i]);
    b.Narrow.reset();
    b.Wide = std::move(wide);
}

void TResultSet::PutNarrow(ColumnData& c, std::uint8_t tag, std::uint32_t value)
{
    Block& b = RowBlock(c);
    const std::size_t at = rows_ & (kBlockRows - 1);
    b.Tags[at] = tag;
    // In an already widened block, ToWide stores the 8-byte form and may change the tag.
    if (b.Narrow)
        b.Narrow[at] = value;
    else
        ToWide(b.Tags[at], b.Wide[at], value);
}

void TResultSet::PutWide(ColumnData& c, std::uint8_t tag, std::uint64_t value)
{
    Block& b = RowBlock(c);
    const std::size_t at = rows_ & (kBlockRows - 1);
    // StartWide is never cleared, so after the first widening every later block of the column
    // starts wide.
    if (b.Narrow) {
        Widen(b, at);
        c.StartWide = true;
    }
    b.Tags[at] = tag;
    b.Wide[at] = value;
}

void TResultSet::PutNull(int col)
{
    ColumnData& c = data_[col];
    PutNarrow(c, kStoredNull, 0);
    c.Seen |= 1u << unsigned(TCellTag::Null);
}

void TResultSet::PutInt(int col, std::int64_t v)
{
    ColumnData& c = data_[col];
    c.Seen |= 1u << unsigned(TCellTag::Int);
    // One value outside int32 clears Fits32 for the column.
    if (v < INT32_MIN || v > INT32_MAX) {
        c.Fits32 = false;
        PutWide(c, kStoredInt, static_cast<std::uint64_t>(v));
    } else {
        PutNarrow(c, kStoredInt32, static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
    }
}

void TResultSet::PutFloat(int col, double v)
{
    ColumnData& c = data_[col];
    c.Seen |= 1u << unsigned(TCellTag::Float);
    std::int32_t cents;
    if (AsCents(v, cents))
        PutNarrow(c, kStoredCents, static_cast<std::uint32_t>(cents));
    else
        PutWide(c, kStoredFloat, DoubleBits(v));
}

void TResultSet::PutText(int col, std::string_view v)
{
    constexpr std::size_t kChunk = 256 * 1024;
    constexpr std::size_t kDistinctKept = 65536;
    ColumnData& c = data_[col];
    c.Seen |= 1u << unsigned(TCellTag::Text);
    int n = static_cast<int>(GbLength(v));
    if (n > c.Longest)
        c.Longest = n;
    const auto tag = static_cast<std::uint8_t>(kStoredShort0 + v.size());
    if (v.size() <= kNarrowShortMax) {
        std::uint32_t bytes = 0;
        // An empty view may have a null data pointer; the slot stays 0.
        if (!v.empty())
            std::memcpy(&bytes, v.data(), v.size());
        PutNarrow(c, tag, bytes);
        return;
    }
    if (v.size() <= kShortMax) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, v.data(), v.size());
        PutWide(c, tag, bytes);
        return;
    }
    // A repeated long text reuses the earlier slot instead of storing new bytes.
    if (c.Stored) {
        if (const auto it = c.Stored->find(v); it != c.Stored->end()) {
            PutWide(c, kStoredText, it->second);
            return;
        }
    }
    const std::size_t need = v.size() + 4;
    // A new chunk is at least 256 KiB, or the text's own size when larger; the rest of the old
    // chunk stays unused.
    if (c.Chunks.empty() || c.ChunkSize - c.ChunkUsed < need) {
        c.ChunkSize = need > kChunk ? need : kChunk;
        c.Chunks.push_back(std::make_unique_for_overwrite<char[]>(c.ChunkSize));
        c.ChunkUsed = 0;
    }
    char* at = c.Chunks.back().get() + c.ChunkUsed;
    auto len = static_cast<std::uint32_t>(v.size());
    std::memcpy(at, &len, 4);
    std::memcpy(at + 4, v.data(), v.size());
    // The chunk index goes above bit 40 and the offset below it: offset 1000 of chunk 3 gives (3
    // << 40) | 1000.
    const std::uint64_t slot = (static_cast<std::uint64_t>(c.Chunks.size() - 1) << 40) | c.ChunkUsed;
    PutWide(c, kStoredText, slot);
    c.ChunkUsed += need;
    // Keys view bytes inside the chunk, which never moves; at 65536 distinct texts the next new
    // one drops the map for good.
    if (c.Stored) {
        if (c.Stored->size() < kDistinctKept)
            c.Stored->emplace(std::string_view(at + 4, v.size()), slot);
        else
            c.Stored.reset();
    }
}

TCell TResultSet::Get(int col, std::size_t row) const
{
    const ColumnData& c = data_[col];
    // row must already have been put; nothing checks bounds.
    const Block& b = *c.Blocks[row >> kBlockShift];
    const std::size_t at = row & (kBlockRows - 1);
    const std::uint8_t tag = b.Tags[at];
    TCell cell;
    if (b.Narrow) {
        const std::uint32_t& slot = b.Narrow[at];
        switch (tag) {
        case kStoredNull:
            break;
        case kStoredInt32:
            cell.Tag = TCellTag::Int;
            cell.Int = static_cast<std::int32_t>(slot);
            break;
        case kStoredCents:
            cell.Tag = TCellTag::Float;
            cell.Float = static_cast<std::int32_t>(slot) / 100.0;
            break;
        default:
            // The bytes stay where they are: blocks never move.
            cell.Tag = TCellTag::Text;
            cell.Text = std::string_view(reinterpret_cast<const char*>(&slot), tag - kStoredShort0);
            break;
        }
        return cell;
    }
    const std::uint64_t& slot = b.Wide[at];
    switch (tag) {
    case kStoredNull:
        break;
    case kStoredInt:
        cell.Tag = TCellTag::Int;
        cell.Int = static_cast<std::int64_t>(slot);
        break;
    case kStoredFloat:
        cell.Tag = TCellTag::Float;
        std::memcpy(&cell.Float, &slot, sizeof cell.Float);
        break;
    case kStoredText: {
        cell.Tag = TCellTag::Text;
        // Unpacks PutText's slot, then reads the 4-byte length before the bytes.
        const char* p = c.Chunks[slot >> 40].get() + (slot & ((std::uint64_t(1) << 40) - 1));
        std::uint32_t len;
        std::memcpy(&len, p, 4);
        cell.Text = std::string_view(p + 4, len);
        break;
    }
    default:
        cell.Tag = TCellTag::Text;
        cell.Text = std::string_view(reinterpret_cast<const char*>(&slot), tag - kStoredShort0);
        break;
    }
    return cell;
}

void TResultSet::Clear()
{
    // Frees every block and chunk, so text views taken from Get no longer hold.
    columns_.clear();
    data_.clear();
    rows_ = 0;
}

} // namespace vantaro
