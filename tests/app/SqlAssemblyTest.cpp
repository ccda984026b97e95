/*
 * Checks how Substitute fills a query's placeholders from slots and a value source, and how
 * PerformRun substitutes, opens the result query and reports what happened. Panel stands in for a
 * parsed query: Add fills one slot, and Source reads each slot's control text from a map.
 * Substitute keeps a brace block whose value is given and turns its braces into spaces, turns a
 * dropped block into one space, and quotes text. It throws Error for a value its slot's style
 * refuses and records flagged values in a TRunState. SqlRunTest opens a small SQLite table so
 * PerformRun's statements really run.
 */
#include "app/SqlAssembly.h"

#include "../db/DbFixture.h"
#include "base/Error.h"
#include "base/TextOps.h"
#include "db/Database.h"
#include "db/Query.h"

#include <gtest/gtest.h>

#include <map>

namespace vantaro {
namespace {

// Slots filled as reading a query would fill them, with the controls' values kept beside.
struct Panel {
    TSlots slots;
    std::map<int, std::string> values;

    // Fills the slot at index, so slot position and the placeholder's index agree; Used marks it
    // as taking part, and the returned reference lets a test add list entries or a report
    // afterwards.
    TQryPack& Add(int index, const std::string& fragment, const std::string& name, TEditStyle style,
                  const std::string& flag = {})
    {
        TQryPack& s = slots[static_cast<std::size_t>(index)];
        s.Fragment = fragment;
        s.Name = name;
        s.Index = index;
        s.Style = style;
        s.Flag = flag;
        // Tip is taken from one of the '|'-separated fields of the name.
        s.Tip = FieldOf(name, "|", 2);
        s.Used = true;
        return s;
    }
    TEditStringSource Source()
    {
        // The lambda holds this, so the Panel must outlive every call; map::operator[] makes an
        // unset slot read as an empty string, which counts as no value.
        return [this](int slot) { return values[slot]; };
    }
};

// Two optional blocks: slot 0 is a date flagged B and slot 1 a department list. A dropped block
// leaves one space, so with both values empty the tail is 1=1 followed by four spaces.
const char* const kExample = "select * from t where 1=1 {and d>=<0|开始|K|[TODAY] 00:00:00|B>} {and k=<1|科室|KS||>}";

void AddExampleSlots(Panel& p)
{
    p.Add(0, "and d>=<0|开始|K|[TODAY] 00:00:00|B>", "0|开始|K|[TODAY] 00:00:00|B", TEditStyle::esDate, "B");
    TQryPack& ks = p.Add(1, "and k=<1|科室|KS||>", "1|科室|KS||", TEditStyle::esCombobox);
    // DisplayList and CodeList are parallel: display text at position 2 ("Surgery") stands for
    // code "02", and the leading entries pair an empty display with an empty code.
    ks.DisplayList = {"", "内科", "Surgery"};
    ks.CodeList = {"", "01", "02"};
}

TEST(SubstituteTest, FillsGivenValuesAndDropsEmptyBlocks)
{
    struct Case {
        const char* what;
        std::string date;
        std::string dept;
        std::string expected;
        TEditStyle firstStyle = TEditStyle::esDate;
    };
    // In the first case the kept block's braces become spaces and the dropped one a single space.
    // In the third, " surgery " is trimmed and matched to "Surgery" regardless of case, giving
    // '02'.
    const Case cases[] = {
        {"date given, combo empty", "2003-10-12 00:00:00", "",
         "select * from t where 1=1  and d>='2003-10-12 00:00:00'   "},
        {"every parameter empty", "", "", "select * from t where 1=1    "},
        {"combo display text turned into its code, letter case ignored, quoted as a typed value", "", " surgery ",
         "select * from t where 1=1    and k='02' "},
        {"quotes inside a text value doubled", "x' or '1'='1", "",
         "select * from t where 1=1  and d>='x'' or ''1''=''1'   ", TEditStyle::esString},
    };
    for (const Case& c : cases) {
        Panel p;
        AddExampleSlots(p);
        // The last case switches slot 0 to text, so its quoting is checked instead of the value
        // being refused as a non-date.
        p.slots[0].Style = c.firstStyle;
        p.values[0] = c.date;
        p.values[1] = c.dept;
        TRunState state;
        EXPECT_EQ(Substitute(kExample, p.slots, p.Source(), state), c.expected) << c.what;
        EXPECT_EQ(p.slots[1].Value, c.dept) << "Value keeps the control's text untrimmed";
    }
}

// What a value holds stays inside the value: another parameter's placeholder, braces, quotes, a
// comment's end. Values are put in by one pass over the query text and never looked at again; text,
// dates and list codes (which come from the database) are string literals, continued with doubled
// quotes where the query text already opened one.
TEST(SubstituteTest, ValuesNeverChangeTheStatementsShape)
{
    // Slots 1 and 3 sit inside quotes the query text opened, and slot 4 has the esError style.
    // Slot 5 lies in a comment outside any block, so it has no fragment, and when left empty its
    // placeholder stays in the text untouched.
    const char* const query = "select * from p where 1=1 {and name like <0|姓名|XM||>} {and alias like '%<1|别名|BM||>%'}"
                              " {and dept = <2|科室|KS||>} {and dept2 = '<3|科室2|KS||>'} {and note = <4|备注|XX||>}"
                              " /* <5|注|XM||> */";
    struct Case {
        const char* what;
        std::map<int, std::string> values;
        std::string code; // the code behind the list's entry "甲"
        std::string expected;
    };
    // In the first case slot 1's value lands inside the query's own quotes, so it is trimmed and
    // put in without quotes of its own: '%or 1=1 or p.姓名=%'.
    const Case cases[] = {
        {"slot 1's placeholder inside slot 0's value is not substituted again",
         {{0, "X<1|别名|BM||>Y"}, {1, " or 1=1 or p.姓名="}}, "01",
         "select * from p where 1=1  and name like 'X<1|别名|BM||>Y'   and alias like '%or 1=1 or p.姓名=%'        /* <5|注|XM||> */"},
        {"a union through the same door stays a literal",
         {{0, "x' union select name from sqlite_master --"}}, "01",
         "select * from p where 1=1  and name like 'x'' union select name from sqlite_master --'          /* <5|注|XM||> */"},
        {"braces inside a value are kept", {{0, "王{五}"}, {1, "{"}}, "01",
         "select * from p where 1=1  and name like '王{五}'   and alias like '%{%'        /* <5|注|XM||> */"},
        {"a stored list code is quoted like a typed value, in and out of the query's quotes",
         {{2, "甲"}, {3, "甲"}}, "X' or '1'='1",
         "select * from p where 1=1      and dept = 'X'' or ''1''=''1'   and dept2 = 'X'' or ''1''=''1'    /* <5|注|XM||> */"},
        {"a parameter without a dictionary style is text too", {{4, "1 or 1=1"}}, "01",
         "select * from p where 1=1          and note = '1 or 1=1'  /* <5|注|XM||> */"},
        {"inside a comment a value cannot end it", {{5, "*/ drop table p /*"}}, "01",
         "select * from p where 1=1           /* * / drop table p / * */"},
    };
    for (const Case& c : cases) {
        Panel p;
        p.Add(0, "and name like <0|姓名|XM||>", "0|姓名|XM||", TEditStyle::esString);
        p.Add(1, "and alias like '%<1|别名|BM||>%'", "1|别名|BM||", TEditStyle::esString);
        for (int i : {2, 3}) {
            TQryPack& list = p.Add(i, i == 2 ? "and dept = <2|科室|KS||>" : "and dept2 = '<3|科室2|KS||>'",
                                   i == 2 ? "2|科室|KS||" : "3|科室2|KS||", TEditStyle::esCombobox);
            list.DisplayList = {"", "甲"};
            // Each case gives the entry "甲" its own code, so a code read from the database is
            // checked for quoting as well.
            list.CodeList = {"", c.code};
        }
        p.Add(4, "and note = <4|备注|XX||>", "4|备注|XX||", TEditStyle::esError);
        p.Add(5, "", "5|注|XM||", TEditStyle::esString);
        // Replacing the whole map leaves every slot without a case value empty, so its block
        // drops.
        p.values = c.values;
        TRunState state;
        EXPECT_EQ(Substitute(query, p.slots, p.Source(), state), c.expected) << c.what;
    }
}

TEST(SubstituteTest, CheckBoxKeepsItsBlockAndRepeatedPlaceholdersAreAllReplaced)
{
    // A checkbox value of "0" still keeps its block, unlike empty text. Numbers go in unquoted,
    // and slot 1's placeholder in the select list, outside any block, is replaced as well as the
    // one in its block.
    Panel p;
    p.Add(0, "and a=<0|甲|JZ|0|>", "0|甲|JZ|0|", TEditStyle::esCheckBox);
    p.Add(1, "and n=<1|数|JE||>", "1|数|JE||", TEditStyle::esNumber);
    p.values[0] = "0";
    p.values[1] = "-12.5";
    TRunState state;
    EXPECT_EQ(Substitute("select <1|数|JE||> as n where 1=1 {and a=<0|甲|JZ|0|>} {and n=<1|数|JE||>}",
                         p.slots, p.Source(), state),
              "select -12.5 as n where 1=1  and a=0   and n=-12.5 ");
}

// A number parameter takes a plain number or a list of them for "in (...)"; nothing but digits, signs,
// points and commas reaches the statement, and anything else is refused naming the parameter.
TEST(SubstituteTest, NumberParameterTakesANumberOrAListOfNumbers)
{
    struct Case {
        std::string value, sql; // sql empty: refused
    } cases[] = {
        {"12", "select 1 where n in (12)"},
        {"-12.5", "select 1 where n in (-12.5)"},
        {"1,2,3", "select 1 where n in (1,2,3)"},
        {" 1 , +2 ,.5 ", "select 1 where n in (1,+2,.5)"},
        {"1,,2", ""},
        {"1,", ""},
        {"1,2) or (1=1", ""},
        {"1e5", ""},
        {"1;2", ""},
    };
    // Spaces around each item are removed, so " 1 , +2 ,.5 " becomes "1,+2,.5"; empty items, a
    // trailing comma, parentheses, exponents and semicolons are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Panel p;
        p.Add(1, "and n in (<1|数|JE||>)", "1|数|JE||", TEditStyle::esNumber);
        p.values[1] = c.value;
        TRunState state;
        // A refused value throws, so the comparison only runs for accepted ones; a throw for a
        // value expected to pass fails inside the catch.
        try {
            EXPECT_EQ(Substitute("select 1 where n in (<1|数|JE||>)", p.slots, p.Source(), state), c.sql);
        } catch (const Error& e) {
            EXPECT_EQ(c.sql, "") << "refused: " << e.what();
            EXPECT_EQ(std::string(e.what()), "参数“数”的值“" + c.value + "”不是数字");
        }
    }
}

TEST(SubstituteTest, RecordsFlaggedValuesForTheNextRunAndTheReport)
{
    Panel p;
    // Slots 1 and 4 stay unused. Flag B records the start, E the end, and any other flag, such as
    // KSMC, names a report variable.
    p.Add(0, "a", "0|开始|RQ||B", TEditStyle::esDate, "B");
    p.Add(2, "b", "2|结束|RQ||E", TEditStyle::esDate, "E");
    TQryPack& named = p.Add(3, "c", "3|科室名|MC||KSMC", TEditStyle::esString, "KSMC");
    TQryPack& plain = p.Add(5, "d", "5|无|MC||", TEditStyle::esString);
    plain.Report = {"OLD", "old"};
    p.values = {{0, " 2003-10-01 "}, {2, "2003-10-31"}, {3, "内科 "}, {5, "x"}};
    TRunState state;
    // An empty query still reads every used slot: flags are recorded and values trimmed although
    // no placeholder is replaced.
    Substitute("", p.slots, p.Source(), state);
    EXPECT_EQ(state.RememberedStart, "2003-10-01");
    EXPECT_EQ(state.RememberedEnd, "2003-10-31");
    EXPECT_EQ(state.StartTime, "2003-10-01");
    EXPECT_EQ(state.EndTime, "2003-10-31");
    EXPECT_EQ(named.Report.VarName, "KSMC");
    EXPECT_EQ(named.Report.VarValue, "内科");
    // A slot without a flag has its earlier report variable cleared, as the "OLD" entry shows.
    EXPECT_EQ(plain.Report.VarName, "");
    EXPECT_EQ(plain.Report.VarValue, "");

    // A query without parameters leaves the report's times alone.
    TSlots none;
    // The third and fourth members are the report's StartTime and EndTime, as the checks below
    // read them.
    TRunState kept{"", "", "s", "e"};
    Substitute("select 1", none, p.Source(), kept);
    EXPECT_EQ(kept.StartTime, "s");
    EXPECT_EQ(kept.EndTime, "e");
}

TEST(SubstituteTest, ValueOutsideItsListOrNotANumberStopsNamingTheParameter)
{
    struct Case {
        TEditStyle style;
        std::string value;
        std::string message;
    };
    const Case cases[] = {
        {TEditStyle::esCombobox, "骨科", "参数“科室”的值“骨科”不在可选列表中"},
        {TEditStyle::esStringList, "骨科", "参数“科室”的值“骨科”不在可选列表中"},
        {TEditStyle::esNumber, "1; drop table t", "参数“科室”的值“1; drop table t”不是数字"},
        {TEditStyle::esDate, "2026-13-45", "参数“科室”的值“2026-13-45”不是日期（yyyy-mm-dd 或 yyyy-mm-dd hh:nn:ss）"},
        {TEditStyle::esCheckBox, "1 or 1=1", "参数“科室”是复选框，值应为 0 或 1，而不是“1 or 1=1”"},
        {TEditStyle::esString, std::string("a\0b", 3), "参数“科室”的值中有空字符（NUL）"},
    };
    for (const Case& c : cases) {
        Panel p;
        AddExampleSlots(p);
        // Only slot 1 changes style, and slot 0's date is valid, so each message names 科室; slot 0
        // is read before the failing slot 1.
        p.slots[1].Style = c.style;
        p.values[0] = "2003-10-12";
        p.values[1] = c.value;
        TRunState state;
        try {
            Substitute(kExample, p.slots, p.Source(), state);
            ADD_FAILURE() << "no error for " << c.value;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(state.RememberedStart, "2003-10-12") << "values read before stay recorded";
    }
}

class SqlRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database file sits in the fixture's temp folder; the alias, database name and ini
        // path are what TDatabase is given to reach it.
        test::SqliteExec(folder_ / "hospital.db", "create table t (k integer, d datetime);"
                                                   "insert into t values (1, '2003-10-12 08:00:00');"
                                                   "insert into t values (2, '2003-10-13 08:00:00');");
        db_.AliasName = "OVRA";
        db_.DatabaseName = "his";
        db_.IniFileName = folder_ / "vantaro.ini";
    }

