// Script speed as the band engine uses it: a ten-line band script (a loop, property assignments, a
// field read, a function call) compiled once and run for every band, through the report's interpreter.
#include "base/TextOps.h"
#include "report/script/DataDictionary.h"
#include "report/script/ReportInterpreter.h"
#include "report/script/ScriptSession.h"
#include "report/script/ValueLookup.h"
#include "report/script/Variables.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace vantaro;

// A single field, Qty, matched by name without regard to case; any other name reads as absent.
// ReadField copies qty into the output, so the value the loop stores in qty before each run is
// what the script's [Qty] reads.
struct Dataset : TfrFieldSource {
    TfrFieldData qty{TfrFieldKind::Other, false, Variant(3), {}};
    bool Active() const override { return true; }
    void Open() override {}
    std::vector<std::string> FieldNames() const override { return {"Qty"}; }
    bool HasField(std::string_view f) const override { return SameText(f, "Qty"); }
    bool ReadField(std::string_view f, TfrFieldData& out) override
    {
        if (!SameText(f, "Qty"))
            return false;
        out = qty;
        return true;
    }
};

// Keys are stored in upper case and every lookup upper-cases the asked name, so Memo1.Color and
// Memo1.COLOR reach the same entry. SetProperty only replaces one of the three existing values and
// never adds a key.
struct Memo : TfrPropertySource {
    std::map<std::string, Variant, std::less<>> props{{"VISIBLE", Variant(true)}, {"COLOR", Variant(0)},
                                                      {"HEIGHT", Variant(20)}};
    bool HasProperty(std::string_view p) const override { return props.find(UpperCase(p)) != props.end(); }
    Variant GetProperty(std::string_view p) override { return props.find(UpperCase(p))->second; }
    void SetProperty(std::string_view p, const Variant& v) override { props.find(UpperCase(p))->second = v; }
};

// Resolves the names the script uses: the dataset path Query1 gives ds and the object Memo1 gives
// memo. Any other name gives null.
struct Context : TfrLookupContext {
    Dataset ds;
    Memo memo;
    TfrFieldSource* CurrentDataset() override { return &ds; }
    TfrFieldSource* FindDataset(const std::vector<std::string>& path) override
    {
        return path.size() == 1 && SameText(path[0], "Query1") ? &ds : nullptr;
    }
    TfrPropertySource* FindObject(std::string_view name) override { return SameText(name, "Memo1") ? &memo : nullptr; }
};

void BM_BandScript(benchmark::State& state)
{
    Context ctx;
    TfrDataDictionary dict;
    dict.Context = &ctx;
    TfrValueLookup lookup;
    lookup.Context = &ctx;
    lookup.Dictionary = &dict;
    // The lookup gets its context, dictionary and script session before StartPreparation, and the
    // interpreter gets the lookup before Install and PrepareScript, matching the order the band
    // engine needs.
    lookup.Script = &CurrentScriptSession();
    lookup.StartPreparation();
    TInterpretator& in = ReportInterpreter();
    in.Lookup = &lookup;
    in.Install();

    const std::vector<std::string> source{
        "begin",
        "  s := 0;",
        "  for i := 1 to 5 do",
        "    s := s + i * [Qty];",
        "  if s > 40 then Memo1.Color := clRed else Memo1.Color := clBlack;",
        "  Memo1.Height := 20 + s mod 7;",
        "  Memo1.Visible := s <> 0;",
        "  Title := UpperCase('total') + ' ' + FormatFloat('0', s)",
        "  // ten lines",
        "end"};
    std::vector<std::string> compiled, errors;
    // The source is compiled once into `compiled`, and every iteration runs only that. Any compile
    // error ends the benchmark with the first message.
    in.PrepareScript(source, compiled, errors);
    if (!errors.empty()) {
        state.SkipWithError(errors[0].c_str());
        return;
    }
    int record = 0;
    for (auto _ : state) {
        // Qty cycles through 0 to 9, and the loop makes s = 15 × Qty. For example, Qty 3 gives s =
        // 45, so the colour is clRed and the height is 20 + 45 mod 7 = 23. Qty 0 gives s = 0, so
        // Visible becomes false.
        ctx.ds.qty.value = Variant(++record % 10);
        in.DoScript(compiled);
    }
    state.counters["runs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The interpreter is reached by reference and outlives this function while the lookup is
    // local, so its pointer is cleared here. Emptying GlobalVariables leaves no script state for
    // later benchmarks.
    in.Lookup = nullptr;
    GlobalVariables().Clear();
}
// A fixed 100,000 runs, so the record counter goes from 1 to 100,000.
BENCHMARK(BM_BandScript)->Iterations(100000)->Unit(benchmark::kMicrosecond);

} // namespace
