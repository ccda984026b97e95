// What the program does with a saved query, without any widget: the program folder's files, the
// connection, the result query and its report, the parameter slots and the values a run remembers.
// The main window wires its controls to it; the headless report command drives it directly, so both
// run the same statement and build the same report.
#pragma once

#include "app/QueryReader.h"
#include "app/SqlAssembly.h"
#include "base/Codec.h"
#include "platform/Canvas.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantaro {

class TDatabase;
class TQuery;
class TfrDBDataSet;
class TfrReport;

// The caption that stands for "no query selected", in the window's title bar and as report title.
inline constexpr const char* kNoQuery = "你还没有选择报表";

// Where a result came from: the query that made it, the title it was run under, the parameter
// values and the statement. Every output of the result (the report, the grid print, the designer's
// template) takes these, never whatever query has been selected since.
struct TResultOrigin {
    int Serial = 0; // counts the runs of the workflow: which result a held report was made from
    std::string QueryPath;
    std::string Title;
    TSlots Slots;
    TRunState Run;
    std::string Sql;
};

// A name as the query tree shows one: not empty, no folder part, nothing that leads out of the library.
bool IsPlainQueryName(const std::string& name);

class TQueryWorkflow {
public:
    // `programFolder` with or without its trailing separator. Creates the components; connects nothing.
    explicit TQueryWorkflow(const std::string& programFolder);
    ~TQueryWorkflow();
    TQueryWorkflow(const TQueryWorkflow&) = delete;
    TQueryWorkflow& operator=(const TQueryWorkflow&) = delete;

    // Connects and reads the hospital name, then the configuration's start-up flags. Raises on the
    // first failing step; flags not read yet stay false.
    void Start();

    // The names of the library's queries (".qry" in any letter case), sorted.
    std::vector<std::string> QueryNames() const;

    // Makes the query named `name` current: false, with nothing changed but the path, when there is no
    // such file. Otherwise reads its text and its placeholders into the slots, looking their keys up in
    // the dictionary (list styles read their values through Qtemp). Errors of the placeholders or the
    // dictionary propagate; slots read before them stay filled. `resetPanel` is called where the
    // slots are reset, before the placeholders are read.
    bool SelectQuery(const std::string& name, const std::function<void()>& resetPanel = {});
    // A new query file chosen by the operator: it becomes the current path, in the default encoding,
    // with no text and no parameters until it is saved and chosen.
    void SetNewQueryPath(const std::string& path);
    // Writes `text` to the current query file in the encoding it was read in.
    void SaveQueryText(const std::string& text) const;

    // The value a used slot's editor opens with (remembered start/end values, expanded defaults).
    std::string InitialValue(int slot) const;
    // What the editor then gives back: the slot's value in a run that leaves the panel as filled.
    std::string PanelValue(int slot) const;

    // Assembles and opens the result with the editors' texts; a failing open is returned, not raised.
    // A result that opens is recorded with its origin, titled `title` (the query's file name when
    // empty); a failing one leaves no result.
    TRunOutcome Run(const TEditStringSource& editString, const std::string& title = {});
    // The result Query1 holds and where it came from; null when no run has opened one.
    const TResultOrigin* Result() const { return result_ ? &*result_ : nullptr; }
    // Whether Query1 holds a result of the query selected now.
    bool ResultIsOfCurrentQuery() const;

