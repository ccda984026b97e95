// The files a window opened last, newest first, kept for this user in the per-user settings under a
// key of the window's own; its "文件" menu lists them.
#pragma once

#include <string>
#include <vector>

namespace vantaro {

class TRecentFiles {
public:
    static constexpr int kMaxFiles = 8;

    // `settingsPath`: the per-user store (UserSettings::DefaultPath() for the program); `key`: the
    // window's key path in it. Read and written at each call, so two windows share what they wrote.
    TRecentFiles(std::string settingsPath, std::string key);

    std::vector<std::string> Files() const;
    // The file goes to the front, once; the oldest beyond kMaxFiles drop off.
    void Add(const std::string& path);
    void Remove(const std::string& path);
    void Clear();

private:
    void Store(const std::vector<std::string>& files) const;

    std::string settingsPath_;
    std::string key_;
};

} // namespace vantaro
