// A folder of its own for one test: a fresh name under the system's temporary folder (mkdtemp, so two
// runs side by side never share it), removed with everything in it when the object goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vantaro::test {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "vantaro")
    {
        std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(templ.data()))
            throw std::runtime_error("cannot make a temporary folder from " + templ);
        path_ = templ;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The full name of an entry in the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// One folder for the whole run of a test program, for tests that only need somewhere to write;
// removed when the program ends.
inline const TempFolder& RunFolder()
{
    static const TempFolder folder("vantaro-tests");
    return folder;
}

} // namespace vantaro::test
