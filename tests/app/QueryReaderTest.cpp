/*
 * Tests the reading of parameter blocks in query text. A block has the form
 * "{fragment<index|tip|key|default|flag>}" and fills the slot at that index. The same file also
 * tests the flattening of query text and the reading of cross-table definitions. The Read helper
 * passes the query name "门诊", which error messages must contain, and records the index of each
 * slot in the order the callback receives them.
 */
#include "app/QueryReader.h"
#include "base/Error.h"

#include <gtest/gtest.h>

using namespace vantaro;

namespace {

int Read(const std::string& text, TSlots& slots, std::vector<int>* looked = nullptr)
{
    // Returns the number of blocks read. The callback gets each slot as it is filled.
    return ReadPlaceholders(text, slots, "门诊", [&](TQryPack& s) {
        if (looked)
            looked->push_back(s.Index);
    });
}

} // namespace

TEST(QueryReader, SlotsFollowTheirIndexNotTheirOrder)
{
    TSlots slots;
    std::vector<int> looked;
    // Index 1 comes first in the text, so the callback sees 1 and then 0, and each block lands in
    // the slot its index names. Fragment is the block without its braces. Name is the text between
    // the angle brackets.
    EXPECT_EQ(Read("select 1 {and a=<1|甲|K1|X|>} {and b=<0|乙|K2||>}", slots, &looked), 2);
    EXPECT_EQ(looked, (std::vector<int>{1, 0}));
    EXPECT_TRUE(slots[0].Used);
    EXPECT_TRUE(slots[1].Used);
    EXPECT_FALSE(slots[2].Used);
    EXPECT_EQ(slots[1].Fragment, "and a=<1|甲|K1|X|>");
    EXPECT_EQ(slots[1].Name, "1|甲|K1|X|");
    EXPECT_EQ(slots[1].Tip, "甲");
    EXPECT_EQ(slots[1].Key, "K1");
    EXPECT_EQ(slots[1].Default, "X");
    EXPECT_EQ(slots[0].Tip, "乙");
    EXPECT_EQ(slots[0].Default, "");
}

// Default and flag are upper-cased, so "[today]" becomes "[TODAY]" and "b" becomes "B". With only
// four fields (row 2), both default and flag are empty. Spaces around tip and key are trimmed.
// Fields past the flag are joined with "|" into it, so "x|y" becomes "X|Y".
TEST(QueryReader, PlaceholderParts)
{
    struct Case {
        const char* text;
        const char* tip;
        const char* key;
        const char* def;
        const char* flag;
    } cases[] = {
        {"{a=<0|Tip|KEY|[today]|b>}", "Tip", "KEY", "[TODAY]", "B"},
        {"{a=<0|Tip|KEY|[TODAY]>}", "Tip", "KEY", "", ""},
        {"{a=<0| Tip | KEY |X|>}", "Tip", "KEY", "X", ""},
        {"{and 日期>=<0|开始时间|RQ|[TODAY] 00:00:00|B>}", "开始时间", "RQ", "[TODAY] 00:00:00", "B"},
        {"{a=<0|t|k|d|x|y>}", "t", "k", "D", "X|Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TSlots slots;
        EXPECT_EQ(Read(c.text, slots), 1);
        EXPECT_EQ(slots[0].Tip, c.tip);
        EXPECT_EQ(slots[0].Key, c.key);
        EXPECT_EQ(slots[0].Default, c.def);
        EXPECT_EQ(slots[0].Flag, c.flag);
    }
}

TEST(QueryReader, RepeatedIndexKeepsTheLastButCountsBoth)
{
    TSlots slots;
    // Both blocks count, but the second overwrites slot 2.
    EXPECT_EQ(Read("{a=<2|first|K||>} {b=<2|second|K||>}", slots), 2);
    EXPECT_EQ(slots[2].Tip, "second");
}

TEST(QueryReader, NoBlocksNoParameters)
{
    TSlots slots;
    EXPECT_EQ(Read("select * from t where a < 3", slots), 0);
    // The slots from the first call are reused here. The empty "{}" ends the reading, so the block
    // after it is not counted.
    EXPECT_EQ(Read("select {} {a=<0|t|k||>}", slots), 0); // an empty block ends the reading
}

TEST(QueryReader, IndexOutsideTheSlotsIsRejectedWithoutTouchingAnySlot)
{
    // Both 8 and -1 lie outside the slots. The blocks before the bad one are already stored and
    // reported, and the bad one writes nothing. Slot 0's earlier Tip stays, so reading does not
    // clear the slots first.
    for (const char* bad : {"8", "-1"}) {
        SCOPED_TRACE(bad);
        TSlots slots;
        slots[0].Tip = "kept";
        std::vector<int> looked;
        const std::string text = std::string("{a=<1|one|K||>} {b=<") + bad + "|bad|K||>}";
        try {
            Read(text, slots, &looked);
            FAIL() << "no error";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("门诊"), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("<") + bad + "|bad|K||>"), std::string::npos) << message;
        }
        EXPECT_EQ(looked, std::vector<int>{1});
        EXPECT_TRUE(slots[1].Used);
        EXPECT_EQ(slots[0].Tip, "kept");
        for (const TQryPack& s : slots)
            EXPECT_NE(s.Tip, "bad");
    }
}

TEST(QueryReader, IndexThatIsNotAnIntegerStopsTheReading)
{
    TSlots slots;
    // The error leaves in place the slot already filled by the earlier block.
    EXPECT_THROW(Read("{a=<0|one|K||>} {b=<x|two|K||>}", slots), Error);
    EXPECT_TRUE(slots[0].Used);
}

TEST(QueryReader, QueryTextFlattensLineBreaksAndTabs)
{
    // Each CRLF and each tab becomes one space, so "*\r\nfrom" reads "* from", and the final CRLF
    // leaves one trailing space.
    EXPECT_EQ(NormalizeQueryText("select *\r\nfrom\tt\r\n"), "select * from t ");
}

TEST(QueryReader, CrossTabDefinition)
{
    EXPECT_TRUE(IsCrossTab("select acrossfield from t"));
    EXPECT_FALSE(IsCrossTab("select * from t"));

    TCrossDef d = ReadCrossDefinition("CROSS t GROUPBY g CASE c SUM s WHERE x=1");
    EXPECT_EQ(d.Table, "t");
    EXPECT_EQ(d.GroupField, "g");
    EXPECT_EQ(d.CaseField, "c");
    EXPECT_EQ(d.SumField, "s");
    EXPECT_EQ(d.Condition, "x=1");

    // The keywords may come in any order and any case, and each value is trimmed.
    d = ReadCrossDefinition("  sum 金额 case MONTH(日期) cross 门诊表 groupby 科室 where 日期>='2003-10-01' ");
    EXPECT_EQ(d.Table, "门诊表");
    EXPECT_EQ(d.GroupField, "科室");
    EXPECT_EQ(d.CaseField, "MONTH(日期)");
    EXPECT_EQ(d.SumField, "金额");
    EXPECT_EQ(d.Condition, "日期>='2003-10-01'");

    // A trailing word that begins with WHERE still leaves the SUM value as "s".
    d = ReadCrossDefinition("CROSS t GROUPBY g CASE c SUM s WHEREVER");
    EXPECT_EQ(d.SumField, "s");
}
