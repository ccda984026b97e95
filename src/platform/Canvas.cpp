#include "platform/Canvas.h"

#include "base/Colors.h"

#include <cmath>
#include <cstdlib>

namespace vantaro {

Color ResolveColor(Color c) {
    return ColorToRGB(c) & 0x00FFFFFFu;
}

int Font::PixelHeight() const {
    if (height != 0) return std::abs(height);
    // Points to 96-dpi pixels, rounded the way the desktop platform derives a font height.
    return static_cast<int>(std::lround(size * 96.0 / 72.0));
}

} // namespace vantaro
