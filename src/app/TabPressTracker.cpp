/*
 * Classifies each tab press by the time since the previous one, then makes this press the
 * reference for the next.
 */
#include "app/TabPressTracker.h"

namespace vantaro {

TTabPress TTabPressTracker::Press(std::uint32_t now, int activeTab)
{
    TTabPress result;
    // Unsigned subtraction keeps the gap right across a clock wrap: last 0xFFFFFFFB and now 5 give
    // 10.
    const std::uint32_t elapsed = now - lastTime_;
    if (elapsed >= 300) {
        result.What = TTabPress::Kind::ClearCaption;
    } else if (activeTab == lastTab_) {
        result.What = TTabPress::Kind::Maximise;
        result.Caption = std::to_string(elapsed) + ":" + std::to_string(activeTab);
        result.Tab = activeTab;
    }
    lastTime_ = now;
    lastTab_ = activeTab;
    return result;
}

} // namespace vantaro
