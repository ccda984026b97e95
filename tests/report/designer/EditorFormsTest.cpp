// The text and script editor and the expression builder's dialogs on the offscreen platform.
#include "report/designer/TfrEditorForm.h"
#include "report/designer/TfrExprForm.h"
#include "report/designer/TfrDictForm.h"
#include "platform/UserSettings.h"

#include "report/engine/Page.h"
#include "report/script/FunctionLibrary.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace vantaro {
namespace {

// Covers the memo and band editor dialog, the script helpers it relies on, and the expression
// builder's function, argument and variable dialogs, all on a QApplication created when first
// needed. Pure helpers such as the empty-script test, error position parsing, bracketing and
// naming are checked against tables of cases. The Editor fixture builds a page with one master
// data band and one memo, then a designer model reset after them. Each Apply is judged by the
// saved report text and UndoCount. The last tests cover variable editing in the dictionary dialog
// on Cancel and OK, and the editor's placement written to and read from a per-process ini file.
QApplication& App() { return test::QtApp<QApplication>(); }

TEST(ScriptRules, EmptyScripts)
{
    // Empty means no lines, blank lines, or only begin and end in any case, even on one line.
    EXPECT_TRUE(frScriptIsEmpty({}));
    EXPECT_TRUE(frScriptIsEmpty({"begin", "  ", "end"}));
    EXPECT_TRUE(frScriptIsEmpty({"Begin End"}));
    EXPECT_TRUE(frScriptIsEmpty({"\tBEGIN", "eNd  "}));
    EXPECT_FALSE(frScriptIsEmpty({"begin", "x := 1", "end"}));
    // Any other token, even a semicolon after end, makes a script non-empty.
    EXPECT_FALSE(frScriptIsEmpty({"begin end;"}));
}

TEST(ScriptRules, ErrorPositions)
{
    int line = 0, column = 0;
    // The text must start with "Line <line>/<column>:" for the position to be read.
    ASSERT_TRUE(frParseScriptError("Line 3/7: unexpected end", line, column));
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 7);
    // With no prefix, or with numbers that do not parse, the call returns false; line and column
    // are not checked after a failure.
    EXPECT_FALSE(frParseScriptError("unexpected end", line, column));
    EXPECT_FALSE(frParseScriptError("Line x/y: z", line, column));
}

TEST(ScriptRules, InsertedExpressionsAreOneBracketedExpression)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"[A]", "[A]"},
                 {"SUM([总金额])", "[SUM([总金额])]"},
                 {"[A] + [B]", "[[A] + [B]]"},
                 {"[SUM([x])]", "[[SUM([x])]]"},
                 {"PAGE#", "[PAGE#]"}};
    // Only the single bracketed name [A] is left as it is; a sum of two bracketed names, a plain
    // call, PAGE# and even a fully bracketed call are each wrapped in one more pair.
    for (const Case& c : cases) EXPECT_EQ(frBracketExpression(c.in), c.out) << c.in;
}

TEST(ScriptRules, KeywordsAndComments)
{
    // TSyntaxMemo is a widget, so a QApplication must exist first.
    App();
    EXPECT_TRUE(frIsScriptKeyword("begin"));
    EXPECT_TRUE(frIsScriptKeyword("xor"));
    // Keywords match case-sensitively and only in lower case.
    EXPECT_FALSE(frIsScriptKeyword("Begin"));
    EXPECT_FALSE(frIsScriptKeyword("memo1"));
    TSyntaxMemo memo(nullptr);
    // Line one opens a brace comment that runs into line two; line two also holds a quoted 'begin'
    // and a // comment before the last line's end.
    memo.setPlainText("begin { a\nstill } if 'begin' then // end\nend");
    QTextBlock first = memo.document()->firstBlock();
    // Finds the format range of the block's layout that covers a position, and returns a default
    // format when none does.
    auto formatAt = [](const QTextBlock& b, int pos) {
        for (const auto& r : b.layout()->formats())
            if (pos >= r.start && pos < r.start + r.length) return r.format;
        return QTextCharFormat();
    };
    EXPECT_EQ(formatAt(first, 0).fontWeight(), QFont::Bold);
    // Position 7 is just after the opening brace, inside the comment.
    EXPECT_TRUE(formatAt(first, 7).fontItalic());
    QTextBlock second = first.next();
    EXPECT_TRUE(formatAt(second, 0).fontItalic()) << "the comment runs on";
    EXPECT_EQ(formatAt(second, 8).fontWeight(), QFont::Bold);            // if
    EXPECT_NE(formatAt(second, 12).fontWeight(), QFont::Bold);           // inside the quoted string
    // Three characters past the slashes falls on "end" inside the line comment, which must be
    // italic rather than a bold keyword.
    EXPECT_TRUE(formatAt(second, second.text().indexOf("//") + 3).fontItalic());
    EXPECT_EQ(formatAt(second.next(), 0).fontWeight(), QFont::Bold);     // end
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        report.Pages.Add();
        TfrPage& page = report.Pages[0];
        // The static_cast relies on frCreateObject(gtBand) making a band view.
        band = static_cast<TfrBandView*>(page.Add(frCreateObject(gtBand)));
        band->SetBandType(btMasterData);
        band->SetBounds(0, 100, 0, 20);
        band->CreateUniqueName();
        memo = static_cast<TfrMemoView*>(page.Add(frCreateObject(gtMemo)));
        // Placed 20 units in at the band's top, 80 wide and 18 high.
        memo->SetBounds(20, 100, 80, 18);
        memo->Memo = {"old"};
        memo->CreateUniqueName();
        model = std::make_unique<TfrDesignerModel>(report);
        // Reset after both objects exist, so the document starts from this page; the tests expect
        // UndoCount to begin at zero.
        model->ResetDocument();
    }

    TfrReport report;
    TfrBandView* band = nullptr;
    TfrMemoView* memo = nullptr;
    std::unique_ptr<TfrDesignerModel> model;
    TfrDesignerSettings settings;
};

