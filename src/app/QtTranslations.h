// Qt's own Chinese texts, so the standard dialogs (file open and save, colour, font, page setup) and
// the buttons of message boxes speak the program's language.
#pragma once

#include <memory>

class QTranslator;

namespace vantaro {

// Loads Qt's Chinese translations and installs them in the application, which must exist. The
// translator stays installed while the returned object lives; nothing when the translation files
// are not installed (the dialogs then stay in English).
std::unique_ptr<QTranslator> InstallQtTranslations();

} // namespace vantaro
