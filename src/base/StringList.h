// An ordered list of text lines with the "name=value" view many consumers need (memo lines, value
// lists, dictionary entries). Names compare without regard to letter case.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

class StringList {
public:
    StringList() = default;
    StringList(std::initializer_list<std::string> lines) : lines_(lines) {}
    explicit StringList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }
    // Indexes are checked: out of range throws vantaro::Error ("List index out of bounds (5)").
    const std::string& operator[](int i) const;
    std::string& operator[](int i);
    const std::vector<std::string>& Lines() const { return lines_; }
    std::vector<std::string>& Lines() { return lines_; }

    int Add(std::string line);
    void Insert(int i, std::string line); // 0 <= i <= Count()
    void Delete(int i);
    void Clear() { lines_.clear(); }
    void Assign(const StringList& other) { lines_ = other.lines_; }

    // First line equal to s without regard to letter case, or -1.
    int IndexOf(std::string_view s) const;
    // First line whose name (text before the first "=") equals name without regard to case, or -1.
    int IndexOfName(std::string_view name) const;
    std::string Name(int i) const;           // text before the first "=" ("" when none)
    std::string ValueFromIndex(int i) const; // text after the first "="
    std::string Value(std::string_view name) const; // "" when missing
    // Replaces the value of the named line, appends "name=value" when missing, and deletes the line
    // when value is empty.
    void SetValue(std::string_view name, std::string_view value);

    // Lines each followed by CR LF.
    std::string Text() const;
    // Split at CR, LF or CR LF.
    void SetText(std::string_view text);

    // Sorts without regard to letter case (stable).
    void Sort();

    friend bool operator==(const StringList&, const StringList&) = default;

private:
    std::vector<std::string> lines_;
};

} // namespace vantaro
