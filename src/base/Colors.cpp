/*
 * Converts colour values to and from text and resolves system colours to RGB. A value listed in
 * kNames is written as its identifier, and any other value as "$" followed by eight hex digits.
 * Reading trims the text, tries the identifiers with SameText and then falls back to a signed
 * decimal or hex number. ColorToRGB maps values that carry the clSystemColor flag to a fixed
 * scheme by their low byte and returns all other values unchanged. StringToColor is the throwing
 * form of TryStringToColor.
 */
#include "base/Colors.h"

#include "base/Error.h"
#include "base/TextOps.h"

#include <charconv>

namespace vantaro {

namespace {

struct NamedColor {
    Color value;
    const char* name;
};

// Order decides which name a value gets when written: the first match.
const NamedColor kNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"}, {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"}, {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"}, {clHotLight, "clHotLight"}, {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"}, {clNone, "clNone"}, {clDefault, "clDefault"},
};

// Accepts an optional sign, then "$" or "0x" for hex or plain decimal digits. The prefix is
// stripped by hand because from_chars takes neither a prefix nor a sign, so "--1" and "$-1" fail.
bool ParseNumber(std::string_view t, Color& out)
{
    bool neg = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        neg = t.front() == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t.front() == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty())
        return false;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
    // Checking the end pointer rejects trailing characters, as in "12px", and any value must fit
    // in 32 bits.
    if (ec != std::errc() || p != t.data() + t.size() || v > 0xFFFFFFFFull)
        return false;
    // A negative value may reach the magnitude 0x80000000 and is stored in two's complement, so
    // "-1" gives 0xFFFFFFFF and "-$FF" gives 0xFFFFFF01.
    if (neg && v > 0x80000000ull)
        return false;
    out = static_cast<Color>(neg ? (0u - static_cast<std::uint32_t>(v)) : static_cast<std::uint32_t>(v));
    return true;
}

} // namespace

std::optional<std::string> ColorToIdent(Color c)
{
    for (const auto& n : kNames)
        if (n.value == c)
            return std::string(n.name);
    return std::nullopt;
}

std::optional<Color> IdentToColor(std::string_view name)
{
    for (const auto& n : kNames)
        if (SameText(name, n.name))
            return n.value;
    return std::nullopt;
}

std::string ColorToString(Color c)
{
    if (auto name = ColorToIdent(c))
        return *name;
    // Emits all eight nibbles from the high one down, so 255 becomes "$000000FF", a form
    // ParseNumber reads back.
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "$";
    for (int shift = 28; shift >= 0; shift -= 4)
        s += hex[(c >> shift) & 0xF];
    return s;
}

bool TryStringToColor(std::string_view text, Color& out)
{
    // Identifiers are tried before numbers, on the trimmed text.
    std::string t = Trim(text);
    if (auto c = IdentToColor(t)) {
        out = *c;
        return true;
    }
    return ParseNumber(t, out);
}

Color StringToColor(std::string_view text)
{
    // The error quotes the text as given, before trimming.
    Color c = 0;
    if (!TryStringToColor(text, c))
        throw Error("'" + std::string(text) + "' is not a valid colour");
    return c;
}

Color ColorToRGB(Color c)
{
    // One light desktop scheme, indexed by system colour number; every caller that paints resolves
    // system colours through here, so the grid, reports and printouts agree.
    static constexpr auto rgb = [](unsigned r, unsigned g, unsigned b) -> Color { return r | (g << 8) | (b << 16); };
    // The 25 entries are indexed by the low byte of a system colour. rgb puts red in the low byte
    // and blue in bits 16 to 23, so rgb(0, 120, 215) is 0xD77800.
    static constexpr Color scheme[] = {
        rgb(200, 200, 200), rgb(0, 0, 0),       rgb(153, 180, 209), rgb(191, 205, 219), rgb(240, 240, 240),
        rgb(255, 255, 255), rgb(100, 100, 100), rgb(0, 0, 0),       rgb(0, 0, 0),       rgb(0, 0, 0),
        rgb(180, 180, 180), rgb(244, 247, 252), rgb(171, 171, 171), rgb(0, 120, 215),   rgb(255, 255, 255),
        rgb(240, 240, 240), rgb(160, 160, 160), rgb(109, 109, 109), rgb(0, 0, 0),       rgb(0, 0, 0),
        rgb(255, 255, 255), rgb(105, 105, 105), rgb(227, 227, 227), rgb(0, 0, 0),       rgb(255, 255, 225),
    };
    if (c & clSystemColor) {
        // A system colour whose index is past the last entry resolves to clBlack rather than
        // reading outside the table.
        std::uint32_t index = c & 0xFFu;
        if (index < sizeof scheme / sizeof scheme[0])
            return scheme[index];
        return clBlack;
    }
    return c;
}

} // namespace vantaro