TEST_F(Editor, ASyntaxErrorKeepsTheEditorOpenAtItsPlace)
{
    TfrEditorForm form(*model, *memo, settings, nullptr);
    // A memo with no script shows an empty begin/end block with a blank middle line.
    EXPECT_EQ(form.ScriptField()->toPlainText(), "begin\n  \nend") << "an empty script shows as a block";
    form.ScriptField()->setPlainText("begin\n  if then x := 1\nend");
    const std::string before = report.SaveToStream();
    // A script with an error makes Apply fail, leaving the report text unchanged and adding no
    // undo entry.
    EXPECT_FALSE(form.Apply());
    EXPECT_EQ(report.SaveToStream(), before);
    EXPECT_EQ(model->UndoCount(), 0);
    const std::string error = form.ScriptField()->ErrorText();
    ASSERT_EQ(error.rfind("Line 2/", 0), 0u) << error;
    int line = 0, column = 0;
    ASSERT_TRUE(frParseScriptError(error, line, column));
    // The cursor is placed at the reported line and column.
    EXPECT_EQ(form.ScriptField()->CursorLine(), 2);
    EXPECT_EQ(form.ScriptField()->CursorColumn(), column);
    form.ScriptField()->insertPlainText("x");
    EXPECT_EQ(form.ScriptField()->ErrorText(), "") << "typing removes the bar";
}

TEST_F(Editor, OkStoresTextAndScriptAsOneUndoEntry)
{
    TfrEditorForm form(*model, *memo, settings, nullptr);
    form.TextField()->setPlainText("");
    // The inserted expression goes to the focused field, so the text field gets focus first.
    form.TextField()->setFocus();
    // Replacing ChooseExpression supplies the expression without opening the dialog; returning
    // true accepts it.
    form.ChooseExpression = [](std::string& e) {
        e = "SUM([总金额])";
        return true;
    };
    form.InsertExpression();
    // InsertExpression passes the choice through bracketing, which wraps the call.
    EXPECT_EQ(form.TextField()->toPlainText(), "[SUM([总金额])]");
    form.ScriptField()->setPlainText("begin\n  if [总金额] > 100 then FillColor := clRed\nend");
    const std::string before = report.SaveToStream();
    ASSERT_TRUE(form.Apply()) << form.ScriptField()->ErrorText();
    EXPECT_EQ(memo->Memo, std::vector<std::string>{"[SUM([总金额])]"});
    EXPECT_EQ(memo->Script.size(), 3u);
    // Text and script changes make a single undo entry, and one Undo restores the earlier saved
    // text.
    EXPECT_EQ(model->UndoCount(), 1);
    model->Undo();
    EXPECT_EQ(report.SaveToStream(), before);
}

TEST_F(Editor, AnEmptyBlockIsStoredAsNoScript)
{
    // The memo starts with a begin/end script; "Begin End" counts as empty, so Apply clears
    // Script.
    memo->Script = {"begin", "end"};
    TfrEditorForm form(*model, *memo, settings, nullptr);
    form.ScriptField()->setPlainText("Begin End");
    ASSERT_TRUE(form.Apply());
    EXPECT_TRUE(memo->Script.empty());
}

