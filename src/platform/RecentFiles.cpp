/*
 * Keeps a window's recent-file list as values File1..File8 under one settings key. Every call
 * opens the settings file again instead of caching it; Add and Remove read the list through Files,
 * edit it in memory and hand it to Store, which replaces the whole key.
 */
#include "platform/RecentFiles.h"

#include "platform/UserSettings.h"

#include <algorithm>

namespace vantaro {

namespace {
// Value names are 1-based: slot 0 is "File1" and slot 7 is "File8".
std::string ValueName(int i) { return "File" + std::to_string(i + 1); }
} // namespace

TRecentFiles::TRecentFiles(std::string settingsPath, std::string key)
    : settingsPath_(std::move(settingsPath)), key_(std::move(key))
{
}

std::vector<std::string> TRecentFiles::Files() const
{
    const UserSettings settings(settingsPath_);
    std::vector<std::string> files;
    for (int i = 0; i < kMaxFiles; ++i) {
        const std::string file = settings.ReadString(key_, ValueName(i), "");
        // Empty slots and repeats are skipped, so File1="a", File2="", File3="a", File4="b" reads
        // as [a, b].
        if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    }
    return files;
}

void TRecentFiles::Add(const std::string& path)
{
    if (path.empty())
        return;
    std::vector<std::string> files = Files();
    // Removing the path first moves a re-added file instead of repeating it: Add("b") on [a, b, c]
    // gives [b, a, c].
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    files.insert(files.begin(), path);
    if (files.size() > static_cast<std::size_t>(kMaxFiles))
        files.resize(kMaxFiles);
    Store(files);
}

void TRecentFiles::Remove(const std::string& path)
{
    std::vector<std::string> files = Files();
    files.erase(std::remove(files.begin(), files.end(), path), files.end());
    Store(files);
}

void TRecentFiles::Clear() { Store({}); }

void TRecentFiles::Store(const std::vector<std::string>& files) const
{
    UserSettings settings(settingsPath_);
    // Deleting the key, and any sub-keys below it, drops slots past the end of the new list. Each
    // WriteString then saves the file again.
    settings.DeleteKey(key_);
    for (std::size_t i = 0; i < files.size(); ++i)
        settings.WriteString(key_, ValueName(static_cast<int>(i)), files[i]);
}

} // namespace vantaro
