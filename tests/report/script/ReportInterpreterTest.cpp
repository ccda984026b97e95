/*
 * Exercises the report script interpreter and its standard function library through ScriptReport.
 * ScriptReport binds a fresh session and points the process-wide ReportInterpreter at its parser,
 * value lookup and recording host. A script is compiled with PrepareScript and run with DoScript,
 * and its effects are read back from globals, the dictionary, the memo object and the host's log.
 * Later tests check byte-counted string functions, dialogs installed per session or program-wide,
 * the installed-function catalogue, extra libraries registered and removed, and aggregate calls
 * found in texts and compiled scripts.
 */
#include "report/script/ReportInterpreter.h"

#include "ScriptReport.h"
#include "base/DateTime.h"
#include "base/Error.h"
#include "report/script/StdFunctions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

using namespace vantaro;
using namespace vantaro::testing;

// Assigning 'a''b' to the dictionary variable stores the literal, so [Title] reads back as a'b.
// VISIBLE is declared on Memo1 and changes the object. Nonsense is not a property, so it lands in
// the globals under its dotted name. host.dialog lets ModalResult through as 1 for mrOk. total is
// read back as TOTAL, so global names match whatever their case.
TEST(TInterpretator, AssignmentsReachGlobalsDictionaryPageAndObjects)
{
    ScriptReport r;
    r.dict.VarList.SetVar("Title", Variant("'报表'"));
    r.host.dialog = true;
    ASSERT_EQ(r.Run({"begin",
                     "  Title := 'a''b';",          // dictionary variable: stays a text, not a name
                     "  Memo1.Visible := False;",   // declared property
                     "  Memo1.Nonsense := 3;",      // undeclared: becomes a global variable
                     "  ModalResult := mrOk;",
                     "  CurY := 120;",
                     "  Progress := 'page ' + '2';",
                     "  total := 5; total := total + 1",
                     "end"}),
              "");
    EXPECT_EQ(r.Eval("[Title]").ToString(), "a'b");
    EXPECT_FALSE(r.memo.props["VISIBLE"].ToBool());
    EXPECT_EQ(r.memo.props.count("NONSENSE"), 0u);
    EXPECT_EQ(GlobalVariables().GetVar("Memo1.Nonsense").ToInt(), 3);
    EXPECT_EQ(GlobalVariables().GetVar("TOTAL").ToInt(), 6);
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"modal 1", "cury 120", "progress page 2"}));
}

// host.dialog is false by default, so the assignment never reaches SetModalResult.
TEST(TInterpretator, ModalResultOnlyClosesDialogPages)
{
    ScriptReport r;
    r.Run({"ModalResult := 1"});
    EXPECT_TRUE(r.host.log.empty());
}

TEST(TInterpretator, BuiltInOperationsReachTheReport)
{
    ScriptReport r;
    // Inc twice and Dec once leave n at 2, so A[n] is stored as the global Arr_A_2 and A[n + 1]
    // becomes A[3] = 'two!'. Lines.Add reaches the memo's CallMethod as LINES.ADD, which evaluates
    // the argument text to xtwo!.
    ASSERT_EQ(r.Run({"begin NewPage; NewColumn; ShowBand(Child1); n := 1; Inc(n); Inc(n); Dec(n);",
                     "  A[n] := 'two'; A[n + 1] := A[2] + '!'; Memo1.Lines.Add('x' + A[3]);",
                     "  StopReport end"}),
              "");
    EXPECT_EQ(r.host.log, (std::vector<std::string>{"newpage", "newcolumn", "showband Child1", "stop"}));
    EXPECT_EQ(GlobalVariables().GetVar("n").ToInt(), 2);
    EXPECT_EQ(GlobalVariables().GetVar("Arr_A_2").ToString(), "two");
    EXPECT_EQ(r.Eval("A[3]").ToString(), "two!");
    EXPECT_EQ(r.memo.lines, std::vector<std::string>{"xtwo!"});
}

TEST(TInterpretator, IndexedObjectPropertyGoesThroughItsMethods)
{
    ScriptReport r;
    // The index expression is evaluated before the call, so i + 1 reaches SETINDEXPROPERTY as 2,
    // along with the property name and the assigned value.
    r.Run({"begin i := 1; Memo1.Lines[i + 1] := 'z' end"});
    ASSERT_EQ(r.memo.log.size(), 1u);
    EXPECT_EQ(r.memo.log[0], "SETINDEXPROPERTY|LINES|2|z");
}

