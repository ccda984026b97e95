#include "platform/Canvas.h"

#include "base/Colors.h"

#include <cmath>
#include <cstdlib>

namespace vantaro {

Color ResolveColor(Color c) {
    return ColorToRGB(c) & 0x00FFFFFFu;
}

std::vector<int> PenDashRuns(PenStyle style) {
    switch (style) {
    case PenStyle::Dash: return {18, 6};
    case PenStyle::Dot: return {3, 3};
    case PenStyle::DashDot: return {9, 6, 3, 6};
    case PenStyle::DashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

int Font::PixelHeight() const {
    if (height != 0) return std::abs(height);
    // Points to 96-dpi pixels, rounded the way the desktop platform derives a font height.
    return static_cast<int>(std::lround(size * 96.0 / 72.0));
}

} // namespace vantaro
