#include "platform/Canvas.h"

#include <cmath>
#include <cstdlib>

namespace vantaro {

namespace {
constexpr Color Rgb(unsigned r, unsigned g, unsigned b) { return r | (g << 8) | (b << 16); }

// Light desktop theme, indexed by the platform's system-colour number.
constexpr Color kSystemColors[] = {
    Rgb(200, 200, 200), Rgb(0, 0, 0),       Rgb(153, 180, 209), Rgb(191, 205, 219), Rgb(240, 240, 240),
    Rgb(255, 255, 255), Rgb(100, 100, 100), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(180, 180, 180), Rgb(244, 247, 252), Rgb(171, 171, 171), Rgb(0, 120, 215),   Rgb(255, 255, 255),
    Rgb(240, 240, 240), Rgb(160, 160, 160), Rgb(109, 109, 109), Rgb(0, 0, 0),       Rgb(0, 0, 0),
    Rgb(255, 255, 255), Rgb(105, 105, 105), Rgb(227, 227, 227), Rgb(0, 0, 0),       Rgb(255, 255, 225),
};
} // namespace

Color ResolveColor(Color c) {
    if (c & 0x80000000u) {
        unsigned index = c & 0xFF;
        if (index < std::size(kSystemColors)) return kSystemColors[index];
        return Rgb(0, 0, 0);
    }
    return c & 0x00FFFFFFu;
}

int Font::PixelHeight() const {
    if (height != 0) return std::abs(height);
    // Points to 96-dpi pixels, rounded the way the desktop platform derives a font height.
    return static_cast<int>(std::lround(size * 96.0 / 72.0));
}

} // namespace vantaro
