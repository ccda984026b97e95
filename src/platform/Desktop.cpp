#include "platform/Desktop.h"

#include "base/Error.h"

namespace vantaro {

namespace {
Desktop* g_desktop = nullptr;
}

Desktop& PlatformDesktop()
{
    if (!g_desktop)
        throw Error("没有可用的桌面服务（剪贴板、打开文件）");
    return *g_desktop;
}

Desktop* SetPlatformDesktop(Desktop* desktop)
{
    Desktop* previous = g_desktop;
    g_desktop = desktop;
    return previous;
}

} // namespace vantaro
