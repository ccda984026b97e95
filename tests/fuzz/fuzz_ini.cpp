// Fuzz target for "vantaro.ini": the bytes are read as the configuration file, the report builder's
// keys (a missing or unreadable margin or colour reads as its default, so they always convert) and
// the database alias section are read, and the whole file is walked as the settings dialog does.
#include "MemoryFile.h"
#include "app/Tfr.h"
#include "base/Colors.h"
#include "base/Error.h"
#include "base/IniFile.h"
#include "base/Variant.h"
#include "db/ConnectionSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vantaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = MemoryFile(data, size);
    const TfrSettings s = ReadTfrSettings(path);
    std::int32_t margin = 0;
    Color colour = 0;
    for (const std::string* m : {&s.Left, &s.Top, &s.Right, &s.Bottom})
        if (!TryStrToInt(*m, margin)) std::abort();
    if (!TryStringToColor(s.Backcolor, colour)) std::abort();
    try {
        ReadConnectionSettings(path, "OVRA");
    } catch (const Error&) {
    }
    const IniFile ini(path);
    for (const std::string& section : ini.Sections()) {
        for (const auto& [key, value] : ini.SectionValues(section)) {
            ini.ReadInteger(section, key, -1);
            ini.ReadBool(section, key);
        }
    }
    return 0;
}
