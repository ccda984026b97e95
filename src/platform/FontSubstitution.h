// The one table that maps the Windows face names used by templates and the program to installed fonts.
#pragma once

#include <string>
#include <vector>

namespace vantaro {

struct FontSubstitute {
    const char* face;                       // Windows face name as stored in templates
    std::vector<const char*> families;      // installed families, best first
};

// The whole table (for installing it into a toolkit or writing a fontconfig file).
const std::vector<FontSubstitute>& FontSubstitutes();

// Installed families for a face name (compared case-insensitively); empty when the face is not mapped.
std::vector<std::string> SubstituteFamilies(const std::string& face);

// First substitute of a face, or the face itself when it is not mapped.
std::string SubstituteFamily(const std::string& face);

} // namespace vantaro
