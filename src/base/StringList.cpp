/*
 * Implements StringList over a vector of lines. Indexed access checks bounds and throws. The
 * name=value operations all go through IndexOfName's linear, case-blind search on the text before
 * the first '='. Text conversion and sorting use the helpers of TextOps.
 */
#include "base/StringList.h"

#include "base/Error.h"
#include "base/TextOps.h"

#include <algorithm>

namespace vantaro {

namespace {

[[noreturn]] void BadIndex(int i) { throw Error("List index out of bounds (" + std::to_string(i) + ")"); }

} // namespace

const std::string& StringList::operator[](int i) const
{
    if (i < 0 || i >= Count())
        BadIndex(i);
    return lines_[static_cast<size_t>(i)];
}

std::string& StringList::operator[](int i)
{
    if (i < 0 || i >= Count())
        BadIndex(i);
    return lines_[static_cast<size_t>(i)];
}

int StringList::Add(std::string line)
{
    lines_.push_back(std::move(line));
    return Count() - 1;
}

void StringList::Insert(int i, std::string line)
{
    // Unlike the other index checks, this one accepts i == Count(), which appends.
    if (i < 0 || i > Count())
        BadIndex(i);
    lines_.insert(lines_.begin() + i, std::move(line));
}

void StringList::Delete(int i)
{
    if (i < 0 || i >= Count())
        BadIndex(i);
    lines_.erase(lines_.begin() + i);
}

int StringList::IndexOf(std::string_view s) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(lines_[static_cast<size_t>(i)], s))
            return i;
    return -1;
}

int StringList::IndexOfName(std::string_view name) const
{
    for (int i = 0; i < Count(); ++i) {
        const std::string& l = lines_[static_cast<size_t>(i)];
        // A line without '=' has no name and never matches. A line "=x" has the empty name, so it
        // matches a name of "".
        size_t eq = l.find('=');
        if (eq != std::string::npos && SameText(std::string_view(l).substr(0, eq), name))
            return i;
    }
    return -1;
}

std::string StringList::Name(int i) const
{
    // Goes through the checked operator[], so a bad index throws here too.
    const std::string& l = (*this)[i];
    size_t eq = l.find('=');
    return eq == std::string::npos ? std::string() : l.substr(0, eq);
}

std::string StringList::ValueFromIndex(int i) const
{
    const std::string& l = (*this)[i];
    size_t eq = l.find('=');
    // Both Name and this split at the first '=': for "a=b=c" the name is "a" and the value "b=c".
    return eq == std::string::npos ? std::string() : l.substr(eq + 1);
}

std::string StringList::Value(std::string_view name) const
{
    int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void StringList::SetValue(std::string_view name, std::string_view value)
{
    int i = IndexOfName(name);
    // An empty value means removal, so no "name=" line is ever written by SetValue.
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    std::string line = std::string(name) + "=" + std::string(value);
    // The whole line is rewritten with the name as passed, so its letter case replaces the stored
    // one.
    if (i >= 0)
        lines_[static_cast<size_t>(i)] = std::move(line);
    else
        lines_.push_back(std::move(line));
}

std::string StringList::Text() const { return JoinLines(lines_); }

void StringList::SetText(std::string_view text) { lines_ = SplitLines(text); }

void StringList::Sort()
{
    // stable_sort keeps lines that differ only in letter case in their present order.
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

} // namespace vantaro
