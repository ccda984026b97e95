// Turning the current query and the parameter controls into the statement a run executes, and
// opening the result with it. The main window keeps a TRunState and calls PerformRun on F5 (after its
// own restore handling), then fits the grid columns and shows the grid tab.
#pragma once

#include "app/QueryReader.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantaro {

class TQuery;

// What one run leaves for the next run and for the report variables "开始时间" / "结束时间".
struct TRunState {
    std::string RememberedStart; // last value of the parameter flagged "B"
    std::string RememberedEnd;   // last value of the parameter flagged "E"
    std::string StartTime;       // report's start-time value
    std::string EndTime;         // report's end-time value
};

// The `EditString` of the control of a used slot (index 0..7).
using TEditStringSource = std::function<std::string(int slot)>;

// Produces the SQL of a cross-tab definition; the main window runs a TSQLMade on its connection.
using TCrossTabGenerator = std::function<std::string(const TCrossDef&)>;

// How messages name a parameter: by the caption the panel shows beside it.
std::string ParameterLabel(const TQryPack& slot);

// Fills the used slots' values into `text` in one pass, so that no inserted value is scanned again:
// placeholders of given parameters take the value, optional blocks of empty ones disappear, the
// query text's remaining braces become blanks. Text values, dates and list codes become string
// literals (inside a literal of the query text, its continuation with quotes doubled); numbers and
// check boxes are checked to be what they claim. Records each used slot's
// `Value` and `Report` and the start/end values in `state`. A list value that is not in its list, or
// a number parameter that is not a number, raises an Error naming the parameter; slots read before
// it stay recorded.
std::string Substitute(std::string_view text, TSlots& slots, const TEditStringSource& editString,
                       TRunState& state);

// The working SQL for the query text: substituted, or for a cross-tab definition the generated
// statement. Empty (after trimming) means there is nothing to run.
std::string AssembleSql(const std::string& queryText, TSlots& slots, const TEditStringSource& editString,
                        TRunState& state, const TCrossTabGenerator& crossTab);

// A result query that failed to open: shown as a warning box with the text "Error", the engine's
// message as its detail text.
struct TOpenFailure {
    std::string Text = "Error";
    std::string Detail;
};

struct TRunOutcome {
    bool Executed = false;    // false: the working SQL was empty and the run stopped there
    std::string WorkingSql;
    std::string Memo2Text;    // the result query's SQL text: the statement followed by CR LF
    std::optional<TOpenFailure> Failure;
};

// Closes `query1`, gives it the statement as its only line and opens it. An open failure is returned,
// not thrown: the run goes on to the column fit and the grid tab.
TRunOutcome OpenResult(TQuery& query1, const std::string& workingSql);

// AssembleSql, then OpenResult unless the statement is empty. Errors of the substitution and of the
// cross-tab generator propagate: the run stops before any result query runs.
TRunOutcome PerformRun(const std::string& queryText, TSlots& slots, const TEditStringSource& editString,
                       TRunState& state, const TCrossTabGenerator& crossTab, TQuery& query1);

} // namespace vantaro
