// The recent-files part of a window's "文件" menu: one entry per file ("&1 name"), the full path as
// its tool tip, and "清除列表"; filled afresh each time the menu opens.
#pragma once

#include "platform/RecentFiles.h"

#include <functional>
#include <string>

class QMenu;

namespace vantaro {

// Adds a submenu "最近打开的文件(&R)" to `fileMenu`. Choosing an entry calls `open` with its path;
// a file that no longer exists is taken off the list and `open` is not called.
QMenu* AddRecentFilesMenu(QMenu* fileMenu, TRecentFiles recent, std::function<void(const std::string&)> open);

} // namespace vantaro
