/*
 * Works out and stores the main window's geometry. FirstPlacement sizes the first opening from the
 * screen, and ReadWindowPlacement and WriteWindowPlacement keep it under one per-user key.
 * FitOnScreen pulls a stored placement back onto the current screen. The tree split is stored as a
 * comma-separated list of positive integers.
 */
#include "app/WindowPlacement.h"

#include "base/TextOps.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace vantaro {

namespace {

const char* const kKey = "Software\\Tarvo\\Vantaro\\Main";

std::string JoinSizes(const std::vector<int>& sizes)
{
    std::string text;
    for (int s : sizes)
        text += (text.empty() ? "" : ",") + std::to_string(s);
    return text;
}

// Any empty, non-numeric, partly numeric or non-positive part drops the whole list: "161,527"
// gives {161, 527}, while "" or "161,527," gives an empty list.
std::vector<int> SplitSizes(const std::string& text)
{
    std::vector<int> sizes;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string part = Trim(text.substr(start, comma - start));
        int v = 0;
        auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        if (part.empty() || ec != std::errc() || p != part.data() + part.size() || v <= 0)
            return {};
        sizes.push_back(v);
        start = comma + 1;
    }
    return sizes;
}

} // namespace

TWindowPlacement FirstPlacement(const TScreenArea& screen, int treeContentWidth)
{
    TWindowPlacement p;
    // A 1920-wide screen gives 1536; an 800-wide one gives the design width 688; a 600-wide one
    // caps it at 600. The max with 1 keeps a zero-sized screen from giving zero.
    p.Width = std::min(std::max(screen.Width * 4 / 5, kMainDesignWidth), std::max(screen.Width, 1));
    p.Height = std::min(std::max(screen.Height * 4 / 5, kMainDesignHeight), std::max(screen.Height, 1));
    p.Left = screen.Left + (screen.Width - p.Width) / 2;
    p.Top = screen.Top + (screen.Height - p.Height) / 2;
    // The tree pane is at least 161 wide: at width 1536, a content width of 600 is cut to 512,
    // giving TreeSplit {512, 1024}.
    const int tree = std::clamp(treeContentWidth, 161, std::max(161, p.Width / 3));
    p.TreeSplit = {tree, std::max(1, p.Width - tree)};
    return p;
}

TWindowPlacement FitOnScreen(TWindowPlacement p, const TScreenArea& screen)
{
    // On a screen smaller than the design size, the lower bound drops to the screen size, so the
    // window never grows past the screen.
    p.Width = std::clamp(p.Width, std::min(kMainDesignWidth, screen.Width), std::max(screen.Width, 1));
    p.Height = std::clamp(p.Height, std::min(kMainDesignHeight, screen.Height), std::max(screen.Height, 1));
    p.Left = std::clamp(p.Left, screen.Left, screen.Left + screen.Width - p.Width);
    p.Top = std::clamp(p.Top, screen.Top, screen.Top + screen.Height - p.Height);
    return p;
}

std::optional<TWindowPlacement> ReadWindowPlacement(const UserSettings& settings)
{
    if (!settings.ValueExists(kKey, "Width") || !settings.ValueExists(kKey, "Height"))
        return std::nullopt;
    TWindowPlacement p;
    p.Left = settings.ReadInteger(kKey, "Left", 0);
    p.Top = settings.ReadInteger(kKey, "Top", 0);
    p.Width = settings.ReadInteger(kKey, "Width", 0);
    p.Height = settings.ReadInteger(kKey, "Height", 0);
    // Keys that exist but hold zero or a negative count as unreadable.
    if (p.Width <= 0 || p.Height <= 0)
        return std::nullopt;
    p.Maximized = settings.ReadBool(kKey, "Maximized", false);
    p.TreeSplit = SplitSizes(settings.ReadString(kKey, "TreeSplit", ""));
    return p;
}

void WriteWindowPlacement(UserSettings& settings, const TWindowPlacement& p)
{
    settings.WriteInteger(kKey, "Left", p.Left);
    settings.WriteInteger(kKey, "Top", p.Top);
    settings.WriteInteger(kKey, "Width", p.Width);
    settings.WriteInteger(kKey, "Height", p.Height);
    settings.WriteBool(kKey, "Maximized", p.Maximized);
    settings.WriteString(kKey, "TreeSplit", JoinSizes(p.TreeSplit));
}

} // namespace vantaro
