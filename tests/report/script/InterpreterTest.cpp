/*
 * Tests the script interpreter, which compiles Pascal-like source into compiled lines with
 * PrepareScript and runs them with DoScript. MapInterpreter supplies the host side: variables in a
 * case-insensitive map, and a function hook that only records its calls. In compiled lines the
 * tests show a leading 1 for a conditional jump, 2 for a plain jump, each followed by a two-byte
 * target, and 3 for a statement. The tests pin the compiled shape of control statements, loop,
 * goto and exit behaviour, the line/column wording of syntax errors, the limits on nesting, and
 * cancellation.
 */
#include "report/script/Interpreter.h"

#include "base/Error.h"
#include "base/TextOps.h"

#include <gtest/gtest.h>

#include <map>

using namespace vantaro;

namespace {

// An interpreter whose names live in a map and whose only function records the calls it gets.
struct MapInterpreter : TfrInterpretator {
    // Keys are upper-cased on every read and write, so script names ignore case. Reading an unset
    // name throws, which the run-time error test relies on.
    std::map<std::string, Variant> vars; // upper-case names
    std::vector<std::string> calls;

    void GetValue(const std::string& name, Variant& value) override
    {
        auto it = vars.find(UpperCase(name));
        if (it == vars.end())
            throw Error("unknown " + name);
        value = it->second;
    }
    void SetValue(const std::string& name, const Variant& value) override { vars[UpperCase(name)] = value; }
    // The interpreter passes the name upper-cased, as the NewPage test shows; only the first
    // parameter is recorded and 0 is returned.
    void DoFunction(const std::string& name, const Variant& p1, const Variant&, const Variant&,
                    Variant& value) override
    {
        calls.push_back(name + "(" + p1.ToString() + ")");
        value = Variant(0);
    }

    // Without an errors list any compile error fails the test. errs[0] is streamed only when the
    // expectation fails, so an empty list is never indexed.
    std::vector<std::string> Compile(const std::vector<std::string>& source, std::vector<std::string>* errors = nullptr)
    {
        std::vector<std::string> compiled, errs;
        PrepareScript(source, compiled, errs);
        if (errors)
            *errors = errs;
        else
            EXPECT_TRUE(errs.empty()) << errs[0];
        return compiled;
    }
    void Run(const std::string& source) { DoScript(Compile({source})); }
    double Num(const std::string& name) { return vars.at(UpperCase(name)).ToDouble(); }
};

// The jump target is stored low byte first after the code byte. Targets are 0-based indexes into
// the compiled list, and a target equal to the list size means past the end.
int Target(const std::string& line) { return static_cast<unsigned char>(line[1]) | static_cast<unsigned char>(line[2]) << 8; }

// Returns the first compile error, or "no error", and checks that a failed compile leaves nothing
// to run.
std::string FirstError(const std::vector<std::string>& source)
{
    MapInterpreter in;
    std::vector<std::string> errors;
    std::vector<std::string> compiled = in.Compile(source, &errors);
    if (errors.empty())
        return "no error";
    EXPECT_TRUE(compiled.empty()) << "a script with an error must not run";
    return errors[0];
}

} // namespace

TEST(TfrInterpretator, IfElseCompilesToConditionalAndJumpAroundTheElse)
{
    MapInterpreter in;
    // Four lines: on a false condition jump to 3 (the else statement), then the then-statement,
    // then a jump to 4, which is past the end.
    auto c = in.Compile({"begin if [Qty] > 10 then Memo1.Font.Style := fsBold else Memo1.Visible := False end"});
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0][0], 1);
    EXPECT_EQ(Target(c[0]), 3);
    EXPECT_EQ(c[1].substr(0, 17), "Memo1.Font.Style ");
    EXPECT_EQ(c[2][0], 2);
    EXPECT_EQ(Target(c[2]), 4);
    EXPECT_EQ(c[3].substr(0, 14), "Memo1.Visible ");
}

