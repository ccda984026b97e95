// Start-up wiring of the platform layer onto Qt: font substitutes and the printer source.
#pragma once

#include "platform/qt/QtPrinters.h"

namespace vantaro {

// Registers every entry of the font substitution table with QFont, so widgets asking for "宋体" or
// "Arial" get the installed families. Call once after the QGuiApplication exists.
void InstallFontSubstitutions();

} // namespace vantaro