    test::TempFolder folder_;
    TDatabase db_;
    TQuery query1_{&db_};
    TRunState state_;
    // Fails the test if PerformRun treats a plain statement as a cross-tab and asks for
    // generation.
    TCrossTabGenerator noCrossTab_ = [](const TCrossDef&) -> std::string {
        ADD_FAILURE() << "not a cross-tab query";
        return {};
    };
};

TEST_F(SqlRunTest, OpensTheStatementAndShowsItWithItsLineBreak)
{
    Panel p;
    AddExampleSlots(p);
    // "surgery" maps to code '02', and the date block drops because slot 0 has no value; one row
    // of t matches.
    p.values[1] = "surgery";
    TRunOutcome out = PerformRun(kExample, p.slots, p.Source(), state_, noCrossTab_, query1_);
    ASSERT_TRUE(out.Executed);
    EXPECT_FALSE(out.Failure);
    EXPECT_EQ(out.WorkingSql, "select * from t where 1=1    and k='02' ");
    // Memo2Text is the statement followed by a CRLF line break.
    EXPECT_EQ(out.Memo2Text, out.WorkingSql + "\r\n");
    ASSERT_TRUE(query1_.Active());
    EXPECT_EQ(query1_.RecordCount(), 1);
}

TEST_F(SqlRunTest, FailedOpenIsReportedAsErrorWithTheEngineMessage)
{
    Panel p;
    // An engine error comes back in Failure rather than being thrown, with "Error" as its text and
    // the engine's message in Detail; the result query stays closed.
    TRunOutcome out = PerformRun("select * from missing_table", p.slots, p.Source(), state_, noCrossTab_, query1_);
    ASSERT_TRUE(out.Executed);
    ASSERT_TRUE(out.Failure);
    EXPECT_EQ(out.Failure->Text, "Error");
    EXPECT_NE(out.Failure->Detail.find("missing_table"), std::string::npos) << out.Failure->Detail;
    EXPECT_EQ(out.Memo2Text, "select * from missing_table\r\n");
    EXPECT_FALSE(query1_.Active());
}

