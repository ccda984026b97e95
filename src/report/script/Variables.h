// TfrVariables: the ordered name/value list behind global variables, constants, the data dictionary and
// aggregate lists; the script globals of the current session and the constants (fixed, process-wide).
#pragma once

#include "base/Variant.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantaro {

class TfrVariables {
public:
    void Clear() { items_.clear(); }
    // Replaces the value of an existing name (ignoring case) or adds the name.
    void SetVar(std::string_view name, const Variant& value);
    // Appends without looking for the name first (the caller knows it is new); sorted mode inserts
    // at its place.
    void Add(std::string_view name, const Variant& value);
    // Null when the name is absent.
    Variant GetVar(std::string_view name) const;
    // The stored value, or nullptr when the name is absent (no copy).
    const Variant* Find(std::string_view name) const;
    int IndexOf(std::string_view name) const;
    int Count() const { return static_cast<int>(items_.size()); }
    // Precondition: 0 <= index < Count().
    const std::string& Name(int index) const { return items_[index].name; }
    void SetName(int index, std::string_view name);
    // The small integer 0 when the index is out of range.
    Variant Value(int index) const;
    // Ignored when the index is out of range.
    void SetValue(int index, const Variant& value);
    // Adds the name with the value 0 at the position (clamped); in sorted mode the list stays sorted.
    void Insert(int position, std::string_view name);
    void Delete(int index);
    void Assign(const TfrVariables& other);
    bool Sorted() const { return sorted_; }
    // Sorted mode keeps the entries in name order and finds names by binary search.
    void SetSorted(bool sorted);

private:
    struct Item {
        std::string name;
        Variant value;
    };
    // Index of the first entry not less than name (sorted mode).
    std::size_t LowerBound(std::string_view name) const;
    void Resort();

    std::vector<Item> items_;
    bool sorted_ = false;
};

// Variables written by scripts to names that are nothing else, and the emulated arrays (sorted): the
// globals of the calling thread's script session (ScriptSession.h), for callers outside the engine.
TfrVariables& GlobalVariables();
// Colour, style, alignment and dialog constants readable from expressions (sorted).
const TfrVariables& Constants();

// Name under which element `index` of array `array` lives in the global list: "Arr_" + array + "_" +
// the index's text when it is a string, else its integer form (so A[2] and A[2.0] are one element).
std::string ArrayElementName(std::string_view array, const Variant& index);

} // namespace vantaro
