// Fuzz target for the data dictionary stream reader: any bytes either load or raise vantaro::Error,
// and whatever loads saves and loads again to the same lists.
#include "base/BinaryStream.h"
#include "base/Error.h"
#include "report/script/DataDictionary.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace vantaro;

std::string Dump(const TfrDataDictionary& d)
{
    std::string s;
    for (const TfrVariables* l : {&d.VarList, &d.AliasList, &d.BandSourceList}) {
        for (int i = 0; i < l->Count(); ++i)
            s += l->Name(i) + '\x01' + l->Value(i).ToString() + '\x02';
        s += '\x03';
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the template version the block is read for (old string lists differ).
    int version = data[0] & 1 ? 24 : 21;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    TfrDataDictionary d;
    try {
        BinaryReader r(bytes);
        d.LoadFromStream(r, version);
    } catch (const Error&) {
        if (d.VarList.Count() || d.AliasList.Count() || d.BandSourceList.Count())
            std::abort(); // a failed load must leave the dictionary empty
        return 0;
    }
    // Saving and loading again keeps every list. Only the first round may merge entries: the old
    // naming convention is turned over on load, which can give two entries the same name.
    auto roundTrip = [](const TfrDataDictionary& from, TfrDataDictionary& to) {
        BinaryWriter w;
        try {
            from.SaveToStream(w);
        } catch (const Error&) {
            return false; // a text that grew past a counted string's limit when re-encoded
        }
        BinaryReader r(w.Data());
        to.LoadFromStream(r);
        if (!r.AtEnd())
            std::abort();
        return true;
    };
    TfrDataDictionary e, f;
    if (!roundTrip(d, e) || !roundTrip(e, f))
        return 0;
    if (Dump(e) != Dump(f) || e.VarList.Count() > d.VarList.Count())
        std::abort();
    return 0;
}
