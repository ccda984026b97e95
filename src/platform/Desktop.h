// What the program asks of the desktop besides windows: the clipboard, and opening a document with
// the application the desktop associates with its type. The Qt implementation (qt/QtDesktop) is
// installed at start-up; tests install a recording one.
#pragma once

#include <string>
#include <vector>

namespace vantaro {

// One format of a clipboard entry: a MIME type and its bytes.
struct ClipboardItem {
    std::string MimeType;
    std::string Bytes;
};

// MIME types of the program's clipboard formats.
inline constexpr const char* kMimePlainText = "text/plain;charset=utf-8";
inline constexpr const char* kMimeRtf = "text/rtf";
inline constexpr const char* kMimeCsv = "text/csv";
inline constexpr const char* kMimeVCLDBIF = "application/x-vantaro-vcldbif";

class Desktop {
public:
    virtual ~Desktop() = default;
    // Replaces the clipboard's content with one entry in all the given formats. Throws vantaro::Error
    // when the clipboard cannot take it.
    virtual void SetClipboard(const std::vector<ClipboardItem>& items) = 0;
    // The clipboard's bytes in a format ("" when it has none).
    virtual std::string ClipboardData(const std::string& mimeType) = 0;
    // Opens the file with the desktop's default application for its type; false when nothing could
    // open it.
    virtual bool OpenDocument(const std::string& path) = 0;
};

// The installed desktop; throws vantaro::Error when none is installed.
Desktop& PlatformDesktop();
// Installs (or, with nullptr, removes) the desktop; returns the previous one. Not owned.
Desktop* SetPlatformDesktop(Desktop* desktop);

} // namespace vantaro
