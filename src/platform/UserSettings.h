// Per-user settings in place of the registry: key paths such as "Software\Tarvo\..." with named values,
// kept in an INI-like UTF-8 file under the user's config folder.
#pragma once

#include <map>
#include <string>

namespace vantaro {

class UserSettings {
public:
    // Uses path as the store; the file is read now and written on every change.
    explicit UserSettings(std::string path);
    // The store of this user: $XDG_CONFIG_HOME (or ~/.config) + "/vantaro/user-settings.ini".
    static std::string DefaultPath();

    std::string ReadString(const std::string& key, const std::string& name, const std::string& def) const;
    int ReadInteger(const std::string& key, const std::string& name, int def) const;
    bool ReadBool(const std::string& key, const std::string& name, bool def) const;
    void WriteString(const std::string& key, const std::string& name, const std::string& value);
    void WriteInteger(const std::string& key, const std::string& name, int value);
    void WriteBool(const std::string& key, const std::string& name, bool value);
    bool ValueExists(const std::string& key, const std::string& name) const;
    void DeleteKey(const std::string& key);

private:
    // Key paths and value names are case-insensitive as in the registry; stored as lower-case keys,
    // with the spelling of the first write kept for the file.
    struct Entry { std::string key, name, value; };
    static std::string Fold(const std::string& key, const std::string& name);
    void Load();
    void Store() const;
    std::string path_;
    std::map<std::string, Entry> values_;
};

} // namespace vantaro
