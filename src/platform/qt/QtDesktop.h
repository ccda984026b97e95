// The desktop services on Qt: the system clipboard (one QMimeData carrying every format) and
// QDesktopServices for opening documents.
#pragma once

#include "platform/Desktop.h"

namespace vantaro {

class QtDesktop : public Desktop {
public:
    void SetClipboard(const std::vector<ClipboardItem>& items) override;
    std::string ClipboardData(const std::string& mimeType) override;
    bool OpenDocument(const std::string& path) override;
};

// Installs a QtDesktop for the life of the program. Call once after the QGuiApplication exists.
void InstallQtDesktop();

} // namespace vantaro
