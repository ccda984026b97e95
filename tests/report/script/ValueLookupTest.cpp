#include "report/script/ValueLookup.h"

#include "FakeReport.h"
#include "base/Error.h"
#include "report/script/ScriptSession.h"
#include "report/script/Variables.h"

#include <gtest/gtest.h>

using namespace vantaro;
using namespace vantaro::testing;

namespace {

// A report with Query1 (Name, Price, Qty) as the owner's dataset and the current band's dataset.
struct Report {
    // The globals of one test: gone with it, whatever it left set.
    TfrScriptSession session;
    TfrScriptSessionScope bind{session};
    FakeDataset query;
    FakeContext ctx;
    TfrDataDictionary dict;
    TfrParser parser;
    TfrValueLookup lookup;

    Report()
    {
        query.Add("Name", Variant("张三"), TfrFieldKind::String);
        query.Add("Price", Variant(2.5));
        query.Add("Qty", Variant(4));
        ctx.AddDataset("Query1", &query);
        ctx.current = &query;
        dict.Context = &ctx;
        lookup.Context = &ctx;
        lookup.Dictionary = &dict;
        lookup.Script = &session;
        lookup.Parser = &parser;
        lookup.StartPreparation();
    }

    // As a text object resolves a bracket: the whole text is asked as a name first.
    Variant Bracket(const std::string& text)
    {
        lookup.Guard.clear();
        return lookup.GetVariableValue(text);
    }
    std::string ErrorOf(const std::string& text)
    {
        try {
            Bracket(text);
        } catch (const Error& e) {
            return e.what();
        }
        return "no error";
    }
};

} // namespace

TEST(TfrValueLookup, FieldReferenceIsResolvedOnceThenCached)
{
    Report r;
    EXPECT_EQ(r.Bracket("Query1.\"Name\"").ToString(), "张三");
    EXPECT_EQ(r.ctx.lookups, 1);
    r.query.Set("Name", Variant("李四"));
    EXPECT_EQ(r.Bracket("Query1.\"Name\"").ToString(), "李四");
    EXPECT_EQ(r.ctx.lookups, 1);
    EXPECT_EQ(r.query.opened, 1); // the closed dataset was opened once
    // The upper-cased bare form finds the same field.
    EXPECT_EQ(r.parser.Evaluate("Query1.\"Name\"").ToString(), "李四");
    // A plain field name resolves against the current band's dataset.
    EXPECT_EQ(r.Bracket("Qty").ToInt(), 4);
    // Starting a new preparation forgets the cache.
    r.lookup.StartPreparation();
    r.Bracket("Query1.\"Name\"");
    EXPECT_EQ(r.ctx.lookups, 2);
}

TEST(TfrValueLookup, NullFieldsAndDisplayTexts)
{
    Report r;
    r.query.Add("N", Variant::Null(), TfrFieldKind::Other);
    r.query.Add("S", Variant::Null(), TfrFieldKind::String);
    r.query.Add("W", Variant::Null(), TfrFieldKind::WideString);
    r.query.Add("B", Variant::Null(), TfrFieldKind::Boolean);
    r.query.Add("Big", Variant(5.0), TfrFieldKind::LargeInt);
    r.query.fields["BIG"].text = "12345678901";
    r.query.Add("H", Variant(1));
    r.query.fields["H"].hasTextHandler = true;
    r.query.fields["H"].text = "男";

    Variant n = r.Bracket("Query1.N");
    EXPECT_EQ(n.Kind(), VariantKind::Byte);
    EXPECT_EQ(n.ToInt(), 0);
    EXPECT_EQ(r.Bracket("Query1.S").Kind(), VariantKind::String);
    EXPECT_EQ(r.Bracket("Query1.W").ToString(), "");
    Variant b = r.Bracket("Query1.\"B\"");
    ASSERT_TRUE(b.IsBoolean());
    EXPECT_FALSE(b.AsBool());
    EXPECT_EQ(r.Bracket("Query1.Big").ToString(), "12345678901");
    EXPECT_EQ(r.Bracket("H").ToString(), "男");
}