TEST(TInterpretator, DispatchOrderLibrariesBuiltInsThenUserFunction)
{
    ScriptReport r;
    // While no user function is set, an unknown function gives 0 rather than an error.
    EXPECT_EQ(r.Eval("NOSUCHFUNCTION(1)").ToString(), "0");
    std::vector<std::string> asked;
    // The handler sees upper-cased names and the first argument as text, so DOUBLE evaluates "21"
    // itself before doubling it to 42.
    ReportInterpreter().OnUserFunction = [&](const std::string& name, const Variant& p1, const Variant&,
                                             const Variant&, Variant& val) {
        asked.push_back(name);
        if (name == "DOUBLE")
            val = r.parser.Evaluate(p1.ToString()) * Variant(2);
    };
    EXPECT_EQ(r.Eval("Double(21)").ToInt(), 42);
    r.Eval("NewPage(0)");                 // built-in, then the user function still hears it
    EXPECT_EQ(r.Eval("Length('abc')").ToInt(), 3); // a library answers: the user function is not asked
    EXPECT_EQ(asked, (std::vector<std::string>{"DOUBLE", "NEWPAGE"}));
}

TEST(TInterpretator, ExitAndCancelEndAScript)
{
    ScriptReport r;
    // exit stops the script at once, so the second assignment never runs and x stays 1.
    r.Run({"begin x := 1; exit; x := 2 end"});
    EXPECT_EQ(GlobalVariables().GetVar("x").ToInt(), 1);
}

// ---- the standard library ----

namespace {

// Logs every call. InputQuery logs the value it was given before replacing it; when accept is
// false it keeps that value and returns false. MessageBox always answers 6.
struct Dialogs : TfrScriptDialogs {
    bool accept = true;
    std::string typed;
    std::vector<std::string> log;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        log.push_back("input[" + caption + "|" + prompt + "|" + value + "]");
        if (accept)
            value = typed;
        return accept;
    }
    int MessageBox(const std::string& text, const std::string& title, int flags) override
    {
        log.push_back("box[" + text + "|" + title + "|" + std::to_string(flags) + "]");
        return 6;
    }
};

} // namespace

TEST(TfrStdFunctionLibrary, StringDateAndNumberFunctions)
{
    ScriptReport r;
    // FormatText fills each 0 of the mask with the next character of the text, and with a space
    // once the text runs out, so '12' in '(000)' gives '(12 )'.
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"NameCase('hELLO')", "Hello"},
        {"NameCase('')", ""},
        {"Pos('b', 'abc')", "2"},
        {"Pos('x', 'abc')", "0"},
        {"Pos('文', '中文')", "3"}, // bytes, as LENGTH and COPY count them
        {"Length('中文a')", "5"},  // bytes of the stored text: a Chinese character counts 2
        {"UpperCase('ab中')", "AB中"},
        {"LowerCase('AB')", "ab"},
        {"Trim('  a b ')", "a b"},
        {"DayOf(StrToDate('2024-03-15'))", "15"},
        {"MonthOf('2024-03-15')", "3"},
        {"YearOf(StrToDate('2024-03-15') + 300)", "2025"},
        {"FormatDateTime('yyyy\"年\"m\"月\"', StrToDate('2024-03-15'))", "2024年3月"},
        {"FormatFloat('#,##0.00', 1234.5)", "1,234.50"},
        {"FormatText('000-0000', '1234567')", "123-4567"},
        {"FormatText('(000)', '12')", "(12 )"},
        {"MaxNum(3, 2)", "3"},
        {"MinNum(3, 2)", "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.Eval(c.expression).ToString(), c.text) << c.expression;
    // Equal values: the second argument comes back, as evaluated.
    EXPECT_TRUE(r.Eval("MaxNum('2', 2)").IsNumeric());
    EXPECT_TRUE(r.Eval("MinNum(2, '2')").IsString());
    EXPECT_THROW(r.Eval("DayOf('no date')"), Error);
}

