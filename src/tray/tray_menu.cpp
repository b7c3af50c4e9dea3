#include "tray/tray_menu.h"

#include <QAction>
#include <QMenu>
#include <QString>

namespace vellumine::tray {

std::vector<TrayMenuEntry> trayMenuModel(const i18n::Tray &labels, bool listening)
{
    const auto item = [](std::string id, std::string label) { return TrayMenuEntry{std::move(id), std::move(label)}; };
    TrayMenuEntry separator;
    separator.separator = true;
    return {
        item("settings", labels.settings),
        {"clipboard_monitor", labels.clipboardMonitor, true, listening},
        separator,
        item("check_update", labels.checkUpdate),
        item("about", labels.about),
        separator,
        item("restart", labels.restart),
        item("exit", labels.exit),
    };
}

std::unique_ptr<QMenu> createTrayMenu(const std::vector<TrayMenuEntry> &model,
                                      std::function<void(const std::string &id)> onPick)
{
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuEntry &entry : model) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        // Labels are plain texts: no "&" turns into a mnemonic.
        QAction *action = menu->addAction(QString::fromStdString(entry.label).replace('&', QStringLiteral("&&")));
        action->setData(QString::fromStdString(entry.id));
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        // A check item flips its own mark before this runs; the handler leaves the mark alone.
        QObject::connect(action, &QAction::triggered, menu.get(), [onPick, id = entry.id] { onPick(id); });
    }
    return menu;
}

} // namespace vellumine::tray
