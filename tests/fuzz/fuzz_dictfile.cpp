// Fuzz target for the parameter dictionary "dict.dat": the bytes are decoded and split as the file
// is, keys are looked up (a line that cannot be read raises vantaro::Error), and every line that
// reads is built again as the editor writes it and reads back to the same fields.
#include "app/Dictionary.h"
#include "base/Codec.h"
#include "base/Error.h"
#include "base/TextOps.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vantaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> lines =
        SplitLines(DecodeText(std::string_view(reinterpret_cast<const char*>(data), size)).text);
    for (const char* key : {"RQ", "KS", "ks ", ""}) {
        try {
            if (const auto entry = FindDictEntry(lines, key)) {
                TQryPack slot;
                ApplyDictEntry(slot, *entry, [](const std::string&) {
                    return std::vector<std::pair<std::string, std::string>>{{"01", "内科"}};
                });
            }
        } catch (const Error&) {
        }
    }
    for (const std::string& line : lines) {
        const TDictEntry e = ParseDictLine(line);
        const TDictEntry back = ParseDictLine(BuildDictLine(e.Key, e.Style, e.Sql));
        if (back.Key != e.Key || back.Style != e.Style || back.Sql != e.Sql) std::abort();
    }
    return 0;
}
