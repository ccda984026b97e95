// A small report for script tests: Query1 as the current dataset, a dictionary, a value lookup and
// the process-wide interpreter pointed at them, plus objects and a host that record what scripts do.
#pragma once

#include "FakeReport.h"
#include "base/TextOps.h"
#include "report/script/DataDictionary.h"
#include "report/script/FunctionLibrary.h"
#include "report/script/ReportInterpreter.h"
#include "report/script/ScriptSession.h"
#include "report/script/ValueLookup.h"
#include "report/script/Variables.h"

#include <map>
#include <string>
#include <vector>

namespace vantaro::testing {

// An object with declared properties, a "LINES" list and a log of method calls.
struct ScriptObject : TfrPropertySource {
    std::map<std::string, Variant> props; // upper-case names
    std::vector<std::string> lines;
    std::vector<std::string> log;
    bool HasProperty(std::string_view p) const override { return props.count(UpperCase(p)) > 0; }
    Variant GetProperty(std::string_view p) override { return props.at(UpperCase(p)); }
    void SetProperty(std::string_view p, const Variant& v) override { props[UpperCase(p)] = v; }
    Variant CallMethod(std::string_view m, const Variant& p1, const Variant& p2, const Variant& p3) override
    {
        log.push_back(std::string(m) + "|" + p1.ToString() + "|" + p2.ToString() + "|" + p3.ToString());
        if (m == "LINES.ADD") {
            lines.push_back(ReportInterpreter().ArgumentParser().Evaluate(p1.ToString()).ToString());
            return Variant(static_cast<int>(lines.size()) - 1);
        }
        return Variant();
    }
};

struct RecordingHost : TfrScriptHost {
    bool dialog = false;
    std::vector<std::string> log;
    bool IsDialogPage() override { return dialog; }
    void SetModalResult(int r) override { log.push_back("modal " + std::to_string(r)); }
    void SetCurY(int y) override { log.push_back("cury " + std::to_string(y)); }
    void ShowProgress(const std::string& t) override { log.push_back("progress " + t); }
    void StopReport() override { log.push_back("stop"); }
    void NewPage() override { log.push_back("newpage"); }
    void NewColumn() override { log.push_back("newcolumn"); }
    void ShowBand(const std::string& n) override { log.push_back("showband " + n); }
};

struct ScriptReport {
    // The interpreter, globals and aggregate state of one test: gone with it, whatever it left set.
    TfrScriptSession session;
    TfrScriptSessionScope bind{session};
    FakeDataset query;
    FakeContext ctx;
    TfrDataDictionary dict;
    TfrParser parser;
    TfrValueLookup lookup;
    RecordingHost host;
    ScriptObject memo;

    ScriptReport()
    {
        query.Add("Name", Variant("张三"), TfrFieldKind::String);
        query.Add("Amount", Variant(0));
        ctx.AddDataset("Query1", &query);
        ctx.current = &query;
        ctx.objects["MEMO1"] = &memo;
        memo.props["VISIBLE"] = Variant(true);
        dict.Context = &ctx;
        lookup.Context = &ctx;
        lookup.Dictionary = &dict;
        lookup.Script = &session;
        lookup.Parser = &parser;
        lookup.StartPreparation();
        ReportInterpreter().Lookup = &lookup;
        ReportInterpreter().Host = &host;
        ReportInterpreter().Install(&parser);
    }
    // Compiles and runs a script on the report's interpreter; the first compile error, if any.
    std::string Run(const std::vector<std::string>& source)
    {
        std::vector<std::string> compiled, errors;
        ReportInterpreter().PrepareScript(source, compiled, errors);
        if (!errors.empty())
            return errors[0];
        ReportInterpreter().DoScript(compiled);
        return {};
    }
    Variant Eval(const std::string& text) { return parser.Evaluate(text); }
};

} // namespace vantaro::testing
