// Windows metafiles as SVG text: enhanced ones through libemf2svg, old-style ones through libwmf's
// SVG device. The bitmap and the vector drawing of a metafile both start here.
#pragma once

#include <string>

namespace vantaro {

// The SVG of an EMF or WMF and its 96-dpi size (in width and height); throws vantaro::Error.
std::string MetafileSvg(const std::string& bytes, int& width, int& height);

} // namespace vantaro