TEST_F(Editor, ABandShowsOnlyItsScriptWhichIsItsText)
{
    // For a band the text field is hidden, and the script typed is stored in the band's Memo while
    // Script stays empty.
    TfrEditorForm form(*model, *band, settings, nullptr);
    EXPECT_TRUE(form.TextField()->isHidden());
    form.ScriptField()->setPlainText("begin\n  Memo1.FillColor := clRed\nend");
    ASSERT_TRUE(form.Apply());
    EXPECT_EQ(band->Memo.size(), 3u);
    EXPECT_TRUE(band->Script.empty());
}

TEST_F(Editor, ReadOnlyFieldsFollowTheRestrictions)
{
    // With both restriction flags set, both fields open read-only.
    memo->Restrictions = frrfDontEditMemo | frrfDontEditScript;
    TfrEditorForm form(*model, *memo, settings, nullptr);
    EXPECT_TRUE(form.TextField()->isReadOnly());
    EXPECT_TRUE(form.ScriptField()->isReadOnly());
}

TEST(ExprRules, NamesAndCalls)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"PAGE#", "[PAGE#]"},     {"DATE", "DATE"}, {"TOTAL", "TOTAL"}, {"Query1.\"Amount\"", "[Query1.\"Amount\"]"},
                 {"A_1.B", "A_1.B"},       {"total", "[total]"}};
    for (const Case& c : cases) EXPECT_EQ(frExprName(c.in), c.out) << c.in;
    EXPECT_EQ(frFieldRef("Query1", "Amount"), "Query1.\"Amount\"");
    // Counts the angle-bracket placeholders in a call form.
    EXPECT_EQ(frArgumentFields("COPY(<String>, <From>, <Count>)"), 3);
    EXPECT_EQ(frArgumentFields("UPPERCASE(<String>)"), 1);
    // Empty arguments are dropped, even one in the middle.
    EXPECT_EQ(frFunctionCall("COPY", "a", "b", ""), "COPY(a, b)");
    EXPECT_EQ(frFunctionCall("F", "a", "", "c"), "F(a, c)");
}

TEST(ExprDialogs, FunctionsAreListedByCategoryWithTheirDescriptions)
{
    App();
    TfrFuncForm form(nullptr);
    // One root holds every function, with the categories as its children.
    ASSERT_EQ(form.Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* all = form.Tree()->topLevelItem(0);
    EXPECT_EQ(all->text(0), QString::fromUtf8("所有函数"));
    EXPECT_GT(all->childCount(), 2);
    EXPECT_GT(form.Items()->count(), 50) << "every function under 所有函数";
    auto found = form.Items()->findItems("COPY", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    form.Items()->setCurrentItem(found.first());
    EXPECT_EQ(form.CallForm()->text(), "COPY(<String>, <From>, <Count>)");
    // Result is the bare function name, not the call form shown.
    EXPECT_EQ(form.Result(), "COPY");
    // A category narrows the list.
    form.Tree()->setCurrentItem(all->child(0));
    // Choosing the first category lists fewer functions than are installed in all.
    EXPECT_LT(form.Items()->count(), static_cast<int>(InstalledFunctions().FunctionsOf("").size()));

    TfrReport report;
    TfrFuncArgForm args(report, "COPY", nullptr);
    // COPY's call form has three placeholders, so three argument fields are enabled; UPPERCASE has
    // one, so the second stays disabled.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(args.Argument(i)->isEnabled()) << i;
    args.Argument(0)->setText("a");
    args.Argument(1)->setText("b");
    // The empty third argument is left out of the call.
    EXPECT_EQ(args.Result(), "COPY(a, b)");
    TfrFuncArgForm one(report, "UPPERCASE", nullptr);
    EXPECT_FALSE(one.Argument(1)->isEnabled());
}

TEST(ExprDialogs, VariablesAndFieldsGiveTheirReferences)
{
    App();
    TfrReport report;
    // The leading-space entry is the category, and TOTAL is its one variable.
    report.Dictionary.VarList.Add(" 合计", Variant(""));
    report.Dictionary.VarList.Add("TOTAL", Variant("1+1"));
    TfrVarForm vars(report, nullptr);
    // The report's category comes first, then the system variables at row 1.
    ASSERT_EQ(vars.Categories()->count(), 2);
    vars.Categories()->setCurrentRow(1);  // 系统变量
    EXPECT_EQ(vars.Items()->count(), 8);
    EXPECT_EQ(vars.Result(), "PAGE#") << "nothing chosen";
    vars.Items()->setCurrentRow(1);
    EXPECT_EQ(vars.Items()->currentItem()->text(), QString::fromUtf8("日期"));
    // The list shows a local name while Result gives the system name DATE.
    EXPECT_EQ(vars.Result(), "DATE");
    vars.Categories()->setCurrentRow(0);
    ASSERT_EQ(vars.Items()->count(), 1);
    vars.Items()->setCurrentRow(0);
    // frExprName leaves TOTAL bare, matching the case table above.
    EXPECT_EQ(frExprName(vars.Result()), "TOTAL");
    // The chosen category is remembered.
    TfrVarForm again(report, nullptr);
    // The new form opens on row 0 because that was the last category chosen in vars.
    EXPECT_EQ(again.Categories()->currentRow(), 0);

    TfrExprForm expr(report, nullptr);
    // Each Insert appends its text, so three inserts build the whole expression.
    expr.Insert("1 ");
    expr.Insert("+ ");
    expr.Insert(frExprName("PAGE#"));
    EXPECT_EQ(expr.Text(), "1 + [PAGE#]");
}

} // namespace
} // namespace vantaro