// COPY, POS and LENGTH count the same GB2312 bytes (a Chinese character is 2), so templates can
// combine them; a range that cuts a character leaves that character out.
TEST(TfrStdFunctionLibrary, CopyPosAndLengthCountTheSameBytes)
{
    // Byte positions are 1-based: in '中文字', 中 is bytes 1-2, 文 3-4 and 字 5-6. Copy(…, 2, 4) covers
    // bytes 2-5; the start moves to 3 and the partial 字 is dropped, leaving 文. Copy(…, 2, 2) holds
    // no whole character. A start of 0 counts from the first byte, while a count of 0 or a start
    // past the end gives empty.
    ScriptReport r;
    const struct {
        const char* expression;
        const char* text;
    } cases[] = {
        {"Copy('中文字', 1, Length('中文字') - 2)", "中文"},
        {"Copy('中文字', Pos('文', '中文字'), 2)", "文"},
        {"Copy('a中文字', Pos('字', 'a中文字'), Length('字'))", "字"},
        {"Copy('病区:内科', Pos(':', '病区:内科') + 1, 99)", "内科"},
        {"Copy('病区:内科', 1, Pos(':', '病区:内科') - 1)", "病区"},
        {"Pos('b', '中b')", "3"},
        {"Length(Copy('中文字', 1, 5))", "4"},  // the cut inside 字 moves to its start
        {"Copy('中文字', 2, 4)", "文"},         // the cut inside 中 moves to the end of it
        {"Copy('中文字', 2, 3)", "文"},
        {"Copy('中文字', 2, 2)", ""},
        {"Copy('ab中', 2, 2)", "b"},
        {"Copy('ab中', 0, 4)", "ab中"},
        {"Copy('ab中', 3, 0)", ""},
        {"Copy('中文', 5, 2)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.Eval(c.expression).ToString(), c.text) << c.expression;
}

TEST(TfrStdFunctionLibrary, DialogFunctionsGoThroughTheDialogInterface)
{
    ScriptReport r;
    EXPECT_EQ(r.Eval("Input('Name', 'x')").ToString(), "x"); // no dialogs installed: the default
    Dialogs d;
    // d is a local, so it is uninstalled before the test ends. The log shows that Input passes an
    // empty caption, with its first argument, already concatenated, as the prompt.
    SetScriptDialogs(&d);
    d.typed = "typed";
    EXPECT_EQ(r.Eval("Input('请输入' + '姓名', 'def')").ToString(), "typed");
    d.accept = false;
    EXPECT_EQ(r.Eval("Input('Name', 'def')").ToString(), "def");
    EXPECT_EQ(r.Eval("MessageBox('Text', 'Title', mb_YesNo + mb_IconQuestion)").ToInt(), 6);
    SetScriptDialogs(nullptr);
    EXPECT_EQ(d.log, (std::vector<std::string>{"input[|请输入姓名|def]", "input[|Name|def]", "box[Text|Title|36]"}));
}

// A session that carries boxes of its own answers with them; the program's boxes answer the other
// sessions, on any thread, and are not replaced for that.
TEST(TfrStdFunctionLibrary, ASessionsOwnDialogsComeBeforeTheProgramsOnes)
{
    Dialogs program;
    program.typed = "program";
    SetScriptDialogs(&program);
    ScriptReport r;
    Dialogs own;
    own.typed = "own";
    // Only this session gets its own boxes. The other thread builds its own ScriptReport, whose
    // session has none, so its Input falls back to the program's boxes and returns program.
    r.session.Dialogs = &own;
    std::string elsewhere;
    std::thread other([&] {
        ScriptReport o;
        elsewhere = o.Eval("Input('Name', 'def')").ToString();
    });
    EXPECT_EQ(r.Eval("Input('Name', 'def')").ToString(), "own");
    EXPECT_EQ(r.Eval("MessageBox('Text', 'Title', 0)").ToInt(), 6);
    // The join comes before the program's boxes are uninstalled, so the other thread can still
    // reach them, and elsewhere is written before it is compared.
    other.join();
    SetScriptDialogs(nullptr);
    EXPECT_EQ(elsewhere, "program");
    EXPECT_EQ(own.log, (std::vector<std::string>{"input[|Name|def]", "box[Text|Title|0]"}));
    EXPECT_EQ(program.log, (std::vector<std::string>{"input[|Name|def]"}));
}

TEST(TfrInstalledFunctions, StandardDescriptionsByCategory)
{
    ASSERT_FALSE(FunctionLibraries()->libraries.empty());
    // DescriptionOf matches names whatever their case, so sum finds SUM, and it gives empty text
    // for an unknown name.
    TfrInstalledFunctions& f = InstalledFunctions();
    EXPECT_EQ(f.DescriptionOf("sum"),
              "SUM(<Expression> [,BandName [,1]])/计算[BandName]上<Expression>的和. 若使用[1]参数,则计算包括非可见行.");
    EXPECT_EQ(f.DescriptionOf("nothing"), "");
    const std::vector<std::string> categories = f.Categories();
    EXPECT_TRUE(std::is_sorted(categories.begin(), categories.end()));
    EXPECT_EQ(std::set<std::string>(categories.begin(), categories.end()),
              (std::set<std::string>{"求整", "日期/时间", "字符串", "其它", "数学", "逻辑", "解释器"}));
    EXPECT_EQ(f.FunctionsOf("数学"), (std::vector<std::string>{"FRAC", "INT", "MAXNUM", "MINNUM", "MOD", "ROUND"}));
    EXPECT_EQ(f.FunctionsOf("所有函数").size(), 57u);
    ASSERT_GE(f.Items().size(), 2u);
    EXPECT_EQ(f.Items()[0].name, "AVG");
    EXPECT_EQ(f.Items()[1].name, "COUNT");
}

namespace {

// CallFunction receives as n the index into List: TWICE is 0 and doubles its argument evaluated
// through the session, and any other index gives -1. The descriptions for SUM, a name already
// taken, and NOCAT, which has no category, are not added.
struct ExtraLibrary : TfrFunctionLibrary {
    ExtraLibrary()
    {
        List = {"TWICE", "LENGTH"};
        AddDescription("TWICE", "额外", "TWICE(<X>)/两倍.");
        AddDescription("SUM", "额外", "ignored: the name is taken");
        AddDescription("NOCAT", "", "ignored: no category");
    }
    std::string ClassName() const override { return "ExtraLibrary"; }
    void CallFunction(TfrScriptSession& session, int n, const Variant& p1, const Variant&, const Variant&,
                      Variant& val) override
    {
        val = n == 0 ? Evaluate(session, p1) * Variant(2) : Variant(-1);
    }
};

} // namespace

TEST(TfrFunctionLibrary, RegisterOnceUnregisterWithDescriptions)
{
    ScriptReport r;
    const std::size_t before = FunctionLibraries()->libraries.size();
    // Registering the same library type a second time adds nothing: the count rises by one.
    RegisterLibrary<ExtraLibrary>();
    RegisterLibrary<ExtraLibrary>();
    EXPECT_EQ(FunctionLibraries()->libraries.size(), before + 1);
    EXPECT_EQ(r.Eval("Twice(4)").ToInt(), 8);
    EXPECT_EQ(r.Eval("Length('ab')").ToInt(), 2); // the standard library was registered first
    EXPECT_EQ(InstalledFunctions().FunctionsOf("额外"), std::vector<std::string>{"TWICE"});
    EXPECT_NE(InstalledFunctions().DescriptionOf("SUM"), "ignored: the name is taken");
    // Unregistering by ClassName removes the library and its descriptions, so Twice falls back to
    // the unknown-function result 0.
    UnregisterLibrary("ExtraLibrary");
    EXPECT_EQ(FunctionLibraries()->libraries.size(), before);
    EXPECT_TRUE(InstalledFunctions().FunctionsOf("额外").empty());
    EXPECT_EQ(r.Eval("Twice(4)").ToString(), "0");
}

TEST(TfrFunctionSplitter, FindsAggregateCallsInTextsScriptsAndVariables)
{
    TfrVariables vars;
    vars.SetVar("Total", Variant("SUM([Amount], MasterData1)"));
    vars.SetVar("Loop", Variant("[Loop] + 1"));
    std::vector<std::string> found;
    // The splitter appends each aggregate call found inside a bracket, in order, and follows
    // variables in vars, so [Total] adds the SUM from its value. The quoted 'SUM(x)' and the
    // self-referring [Loop] add nothing, and calls nested in IF are found.
    TAggregateFunctionsSplitter s(found, &vars);
    s.SplitText({"合计: [SUM([Amount])] 平均 [Avg([Price] * [Qty]) / 2]", "[Total] 'SUM(x)' [Loop]",
                 "[IF(COUNT(MasterData1) > 0, MAX([A]), 0)]"});
    EXPECT_EQ(found, (std::vector<std::string>{"SUM([Amount])", "Avg([Price] * [Qty])", "SUM([Amount], MasterData1)",
                                               "COUNT(MasterData1)", "MAX([A])"}));

    found.clear();
    std::vector<std::string> compiled, errors;
    // A separate TfrInterpretator compiles the script. SplitScript then scans the compiled lines
    // and keeps each call as written, Sum in its source case.
    TfrInterpretator plain;
    plain.PrepareScript({"begin if Sum([X]) > 10 then Memo1.Text := Min([Y]) else Count(Band1) end"}, compiled, errors);
    ASSERT_TRUE(errors.empty());
    s.SplitScript(compiled);
    EXPECT_EQ(found, (std::vector<std::string>{"Sum([X])", "Min([Y])", "Count(Band1)"}));
}