TEST(TfrInterpretator, WhileWithoutBeginCompilesToThreeLines)
{
    MapInterpreter in;
    // Without begin the next source line is the body: a false condition jumps to 3 (past the end),
    // and the last line jumps back to 0 to test again.
    auto c = in.Compile({"while FreeSpace >20 do", "ShowBand(Child1)"});
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0][0], 1);
    EXPECT_EQ(Target(c[0]), 3);
    EXPECT_EQ(c[1], "\x03ShowBand(Child1)");
    EXPECT_EQ(c[2][0], 2);
    EXPECT_EQ(Target(c[2]), 0);
}

TEST(TfrInterpretator, BareProcedureNameBecomesCallWithZero)
{
    MapInterpreter in;
    EXPECT_EQ(in.Compile({"begin NewPage end"}), std::vector<std::string>{"\x03NewPage(0)"});
    in.Run("begin NewPage; exit; NewColumn end");
    EXPECT_EQ(in.calls, std::vector<std::string>{"NEWPAGE(0)"}); // exit stops before NewColumn
}

TEST(TfrInterpretator, LoopsRunAsPascalLoops)
{
    MapInterpreter in;
    in.Run("begin s := 0; for i := 1 to 3 do s := s + i end");
    EXPECT_EQ(in.Num("s"), 6);
    // i ends at 4 because the loop variable is stepped past the limit before the test fails.
    EXPECT_EQ(in.Num("i"), 4);

    in.Run("begin n := 9; repeat n := n + 1 until n >= 5 end");
    EXPECT_EQ(in.Num("n"), 10); // the body runs once before the test

    // The limit is evaluated before every round: shrinking it ends the loop early.
    in.Run("begin lim := 10; k := 0; for i := 1 to lim do begin k := k + 1; lim := 3 end end");
    EXPECT_EQ(in.Num("k"), 3);

    in.Run("begin s := 0; for i := 3 downto 1 do s := s * 10 + i end");
    EXPECT_EQ(in.Num("s"), 321);

    // goto 10 repeats the increment until n is 5, and Exit(0) stops the script before n := 100.
    in.Run("begin n := 0; 10: n := n + 1; if n < 5 then goto 10; Exit(0); n := 100 end");
    EXPECT_EQ(in.Num("n"), 5);
}

TEST(TfrInterpretator, AssignmentWithoutBlanksAndCommentsCompileAlike)
{
    MapInterpreter in;
    EXPECT_EQ(in.Compile({"x:=5"}), in.Compile({"x := 5"}));
    // Brace and // comments are stripped and blanks are optional, so both forms compile to
    // identical lines.
    EXPECT_EQ(in.Compile({"begin{note}x:=5;// trailing", "y:=x{*}+1 end"}), in.Compile({"begin x := 5; y := x + 1 end"}));
    in.Run("begin x:=5; if(x=5)then y:='a{b}//c' end");
    EXPECT_EQ(in.vars["Y"].ToString(), "a{b}//c"); // comment marks inside a string stay text
}

TEST(TfrInterpretator, IndexedAssignmentBecomesSetArray)
{
    MapInterpreter in;
    // An indexed target becomes a SETARRAY call taking the array name, the index expression and
    // the value.
    EXPECT_EQ(in.Compile({"A[i + 1] := 7"}), std::vector<std::string>{"\x03SETARRAY(A, i + 1, 7)"});
}

TEST(TfrInterpretator, OnlyTheFirstStatementIsCompiled)
{
    MapInterpreter in;
    // Outside begin...end only the first statement is compiled; the rest is dropped without an
    // error.
    auto c = in.Compile({"x := 1; y := 2"});
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].substr(0, 2), "x ");
}

