// A script runs its first statement only (normally one begin … end block); text after it is ignored
// without a word. Stored templates rely on that, so the rule stays; editors use this to warn about it.
#pragma once

#include <string>
#include <vector>

namespace vantaro {

// True when text follows the first statement (blanks, comments and closing ";" or "." aside): its
// 1-based line and column as written. False for a script whose first statement does not compile.
bool frTextAfterFirstStatement(const std::vector<std::string>& source, int& line, int& column);

} // namespace vantaro
