// Text operations with which query, dictionary and cross-tab texts are taken apart, plus the small
// case-insensitive helpers used for names (ASCII letters only: Chinese has no letter case).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

// Removes every character with a code from 0 to 32 at both ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// n <= 0: the text unchanged. Otherwise n rounds on a working copy: trim it, cut everything up to
// and including the first separator; when a round finds no separator the result is empty. The
// final copy is not trimmed again.
std::string AfterNth(std::string_view text, std::string_view separator, int n);
// The n-th (1-based) separator-terminated field, trimmed; a field without its terminator is empty.
std::string FieldOf(std::string_view text, std::string_view separator, int n);
// The part after the n-th opener (as AfterNth) up to the first closer, trimmed; empty without closer.
std::string Between(std::string_view text, std::string_view opener, std::string_view closer, int n);
// Case-sensitive, left to right, non-overlapping; the replacement is not rescanned. An empty pattern
// matches nothing.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);
// An SQL string literal: the text between single quotes, each quote inside doubled.
std::string QuoteText(std::string_view text);
// A CSV value: the text between double quotes, each double quote inside doubled.
std::string CsvQuoted(std::string_view text);

std::string UpperCase(std::string_view text); // ASCII letters only
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);       // case-insensitive equality
int CompareText(std::string_view a, std::string_view b);     // case-insensitive: <0, 0, >0
bool StartsWithText(std::string_view text, std::string_view prefix); // case-insensitive

// Splits at CR, LF or CR LF, as a text-file reader does: a final line break does not start another
// line, and an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines handed to `take` one by one as views into `text`, for callers that keep their own
// storage.
template <class Take> void ForEachLine(std::string_view text, Take&& take)
{
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            take(text.substr(start, i - start));
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < text.size())
        take(text.substr(start));
}
// Every line followed by CR LF, the last included.
std::string JoinLines(const std::vector<std::string>& lines);

// The pair for a text held as lines, where a final line break is part of the text: lines separated
// by CR LF, and split back so that a final line break ends with an empty line ("a\r\n" gives "a"
// and ""; an empty text has no lines).
std::string JoinText(const std::vector<std::string>& lines);
std::vector<std::string> SplitText(std::string_view text);

} // namespace vantaro
