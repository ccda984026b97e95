/*
 * Keeps an INI file as its list of text lines, so a save writes back every comment, blank line and
 * unknown line as read, in the file's own encoding and line ending. Each read first finds a
 * section's range of lines and then the key's first entry in it. Each write edits only the
 * affected line or inserts new lines at the places described at each step. Nothing reaches the
 * disk until Save; each free function at the end loads the file anew, and the writing ones save it
 * again at once.
 */
#include "base/IniFile.h"

#include "base/File.h"
#include "base/TextOps.h"

#include <charconv>

namespace vantaro {

namespace {

// "[name]" lines: the name, or false when the line is not a section header.
bool ParseHeader(std::string_view line, std::string& name)
{
    // Any line that starts with '[' after trimming is a header; without a closing ']' the name
    // runs to the end, so "[abc" names "abc".
    std::string t = Trim(line);
    if (t.empty() || t.front() != '[')
        return false;
    size_t close = t.find(']');
    name = Trim(std::string_view(t).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// "key=value" lines (comments and other text are not entries).
bool ParseEntry(std::string_view line, std::string& key, std::string& value)
{
    // Only the left side is trimmed here; key and value are each trimmed below. A line starting
    // with ';' or '[' is never an entry, even if it holds '='.
    std::string t = TrimLeft(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(std::string_view(t).substr(0, eq));
    value = Trim(std::string_view(t).substr(eq + 1));
    // Strips one pair of matching quotes, so "\" a \"" reads as " a ". StoredValue adds such
    // quotes whenever stripping or trimming would otherwise change a value.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    // "=x" has an empty key and is not an entry.
    return !key.empty();
}

bool ParseInt(std::string_view text, std::int32_t& out)
{
    std::string t = Trim(text);
    std::string_view s = t;
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // '$' and "0x" both mean hexadecimal; the prefix is removed because from_chars takes only
    // digits.
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return false;
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The whole text must be digits, so "12abc" or "1 2" fails rather than reading 12.
    if (ec != std::errc() || p != s.data() + s.size())
        return false;
    if (neg)
        v = -v;
    // Hexadecimal values name 32-bit patterns ("$FFFFFFFF" is -1).
    if (base == 16 && v > INT32_MAX && v <= static_cast<std::int64_t>(UINT32_MAX))
        v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    // After the hex case, a value outside 32 bits fails and the caller's default applies;
    // "-$FFFFFFFF" is -4294967295 here and fails.
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

std::string OneLine(std::string_view text)
{
    std::string s(text);
    // Line breaks become spaces so a written section, key or value can never start a new line in
    // the file.
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

std::string StoredValue(std::string_view value)
{
    std::string v = OneLine(value);
    // Leading or trailing blanks or control bytes would be trimmed away on reading, so such a
    // value is quoted.
    bool blankEnds = !v.empty() && (static_cast<unsigned char>(v.front()) <= 32 || static_cast<unsigned char>(v.back()) <= 32);
    // A value already in matching quotes is quoted again, so reading strips only the outer pair:
    // "'x'" is stored as "\"'x'\"" and reads back as "'x'".
    bool quoted = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    return blankEnds || quoted ? "\"" + v + "\"" : v;
}

} // namespace

std::vector<int> IniFile::UnreadableLines() const
{
    std::vector<int> bad;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string t = Trim(lines_[i]);
        std::string a, b;
        // Unlike ParseEntry, '#' counts as a comment here; the result lists 1-based line numbers.
        if (t.empty() || t.front() == ';' || t.front() == '#' || ParseHeader(t, a) || ParseEntry(t, a, b))
            continue;
        bad.push_back(static_cast<int>(i + 1));
    }
    return bad;
}

IniFile::IniFile(std::string path) : path_(std::move(path))
{
    // A missing file starts empty, keeping the initial encoding and line ending, and Save creates
    // it.
    if (!FileExists(path_))
        return;
    std::string bytes = ReadFileBytes(path_);
    DecodedText d = DecodeText(bytes);
    encoding_ = d.encoding;
    // LF is chosen only when the text has a '\n' but no "\r\n"; a text with no line break keeps
    // the initial choice.
    if (d.text.find("\r\n") == std::string::npos && d.text.find('\n') != std::string::npos)
        crlf_ = false;
    lines_ = SplitLines(d.text);
}

IniFile::Range IniFile::FindSection(std::string_view section) const
{
    Range r;
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!ParseHeader(lines_[i], name))
            continue;
        // The range ends at the next header of any name. Only the first section of a name is
        // found, so a repeated section's lines are never read or written.
        if (r.found) {
            r.end = i;
            return r;
        }
        if (SameText(name, section)) {
            r.found = true;
            r.header = i;
            r.begin = i + 1;
        }
    }
    if (r.found)
        r.end = lines_.size();
    return r;
}

size_t IniFile::FindKey(const Range& r, std::string_view key) const
{
    std::string k, v;
    for (size_t i = r.begin; i < r.end; ++i)
        if (ParseEntry(lines_[i], k, v) && SameText(k, key))
            return i;
    return std::string::npos;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    Range r = FindSection(section);
    if (!r.found)
        return std::string(def);
    // A key present with an empty value returns "" and not `def`.
    size_t i = FindKey(r, key);
    if (i == std::string::npos)
        return std::string(def);
    std::string k, v;
    ParseEntry(lines_[i], k, v);
    return v;
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const
{
    std::int32_t v = 0;
    // An absent key or a value that does not parse as an integer gives `def`.
    return ParseInt(ReadString(section, key), v) ? v : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    // Any nonzero integer is true; text such as "true" does not parse, so it gives `def`.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string sectionName = OneLine(section);
    const std::string keyName = OneLine(key);
    const std::string stored = StoredValue(value);
    Range r = FindSection(sectionName);
    if (!r.found) {
        // A blank line separates the new section from the text above it unless the file is empty
        // or already ends blank.
        if (!lines_.empty() && !Trim(lines_.back()).empty())
            lines_.emplace_back();
        lines_.push_back("[" + sectionName + "]");
        lines_.push_back(keyName + "=" + stored);
        return;
    }
    size_t i = FindKey(r, keyName);
    if (i != std::string::npos) {
        // Keep the key as the file spells it.
        std::string k, v;
        ParseEntry(lines_[i], k, v);
        // The key's spelling is kept, but any indentation or text around the '=' is rewritten.
        lines_[i] = k + "=" + stored;
        return;
    }
    // New key: after the section's last non-blank line, so blank separators stay between sections.
    size_t at = r.end;
    // Example: lines "[a]", "x=1", "", "[b]" give begin 1 and end 3; the blank line moves `at` to
    // 2, so the new key lands after "x=1" and the blank line stays before "[b]".
    while (at > r.begin && Trim(lines_[at - 1]).empty())
        --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), keyName + "=" + stored);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const { return FindSection(section).found; }

bool IniFile::ValueExists(std::string_view section, std::string_view key) const
{
    Range r = FindSection(section);
    return r.found && FindKey(r, key) != std::string::npos;
}

std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> out;
    std::string name;
    for (const auto& l : lines_)
        if (ParseHeader(l, name)) {
            bool seen = false;
            for (const auto& s : out)
                seen = seen || SameText(s, name);
            if (!seen)
                out.push_back(name);
        }
    return out;
}

IniPairs IniFile::SectionValues(std::string_view section) const
{
    IniPairs out;
    Range r = FindSection(section);
    if (!r.found)
        return out;
    std::string k, v;
    for (size_t i = r.begin; i < r.end; ++i) {
        if (!ParseEntry(lines_[i], k, v))
            continue;
        // A repeated key reads as its first occurrence everywhere else, so list it once.
        bool seen = false;
        for (const auto& p : out)
            seen = seen || SameText(p.first, k);
        if (!seen)
            out.emplace_back(k, v);
    }
    return out;
}

std::vector<std::string> IniFile::SectionKeys(std::string_view section) const
{
    std::vector<std::string> out;
    for (auto& p : SectionValues(section))
        out.push_back(std::move(p.first));
    return out;
}

void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    Range r = FindSection(section);
    if (!r.found)
        return;
    size_t i = FindKey(r, key);
    if (i != std::string::npos)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
}

void IniFile::EraseSection(std::string_view section)
{
    Range r = FindSection(section);
    if (r.found)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r.header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(r.end));
}