TEST(TfrInterpretator, SyntaxErrorsNameLineAndColumn)
{
    // Columns are 1-based, point at the offending token and count characters. In "begin x := 1 x
    // := 2 end" the second x sits at column 14, and text inside a brace comment still counts
    // toward the column.
    const struct {
        std::vector<std::string> source;
        std::string error;
    } cases[] = {
        {{"begin x := 1 x := 2 end"}, "Line 1/14: Need \";\" or \"end\" here"},
        {{"begin { if x then } x := 1 x := 2 end"}, "Line 1/28: Need \";\" or \"end\" here"},
        {{"begin", "  // note", "  x := 1;", "  y := 2 z", "end"}, "Line 4/10: Need \";\" or \"end\" here"},
        {{"begin NewPage"}, "Line 1/14: Need \":=\" here"},
        {{"NewPage"}, "Line 1/8: Need \":=\" here"},
        {{"if x y := 1"}, "Line 1/6: Need \"then\" here"},
        {{"while x y := 1"}, "Line 1/9: Need \"do\" here"},
        {{"for i := 1 till 3 do x := 1"}, "Line 1/12: Need \"to\" here"},
        {{"repeat x := 1 end"}, "Line 1/15: Need \";\" or \"until\" here"},
        {{"goto x"}, "Line 1/6: \"goto\" label must be a number"},
        {{"x := (1 + 2"}, "Line 1/12: Need \")\" here"},
        {{"x := f(1 2)"}, "Line 1/10: Need \",\" or \")\" here"},
        {{"x := A[1"}, "Line 1/9: Need \"]\" here"},
        {{"x 1"}, "Line 1/3: Need \":=\" here"},
        {{"begin goto 20 end"}, "Line 1/12: Label \"20\" is not defined"},
        {{"begin 中文 := 1 y end"}, "Line 1/15: Need \";\" or \"end\" here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstError(c.source), c.error) << c.source[0];
    }
}

TEST(TfrInterpretator, LabelsOfAnEarlierCompilationAreNotJumpTargets)
{
    MapInterpreter in;
    in.Compile({"begin 30: x := 1 end"});
    EXPECT_NE(FirstError({"begin goto 30 end"}), "no error");
}

TEST(TfrInterpretator, SourceAndCompiledMayBeOneList)
{
    MapInterpreter in;
    std::vector<std::string> script{"begin", "  x := 2 * 3", "end"}, errors;
    // The same vector is source and output, so PrepareScript must finish reading the source before
    // the compiled lines replace it.
    in.PrepareScript(script, script, errors);
    EXPECT_TRUE(errors.empty());
    in.DoScript(script);
    EXPECT_EQ(in.Num("x"), 6);
}

TEST(TfrInterpretator, EndlessLoopStopsWhenCancelled)
{
    MapInterpreter in;
    int checks = 0;
    // The hook returns true on its third call, and DoScript then returns false. x passing 1000
    // shows many rounds run between checks.
    in.OnCheckCancel = [&] { return ++checks == 3; };
    auto c = in.Compile({"begin x := 0; while 1 = 1 do x := x + 1 end"});
    EXPECT_FALSE(in.DoScript(c));
    EXPECT_EQ(checks, 3);
    EXPECT_GT(in.Num("x"), 1000);
}

TEST(TfrInterpretator, DeepNestingIsRefusedNotOverflowed)
{
    // 100000 nested begins or parentheses must end in a compile error rather than a stack
    // overflow, while 20000 chained additions compile: depth is limited, length is not.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "begin ";
    EXPECT_NE(FirstError({deep}), "no error");
    EXPECT_NE(FirstError({"x := " + std::string(100000, '(')}), "no error");
    std::string chain = "x := 1";
    for (int i = 0; i < 20000; ++i)
        chain += "+1";
    EXPECT_EQ(FirstError({chain}), "no error"); // long flat expressions are fine
}

TEST(TfrInterpretator, RunTimeErrorsPropagate)
{
    MapInterpreter in;
    // This compiles cleanly; the unknown name fails only when run, and MapInterpreter's exception
    // comes out of DoScript.
    auto c = in.Compile({"x := undefined + 1"});
    EXPECT_THROW(in.DoScript(c), Error);
}
