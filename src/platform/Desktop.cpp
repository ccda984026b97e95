#include "platform/Desktop.h"

#include "base/Error.h"

#include <atomic>

namespace vantaro {

namespace {
// One per process: the clipboard and the desktop's file associations belong to the display the
// program runs on. Installed once at start (tests swap in a recording one).
std::atomic<Desktop*> g_desktop{nullptr};
}

Desktop& PlatformDesktop()
{
    Desktop* desktop = g_desktop.load();
    if (!desktop)
        throw Error("没有可用的桌面服务（剪贴板、打开文件）");
    return *desktop;
}

Desktop* SetPlatformDesktop(Desktop* desktop) { return g_desktop.exchange(desktop); }

} // namespace vantaro
