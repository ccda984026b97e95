/*
 * Implements the Desktop interface on Qt. Writing the clipboard gathers all items into one
 * QMimeData for the system clipboard. Reading fetches one format back as bytes. Documents open in
 * the desktop's default program through a local file URL.
 */
#include "platform/qt/QtDesktop.h"

#include "base/Error.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace vantaro {

void QtDesktop::SetClipboard(const std::vector<ClipboardItem>& items)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Throws vantaro::Error instead of going on with a null clipboard.
    if (!clipboard)
        throw Error("剪贴板不可用");
    auto* data = new QMimeData;
    for (const ClipboardItem& item : items) {
        // An empty item list still replaces the clipboard, with empty data.
        const QByteArray bytes(item.Bytes.data(), static_cast<qsizetype>(item.Bytes.size()));
        if (item.MimeType == kMimePlainText)
            // Qt offers plain text under every name the desktop's programs ask for.
            data->setText(QString::fromUtf8(bytes));
        else
            data->setData(QString::fromStdString(item.MimeType), bytes);
    }
    // The clipboard owns the data from here, also when it refuses it.
    clipboard->setMimeData(data);
}

std::string QtDesktop::ClipboardData(const std::string& mimeType)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // No clipboard or no data gives an empty string, the same as a format that is absent.
    if (!data)
        return {};
    // Plain text comes back as UTF-8, as SetClipboard stores it.
    if (mimeType == kMimePlainText)
        return data->text().toStdString();
    const QByteArray bytes = data->data(QString::fromStdString(mimeType));
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

bool QtDesktop::OpenDocument(const std::string& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void InstallQtDesktop()
{
    // A function-local static lives until the program exits, so the pointer given to
    // SetPlatformDesktop stays valid.
    static QtDesktop desktop;
    SetPlatformDesktop(&desktop);
}

} // namespace vantaro