TEST(TfrValueLookup, ChainOrder)
{
    Report r;
    // The application's handler answers first; leaving the value empty passes the name on.
    r.lookup.OnGetValue = [](const std::string& name, Variant& v) {
        if (name == "单位")
            v = Variant("第一医院");
        if (name == "Qty")
            v = Variant(99);
    };
    EXPECT_EQ(r.Bracket("单位").ToString(), "第一医院");
    EXPECT_EQ(r.Bracket("Qty").ToInt(), 99);
    EXPECT_DOUBLE_EQ(r.Bracket("Price").ToDouble(), 2.5);

    // System names: [Page#] reaches "PAGE#" by being evaluated as a bare name.
    r.lookup.PageNo = 2;
    r.lookup.TotalPages = 7;
    r.ctx.line = 5;
    EXPECT_EQ(r.Bracket("Page#").ToInt(), 3);
    EXPECT_EQ(r.Bracket("PAGE#").ToInt(), 3);
    EXPECT_EQ(r.Bracket("TotalPages").ToInt(), 7);
    EXPECT_EQ(r.Bracket("LINE#").ToInt(), 5);
    r.lookup.CurrentValue = Variant("cur");
    EXPECT_EQ(r.Bracket("VALUE").ToString(), "cur");
    EXPECT_TRUE(r.Bracket("DATE").IsDateTime());

    // Globals, interpreter values, object properties and constants.
    GlobalVariables().SetVar("Total", Variant(10));
    EXPECT_EQ(r.Bracket("TOTAL").ToInt(), 10);
    EXPECT_EQ(r.Bracket("FREESPACE").ToInt(), 750);
    FakeObject memo, page, current;
    memo.props["LEFT"] = Variant(12);
    page.props["NAME"] = Variant("Page1");
    current.props["FONT"] = Variant(1);
    current.props["FONT.SIZE"] = Variant(9);
    current.props["TAG"] = Variant(3);
    r.ctx.objects["MEMO1"] = &memo;
    r.ctx.pages.push_back(&page);
    r.ctx.currentObject = &current;
    EXPECT_EQ(r.Bracket("Memo1.Left").ToInt(), 12);
    EXPECT_EQ(r.Bracket("Page1.Name").ToString(), "Page1");
    EXPECT_EQ(r.Bracket("Tag").ToInt(), 3);
    EXPECT_EQ(r.Bracket("Font.Size").ToInt(), 9);
    EXPECT_EQ(r.Bracket("clRed").ToInt(), 0xFF);
    EXPECT_EQ(r.Bracket("clBtnFace").ToInt(), static_cast<std::int32_t>(0x8000000Fu));
    EXPECT_TRUE(r.Bracket("Null").IsNull());
    EXPECT_EQ(r.parser.Evaluate("CRLF").ToString(), "\r\n");

    // Anything else is evaluated as an expression of its own.
    EXPECT_DOUBLE_EQ(r.Bracket("Price * Qty").ToDouble(), 10.0);
    EXPECT_DOUBLE_EQ(r.Bracket("[Query1.\"Price\"] * 2").ToDouble(), 5.0);
}

TEST(TfrValueLookup, UnknownNames)
{
    Report r;
    EXPECT_EQ(r.ErrorOf("Foo"), "符号没定义 \"FOO\"");
    EXPECT_EQ(r.ErrorOf("Query1.\"Missing\""), "符号没定义 \"QUERY1.\"MISSING\"\"");
    // A name with an unclosed quote is still recognised as the same name when it comes back.
    EXPECT_EQ(r.ErrorOf("Query1\"Q"), "符号没定义 \"QUERY1\"Q\"");
    // While aggregates are prepared, an unknown name reads as 0.
    r.lookup.PreparingAggregates = true;
    EXPECT_EQ(r.Bracket("Foo").ToInt(), 0);
}

TEST(TfrValueLookup, DictionaryVariables)
{
    Report r;
    r.dict.VarList.SetVar(" 合计", Variant(""));
    r.dict.VarList.SetVar("Amount", Variant("[Qty] + 1"));
    r.dict.VarList.SetVar("姓名", Variant("Query1.\"Name\""));
    EXPECT_EQ(r.Bracket("Amount").ToInt(), 5);
    r.query.Set("Qty", Variant(10));
    EXPECT_EQ(r.Bracket("Amount").ToInt(), 11); // evaluated at every lookup
    EXPECT_EQ(r.Bracket("姓名").ToString(), "张三");
    int reads = r.query.reads;
    r.Bracket("姓名");
    EXPECT_EQ(r.query.reads, reads + 1); // a field variable reads the field directly

    // A script assignment to the name wins over the dictionary.
    GlobalVariables().SetVar("Amount", Variant(-1));
    EXPECT_EQ(r.Bracket("Amount").ToInt(), -1);
}

TEST(TfrValueLookup, SelfReferringVariablesAreReported)
{
    Report r;
    r.dict.VarList.SetVar("A", Variant("[B] + 1"));
    r.dict.VarList.SetVar("B", Variant("[A] * 2"));
    r.dict.VarList.SetVar("C", Variant("C"));
    EXPECT_NE(r.ErrorOf("A").find("符号没定义"), std::string::npos);
    EXPECT_NE(r.ErrorOf("C").find("符号没定义"), std::string::npos);
    // The lookup is usable afterwards.
    r.dict.VarList.SetVar("B", Variant("2"));
    EXPECT_EQ(r.Bracket("A").ToInt(), 3);
}

TEST(TfrValueLookup, AliasesAndComponentErrors)
{
    Report r;
    r.dict.AliasList.SetVar("Query1", Variant("病人"));
    r.dict.AliasList.SetVar("Query1.Name", Variant("姓名"));
    EXPECT_EQ(r.Bracket("病人.\"姓名\"").ToString(), "张三");

    struct Throwing : FakeContext {
        TfrFieldSource* FindDataset(const std::vector<std::string>&) override { throw Error("no form"); }
    } bad;
    r.lookup.Context = &bad;
    EXPECT_EQ(r.ErrorOf("Form9.Query1.\"Name\""), "Missing Form9.Query1.\"Name\"");
}

TEST(TfrValueLookup, DetachesFromTheParserWhenGone)
{
    TfrParser p;
    {
        TfrValueLookup l;
        l.Parser = &p;
        l.Install();
        EXPECT_TRUE(p.OnNameValue);
    }
    EXPECT_FALSE(p.OnNameValue);
    EXPECT_TRUE(p.Evaluate("X").IsNull()); // without a value callback a name reads as null
}
