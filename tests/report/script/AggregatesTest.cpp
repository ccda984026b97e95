#include "report/script/Aggregates.h"

#include "ScriptReport.h"

#include <gtest/gtest.h>

using namespace vantaro;
using namespace vantaro::testing;

namespace {

struct FakeBand : TfrAggregateBand {
    std::string name;
    int typ;
    bool visible = true;
    bool crossObjects = false;
    FakeBand(std::string n, int t) : name(std::move(n)), typ(t) {}
    std::string Name() const override { return name; }
    int Typ() const override { return typ; }
    bool Visible() const override { return visible; }
    bool HoldsCrossObjects() const override { return crossObjects; }
};

// A page with MasterData1 over Query1, a group footer, a report summary and a column footer, driven
// the way the band engine drives aggregates: registration, records, footers printing.
struct AggregatePage : ScriptReport {
    FakeBand master{"MasterData1", frbt::MasterData};
    FakeBand group{"GroupFooter1", frbt::GroupFooter};
    FakeBand summary{"ReportSummary1", frbt::ReportSummary};
    FakeBand column{"ColumnFooter1", frbt::ColumnFooter};

    void Register(FakeBand& footer, const std::string& text)
    {
        std::vector<std::string> calls;
        TAggregateFunctionsSplitter(calls, &dict.VarList).SplitText({text});
        RegisterAggregates(session.Aggregates, master, footer, calls, parser, &lookup);
    }
    void Record(double amount, bool visible = true)
    {
        query.Set("Amount", Variant(amount));
        master.visible = visible;
        session.Aggregates.CurrentBand = &master;
        AccumulateAggregates(master, parser);
    }
    // The footer's text as printed, then the reset that follows its printing.
    std::string Print(FakeBand& footer, const std::string& expression)
    {
        session.Aggregates.CurrentBand = &footer;
        std::string text = parser.Evaluate(expression).ToString();
        ResetAggregates(footer);
        return text;
    }
};

} // namespace

TEST(Aggregates, GroupFooterSumsItsGroupAndRestarts)
{
    AggregatePage p;
    p.Register(p.group, "[SUM([Amount])]");
    EXPECT_FALSE(p.lookup.PreparingAggregates);
    EXPECT_EQ(p.group.Link, &p.master);
    p.Record(1.5);
    p.Record(2);
    EXPECT_EQ(p.Print(p.group, "SUM([Amount])"), "3.5");
    p.Record(4);
    EXPECT_EQ(p.Print(p.group, "SUM([Amount])"), "4");
}

TEST(Aggregates, ReadInTheCallingSessionOnly)
{
    AggregatePage p;
    p.Register(p.group, "[SUM([Amount])]");
    p.Record(5);
    p.session.Aggregates.CurrentBand = &p.group;
    // Another preparation's interpreter, asked on the same thread, reads its own (empty) state.
    TfrScriptSession other;
    other.Interpreter.Install();
    EXPECT_EQ(other.Parser.Evaluate("SUM([Amount])").ToString(), "0");
    EXPECT_EQ(p.Eval("SUM([Amount])").ToString(), "5");
}

TEST(Aggregates, FlagOneCountsHiddenRecords)
{
    AggregatePage p;
    p.Register(p.group, "[SUM([Amount], MasterData1, 1)] [SUM([Amount], MasterData1)]");
    p.Record(1);
    p.Record(10, false);
    EXPECT_EQ(p.Print(p.group, "SUM([Amount], MasterData1, 1)"), "11");
    p.Record(1);
    p.Record(10, false);
    EXPECT_EQ(p.Print(p.group, "SUM([Amount], MasterData1)"), "1");
}

TEST(Aggregates, AverageDividesByTheValuesItTook)
{
    AggregatePage p;
    p.Register(p.summary, "[AVG([Amount])]");
    p.Register(p.group, "[COUNT(MasterData1)]");
    p.Record(2);
    p.Record(4);
    p.session.Aggregates.CurrentBand = &p.summary;
    EXPECT_EQ(p.parser.Evaluate("AVG([Amount])").ToString(), "3");
    EXPECT_EQ(p.Print(p.group, "COUNT(MasterData1)"), "2");
    // Another footer's reset leaves the summary's average alone, and a hidden row is not one of its values.
    p.Record(6);
    p.Record(100, false);
    EXPECT_EQ(p.Print(p.summary, "AVG([Amount])"), "4");
    // No values since its own reset: the average shows 0 instead of failing.
    EXPECT_EQ(p.Print(p.summary, "AVG([Amount])"), "0");
}

TEST(Aggregates, MinMaxStartValues)
{
    AggregatePage p;
    p.Register(p.group, "[MIN([Amount])] [MAX([Amount])]");
    EXPECT_EQ(p.Print(p.group, "MIN([Amount])"), "1E300");
    p.Record(5);
    p.Record(-2);
    p.Record(3);
    p.session.Aggregates.CurrentBand = &p.group;
    EXPECT_EQ(p.parser.Evaluate("MIN([Amount])").ToString(), "-2");
    EXPECT_EQ(p.parser.Evaluate("MAX([Amount])").ToString(), "5");
    // Refunds only: the largest is the least negative one, not the starting 0.
    EXPECT_EQ(p.Print(p.group, "MAX([Amount])"), "5");
    p.Record(-7);
    p.Record(-3);
    p.session.Aggregates.CurrentBand = &p.group;
    EXPECT_EQ(p.parser.Evaluate("MAX([Amount])").ToString(), "-3");
}

TEST(Aggregates, UnmatchedOrDefaultlessBandNamesAreNotRegistered)
{
    AggregatePage p;
    p.Register(p.column, "[SUM([Amount])]");           // a column footer has no default data band
    p.Register(p.group, "[SUM([Amount], NoSuchBand)]");
    EXPECT_EQ(p.master.Aggregates.Count(), 0);
    EXPECT_EQ(p.column.Link, nullptr);
    p.Record(5);
    EXPECT_EQ(p.Print(p.column, "SUM([Amount])"), "0");
    p.Register(p.column, "[SUM([Amount], MasterData1)]");
    p.Record(5);
    EXPECT_EQ(p.Print(p.column, "SUM([Amount], MasterData1)"), "5");
}

TEST(Aggregates, CrossTabEntriesAccumulatePerColumn)
{
    AggregatePage p;
    FakeBand cross{"CrossData1", frbt::CrossData};
    p.group.crossObjects = true;
    p.Register(p.group, "[SUM([Amount])]");
    cross.Link = &p.group;
    for (int column : {1, 2}) {
        p.query.Set("Amount", Variant(column * 10.0));
        AccumulateAggregates(p.master, p.parser, column);
    }
    p.query.Set("Amount", Variant(1.0));
    AccumulateAggregates(p.master, p.parser, 2);
    EXPECT_EQ(p.master.RecordCount, 0); // columns are not records
    p.session.Aggregates.CurrentBand = &cross;
    p.session.Aggregates.Column = 2;
    EXPECT_EQ(p.parser.Evaluate("SUM([Amount])").ToString(), "21");
    p.session.Aggregates.Column = 1;
    EXPECT_EQ(p.parser.Evaluate("SUM([Amount])").ToString(), "10");
}
