#include "db/ResultSet.h"

#include "base/Codec.h"

#include <cstring>

namespace vantaro {

void TResultSet::AddColumn(TColumnInfo info)
{
    columns_.push_back(std::move(info));
    data_.emplace_back();
}

void TResultSet::PutNull(int col)
{
    ColumnData& c = data_[col];
    c.Tags.push_back(TCellTag::Null);
    c.Slots.push_back(0);
    c.Seen |= 1u << unsigned(TCellTag::Null);
}

void TResultSet::PutInt(int col, std::int64_t v)
{
    ColumnData& c = data_[col];
    c.Tags.push_back(TCellTag::Int);
    c.Slots.push_back(static_cast<std::uint64_t>(v));
    c.Seen |= 1u << unsigned(TCellTag::Int);
    if (v < INT32_MIN || v > INT32_MAX)
        c.Fits32 = false;
}

void TResultSet::PutFloat(int col, double v)
{
    ColumnData& c = data_[col];
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    c.Tags.push_back(TCellTag::Float);
    c.Slots.push_back(bits);
    c.Seen |= 1u << unsigned(TCellTag::Float);
}

void TResultSet::PutText(int col, std::string_view v)
{
    constexpr std::size_t kChunk = 256 * 1024;
    ColumnData& c = data_[col];
    const std::size_t need = v.size() + 4;
    if (c.Chunks.empty() || c.ChunkSize - c.ChunkUsed < need) {
        c.ChunkSize = need > kChunk ? need : kChunk;
        c.Chunks.push_back(std::make_unique_for_overwrite<char[]>(c.ChunkSize));
        c.ChunkUsed = 0;
    }
    char* at = c.Chunks.back().get() + c.ChunkUsed;
    auto len = static_cast<std::uint32_t>(v.size());
    std::memcpy(at, &len, 4);
    if (!v.empty())
        std::memcpy(at + 4, v.data(), v.size());
    c.Tags.push_back(TCellTag::Text);
    c.Slots.push_back((static_cast<std::uint64_t>(c.Chunks.size() - 1) << 40) | c.ChunkUsed);
    c.ChunkUsed += need;
    c.Seen |= 1u << unsigned(TCellTag::Text);
    int n = static_cast<int>(GbLength(v));
    if (n > c.Longest)
        c.Longest = n;
}

TCell TResultSet::Get(int col, std::size_t row) const
{
    const ColumnData& c = data_[col];
    TCell cell;
    cell.Tag = c.Tags[row];
    std::uint64_t slot = c.Slots[row];
    switch (cell.Tag) {
    case TCellTag::Null:
        break;
    case TCellTag::Int:
        cell.Int = static_cast<std::int64_t>(slot);
        break;
    case TCellTag::Float:
        std::memcpy(&cell.Float, &slot, sizeof cell.Float);
        break;
    case TCellTag::Text: {
        const char* at = c.Chunks[slot >> 40].get() + (slot & ((std::uint64_t(1) << 40) - 1));
        std::uint32_t len;
        std::memcpy(&len, at, 4);
        cell.Text = std::string_view(at + 4, len);
        break;
    }
    }
    return cell;
}

void TResultSet::Clear()
{
    columns_.clear();
    data_.clear();
    rows_ = 0;
}

} // namespace vantaro
