// Fuzz target for the parameter substitution: the first line of the bytes is the query text, each
// further line the value a panel gives the slot of that number (list values pick from a small list
// whose codes carry quotes and braces). Refusals are expected; crashes are not.
#include "app/Dictionary.h"
#include "app/QueryReader.h"
#include "app/SqlAssembly.h"
#include "base/Error.h"
#include "base/TextOps.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace vantaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> dictionary = {
        "RQ;esDate;;", "KS;esCombobox;select code,name from t;", "JE;esNumber;;", "JZ;esCheckBox;;", "MC;esString;;"};
    const std::vector<std::string> lines = SplitLines(std::string_view(reinterpret_cast<const char*>(data), size));
    if (lines.empty())
        return 0;
    TSlots slots;
    try {
        ReadPlaceholders(lines[0], slots, "fuzz", [](TQryPack& slot) {
            if (const auto entry = FindDictEntry(dictionary, slot.Key))
                ApplyDictEntry(slot, *entry, [](const std::string&) {
                    return std::vector<std::pair<std::string, std::string>>{{"0'1", "内科"}, {"{<0|a|MC||>}", "外科"}};
                });
        });
        TRunState state;
        Substitute(lines[0], slots, [&](int i) {
            return static_cast<std::size_t>(i) + 1 < lines.size() ? lines[static_cast<std::size_t>(i) + 1] : std::string();
        }, state);
    } catch (const Error&) {
    }
    return 0;
}
