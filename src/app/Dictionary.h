// The parameter dictionary "dict.dat": one line per key giving its input style and, for list styles,
// the SQL of its value list. Reading a line, finding a key, and writing a line padded as the editor does.
#pragma once

#include "app/QryPack.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantaro {

struct TDictEntry {
    std::string Key;
    std::string Style;
    std::string Sql;
};

// Fields of one line, each trimmed; a field without its terminating ";" is empty.
TDictEntry ParseDictLine(const std::string& line);

TEditStyle StyleFromText(const std::string& styleText);

// Where a reader of the dictionary tells of a line it could read only in part.
using TDictWarning = std::function<void(const std::string& text)>;

// The first line whose key equals `key` without regard to letter case. A line that is not blank yet
// lacks some of its three ";"-terminated fields reads with those fields empty; `warn` is told of each
// such line passed on the way, naming `fileName` and the line number.
std::optional<TDictEntry> FindDictEntry(const std::vector<std::string>& lines, const std::string& key,
                                        const std::string& fileName = "dict.dat", const TDictWarning& warn = {});

// `text` followed by width - L + 1 blanks, L its length in GB2312 bytes; no blanks when L > width.
std::string PadDictField(const std::string& text, int width);

// key (20) ";" style (10) ";" list SQL (60) ";", each field padded.
std::string BuildDictLine(const std::string& key, const std::string& style, const std::string& sql);

// Rows of a value-list query as (code, display) pairs, both trimmed.
using TValueListSource = std::function<std::vector<std::pair<std::string, std::string>>(const std::string& sql)>;

// Gives a slot the style of its dictionary entry and, for list styles with an SQL text longer than
// 6 characters, its value lists (a combo box list starts with an empty entry).
void ApplyDictEntry(TQryPack& slot, const TDictEntry& entry, const TValueListSource& source);

// A slot whose key has no dictionary line: a plain text edit with no list, rather than whatever an
// earlier query left in the slot.
void ApplyNoDictEntry(TQryPack& slot);

// Full path of the file `name` in `folder`, matched without regard to letter case; the plain
// folder + name when no entry matches.
std::string FindFileNoCase(const std::string& folder, const std::string& name);

// The dictionary's lines; raises an Error when the file cannot be opened.
std::vector<std::string> ReadDictionaryLines(const std::string& programFolder);

} // namespace vantaro
