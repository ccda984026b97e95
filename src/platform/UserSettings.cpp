/*
 * Loads an INI-like file of [key] sections and name=value lines into a map indexed by the
 * lower-cased key and name, and answers reads from that map. The file is read once, in the
 * constructor, and every change rewrites the whole file from this instance's map. Backslash
 * escapes keep line breaks inside names and values on one line, and DeleteKey removes a key
 * together with its sub-keys.
 */
#include "platform/UserSettings.h"

#include "base/Error.h"
#include "base/File.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vantaro {

namespace {
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    // An all-whitespace line returns empty here, so substr is never reached with npos.
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
// Values may hold line breaks and backslashes; escape them so one value stays on one line.
std::string Escape(const std::string& v) {
    std::string out;
    for (char c : v) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}
// A backslash keeps the character after it, except that n and r become LF and CR, so "a\\\\b"
// gives "a\b". A backslash at the very end stays as it is.
std::string Unescape(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            char n = v[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += v[i];
        }
    }
    return out;
}
} // namespace

UserSettings::UserSettings(std::string path) : path_(std::move(path)) { Load(); }

std::string UserSettings::DefaultPath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else base = ".";
    return base + "/vantaro/user-settings.ini";
}

std::string UserSettings::Fold(const std::string& key, const std::string& name) {
    // The \x01 separator keeps the two parts apart, so ("ab", "c") and ("a", "bc") fold to
    // different strings.
    return Lower(key) + '\x01' + Lower(name);
}

void UserSettings::Load() {
    values_.clear();
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::string line, section;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == ';') continue;
        if (t.front() == '[' && t.back() == ']') {
            section = t.substr(1, t.size() - 2);
            continue;
        }
        size_t eq = t.find('=');
        // Lines with no '=', and lines before the first section header, are dropped.
        if (eq == std::string::npos || section.empty()) continue;
        std::string name = Unescape(Trim(t.substr(0, eq)));
        // Only the name is trimmed. In "x = 1" the value is " 1". A later line with the same key
        // and name replaces an earlier one.
        values_[Fold(section, name)] = Entry{section, name, Unescape(t.substr(eq + 1))};
    }
}

void UserSettings::Store() const {
    // Sections come out in lower-cased key order. Because values_ is ordered by folded key, then
    // name, the values in each section come out in lower-cased name order. The header uses the
    // spelling of the first entry of each section in that order.
    std::map<std::string, std::vector<const Entry*>> sections;
    std::map<std::string, std::string> spelling;
    for (const auto& [k, e] : values_) {
        sections[Lower(e.key)].push_back(&e);
        spelling.emplace(Lower(e.key), e.key);
    }
    std::ostringstream out;
    for (const auto& [lk, entries] : sections) {
        out << '[' << spelling[lk] << "]\n";
        for (const Entry* e : entries) out << Escape(e->name) << '=' << Escape(e->value) << '\n';
        out << '\n';
    }
    std::filesystem::path p(path_);
    std::error_code ec;
    // A failure to create the folder is not checked here. Only a failed write throws, rewrapped as
    // Error with the path.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    try {
        WriteFileAtomic(path_, out.str());
    } catch (const std::exception& e) {
        throw Error("无法写入用户设置文件: " + path_ + " (" + e.what() + ")");
    }
}

std::string UserSettings::ReadString(const std::string& key, const std::string& name,
                                     const std::string& def) const {
    auto it = values_.find(Fold(key, name));
    return it == values_.end() ? def : it->second.value;
}

int UserSettings::ReadInteger(const std::string& key, const std::string& name, int def) const {
    auto it = values_.find(Fold(key, name));
    if (it == values_.end()) return def;
    const std::string& v = it->second.value;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // Only a whole decimal number counts: "42" gives 42, while "", "42x" or "4.2" return def.
    if (v.empty() || *end != '\0') return def;
    return static_cast<int>(n);
}

bool UserSettings::ReadBool(const std::string& key, const std::string& name, bool def) const {
    // Any non-zero number reads as true, and text that is not a number gives def.
    return ReadInteger(key, name, def ? 1 : 0) != 0;
}

void UserSettings::WriteString(const std::string& key, const std::string& name, const std::string& value) {
    auto& e = values_[Fold(key, name)];
    // operator[] makes an empty entry for a new pair, and its empty key marks it as new. The
    // spelling given now is kept, and later writes in another case change only the value.
    if (e.key.empty()) {
        e.key = key;
        e.name = name;
    }
    e.value = value;
    Store();
}

void UserSettings::WriteInteger(const std::string& key, const std::string& name, int value) {
    WriteString(key, name, std::to_string(value));
}

void UserSettings::WriteBool(const std::string& key, const std::string& name, bool value) {
    WriteInteger(key, name, value ? 1 : 0);
}

bool UserSettings::ValueExists(const std::string& key, const std::string& name) const {
    return values_.count(Fold(key, name)) != 0;
}

void UserSettings::DeleteKey(const std::string& key) {
    std::string lk = Lower(key);
    bool changed = false;
    for (auto it = values_.begin(); it != values_.end();) {
        std::string ek = Lower(it->second.key);
        // The key and its sub-keys, as deleting a registry key does.
        if (ek == lk || ek.rfind(lk + "\\", 0) == 0) {
            it = values_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // The file is rewritten only when something was removed.
    if (changed) Store();
}

} // namespace vantaro
