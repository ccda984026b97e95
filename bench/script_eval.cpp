// Evaluation speed of compiled report expressions as the band engine uses them: compiled once, then
// evaluated per record through the report's value lookup, with the field cache warm.
#include "base/PictureFormat.h"
#include "base/TextOps.h"
#include "report/script/DataDictionary.h"
#include "report/script/Parser.h"
#include "report/script/ValueLookup.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

using namespace vantaro;

// One record of a dataset with a few typed fields; the record number moves the values.
struct Dataset : TfrFieldSource {
    std::map<std::string, TfrFieldData, std::less<>> fields;
    Dataset()
    {
        fields["NAME"] = {TfrFieldKind::String, false, Variant("阿司匹林肠溶片"), {}};
        fields["PRICE"] = {TfrFieldKind::Other, false, Variant(12.5), {}};
        fields["TAX"] = {TfrFieldKind::Other, false, Variant(1.25), {}};
        fields["QTY"] = {TfrFieldKind::Other, false, Variant(3), {}};
    }
    void Next(int record) { fields["QTY"].value = Variant(record % 100); }
    bool Active() const override { return true; }
    void Open() override {}
    std::vector<std::string> FieldNames() const override { return {"Name", "Price", "Tax", "Qty"}; }
    bool HasField(std::string_view f) const override { return fields.find(UpperCase(f)) != fields.end(); }
    bool ReadField(std::string_view f, TfrFieldData& out) override
    {
        auto it = fields.find(UpperCase(f));
        if (it == fields.end())
            return false;
        out = it->second;
        return true;
    }
};

struct Context : TfrLookupContext {
    Dataset ds;
    TfrFieldSource* CurrentDataset() override { return &ds; }
    TfrFieldSource* FindDataset(const std::vector<std::string>& path) override
    {
        return path.size() == 1 && SameText(path[0], "Query1") ? &ds : nullptr;
    }
};

struct Report {
    Context ctx;
    TfrDataDictionary dict;
    TfrParser parser;
    TfrValueLookup lookup;
    Report()
    {
        dict.Context = &ctx;
        lookup.Context = &ctx;
        lookup.Dictionary = &dict;
        lookup.Parser = &parser;
        lookup.StartPreparation();
    }
};

// A text object's cell: [Query1."Price" #N0.00] — the field looked up as a name, then formatted.
void BM_FieldWithFormat(benchmark::State& state)
{
    Report r;
    const std::string code = r.parser.ToPostfix("[Query1.\"Price\"]");
    int record = 0;
    for (auto _ : state) {
        r.ctx.ds.Next(++record);
        Variant v = r.parser.EvalPostfix(code);
        std::string text = FormatFloat("0.00", v.ToDouble());
        benchmark::DoNotOptimize(text);
    }
    state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FieldWithFormat);

// A computed cell: ([Query1."Price"] + [Query1."Tax"]) * 1.5.
void BM_SumTimesConstant(benchmark::State& state)
{
    Report r;
    const std::string code = r.parser.ToPostfix("([Query1.\"Price\"] + [Query1.\"Tax\"]) * 1.5");
    int record = 0;
    for (auto _ : state) {
        r.ctx.ds.Next(++record);
        benchmark::DoNotOptimize(r.parser.EvalPostfix(code));
    }
    state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SumTimesConstant);

// A group condition that compares a field with a literal.
void BM_Condition(benchmark::State& state)
{
    Report r;
    const std::string code = r.parser.ToPostfix("IF([Query1.\"Qty\"] > 50, 'many', 'few')");
    int record = 0;
    for (auto _ : state) {
        r.ctx.ds.Next(++record);
        benchmark::DoNotOptimize(r.parser.EvalPostfix(code));
    }
    state.counters["evals/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Condition);

} // namespace
