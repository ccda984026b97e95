// Where the main window opens and how its panes are split, remembered per user, and the size it
// takes the first time. No widgets: the window reads and applies these.
#pragma once

#include "platform/UserSettings.h"

#include <optional>
#include <vector>

namespace vantaro {

struct TScreenArea {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TWindowPlacement {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool Maximized = false;
    // Query tree | work area. (The split above the results follows the query's parameter count.)
    std::vector<int> TreeSplit;
};

// The design size the window never opens below.
constexpr int kMainDesignWidth = 688;
constexpr int kMainDesignHeight = 420;

// The first opening: four fifths of the screen (never below the design size, never beyond the
// screen), centred, the tree wide enough for its longest name (`treeContentWidth`) within a third.
TWindowPlacement FirstPlacement(const TScreenArea& screen, int treeContentWidth);

// A remembered placement moved and shrunk onto the screen it opens on (a smaller screen, a monitor
// that is gone).
TWindowPlacement FitOnScreen(TWindowPlacement placement, const TScreenArea& screen);

// Per user, under "Software\Tarvo\Vantaro\Main". Nothing when none was saved or it is unreadable.
std::optional<TWindowPlacement> ReadWindowPlacement(const UserSettings& settings);
void WriteWindowPlacement(UserSettings& settings, const TWindowPlacement& placement);

} // namespace vantaro
