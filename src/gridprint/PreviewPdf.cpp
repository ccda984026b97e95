#include "gridprint/PreviewPdf.h"

#include "base/Error.h"
#include "base/File.h"
#include "gridprint/PrinterPreview.h"
#include "platform/qt/QtCanvas.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vantaro {

namespace {
// Drawn at a fine resolution so whole-pixel positions of the recording do not show.
constexpr int kPdfDotsPerInch = 600;
} // namespace

void ExportPreviewPdf(const TPrinterPreview& preview, AtomicFile& out, int from, int to,
                      const std::function<void(int, int)>& progress) {
    const int count = preview.PageCount();
    if (count == 0) throw Error("没有可输出的页");
    if (from <= 0) from = 1;
    if (to <= 0 || to > count) to = count;
    if (from > to) throw Error("页码范围不对：" + std::to_string(from) + " - " + std::to_string(to));
    QFile device;
    // The reason the system gave (a full disk, a quota) is what the operator can act on.
    const auto failed = [&] {
        const std::string reason = device.error() != QFileDevice::NoError ? device.errorString().toStdString()
                                                                           : std::string("PDF 写入器无法开始");
        return Error("无法写入文件 " + out.Path() + "：" + reason);
    };
    if (!device.open(out.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw failed();
    {
        QPdfWriter writer(&device);
        writer.setCreator(QStringLiteral("Vantaro"));
        writer.setTitle(QString::fromStdString(preview.Title()));
        writer.setResolution(kPdfDotsPerInch);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setPageSize(QPageSize(QSizeF(preview.FullPageWidth() * 25.4 / 96.0, preview.FullPageHeight() * 25.4 / 96.0),
                                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer.setPageOrientation(QPageLayout::Portrait);
        QPainter painter(&writer);
        if (!painter.isActive()) throw failed();
        const double k = kPdfDotsPerInch / 96.0;
        painter.scale(k, k);
        painter.translate(preview.OffsetX(), preview.OffsetY());
        {
            QtCanvas canvas(&painter);
            for (int page = from; page <= to; ++page) {
                if (page > from) writer.newPage();
                preview.DrawPage(page - 1, canvas);
                if (progress) progress(page - from + 1, to - from + 1);
            }
        }
        painter.end();
    }
    if (!device.flush() || device.error() != QFileDevice::NoError) throw failed();
    device.close();
}

void ExportPreviewPdf(const TPrinterPreview& preview, const std::string& fileName, int from, int to,
                      const std::function<void(int, int)>& progress) {
    AtomicFile out(fileName);
    ExportPreviewPdf(preview, out, from, to, progress);
    out.Commit();
}

} // namespace vantaro
