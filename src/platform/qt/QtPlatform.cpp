#include "platform/qt/QtPlatform.h"

#include "platform/FontSubstitution.h"
#include "platform/Paper.h"

#include <QFont>
#include <QPageSize>
#include <QPrinterInfo>
#include <QStringList>

#include <cmath>

namespace vantaro {

void InstallFontSubstitutions() {
    for (const FontSubstitute& s : FontSubstitutes()) {
        QStringList list;
        for (const char* f : s.families) list << QString::fromUtf8(f);
        QFont::insertSubstitutions(QString::fromUtf8(s.face), list);
    }
}

namespace {
// The platform paper code of a size in tenths of a millimetre, or custom.
int PaperCodeFor(int w, int h) {
    for (const PaperInfo& p : PaperTable())
        if (p.code != kCustomPaper && std::abs(p.width - w) <= 1 && std::abs(p.height - h) <= 1) return p.code;
    return kCustomPaper;
}
} // namespace

std::vector<PrinterDescription> QtPrinterSource::Printers() {
    std::vector<PrinterDescription> out;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        PrinterDescription d;
        d.name = info.printerName().toStdString();
        d.isDefault = info.printerName() == defaultName;
        QList<int> res = info.supportedResolutions();
        if (!res.isEmpty()) d.dpiX = d.dpiY = res.last();
        for (const QPageSize& ps : info.supportedPageSizes()) {
            QSizeF mm = ps.size(QPageSize::Millimeter);
            int w = static_cast<int>(std::lround(mm.width() * 10));
            int h = static_cast<int>(std::lround(mm.height() * 10));
            d.papers.push_back({PaperCodeFor(w, h), ps.name().toStdString(), w, h});
        }
        QSizeF def = info.defaultPageSize().size(QPageSize::Millimeter);
        d.defaultPaper = PaperCodeFor(static_cast<int>(std::lround(def.width() * 10)),
                                      static_cast<int>(std::lround(def.height() * 10)));
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace vantaro
