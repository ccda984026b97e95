// What the atomic writer (base/File.h) leaves in a folder when it goes wrong: its temporaries
// (".<name>.XXXXXX.vantaro-tmp") and the records of files put in place together (".vantaro-pair").
// Tests of a save look for these, not for names of their own guessing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantaro::test {

inline std::vector<std::string> WriterLeftovers(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (name.front() == '.' && (ext == ".vantaro-tmp" || ext == ".vantaro-pair"))
            found.push_back(name);
    }
    return found;
}

} // namespace vantaro::test
