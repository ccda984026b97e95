/*
 * Keeps a list of named Variant values that is either kept ordered by CompareText and searched by
 * binary search, or kept in insertion order and searched linearly; names are matched by SameText
 * in both modes. Index-based members ignore out-of-range indexes. In sorted mode, every change of
 * a name or insertion keeps the order, so indexes held across SetName, Add or Insert may point
 * elsewhere afterwards. Constants builds one shared, sorted list on first use, and
 * GetInterpreterValue consults it last.
 */
#include "report/script/Variables.h"

#include "base/TextOps.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace vantaro {

// Returns the first position whose name does not compare before name, which is items_.size() when
// every name does. This is only meaningful while the list is sorted.
std::size_t TfrVariables::LowerBound(std::string_view name) const
{
    auto it = std::lower_bound(items_.begin(), items_.end(), name,
                               [](const Item& a, std::string_view n) { return CompareText(a.name, n) < 0; });
    return static_cast<std::size_t>(it - items_.begin());
}

// The sort is stable, so items whose names compare equal keep their relative order.
void TfrVariables::Resort()
{
    std::stable_sort(items_.begin(), items_.end(),
                     [](const Item& a, const Item& b) { return CompareText(a.name, b.name) < 0; });
}

int TfrVariables::IndexOf(std::string_view name) const
{
    // The lower bound is the only candidate, so a match there is the first of any names that
    // compare equal.
    if (sorted_) {
        std::size_t i = LowerBound(name);
        return i < items_.size() && SameText(items_[i].name, name) ? static_cast<int>(i) : -1;
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

const Variant* TfrVariables::Find(std::string_view name) const
{
    int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[i].value;
}

Variant TfrVariables::GetVar(std::string_view name) const
{
    const Variant* v = Find(name);
    return v ? *v : Variant::Null();
}

void TfrVariables::SetVar(std::string_view name, const Variant& value)
{
    int i = IndexOf(name);
    if (i >= 0)
        items_[i].value = value;
    else
        Add(name, value);
}

void TfrVariables::Add(std::string_view name, const Variant& value)
{
    // Add does not check for an existing entry, so a duplicate name is inserted before the entries
    // that compare equal to it.
    if (sorted_)
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(LowerBound(name)), Item{std::string(name), value});
    else
        items_.push_back(Item{std::string(name), value});
}

void TfrVariables::SetName(int index, std::string_view name)
{
    if (index < 0 || index >= Count())
        return;
    items_[index].name = std::string(name);
    // The renamed item can move, so index may no longer refer to it afterwards.
    if (sorted_)
        Resort();
}

Variant TfrVariables::Value(int index) const
{
    // An out-of-range index reads as a byte 0, not as Null.
    if (index < 0 || index >= Count())
        return Variant(std::uint8_t(0));
    return items_[index].value;
}

void TfrVariables::SetValue(int index, const Variant& value)
{
    if (index >= 0 && index < Count())
        items_[index].value = value;
}

void TfrVariables::Insert(int position, std::string_view name)
{
    Item item{std::string(name), Variant(std::uint8_t(0))};
    // A sorted list ignores position and places the name by order. An unsorted list clamps
    // position into 0..Count(), so -5 inserts first.
    if (sorted_) {
        items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(LowerBound(name)), std::move(item));
        return;
    }
    position = std::clamp(position, 0, Count());
    items_.insert(items_.begin() + position, std::move(item));
}

void TfrVariables::Delete(int index)
{
    if (index >= 0 && index < Count())
        items_.erase(items_.begin() + index);
}

void TfrVariables::Assign(const TfrVariables& other)
{
    if (&other == this)
        return;
    items_ = other.items_;
    // An unsorted list keeps the other list's order. A sorted list copied from a sorted one needs
    // no resort.
    if (sorted_ && !other.sorted_)
        Resort();
}

void TfrVariables::SetSorted(bool sorted)
{
    // Turning sorting off keeps the current order; turning it on sorts once.
    if (sorted && !sorted_)
        Resort();
    sorted_ = sorted;
}