void IniFile::Save() const
{
    std::string text;
    for (const auto& l : lines_) {
        text += l;
        // Every line gets the ending, the last one too, so the saved file always ends with a line
        // break.
        text += crlf_ ? "\r\n" : "\n";
    }
    // The text is re-encoded in the encoding it was read in and replaced whole by WriteFileAtomic.
    WriteFileAtomic(path_, EncodeText(text, encoding_));
}

std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key)
{
    return IniFile(path).ReadString(section, key);
}

void WriteIniString(const std::string& path, std::string_view section, std::string_view key, std::string_view value)
{
    // Each such call reads, edits and saves the whole file, so setting several values this way
    // rewrites the file once per value.
    IniFile ini(path);
    ini.WriteString(section, key, value);
    ini.Save();
}

bool ReadIniBool(const std::string& path, std::string_view section, std::string_view key)
{
    return IniFile(path).ReadBool(section, key, false);
}

void WriteIniBool(const std::string& path, std::string_view section, std::string_view key, bool value)
{
    IniFile ini(path);
    ini.WriteBool(section, key, value);
    ini.Save();
}

std::int32_t ReadIniInteger(const std::string& path, std::string_view section, std::string_view key, std::int32_t def)
{
    return IniFile(path).ReadInteger(section, key, def);
}

void WriteIniInteger(const std::string& path, std::string_view section, std::string_view key, std::int32_t value)
{
    IniFile ini(path);
    ini.WriteInteger(section, key, value);
    ini.Save();
}

IniPairs ReadIniSection(const std::string& path, std::string_view section)
{
    return IniFile(path).SectionValues(section);
}

std::vector<std::string> ReadIniSectionKeys(const std::string& path, std::string_view section)
{
    return IniFile(path).SectionKeys(section);
}

} // namespace vantaro
