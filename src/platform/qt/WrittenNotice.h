// The word a window gives when it has written a file: "已写入" and the file's name, in its status bar.
#pragma once

#include <QStatusBar>

#include <cstddef>
#include <string>

namespace vantaro {

inline std::string WrittenNotice(const std::string& fileName) { return "已写入 " + fileName; }

// A document of pages names how many it holds.
inline std::string WrittenNotice(const std::string& fileName, std::size_t pages)
{
    return WrittenNotice(fileName) + "（" + std::to_string(pages) + " 页）";
}

// Long enough to be read after the save; the bar's own panels come back after it.
inline void ShowWrittenNotice(QStatusBar* bar, const std::string& fileName)
{
    if (bar)
        bar->showMessage(QString::fromStdString(WrittenNotice(fileName)), 15000);
}

inline void ShowWrittenNotice(QStatusBar* bar, const std::string& fileName, std::size_t pages)
{
    if (bar)
        bar->showMessage(QString::fromStdString(WrittenNotice(fileName, pages)), 15000);
}

} // namespace vantaro
