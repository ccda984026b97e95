// Fuzz target for the expression parser: arbitrary text is compiled and evaluated through the report's
// value lookup (with a small fake report), and arbitrary bytes are evaluated as a compiled form.
// Errors are expected; crashes, hangs and unbounded recursion are not.
#include "base/Error.h"
#include "base/TextOps.h"
#include "report/script/DataDictionary.h"
#include "report/script/Parser.h"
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
    std::vector<std::string> FieldNames() const override { return {"Name", "Qty"}; }
    bool HasField(std::string_view f) const override { return SameText(f, "Name") || SameText(f, "Qty"); }
    bool ReadField(std::string_view f, TfrFieldData& out) override
    {
        if (SameText(f, "Name")) {
            out.kind = TfrFieldKind::String;
            out.value = Variant("abc");
        } else {
            out.value = Variant(3);
        }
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

struct Setup {
    Context ctx;
    TfrDataDictionary dict;
    TfrParser parser;
    TfrValueLookup lookup;
    Setup()
    {
        dict.Context = &ctx;
        // Variables that refer to each other, so cycles are reachable from the input.
        dict.VarList.SetVar("A", Variant("[B] + 1"));
        dict.VarList.SetVar("B", Variant("IF([X] > 0, [A], 2)"));
        dict.VarList.SetVar("X", Variant("Query1.\"Qty\""));
        lookup.Context = &ctx;
        lookup.Dictionary = &dict;
        lookup.Parser = &parser;
        lookup.Install();
        // Functions evaluate their arguments again, as the report's functions do.
        parser.OnCallFunction = [this](const std::string& name, const Variant& p1, const Variant& p2,
                                       const Variant&, Variant& val) {
            if (name == "GETARRAY")
                val = GlobalVariables().GetVar(ArrayElementName(p1.ToString(), parser.Evaluate(p2.ToString())));
            else
                val = parser.Evaluate(p1.ToString());
        };
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup setup;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        setup.lookup.Guard.clear();
        setup.lookup.GetVariableValue(std::string(text));
    } catch (const Error&) {
    }
    try {
        std::string code = setup.parser.ToPostfix(text);
        setup.parser.EvalPostfix(code);
    } catch (const Error&) {
    }
    try {
        setup.parser.EvalPostfix(text);
    } catch (const Error&) {
    }
    setup.dict.ClearCache();
    return 0;
}