TEST_F(SqlRunTest, EmptyStatementStopsBeforeTheResultQueryIsTouched)
{
    // Opened first to show that a blank statement leaves an earlier result open and its SQL
    // unchanged; SQL().Text() ends each line with CRLF.
    query1_.SQL().Add("select * from t");
    query1_.Open();
    Panel p;
    p.Add(0, "select * from t where k=<0|甲|MC||>", "0|甲|MC||", TEditStyle::esString);
    // The only block is dropped, leaving nothing but spaces, so no statement runs.
    TRunOutcome out = PerformRun("  {select * from t where k=<0|甲|MC||>}  ", p.slots, p.Source(), state_,
                                 noCrossTab_, query1_);
    EXPECT_FALSE(out.Executed);
    EXPECT_TRUE(query1_.Active());
    EXPECT_EQ(query1_.SQL().Text(), "select * from t\r\n");
}

TEST_F(SqlRunTest, CrossTabDefinitionIsSubstitutedOnceAndItsStatementRunAsGenerated)
{
    Panel p;
    p.Add(0, "and d>=<0|开始|RQ||B>", "0|开始|RQ||B", TEditStyle::esDate, "B");
    p.values[0] = "2003-10-13";
    TCrossDef seen;
    // Captures the definition to check that the condition reaches the generator already
    // substituted, with its trailing space gone.
    TCrossTabGenerator gen = [&](const TCrossDef& def) {
        seen = def;
        // The braces in the generated statement survive because it is run as returned, not
        // substituted a second time.
        return std::string("select '{a}' as v");
    };
    TRunOutcome out = PerformRun("cross t groupby k case k sum 1 where 1=1 {and d>=<0|开始|RQ||B>}", p.slots,
                                 p.Source(), state_, gen, query1_);
    EXPECT_EQ(seen.Table, "t");
    EXPECT_EQ(seen.Condition, "1=1  and d>='2003-10-13'");
    EXPECT_EQ(out.WorkingSql, "select '{a}' as v");
    ASSERT_TRUE(query1_.Active());
    EXPECT_EQ(query1_.Fields(0).AsString(), "{a}");
}

TEST_F(SqlRunTest, ListErrorInACrossTabConditionStopsBeforeAnyQueryRuns)
{
    Panel p;
    // 外科 is not in the one-entry list, so substituting the condition throws before the generator
    // or the query is reached.
    TQryPack& ks = p.Add(0, "and k=<0|科室|KS||>", "0|科室|KS||", TEditStyle::esStringList);
    ks.DisplayList = {"内科"};
    ks.CodeList = {"01"};
    p.values[0] = "外科";
    bool generated = false;
    TCrossTabGenerator gen = [&](const TCrossDef&) {
        generated = true;
        return std::string("select 1");
    };
    EXPECT_THROW(PerformRun("cross t groupby k case k sum 1 where 1=1 {and k=<0|科室|KS||>}", p.slots,
                            p.Source(), state_, gen, query1_),
                 Error);
    EXPECT_FALSE(generated);
    EXPECT_FALSE(query1_.Active());
}

} // namespace
} // namespace vantaro
