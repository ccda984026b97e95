// The in-memory copy of a query result: column descriptions and every row, stored column by column
// in compact cells, so that moving around a large result and keeping bookmarks cost nothing.
#pragma once

#include "db/FieldType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantaro {

struct TColumnInfo {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;      // defined size of text columns; digits after the point for decimals
    int Precision = 0; // total digits of decimals, when the driver says
};

// How one stored value is held. Date-time values are kept as Float days; blobs as Text bytes.
enum class TCellTag : std::uint8_t { Null, Int, Float, Text };

struct TCell {
    TCellTag Tag = TCellTag::Null;
    std::int64_t Int = 0;
    double Float = 0;
    std::string_view Text;
};

class TResultSet {
public:
    void AddColumn(TColumnInfo info);
    std::vector<TColumnInfo>& Columns() { return columns_; }
    const std::vector<TColumnInfo>& Columns() const { return columns_; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    std::size_t RowCount() const { return rows_; }

    // A row is filled by one Put per column, in column order, then EndRow.
    void PutNull(int col);
    void PutInt(int col, std::int64_t v);
    void PutFloat(int col, double v);
    void PutText(int col, std::string_view v);
    void EndRow() { ++rows_; }

    TCell Get(int col, std::size_t row) const;
    TCellTag TagAt(int col, std::size_t row) const { return Get(col, row).Tag; }

    // Which kinds of values a column received, as bits (1 << TCellTag); lets computed columns take
    // a type from their values.
    unsigned SeenTags(int col) const { return data_[col].Seen; }
    // Longest text of the column, in the GB2312 byte count the grid's column fit uses.
    int LongestText(int col) const { return data_[col].Longest; }
    // True when every Int value of the column fits 32 bits.
    bool IntsFit32(int col) const { return data_[col].Fits32; }

    void Clear();

private:
    // Cells are stored in blocks that never move once allocated, so a growing result is never copied
    // again. A block keeps 4-byte slots while its values fit them (32-bit integers, amounts in whole
    // hundredths, texts of up to 4 bytes) and turns to 8-byte slots at the first value that does not.
    static constexpr std::size_t kBlockShift = 10;
    static constexpr std::size_t kBlockRows = std::size_t(1) << kBlockShift;
    // How a cell is stored: the public tags; then, in 4-byte slots only, a 32-bit integer and an
    // amount in hundredths; then texts held in the slot itself, by their length.
    enum : std::uint8_t { kStoredNull, kStoredInt, kStoredFloat, kStoredText, kStoredInt32, kStoredCents, kStoredShort0 };
    static constexpr std::size_t kShortMax = 8;       // in an 8-byte slot
    static constexpr std::size_t kNarrowShortMax = 4; // in a 4-byte slot
    struct Block {
        std::uint8_t Tags[kBlockRows];
        // Exactly one is set. Wide: integer, double bits, short text bytes, or chunk and offset.
        std::unique_ptr<std::uint32_t[]> Narrow;
        std::unique_ptr<std::uint64_t[]> Wide;
    };
    struct ColumnData {
        std::vector<std::unique_ptr<Block>> Blocks;
        // Longer texts, each as a 4-byte length then the bytes, in chunks that are never moved once
        // written (growing one buffer would copy every text again and again).
        std::vector<std::unique_ptr<char[]>> Chunks;
        std::size_t ChunkUsed = 0, ChunkSize = 0;
        // Where each distinct longer text of the column stands, so that a value met again (a
        // department, a diagnosis) is stored once. Given up when the column proves to hold many
        // distinct values.
        std::unique_ptr<std::unordered_map<std::string_view, std::uint64_t>> Stored =
            std::make_unique<std::unordered_map<std::string_view, std::uint64_t>>();
        unsigned Seen = 0;
        int Longest = 0;
        bool Fits32 = true;
        bool StartWide = false; // the last block needed 8-byte slots: the next starts with them
    };
    // The block of the row being filled, made when the row starts one.
    Block& RowBlock(ColumnData& c);
    // Puts the cell of the row being filled in column `c`: in a 4-byte slot where the block still has
    // them, else in its 8-byte form.
    void PutNarrow(ColumnData& c, std::uint8_t tag, std::uint32_t value);
    void PutWide(ColumnData& c, std::uint8_t tag, std::uint64_t value);
    // Turns a block's first `filled` cells to 8-byte slots.
    static void Widen(Block& b, std::size_t filled);
    // A cell of a 4-byte slot in its 8-byte form.
    static void ToWide(std::uint8_t& tag, std::uint64_t& slot, std::uint32_t value);
    std::vector<TColumnInfo> columns_;
    std::vector<ColumnData> data_;
    std::size_t rows_ = 0;
};

} // namespace vantaro