    // The report action after the window's own handling, on the result Query1 holds: the template of
    // the query that made it when configured and present, else the automatic report titled `title`
    // (the result's own title when empty) with the parameter lines of that run; shown through the
    // report component, from the result's first record. Returns true when the template was used.
    bool MakeReport(const std::string& title = {});
    // Lays the held automatic report out again for the orientation and margins (design pixels) chosen
    // in the preview's page setup, every column on the paper; false (nothing done) when the held
    // report is a template or not of the result Query1 holds.
    bool RelayOutHeldReport(int orientation, const Rect& margins);
    // Whether frReport1 holds the report made from the result Query1 holds now.
    bool HeldReportIsOfResult() const { return result_ && heldSerial_ == result_->Serial; }
    // Whether the last MakeReport got as far as showing a prepared report (a template's preparation
    // may be cancelled, by its dialog page for one).
    bool ReportShown() const { return reportShown_; }
    // The designer's starting point for the query: its template when it has one, else the report held
    // as it is; either way saving from the designer writes the query's template.
    void OpenQueryTemplate();
    // Points the held report's file name at the template of the query it was made for (the query of
    // the result it came from, else the current one), so the designer saves it there.
    void NameReportAfterQuery();
    // Saves the held report as the current query's template.
    void SaveQueryTemplate();

    bool ReadConfigBool(const char* key) const;
    // Re-reads the shading flag (after the settings dialog).
    void ReloadShading();
    void SetRemembered(const std::string& start, const std::string& end);

    const std::string& ProgramFolder() const { return programFolder_; }
    const std::string& LibraryPath() const { return libraryPath_; }
    // A query library kept outside the program folder (a query file opened from elsewhere).
    void SetLibraryPath(const std::string& path) { libraryPath_ = path; }
    const std::string& IniPath() const { return iniPath_; }
    const std::string& CurrentQueryPath() const { return currentQueryPath_; }
    // The current query file's text as read (for editing), and as the program runs it.
    const std::string& QueryFileText() const { return queryFileText_; }
    const std::string& QueryText() const { return queryText_; }
    const std::string& WorkingSql() const { return workingSql_; }
    const std::string& HospitalName() const { return hospitalName_; }
    int ParameterCount() const { return paramCount_; }
    TSlots& Slots() { return slots_; }
    const TSlots& Slots() const { return slots_; }
    bool ShadingFlag() const { return shading_; }
    bool AutoFitWidthAtStart() const { return autoFitAtStart_; }
    const TRunState& RunState() const { return runState_; }
    TQuery& Query1() const { return *query1_; }
    TDatabase& Database1() const { return *database_; }
    TfrReport& frReport1() const { return *frReport1_; }

    // Told of what a file of the program folder holds that could be read only in part (each once per
    // selected query); standard error when not set.
    std::function<void(const std::string& text)> OnWarning;

private:
    // Tells OnWarning (standard error when not set) once per text and selection.
    void Warn(const std::string& text);
    void ResetSlots();
    void LookupKey(TQryPack& slot, std::optional<std::vector<std::string>>& dictionary);
    std::vector<std::pair<std::string, std::string>> LoadValueList(const std::string& sql);

    std::string programFolder_; // with trailing separator
    std::string libraryPath_;
    std::string iniPath_;
    std::string currentQueryPath_;
    TextEncoding currentQueryEncoding_ = TextEncoding::Gb;
    bool reportShown_ = false;
    std::optional<TResultOrigin> result_;
    int runs_ = 0;
    int heldSerial_ = 0; // the result frReport1 was made from; 0: none (a template, a new report)
    std::string heldQueryPath_; // the query frReport1 was made for; empty: the current one
    bool heldAutomatic_ = false;  // frReport1 was laid out by the automatic report builder
    std::string heldTitle_;
    std::string queryFileText_;
    std::string queryText_;
    std::string workingSql_;
    TSlots slots_;
    int paramCount_ = 0;
    std::vector<std::string> warned_; // warnings told for the current selection
    std::string hospitalName_;
    TRunState runState_;
    bool shading_ = false;
    bool autoFitAtStart_ = false;

    std::unique_ptr<TDatabase> database_;
    std::unique_ptr<TQuery> query1_;
    std::unique_ptr<TQuery> qtemp_;
    std::unique_ptr<TfrReport> frReport1_;
    std::unique_ptr<TfrDBDataSet> frDBDataSet1_; // the report's view of Query1
};

} // namespace vantaro
