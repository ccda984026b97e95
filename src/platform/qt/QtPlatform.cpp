/*
 * Feeds each entry of the font substitution table to QFont::insertSubstitutions, converting its
 * UTF-8 face and family names to Qt strings.
 */
#include "platform/qt/QtPlatform.h"

#include "platform/FontSubstitution.h"

#include <QFont>
#include <QStringList>

namespace vantaro {

void InstallFontSubstitutions() {
    for (const FontSubstitute& s : FontSubstitutes()) {
        QStringList list;
        for (const char* f : s.families) list << QString::fromUtf8(f);
        QFont::insertSubstitutions(QString::fromUtf8(s.face), list);
    }
}

} // namespace vantaro
