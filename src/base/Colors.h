// Colour values (32-bit 0x00BBGGRR; the high bit marks a system colour) and their names in text
// files: the platform's colour identifiers ("clBlack", "clBtnFace", ...) or "$" + 8 hex digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantaro {

using Color = std::uint32_t;

inline constexpr Color clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                       clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                       clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                       clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
inline constexpr Color clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;
inline constexpr Color clNone = 0x1FFFFFFF, clDefault = 0x20000000;
// System colours: 0x80000000 + the platform's colour index.
inline constexpr Color clSystemColor = 0x80000000;
inline constexpr Color clScrollBar = clSystemColor + 0, clBackground = clSystemColor + 1,
                       clActiveCaption = clSystemColor + 2, clInactiveCaption = clSystemColor + 3,
                       clMenu = clSystemColor + 4, clWindow = clSystemColor + 5, clWindowFrame = clSystemColor + 6,
                       clMenuText = clSystemColor + 7, clWindowText = clSystemColor + 8,
                       clCaptionText = clSystemColor + 9, clActiveBorder = clSystemColor + 10,
                       clInactiveBorder = clSystemColor + 11, clAppWorkSpace = clSystemColor + 12,
                       clHighlight = clSystemColor + 13, clHighlightText = clSystemColor + 14,
                       clBtnFace = clSystemColor + 15, clBtnShadow = clSystemColor + 16,
                       clGrayText = clSystemColor + 17, clBtnText = clSystemColor + 18,
                       clInactiveCaptionText = clSystemColor + 19, clBtnHighlight = clSystemColor + 20,
                       cl3DDkShadow = clSystemColor + 21, cl3DLight = clSystemColor + 22,
                       clInfoText = clSystemColor + 23, clInfoBk = clSystemColor + 24,
                       clHotLight = clSystemColor + 26, clGradientActiveCaption = clSystemColor + 27,
                       clGradientInactiveCaption = clSystemColor + 28, clMenuHighlight = clSystemColor + 29,
                       clMenuBar = clSystemColor + 30;

// The identifier of a named colour ("clBtnFace"), or nothing.
std::optional<std::string> ColorToIdent(Color c);
// A colour identifier in any letter case ("clblack"), or nothing.
std::optional<Color> IdentToColor(std::string_view name);
// The identifier when the colour has one, else "$" + 8 upper-case hex digits ("$00C0DCC1").
std::string ColorToString(Color c);
// Identifier, "$" hex, "0x" hex or a plain decimal number (negative numbers as their 32-bit pattern);
// surrounding blanks allowed. Throws vantaro::Error for anything else.
Color StringToColor(std::string_view text);
bool TryStringToColor(std::string_view text, Color& out);

// The RGB value (0x00BBGGRR) a system colour shows with the classic desktop scheme; other colours
// are returned unchanged.
Color ColorToRGB(Color c);

} // namespace vantaro
