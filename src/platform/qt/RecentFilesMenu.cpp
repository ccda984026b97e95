/*
 * Builds a recent-files submenu that is cleared and refilled from the list each time it is about
 * to show, so it reflects additions and removals made since. Each entry's action checks that the
 * file still exists before calling open; a missing one is removed from the list and reported
 * instead. The clear action empties the list, which the next showing picks up.
 */
#include "platform/qt/RecentFilesMenu.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>

#include <filesystem>

namespace vantaro {

QMenu* AddRecentFilesMenu(QMenu* fileMenu, TRecentFiles recent, std::function<void(const std::string&)> open)
{
    QMenu* menu = fileMenu->addMenu(QString::fromUtf8("最近打开的文件(&R)"));
    menu->setObjectName(QStringLiteral("RecentFiles"));
    menu->setToolTipsVisible(true);
    // The lambdas are mutable because they call Remove and Clear on their own captured copy of
    // recent.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, recent, open]() mutable {
        menu->clear();
        const std::vector<std::string> files = recent.Files();
        int n = 0;
        for (const std::string& file : files) {
            const QString name = QString::fromStdString(std::filesystem::path(file).filename().string());
            QAction* a = menu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(name));
            a->setToolTip(QString::fromStdString(file));
            QObject::connect(a, &QAction::triggered, menu, [menu, recent, open, file]() mutable {
                std::error_code ec;
                // The error_code overload does not throw; an error reading the path counts as the
                // file being gone.
                if (!std::filesystem::exists(std::filesystem::path(file), ec)) {
                    recent.Remove(file);
                    QMessageBox::information(menu->parentWidget() ? menu->parentWidget()->window() : nullptr,
                                             QString::fromUtf8("最近打开的文件"),
                                             QString::fromUtf8("文件“%1”已不存在，已从列表中去掉。").arg(QString::fromStdString(file)));
                    return;
                }
                open(file);
            });
        }
        if (files.empty()) {
            QAction* none = menu->addAction(QString::fromUtf8("（没有）"));
            none->setEnabled(false);
            return;
        }
        menu->addSeparator();
        QAction* clear = menu->addAction(QString::fromUtf8("清除列表(&C)"));
        clear->setObjectName(QStringLiteral("ClearRecentFiles"));
        QObject::connect(clear, &QAction::triggered, menu, [recent]() mutable { recent.Clear(); });
    });
    return menu;
}

} // namespace vantaro
