/*
 * Tests the data dictionary's persistence and lookup. Its three name=value lists (variables,
 * aliases, band sources) are saved and loaded through a binary stream or a file, and an older
 * item-based layout is read too. Damaged streams must be refused, and datasets and fields are
 * resolved through aliases, disabled-set patterns and a fake report context. CurrentStream builds
 * the current layout by hand so a test can choose the marker and the list contents. Names flattens
 * a list so lists compare by order and value, and a dictionary that checks aliases against real
 * fields needs Context set before loading.
 */
#include "report/script/DataDictionary.h"

#include "FakeReport.h"
#include "base/BinaryStream.h"
#include "base/Error.h"
#include "base/File.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vantaro;
using namespace vantaro::testing;

namespace {

// Flattens a list into "name=value" strings in list order, so a comparison also checks order and
// values; a variable "Total" holding "1+1" gives "Total=1+1".
std::vector<std::string> Names(const TfrVariables& l)
{
    std::vector<std::string> r;
    for (int i = 0; i < l.Count(); ++i)
        r.push_back(l.Name(i) + "=" + l.Value(i).ToString());
    return r;
}

// Writes the current layout by hand: a 16-bit marker, then a 32-bit count and that many name and
// value strings for each list. This lets a test pick any marker, independent of what SaveToStream
// writes.
std::string CurrentStream(std::int16_t marker, const std::vector<std::pair<std::string, std::string>>& vars,
                          const std::vector<std::pair<std::string, std::string>>& aliases,
                          const std::vector<std::pair<std::string, std::string>>& sources)
{
    BinaryWriter w;
    w.WriteInt16(marker);
    // Iterating over pointers keeps the fixed order variables, aliases, band sources, which the
    // loader reads back in the same order.
    for (const auto* list : {&vars, &aliases, &sources}) {
        w.WriteInt32(static_cast<std::int32_t>(list->size()));
        for (const auto& [n, v] : *list) {
            w.WriteString(n);
            w.WriteString(v);
        }
    }
    return w.Take();
}

} // namespace

TEST(TfrDataDictionary, StreamRoundTrip)
{
    TfrDataDictionary d;
    // In memory a leading blank marks a category, as the category test shows, so this round trip
    // covers a category and non-ASCII names.
    d.VarList.SetVar(" 病人", Variant(""));
    d.VarList.SetVar("姓名", Variant("Query1.\"Name\""));
    d.VarList.SetVar("金额", Variant("[Price] * [Qty]"));
    d.AliasList.SetVar("Query1", Variant("病人表"));
    d.AliasList.SetVar("Query1.Secret", Variant(""));
    d.BandSourceList.SetVar("frDBDataSet1", Variant("明细"));
    BinaryWriter w;
    d.SaveToStream(w);
    // Only the leading marker bytes are pinned, not the whole encoding.
    EXPECT_EQ(w.Data().substr(0, 2), std::string("\xFE\xFF", 2));

    TfrDataDictionary e;
    BinaryReader r(w.Data());
    e.LoadFromStream(r);
    // Load must consume exactly what save wrote, or a reader after it would start mid-record.
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(Names(e.VarList), Names(d.VarList));
    EXPECT_EQ(Names(e.AliasList), Names(d.AliasList)); // -2 keeps empty aliases
    EXPECT_EQ(Names(e.BandSourceList), Names(d.BandSourceList));
}

TEST(TfrDataDictionary, MarkerMinusOneDropsUnresolvedEmptyAliases)
{
    FakeDataset q;
    q.Add("Name", Variant("x"));
    FakeContext ctx;
    ctx.AddDataset("Query1", &q);
    TfrDataDictionary d;
    d.Context = &ctx;
    // Under marker -1 an empty alias survives only if it names a field the context really has
    // (Query1.Name stays, Query1.Gone goes). Non-empty aliases stay, and band sources with an
    // empty value are dropped.
    std::string s = CurrentStream(-1, {{" Cat", ""}},
                                  {{"Query1.Name", ""}, {"Query1.Gone", ""}, {"Query1.Kept", "保留"}},
                                  {{"frDBDataSet1", ""}, {"frDBDataSet2", "B"}});
    BinaryReader r(s);
    d.LoadFromStream(r);
    EXPECT_EQ(Names(d.AliasList), (std::vector<std::string>{"Query1.Name=", "Query1.Kept=保留"}));
    EXPECT_EQ(Names(d.BandSourceList), std::vector<std::string>{"frDBDataSet2=B"});
}

