// A desktop for window tests that records what the window asks of it: the clipboard it is given and
// the documents it is asked to open (answered with `canOpen`).
#pragma once

#include "platform/Desktop.h"

#include <string>
#include <vector>

namespace vantaro::test {

class RecordingDesktop : public Desktop {
public:
    std::vector<ClipboardItem> clipboard;
    std::vector<std::string> opened;
    bool canOpen = true;
    void SetClipboard(const std::vector<ClipboardItem>& items) override { clipboard = items; }
    std::string ClipboardData(const std::string&) override { return {}; }
    bool OpenDocument(const std::string& path) override
    {
        opened.push_back(path);
        return canOpen;
    }
};

} // namespace vantaro::test
