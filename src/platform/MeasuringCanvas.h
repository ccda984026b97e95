// A surface to measure text on when no target canvas is at hand: real font metrics at 96 pixels per
// inch, which only a GUI application can give.
#pragma once

#include "platform/Canvas.h"

#include <memory>

namespace vantaro {

// A canvas on a small image of its own; null while no GUI application exists (fonts need one), and
// the caller estimates instead. Each caller gets its own: a surface measures on one thread at a time.
std::unique_ptr<Canvas> MakeMeasuringCanvas();

} // namespace vantaro
