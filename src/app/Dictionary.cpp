/*
 * Reads the parameter dictionary and applies its entries to query slots. ReadDictionaryLines finds
 * "dict.dat" in the program folder whatever its letter case and splits it into lines.
 * FindDictEntry scans those lines in order, parsing each with ParseDictLine. The caller then gives
 * the entry it found to ApplyDictEntry, or calls ApplyNoDictEntry when no line matched; either one
 * resets the slot's style and lists. BuildDictLine and PadDictField write a line in the
 * fixed-width layout.
 */
#include "app/Dictionary.h"

#include "app/QueryReader.h"
#include "base/Codec.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/TextOps.h"

#include <algorithm>
#include <filesystem>

namespace vantaro {

TDictEntry ParseDictLine(const std::string& line)
{
    // Only the two-character CR LF pair is removed; a lone CR stays in the text before the fields
    // are cut at ";" and trimmed.
    const std::string l = ReplaceAll(line, "\r\n", "");
    return {Trim(FieldOf(l, ";", 1)), Trim(FieldOf(l, ";", 2)), Trim(FieldOf(l, ";", 3))};
}

TEditStyle StyleFromText(const std::string& styleText)
{
    // Case and surrounding blanks are ignored, so " esDate " gives esDate; any other text, an
    // empty style included, gives esError.
    const std::string s = UpperCase(Trim(styleText));
    if (s == "ESDATE")
        return TEditStyle::esDate;
    if (s == "ESSTRING")
        return TEditStyle::esString;
    if (s == "ESCOMBOBOX")
        return TEditStyle::esCombobox;
    if (s == "ESCHECKBOX")
        return TEditStyle::esCheckBox;
    if (s == "ESNUMBER")
        return TEditStyle::esNumber;
    if (s == "ESSTRINGLIST")
        return TEditStyle::esStringList;
    return TEditStyle::esError;
}

std::optional<TDictEntry> FindDictEntry(const std::vector<std::string>& lines, const std::string& key,
                                        const std::string& fileName, const TDictWarning& warn)
{
    const std::string wanted = UpperCase(Trim(key));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (Trim(line).empty())
            continue;
        // A short line reads as its fields say (those without their ";" empty): a key without list
        // SQL, or no key at all. The lines after it count as always; the operator learns where it is.
        if (warn && std::count(line.begin(), line.end(), ';') < 3)
            warn("字典文件“" + fileName + "”第 " + std::to_string(i + 1) +
                 " 行不完整：每行应为 标志;显示类型;列表SQL; 三个各以“;”结尾的字段，而这一行是“" + Trim(line) + "”");
        TDictEntry entry = ParseDictLine(line);
        // Both keys are trimmed and upper-cased, so "Name" matches a line keyed " NAME ". The
        // first match wins, and a later line with the same key is never reached.
        if (UpperCase(entry.Key) == wanted)
            return entry;
    }
    return std::nullopt;
}

std::string PadDictField(const std::string& text, int width)
{
    // Example at width 20: a 5-byte text gets 16 blanks (21 characters in all), a 20-byte text
    // gets 1, and a 25-byte text is returned as it is. A two-byte character counts as 2.
    const int length = static_cast<int>(GbLength(text));
    if (length > width)
        return text;
    return text + std::string(static_cast<std::size_t>(width - length + 1), ' ');
}

std::string BuildDictLine(const std::string& key, const std::string& style, const std::string& sql)
{
    return PadDictField(key, 20) + ";" + PadDictField(style, 10) + ";" + PadDictField(sql, 60) + ";";
}

void ApplyDictEntry(TQryPack& slot, const TDictEntry& entry, const TValueListSource& source)
{
    slot.Style = StyleFromText(entry.Style);
    const bool listStyle = slot.Style == TEditStyle::esCombobox || slot.Style == TEditStyle::esStringList;
    // Lists from an earlier query must not survive into this one.
    slot.DisplayList.clear();
    slot.CodeList.clear();
    // The lists were cleared just above, so a non-list style, or an SQL text of 6 characters or
    // fewer, leaves the slot with its style and empty lists.
    if (!listStyle || entry.Sql.size() <= 6)
        return;
    // Without a source the row list is empty, yet a combo box still gets its leading empty entry
    // below.
    const auto rows = source ? source(entry.Sql) : std::vector<std::pair<std::string, std::string>>{};
    if (slot.Style == TEditStyle::esCombobox) {
        // The empty entry takes index 0 in both lists, which keeps code i and display i paired.
        slot.CodeList.emplace_back();
        slot.DisplayList.emplace_back();
    }
    for (const auto& [code, display] : rows) {
        slot.CodeList.push_back(code);
        slot.DisplayList.push_back(display);
    }
}

void ApplyNoDictEntry(TQryPack& slot)
{
    slot.Style = TEditStyle::esString;
    slot.DisplayList.clear();
    slot.CodeList.clear();
}

std::string FindFileNoCase(const std::string& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    const std::string wanted = UpperCase(name);
    std::error_code ec;
    // A folder that cannot be read ends the loop through ec. The fallback path below is then
    // returned, and the failure shows only when the file is opened.
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (UpperCase(entry) == wanted)
            return (fs::path(folder) / it->path().filename()).string();
    }
    return (fs::path(folder) / fs::path(name)).string();
}

std::vector<std::string> ReadDictionaryLines(const std::string& programFolder)
{
    return SplitLines(ReadTextFile(FindFileNoCase(programFolder, "dict.dat")).text);
}

} // namespace vantaro
