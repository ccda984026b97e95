// The in-memory copy of a query result: column descriptions and every row, stored column by column
// in compact cells, so that moving around a large result and keeping bookmarks cost nothing.
#pragma once

#include "db/FieldType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    TCellTag TagAt(int col, std::size_t row) const { return data_[col].Tags[row]; }

    // Which kinds of values a column received, as bits (1 << TCellTag); lets computed columns take
    // a type from their values.
    unsigned SeenTags(int col) const { return data_[col].Seen; }
    // Longest text of the column, in the GB2312 byte count the grid's column fit uses.
    int LongestText(int col) const { return data_[col].Longest; }
    // True when every Int value of the column fits 32 bits.
    bool IntsFit32(int col) const { return data_[col].Fits32; }

    void Clear();

private:
    struct ColumnData {
        std::vector<TCellTag> Tags;
        std::vector<std::uint64_t> Slots; // integer, double bits, or chunk and offset of a text
        // Text values, each as a 4-byte length then the bytes, in chunks that are never moved
        // once written (growing one buffer would copy every text again and again).
        std::vector<std::unique_ptr<char[]>> Chunks;
        std::size_t ChunkUsed = 0, ChunkSize = 0;
        unsigned Seen = 0;
        int Longest = 0;
        bool Fits32 = true;
    };
    std::vector<TColumnInfo> columns_;
    std::vector<ColumnData> data_;
    std::size_t rows_ = 0;
};

} // namespace vantaro