TEST(TfrDataDictionary, CategoryConventionIsTurnedOver)
{
    TfrDataDictionary d;
    // Category marking is flipped on load. "Cat" without a blank becomes the category " Cat", and
    // " Total" loses its blank and becomes a variable under that category, as CategoryList and
    // VariablesOf then show.
    std::string s = CurrentStream(-2, {{"Cat", ""}, {" Total", "1+1"}}, {}, {});
    BinaryReader r(s);
    d.LoadFromStream(r);
    EXPECT_EQ(Names(d.VarList), (std::vector<std::string>{" Cat=", "Total=1+1"}));
    EXPECT_EQ(d.CategoryList(), std::vector<std::string>{"Cat"});
    EXPECT_EQ(d.VariablesOf("Cat"), std::vector<std::string>{"Total"});
}

TEST(TfrDataDictionary, OldestLayout)
{
    // The version goes to both WriteStringList and LoadFromStream, so the string list is encoded
    // and decoded the same way for each version.
    for (int version : {21, 24}) {
        BinaryWriter w;
        // Item count, then each item as a kind byte, a 32-bit index and three short strings:
        // dataset, field and name.
        w.WriteInt32(4);
        auto item = [&](std::uint8_t kind, std::int32_t index, const char* ds, const char* field, const char* name) {
            w.WriteByte(kind);
            w.WriteInt32(index);
            w.WriteShortString(ds);
            w.WriteShortString(field);
            w.WriteShortString(name);
        };
        // Traced by the expectations below: a kind 1 item loads as the field reference
        // Query1."Amount", kind 2 index 0 as PAGE#, and kind 2 index 1 takes its field text as an
        // expression. A kind 3 item loads with an empty value.
        item(1, 0, "Query1", "Amount", "Total");
        item(2, 0, "", "", "Page");
        item(2, 1, "", "[A] + 1", "Expr");
        item(3, 0, "", "", "Odd");
        // The string list fixes the final order. Unblanked names become categories (" Money", "
        // Misc"), and blanked names become variables valued from the item of the same name. A name
        // with no item, " Nothing", gets an empty value.
        w.WriteStringList({"Money", " Total", " Expr", "Misc", " Page", " Odd", " Nothing"}, version);
        TfrDataDictionary d;
        BinaryReader r(w.Data());
        d.LoadFromStream(r, version);
        EXPECT_EQ(Names(d.VarList), (std::vector<std::string>{" Money=", "Total=Query1.\"Amount\"", "Expr=[A] + 1",
                                                              " Misc=", "Page=PAGE#", "Odd=", "Nothing="}))
            << version;
        // This layout carries no alias section, so aliases stay empty.
        EXPECT_EQ(d.AliasList.Count(), 0);
    }
}

TEST(TfrDataDictionary, DamagedStreamsFailCleanly)
{
    std::string good = CurrentStream(-2, {{"A", "1"}, {"B", "2"}}, {{"Q", "q"}}, {});
    // Each entry must throw: empty input, a lone byte, the good stream cut by one byte or
    // mid-list, huge or negative counts with no data, and a short old-layout stream.
    std::vector<std::string> bad = {
        "",
        "\xFE",
        good.substr(0, good.size() - 1),
        good.substr(0, 9),
        CurrentStream(-2, {}, {}, {}).substr(0, 2) + std::string("\xFF\xFF\xFF\x7F", 4), // count 2^31-1, no data
        CurrentStream(-2, {}, {}, {}).substr(0, 2) + std::string("\xFF\xFF\xFF\xFF", 4), // count -1
        std::string("\x05\x00\x00\x00\x01", 5),                                          // old layout, cut short
    };
    for (const std::string& s : bad) {
        TfrDataDictionary d;
        // The preloaded variable shows that a failed load leaves the lists empty, keeping neither
        // old entries nor a half-read set.
        d.VarList.SetVar("Old", Variant("1"));
        BinaryReader r(s);
        EXPECT_THROW(d.LoadFromStream(r), Error) << s.size();
        EXPECT_EQ(d.VarList.Count(), 0);
        EXPECT_EQ(d.AliasList.Count(), 0);
    }
}

