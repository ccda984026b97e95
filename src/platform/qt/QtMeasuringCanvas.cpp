#include "platform/MeasuringCanvas.h"

#include "platform/qt/QtCanvas.h"

#include <QGuiApplication>
#include <QImage>

namespace vantaro {

namespace {

struct TMeasuringImage {
    QImage image{4, 4, QImage::Format_ARGB32};
    TMeasuringImage()
    {
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
    }
};

// The image comes first and goes last: the canvas paints on it while it lives.
class TMeasuringCanvas : private TMeasuringImage, public QtCanvas {
public:
    TMeasuringCanvas() : QtCanvas(&image) {}
};

} // namespace

std::unique_ptr<Canvas> MakeMeasuringCanvas()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return std::make_unique<TMeasuringCanvas>();
}

} // namespace vantaro
