// Fuzz target for the script compiler and runner: arbitrary text (lines split at line feeds) is
// compiled by the report's interpreter, the aggregate finder scans it, and what compiled is run for a
// bounded number of statements. Errors are expected; crashes, hangs and unbounded recursion are not.
#include "base/Error.h"
#include "base/TextOps.h"
#include "report/script/DataDictionary.h"
#include "report/script/FunctionLibrary.h"
#include "report/script/ReportInterpreter.h"
#include "report/script/ScriptSession.h"
#include "report/script/ValueLookup.h"
#include "report/script/Variables.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using namespace vantaro;

struct Dataset : TfrFieldSource {
    bool Active() const override { return true; }
    void Open() override {}
    std::vector<std::string> FieldNames() const override { return {"Qty"}; }
    bool HasField(std::string_view f) const override { return SameText(f, "Qty"); }
    bool ReadField(std::string_view f, TfrFieldData& out) override
    {
        if (!SameText(f, "Qty"))
            return false;
        out.value = Variant(3);
        return true;
    }
};

struct Context : TfrLookupContext {
    Dataset ds;
    TfrFieldSource* CurrentDataset() override { return &ds; }
    TfrFieldSource* FindDataset(const std::vector<std::string>&) override { return &ds; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Context ctx;
    static TfrDataDictionary dict;
    static TfrValueLookup lookup;
    static bool ready = [] {
        dict.Context = &ctx;
        dict.VarList.SetVar("Total", Variant("SUM([Qty]) + [Total]"));
        lookup.Context = &ctx;
        lookup.Dictionary = &dict;
        lookup.Script = &CurrentScriptSession();
        lookup.StartPreparation();
        TInterpretator& in = ReportInterpreter();
        in.Lookup = &lookup;
        in.Install();
        // A handful of statements per run: enough to reach every kind of line, too few for a script
        // that doubles a text each round to run out of memory.
        in.CheckEvery = 64;
        in.OnCheckCancel = [] { return true; };
        return true;
    }();
    (void)ready;

    std::vector<std::string> source;
    std::string line;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            source.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(data[i]);
        }
    }
    source.push_back(line);

    TInterpretator& in = ReportInterpreter();
    std::vector<std::string> compiled, errors;
    in.PrepareScript(source, compiled, errors);
    std::vector<std::string> found;
    TAggregateFunctionsSplitter splitter(found, &dict.VarList);
    try {
        splitter.SplitText(source);
        splitter.SplitScript(compiled);
    } catch (const Error&) {
    }
    try {
        in.DoScript(compiled);
    } catch (const Error&) {
    }
    GlobalVariables().Clear();
    return 0;
}