TEST(TfrDataDictionary, Files)
{
    const vantaro::test::TempFolder folder("vantaro-script-dict");
    const std::string path = folder / "dict.frd";
    TfrDataDictionary d;
    d.VarList.SetVar(" 分类", Variant(""));
    d.VarList.SetVar("变量", Variant("1 + 2"));
    d.SaveToFile(path);
    std::string bytes = ReadFileBytes(path);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], '\x18');
    EXPECT_NE(bytes.find("\xB7\xD6\xC0\xE0"), std::string::npos); // "分类" in GB2312
    TfrDataDictionary e;
    e.LoadFromFile(path);
    EXPECT_EQ(Names(e.VarList), Names(d.VarList));
}

TEST(TfrDataDictionary, NamesAndLists)
{
    // The split is at the last dot outside quotes, and quotes are stripped from the field, so
    // "Query1.\"a.b\"" gives Query1 and a.b. A fully quoted text has no such dot and stays whole
    // as the dataset part, with an empty field.
    EXPECT_EQ(TfrDataDictionary::SplitFieldRef("Query1.\"a.b\""), std::make_pair(std::string("Query1"), std::string("a.b")));
    EXPECT_EQ(TfrDataDictionary::SplitFieldRef("Form1.Query1.Name"),
              std::make_pair(std::string("Form1.Query1"), std::string("Name")));
    EXPECT_EQ(TfrDataDictionary::SplitFieldRef("\"x.y\""), std::make_pair(std::string("\"x.y\""), std::string()));

    FakeDataset q, t, m;
    q.Add("Name", Variant("x"));
    q.Add("Secret", Variant("s"));
    q.Add("Age", Variant(1));
    FakeContext ctx;
    ctx.AddDataset("Query1", &q);
    ctx.AddDataset("Qry", &t);
    ctx.AddDataset("Table1", &t);
    ctx.AddDataset("Module1.Main", &m);
    TfrDataDictionary d;
    d.Context = &ctx;
    // Disabled-set patterns: "Q*" disables Query1 and Qry but not qry or Table1. DatasetList omits
    // disabled sets and returns the rest sorted.
    d.DisabledSets = {"Q*"};
    EXPECT_TRUE(d.IsDisabled("Query1"));
    EXPECT_TRUE(d.IsDisabled("Qry"));
    EXPECT_TRUE(d.IsDisabled("q"));
    EXPECT_FALSE(d.IsDisabled("qry")); // the prefix compares with case
    EXPECT_FALSE(d.IsDisabled("Table1"));
    EXPECT_EQ(d.DatasetList(), (std::vector<std::string>{"Module1.Main", "Table1"}));

    d.DisabledSets.clear();
    // Once aliases exist, DatasetList lists only datasets with an alias entry, showing the alias
    // or, when it is empty, the real name. FieldList hides a field whose alias is empty (Secret)
    // but shows an unaliased field (Age) under its own name.
    d.AliasList.SetVar("Query1", Variant("病人"));
    d.AliasList.SetVar("Table1", Variant(""));
    d.AliasList.SetVar("Query1.Name", Variant("姓名"));
    d.AliasList.SetVar("Query1.Secret", Variant(""));
    EXPECT_EQ(d.DatasetList(), (std::vector<std::string>{"Table1", "病人"}));
    EXPECT_EQ(d.FieldList("病人"), (std::vector<std::string>{"姓名", "Age"}));
    EXPECT_EQ(d.RealDatasetName("病人"), "Query1");
    EXPECT_EQ(d.RealFieldName("姓名"), "Name");
    EXPECT_EQ(d.AliasOf("Query1"), "病人");
    EXPECT_EQ(d.AliasOf("Table1"), "Table1");

    // Three- and four-part references go through forms and sub-components.
    TfrCacheItem item = d.ResolveFieldRef("Module1.Main.\"Name\"", nullptr, &ctx);
    // The dataset is found through the two-part path, but the field lookup fails, so no field is
    // set.
    EXPECT_TRUE(item.field.empty()); // Main has no field Name
    m.Add("Name", Variant("m"));
    // With the field now present, the same reference resolves to m through the form path
    // Module1.Main.
    item = d.ResolveFieldRef("Module1.Main.\"Name\"", nullptr, &ctx);
    EXPECT_EQ(item.dataset, &m);
    EXPECT_EQ(item.field, "Name");
}
