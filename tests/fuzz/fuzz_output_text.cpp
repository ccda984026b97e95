// The rules every export writes text by, on arbitrary bytes: each target gives valid UTF-8, and the
// XML targets none of the characters XML cannot hold (C0 controls but TAB, LF, CR; U+FFFE, U+FFFF).
#include "base/Codec.h"
#include "base/OutputText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vantaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t replaced = 0;
    for (TTextTarget target : {TTextTarget::Utf8, TTextTarget::Xml, TTextTarget::Ooxml}) {
        const std::string out = OutputText(bytes, target, replaced);
        if (!IsValidUtf8(out)) std::abort();
        if (target == TTextTarget::Utf8) continue;
        for (unsigned char c : out)
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') std::abort();
        if (out.find("\xEF\xBF\xBE") != std::string::npos || out.find("\xEF\xBF\xBF") != std::string::npos) std::abort();
    }
    if (CsvTextValue(bytes).size() < size) std::abort();
    return 0;
}
