// Fuzz target for query files: the bytes are decoded as a ".qry" file is, checked for open blocks,
// their placeholders read into the slots (keys looked up in a small dictionary), the values a panel
// would give substituted, and a cross-tab definition taken apart. Errors are expected; crashes are not.
#include "app/Dictionary.h"
#include "app/QueryReader.h"
#include "app/SqlAssembly.h"
#include "base/Codec.h"
#include "base/Error.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace vantaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> dictionary = {
        "RQ;esDate;;", "KS;esCombobox;select code,name from t;", "LX;esStringList;select code,name from t;",
        "JE;esNumber;;", "JZ;esCheckBox;;", "MC;esString;;"};
    const std::string text = DecodeText(std::string_view(reinterpret_cast<const char*>(data), size)).text;
    TSlots slots;
    try {
        CheckQueryBrackets(text, "fuzz.qry");
        const std::string query = NormalizeQueryText(text);
        ReadPlaceholders(query, slots, "fuzz", [](TQryPack& slot) {
            if (const auto entry = FindDictEntry(dictionary, slot.Key))
                ApplyDictEntry(slot, *entry, [](const std::string&) {
                    return std::vector<std::pair<std::string, std::string>>{{"01", "内科"}, {"02", "外科"}};
                });
            else
                ApplyNoDictEntry(slot);
        });
        TRunState state;
        AssembleSql(query, slots, [&](int i) {
            const TQryPack& slot = slots[static_cast<std::size_t>(i)];
            return slot.DisplayList.size() > 1 ? slot.DisplayList[1] : i % 2 ? std::string("12") : slot.Default;
        }, state, [](const TCrossDef& def) { return def.Table + def.GroupField + def.Condition; });
    } catch (const Error&) {
    }
    return 0;
}
