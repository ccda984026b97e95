/*
 * Byte-wise text helpers that act on ASCII only. Case changes and comparisons touch only A-Z and
 * a-z, so the bytes of multibyte UTF-8 text pass through unchanged. Trimming drops every byte up
 * to 32, which covers spaces and control characters. The field helpers build on AfterNth, which
 * skips separators from the left and trims before each search. The line helpers split and join
 * with CR LF.
 */
#include "base/TextOps.h"

namespace vantaro {

namespace {

// The byte is taken as unsigned so that bytes 128 and up (parts of UTF-8 characters) count as text
// and are never trimmed.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view TrimView(std::string_view s)
{
    while (!s.empty() && IsTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string TrimLeft(std::string_view text)
{
    while (!text.empty() && IsTrimmed(text.front()))
        text.remove_prefix(1);
    return std::string(text);
}

std::string TrimRight(std::string_view text)
{
    while (!text.empty() && IsTrimmed(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

std::string AfterNth(std::string_view text, std::string_view separator, int n)
{
    // An n of 0 or less returns the whole text untrimmed. An empty separator returns "", since
    // nothing can be found after it.
    if (n <= 0)
        return std::string(text);
    if (separator.empty())
        return {};
    std::string_view copy = text;
    for (int round = 0; round < n; ++round) {
        // The text is trimmed only at the start of each round, so AfterNth("a, b, c", ",", 1)
        // gives " b, c" with its leading blank.
        copy = TrimView(copy);
        size_t pos = copy.find(separator);
        if (pos == std::string_view::npos)
            return {};
        copy.remove_prefix(pos + separator.size());
    }
    return std::string(copy);
}

std::string FieldOf(std::string_view text, std::string_view separator, int n)
{
    // Fields count from 1. FieldOf("a, b, c", ",", 2) skips one separator to " b, c", takes the
    // text up to the next separator and trims it to "b". The last field, with no separator after
    // it, gives "".
    std::string rest = AfterNth(text, separator, n - 1);
    if (separator.empty())
        return {};
    size_t pos = rest.find(separator);
    if (pos == std::string::npos)
        return {};
    return Trim(std::string_view(rest).substr(0, pos));
}

std::string Between(std::string_view text, std::string_view opener, std::string_view closer, int n)
{
    // Takes the text after the nth opener up to the next closer, trimmed: Between("f(x) g(y)",
    // "(", ")", 2) gives "y". An n of 0 takes the text from the start.
    std::string rest = AfterNth(text, opener, n);
    if (closer.empty())
        return {};
    size_t pos = rest.find(closer);
    if (pos == std::string::npos)
        return {};
    return Trim(std::string_view(rest).substr(0, pos));
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    if (pattern.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t pos = text.find(pattern, i);
        if (pos == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, pos - i));
        out.append(replacement);
        // The search restarts after the replaced match, so replacements are never searched again:
        // ReplaceAll("aaa", "aa", "b") gives "ba".
        i = pos + pattern.size();
    }
    return out;
}

std::string QuoteText(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        // Each single quote is doubled, so it's becomes 'it''s'.
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

std::string CsvQuoted(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        // Every field is quoted, with inner double quotes doubled, whether or not it holds a
        // separator.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string UpperCase(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        c = Upper(c);
    return s;
}

std::string LowerCase(std::string_view text)
{
    std::string s(text);
    for (char& c : s)
        c = Lower(c);
    return s;
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

int CompareText(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(Upper(a[i]));
        unsigned char y = static_cast<unsigned char>(Upper(b[i]));
        // Bytes compare as unsigned after folding to upper case, so "a" sorts before "B", and
        // UTF-8 bytes sort after all ASCII.
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool StartsWithText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        // Every line, the last one included, ends in CR LF, whereas JoinText below puts CR LF only
        // between lines.
        out += "\r\n";
    }
    return out;
}

std::string JoinText(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += "\r\n";
        out += lines[i];
    }
    return out;
}

std::vector<std::string> SplitText(std::string_view text)
{
    std::vector<std::string> lines = SplitLines(text);
    // A trailing CR or LF adds one more, empty, line after those SplitLines gives, so JoinText of
    // the result again ends with a line break.
    if (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        lines.emplace_back();
    return lines;
}

} // namespace vantaro
