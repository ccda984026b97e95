// Reading one UTF-8 character at a time: the one decoder behind the codec's validity checks and the
// output writers' repair of hostile text.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantaro {

// The character at s[i]: its code point and byte length; length 0 for a byte that starts no
// well-formed sequence (overlong forms, values past U+10FFFF, cut-off sequences). Surrogates come
// back with their three bytes: they are not UTF-8, which callers that need strict UTF-8 check.
struct TUtf8Char {
    char32_t Code = 0;
    std::size_t Length = 0;
};
TUtf8Char DecodeUtf8At(std::string_view s, std::size_t i);

} // namespace vantaro
