// Paper sizes by the platform's standard paper codes, in tenths of a millimetre, and the virtual
// printer's page metrics.
#pragma once

#include <string>
#include <vector>

namespace vantaro {

inline constexpr int kCustomPaper = 256;
inline constexpr int kPaperA4 = 9;

struct PaperInfo {
    int code;
    const char* name;  // paper name followed by its size
    int width;         // tenths of a millimetre, portrait
    int height;
};

// The 67 standard papers in table order (codes 1-47, 50-68, then 256 custom with size 0 x 0).
const std::vector<PaperInfo>& PaperTable();
// Entry for a code, or nullptr.
const PaperInfo* FindPaper(int code);
// The code of the standard paper of a size in tenths of a millimetre (either orientation, within 1),
// or the custom code.
int PaperCodeForSize(int width, int height);

// Design pixels per inch of printer metrics (93 / 1.015).
inline constexpr double kPrinterPixelsPerInch = 91.62561576354680426;

// Page metrics: physical size, unprintable offsets and printable area, in printer dots and in pixels.
struct PrnInfo {
    int PPgw = 0, PPgh = 0, Pgw = 0, Pgh = 0;
    int POfx = 0, POfy = 0, Ofx = 0, Ofy = 0;
    int PPw = 0, PPh = 0, Pw = 0, Ph = 0;
    bool operator==(const PrnInfo&) const = default;
};

// Metrics of the virtual printer for a paper of width x height tenths of a millimetre.
PrnInfo VirtualPrnInfo(int paperWidth, int paperHeight);

// Metrics of a real printer from its sizes in dots and its resolution.
PrnInfo DevicePrnInfo(int physWidth, int physHeight, int offX, int offY, int printWidth, int printHeight,
                      double dpiX, double dpiY);

} // namespace vantaro
