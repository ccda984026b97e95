// TfrInterpretator: compiles report scripts (begin/end blocks, if, loops, goto, assignments, calls) into
// a list of coded statement lines whose expressions are in the parser's postfix form, and runs such a
// list. This base class knows no names: values, assignments and functions go to three virtual slots
// that the report's interpreter (ReportInterpreter.h) routes to the report.
//
// Compiled line layout (one std::string per statement, first byte the code):
//   1  lo hi postfix   evaluate; when it equals 0 continue at line (hi << 8 | lo), else at the next line
//   2  lo hi [label]   continue at line (hi << 8 | lo); trailing characters are ignored
//   3  postfix         evaluate and discard; "EXIT(0)" (any case) ends the script
//   other              "name whitespace postfix": SetValue(name, value)
//
// Endless scripts: a script has no step limit of its own. Every CheckEvery statements (4096 unless
// the owner sets another count) DoScript asks OnCheckCancel when it is set; the program's handler
// processes pending window messages, so the progress window's cancel button stays alive, and answers
// whether the user has cancelled. A cancelled script stops where it is and DoScript returns false.
// Without a handler a script that never ends runs for ever.
#pragma once

#include "base/Variant.h"
#include "report/script/Parser.h"

#include <functional>
#include <string>
#include <vector>

namespace vantaro {

class TfrInterpretator {
public:
    TfrInterpretator();
    virtual ~TfrInterpretator() = default;
    TfrInterpretator(const TfrInterpretator&) = delete;
    TfrInterpretator& operator=(const TfrInterpretator&) = delete;

    // Slot 0: value of a name met in a script expression (the base leaves it Null).
    virtual void GetValue(const std::string& name, Variant& value);
    // Slot 1: an assignment statement (the base ignores it).
    virtual void SetValue(const std::string& name, const Variant& value);
    // Slot 2: a function the parser does not handle itself (the base leaves the value Null).
    virtual void DoFunction(const std::string& name, const Variant& p1, const Variant& p2, const Variant& p3,
                            Variant& value);

    // Compiles `source` into `compiled` (which may be the same list: the source is copied first) and
    // fills `errors` with "Line l/c: message" texts (1-based, positions as written, comments included).
    // Only the first statement is compiled (normally one begin-end block); text after it is ignored.
    // A script with an error compiles to an empty list, so nothing of it runs.
    virtual void PrepareScript(const std::vector<std::string>& source, std::vector<std::string>& compiled,
                               std::vector<std::string>& errors);
    // Runs a compiled list from line 0. Run-time errors of expressions propagate. Returns false when
    // the script was cancelled through OnCheckCancel.
    virtual bool DoScript(const std::vector<std::string>& compiled);

    // The compiled expression of every line (conditions, calls, assigned values), for scanners such as
    // the aggregate finder; jumps have none.
    static std::vector<std::string> Expressions(const std::vector<std::string>& compiled);

    // Called every CheckEvery statements while a script runs; true stops the script.
    std::function<bool()> OnCheckCancel;
    static constexpr int kCheckEvery = 4096;
    int CheckEvery = kCheckEvery;

    // Compiled lines address each other with 16 bits, so a script compiles to at most this many lines.
    static constexpr std::size_t kMaxLines = 0xFFFF;

protected:
    TfrParser parser_;
};

// Passes every expression of a compiled list to the function splitter (FunctionLibrary.h) made from
// the match names and variables, collecting the matching calls in `result`.
class TfrVariables;
void SplitExpressions(const std::vector<std::string>& compiled, const std::vector<std::string>& matchNames,
                      const TfrVariables* variables, std::vector<std::string>& result);

} // namespace vantaro
