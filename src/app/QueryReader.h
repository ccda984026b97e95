// Taking a saved query apart: its text as the program runs it, the parameter placeholders that become
// slots, and the five keywords of a cross-tab definition.
#pragma once

#include "app/QryPack.h"

#include <array>
#include <functional>
#include <string>

namespace vantaro {

using TSlots = std::array<TQryPack, kSlotCount>;

// The file text with every CR LF and then every TAB turned into one blank.
std::string NormalizeQueryText(const std::string& fileText);

// Refuses a query file text whose blocks or placeholders are left open, which would otherwise run
// with a condition dropped or mangled: a "{" with no "}" after it (or another "{" before it), and a
// block whose placeholder "<" has no ">" before the block ends, or that holds no placeholder; a "}"
// outside any block; a NUL character, where the database would end the statement. The Error names
// the file and the line and column (in characters) of the fault.
void CheckQueryBrackets(const std::string& fileText, const std::string& fileName);

// True when the text is a cross-tab definition ("CROSS" in any letter case, anywhere).
bool IsCrossTab(const std::string& queryText);

// Reads the placeholders of the text into the slots and returns how many were read. `lookup` gives a
// freshly read slot its style and value lists. A placeholder whose index is not an integer, or lies
// outside the slots, raises an Error naming the query (`queryName`: its file) and the placeholder before any slot is touched
// by it; slots read before it stay filled.
int ReadPlaceholders(const std::string& queryText, TSlots& slots, const std::string& queryName,
                     const std::function<void(TQryPack&)>& lookup);

struct TCrossDef {
    std::string Table;
    std::string GroupField;
    std::string CaseField;
    std::string SumField;
    std::string Condition;
};

TCrossDef ReadCrossDefinition(const std::string& text);

// Integer conversion with the platform's message for text that is not an integer.
std::int32_t StrToInt(const std::string& text);

} // namespace vantaro
