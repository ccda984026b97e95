// The in-memory result gives back every value exactly as it was put, however it chose to store it
// (narrow or wide slots, texts in the slot, a text met again stored once) and wherever in the blocks
// the value fell.
#include "db/ResultSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vantaro {
namespace {

struct Value {
    TCellTag tag;
    std::int64_t i = 0;
    double f = 0;
    std::string text;
};

void Put(TResultSet& r, int col, const Value& v)
{
    switch (v.tag) {
    case TCellTag::Null: r.PutNull(col); break;
    case TCellTag::Int: r.PutInt(col, v.i); break;
    case TCellTag::Float: r.PutFloat(col, v.f); break;
    case TCellTag::Text: r.PutText(col, v.text); break;
    }
}

void ExpectSame(const TCell& got, const Value& want, std::size_t row)
{
    ASSERT_EQ(got.Tag, want.tag) << "row " << row;
    switch (want.tag) {
    case TCellTag::Null: break;
    case TCellTag::Int: EXPECT_EQ(got.Int, want.i) << "row " << row; break;
    case TCellTag::Float: {
        // Bit for bit: -0.0, NaN and amounts that are not whole hundredths included.
        std::uint64_t a, b;
        std::memcpy(&a, &got.Float, 8);
        std::memcpy(&b, &want.f, 8);
        EXPECT_EQ(a, b) << "row " << row << ": " << got.Float << " for " << want.f;
        break;
    }
    case TCellTag::Text: EXPECT_EQ(got.Text, want.text) << "row " << row; break;
    }
}

TEST(ResultSet, EveryValueReadsBackAsPutWhereverItFalls)
{
    const std::vector<Value> kinds = {
        {TCellTag::Null},
        {TCellTag::Int, 0},
        {TCellTag::Int, -1},
        {TCellTag::Int, INT32_MAX},
        {TCellTag::Int, INT32_MIN},
        {TCellTag::Int, std::int64_t(INT32_MAX) + 1},
        {TCellTag::Int, std::numeric_limits<std::int64_t>::min()},
        {TCellTag::Float, 0, 12.34},
        {TCellTag::Float, 0, -0.01},
        {TCellTag::Float, 0, 0.0},
        {TCellTag::Float, 0, -0.0},
        {TCellTag::Float, 0, 0.1 + 0.2},
        {TCellTag::Float, 0, 21474836.47},
        {TCellTag::Float, 0, 21474836.48},
        {TCellTag::Float, 0, 46000.541666666664},
        {TCellTag::Float, 0, std::nan("")},
        {TCellTag::Float, 0, -std::numeric_limits<double>::infinity()},
        {TCellTag::Text, 0, 0, ""},
        {TCellTag::Text, 0, 0, "男"},
        {TCellTag::Text, 0, 0, "abcd"},
        {TCellTag::Text, 0, 0, "abcde"},
        {TCellTag::Text, 0, 0, "初诊"},
        {TCellTag::Text, 0, 0, std::string("a\0b", 3)},
        {TCellTag::Text, 0, 0, "张三丰"},
        {TCellTag::Text, 0, 0, "上呼吸道感染"},
        {TCellTag::Text, 0, 0, std::string(300000, 'x')},
    };
    // Column 0 cycles through every kind, so each meets narrow and wide blocks at every offset;
    // column 1 holds cents only until a wide value arrives mid-block, late in the result; column 2
    // repeats a few long texts and then gives more distinct ones than are ever looked up again.
    TResultSet r;
    for (int c = 0; c < 3; ++c)
        r.AddColumn({"c" + std::to_string(c)});
    const std::size_t rows = 80000;
    std::vector<std::vector<Value>> want(3);
    for (std::size_t i = 0; i < rows; ++i) {
        const Value a = kinds[(i * 7) % kinds.size()];
        const Value b = i == 5000 ? Value{TCellTag::Float, 0, 1.0 / 3} : Value{TCellTag::Float, 0, (i % 1000) / 100.0};
        const Value t = i < 10000 ? Value{TCellTag::Text, 0, 0, "诊断名称" + std::to_string(i % 5)}
                                  : Value{TCellTag::Text, 0, 0, "门诊号MZ" + std::to_string(i)};
        Put(r, 0, a);
        Put(r, 1, b);
        Put(r, 2, t);
        r.EndRow();
        want[0].push_back(a);
        want[1].push_back(b);
        want[2].push_back(t);
    }
    ASSERT_EQ(r.RowCount(), rows);
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < rows; ++i) {
            ExpectSame(r.Get(c, i), want[c][i], i);
            ASSERT_EQ(r.TagAt(c, i), want[c][i].tag);
            if (::testing::Test::HasFailure())
                return;
        }
    EXPECT_FALSE(r.IntsFit32(0));
    EXPECT_EQ(r.LongestText(0), 300000);
}

} // namespace
} // namespace vantaro
