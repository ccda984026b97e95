// INI files of the program folder ("vantaro.ini", print projects): case-insensitive sections and
// keys, comments, other lines and their order kept on write, GB2312 on disk (UTF-8 kept when the file
// was UTF-8), saved atomically. Nothing is cached between the free functions: each call reads the
// file, and a write rewrites it at once.
#pragma once

#include "base/Codec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantaro {

using IniPairs = std::vector<std::pair<std::string, std::string>>;

// An INI file loaded into memory, for callers that read or write several keys at once.
class IniFile {
public:
    // Loads the file when it exists; a missing file is an empty one. Other read errors throw.
    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }

    // Values are trimmed and one pair of matching surrounding quotes (" or ') is removed.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    // Decimal (or "$"/"0x" hexadecimal) integer; def when missing or not an integer.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def = 0) const;
    // Read as an integer, non-zero is true; def when missing or not an integer.
    bool ReadBool(std::string_view section, std::string_view key, bool def = false) const;

    // Line breaks inside a value become blanks (they would otherwise start new lines of the file); a
    // value with blanks at its ends or in quotes is written in double quotes so it reads back unchanged.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value); // "1" / "0"

    // Numbers (from 1) of the lines that are none of: blank, a comment (";" or "#"), a "[section]"
    // header, a "key=value" entry. Such lines are skipped on reading; a file made of them is not an
    // INI file at all.
    std::vector<int> UnreadableLines() const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> SectionKeys(std::string_view section) const;
    IniPairs SectionValues(std::string_view section) const;
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // Writes the file atomically in the encoding it was read in (GB2312 family for a new file).
    void Save() const;

private:
    struct Range {
        size_t header = 0, begin = 0, end = 0; // header line index; lines [begin, end) belong to it
        bool found = false;
    };
    Range FindSection(std::string_view section) const;
    // Index of the key's line within the section, or npos.
    size_t FindKey(const Range& r, std::string_view key) const;

    std::string path_;
    std::vector<std::string> lines_;
    TextEncoding encoding_ = TextEncoding::Gb;
    bool crlf_ = true; // line breaks the file uses
};

std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key);
void WriteIniString(const std::string& path, std::string_view section, std::string_view key, std::string_view value);
bool ReadIniBool(const std::string& path, std::string_view section, std::string_view key);
void WriteIniBool(const std::string& path, std::string_view section, std::string_view key, bool value);
std::int32_t ReadIniInteger(const std::string& path, std::string_view section, std::string_view key, std::int32_t def = 0);
void WriteIniInteger(const std::string& path, std::string_view section, std::string_view key, std::int32_t value);
// Whole section: key = value pairs in file order, or just the keys.
IniPairs ReadIniSection(const std::string& path, std::string_view section);
std::vector<std::string> ReadIniSectionKeys(const std::string& path, std::string_view section);

} // namespace vantaro