namespace vantaro {
namespace {

TEST(DictForm, VariablesAreEditedAndWrittenBackOnOk)
{
    App();
    TfrReport report;
    report.Dictionary.VarList.Add(" 合计", Variant(""));
    report.Dictionary.VarList.Add("TOTAL", Variant("1+1"));
    report.Dictionary.AliasList.Add("Query1", Variant("查询"));
    {
        TfrDictForm form(report, nullptr);
        ASSERT_EQ(form.Tree()->topLevelItemCount(), 1);
        // child(0) is TOTAL, the only variable under the single category.
        form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0)->child(0));
        EXPECT_EQ(form.Value()->text(), "1+1");
        form.Value()->setText("2*3");
        form.NewCategory("其它");
        // The new variable goes under the category just made, and the value typed next becomes its
        // value.
        form.NewVariable("单价");
        form.Value()->setText("[Query1.\"price\"]");
        form.NewVariable("TOTAL");  // taken: refused
        form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0)->child(0));
        // The rename and every edit above are dropped by reject.
        form.Rename("SUMME");
        form.reject();
    }
    // Still the two original entries: the category marker and TOTAL.
    EXPECT_EQ(report.Dictionary.VarList.Count(), 2) << "Cancel changes nothing";
    TfrDictForm form(report, nullptr);
    form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0)->child(0));
    form.Value()->setText("2*3");
    form.NewCategory("其它");
    form.NewVariable("单价");
    form.Value()->setText("[Query1.\"price\"]");
    // Lower-case total is refused as well, since TOTAL exists; 其它 ends up with only 单价.
    form.NewVariable("total");
    form.accept();
    // frDictCategories regroups the report's VarList into categories.
    auto cats = frDictCategories(report);
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].Name, "合计");
    ASSERT_EQ(cats[0].Variables.size(), 1u);
    EXPECT_EQ(cats[0].Variables[0].Value, "2*3");
    ASSERT_EQ(cats[1].Variables.size(), 1u);
    EXPECT_EQ(cats[1].Variables[0].Name, "单价");
    EXPECT_EQ(cats[1].Variables[0].Value, "[Query1.\"price\"]");
    EXPECT_EQ(report.Dictionary.VariablesOf("其它"), std::vector<std::string>{"单价"});
    // Only variables are rewritten on OK; the single alias remains.
    EXPECT_EQ(report.Dictionary.AliasList.Count(), 1) << "aliases are kept";
}

} // namespace
} // namespace vantaro

namespace vantaro {
namespace {

TEST(EditorSettings, PlacementAndSplitterAreWrittenWhenTheEditorCloses)
{
    // The process id in the file name keeps parallel test runs apart.
    auto path = std::filesystem::temp_directory_path() / ("vantaro_editor_" + std::to_string(::getpid()) + ".ini");
    std::filesystem::remove(path);
    {
        UserSettings store(path.string());
        TfrDesignerSettings s;
        s.Load(store, "app");
        // With no stored values the editor defaults to maximized with no saved position.
        EXPECT_TRUE(s.EditorMaximized);
        EXPECT_FALSE(s.EditorX.has_value());
        s.EditorMaximized = false;
        s.EditorX = 10;
        s.EditorY = 20;
        s.EditorWidth = 500;
        s.EditorHeight = 300;
        s.SplitterPos = 77;
        s.SaveEditorPlacement(store, "app");
    }
    // A fresh store and settings object read back what SaveEditorPlacement wrote.
    UserSettings store(path.string());
    TfrDesignerSettings s;
    s.Load(store, "app");
    EXPECT_FALSE(s.EditorMaximized);
    EXPECT_EQ(s.EditorX.value_or(-1), 10);
    EXPECT_EQ(s.EditorHeight.value_or(-1), 300);
    EXPECT_EQ(s.SplitterPos, 77);
    std::filesystem::remove(path);
}

} // namespace
} // namespace vantaro