const TfrVariables& Constants()
{
    // The lambda runs once, on first call, and every later call returns the same list.
    static const TfrVariables list = [] {
        TfrVariables l;
        l.SetSorted(true);
        auto color = [&](const char* name, std::uint32_t value) {
            // Goes through int32 so values with the top bit set become negative ints; 0x80000000
            // becomes -2147483648.
            l.SetVar(name, Variant(static_cast<int>(static_cast<std::int32_t>(value))));
        };
        auto bytes = [&](std::initializer_list<const char*> names, std::initializer_list<int> values) {
            // Names and values are paired by position, so each values list must be at least as
            // long as its names list.
            auto v = values.begin();
            for (const char* n : names)
                l.SetVar(n, Variant(static_cast<std::uint8_t>(*v++)));
        };
        const char* colors[] = {"clWhite", "clBlack", "clMaroon", "clGreen", "clOlive", "clNavy",
                                "clPurple", "clTeal", "clGray", "clSilver", "clRed", "clLime",
                                "clYellow", "clBlue", "clFuchsia", "clAqua"};
        const std::uint32_t colorValues[] = {0xFFFFFF, 0x0, 0x80, 0x8000, 0x8080, 0x800000, 0x800080, 0x808000,
                                             0x808080, 0xC0C0C0, 0xFF, 0xFF00, 0xFFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};
        for (std::size_t i = 0; i < std::size(colors); ++i)
            color(colors[i], colorValues[i]);
        color("clTransparent", 0x1FFFFFFF);
        const char* system[] = {"clScrollBar", "clBackground", "clActiveCaption", "clInactiveCaption",
                                "clMenu", "clWindow", "clWindowFrame", "clMenuText", "clWindowText",
                                "clCaptionText", "clActiveBorder", "clInactiveBorder", "clAppWorkSpace",
                                "clHighlight", "clHighlightText", "clBtnFace", "clBtnShadow", "clGrayText",
                                "clBtnText", "clInactiveCaptionText", "clBtnHighlight", "cl3DDkShadow",
                                "cl3DLight", "clInfoText", "clInfoBk"};
        // Each name gets 0x80000000 plus its index in this list, so clMenu (index 4) is
        // 0x80000004.
        for (std::size_t i = 0; i < std::size(system); ++i)
            color(system[i], 0x80000000u + static_cast<std::uint32_t>(i));
        bytes({"mrNone", "mrOk", "mrCancel", "mrYes", "mrNo"}, {0, 1, 2, 6, 7});
        l.SetVar("CRLF", Variant("\r\n"));
        l.SetVar("Null", Variant::Null());
        bytes({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, {2, 1, 4, 8});
        bytes({"frftNone", "frftRight", "frftBottom", "frftLeft", "frftTop"}, {0, 1, 2, 4, 8});
        bytes({"frtaLeft", "frtaRight", "frtaCenter", "frtaVertical", "frtaMiddle", "frtaDown"},
              {0, 1, 2, 4, 8, 16});
        bytes({"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baTop", "baRest"},
              {0, 1, 2, 3, 4, 5, 6, 7});
        bytes({"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psDouble"}, {0, 1, 2, 3, 4, 5});
        bytes({"mb_Ok", "mb_OkCancel", "mb_YesNo", "mb_YesNoCancel", "mb_IconError", "mb_IconQuestion",
               "mb_IconInformation", "mb_IconWarning"},
              {0, 1, 4, 3, 16, 32, 64, 48});
        return l;
    }();
    return list;
}

std::string ArrayElementName(std::string_view array, const Variant& index)
{
    // A string index is used as is and any other value through ToInt, so array "A" with index 3
    // gives "Arr_A_3" and with index "x" gives "Arr_A_x".
    std::string key = index.IsString() ? index.AsString() : std::to_string(index.ToInt());
    return "Arr_" + std::string(array) + "_" + key;
}

} // namespace vantaro
