/*
 * Builds the tray menu in two stages: a plain list of entries, then the Qt widget made from it.
 * The entry's id ties the two together: it is stored in each action's data, handed to the callback
 * on a pick, and used to find the action's new label and mark on an update. A language or
 * listening change therefore needs only a new model, not a new menu.
 */
#include "tray/tray_menu.h"

#include <QAction>
#include <QMenu>
#include <QString>

#include <algorithm>

namespace vellumine::tray {

std::vector<TrayMenuEntry> trayMenuModel(const i18n::Tray &labels, bool listening)
{
    // Leaves the three flags at false; the monitoring entry is the only one that sets checkable.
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

namespace {

// Labels are plain texts: no "&" turns into a mnemonic.
QString itemText(const TrayMenuEntry &entry)
{
    // Qt shows "&&" as one "&", so the label "A & B" is stored as "A && B" and displayed as "A &
    // B".
    return QString::fromStdString(entry.label).replace('&', QStringLiteral("&&"));
}

} // namespace

std::unique_ptr<QMenu> createTrayMenu(const std::vector<TrayMenuEntry> &model,
                                      std::function<void(const std::string &id)> onPick)
{
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuEntry &entry : model) {
        if (entry.separator) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(itemText(entry));
        // updateTrayMenu reads this id back; without it the action would keep its first label.
        action->setData(QString::fromStdString(entry.id));
        action->setCheckable(entry.checkable);
        action->setChecked(entry.checked);
        // A check item flips its own mark before this runs; the handler leaves the mark alone.
        QObject::connect(action, &QAction::triggered, menu.get(), [onPick, id = entry.id] { onPick(id); });
    }
    return menu;
}

void updateTrayMenu(QMenu &menu, const std::vector<TrayMenuEntry> &model)
{
    // Works on the existing actions and neither adds nor removes any, so a model with other ids
    // changes only the entries both sides share.
    for (QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        const std::string id = action->data().toString().toStdString();
        const auto entry = std::find_if(model.begin(), model.end(), [&id](const TrayMenuEntry &e) { return e.id == id; });
        if (entry == model.end())
            continue;
        action->setText(itemText(*entry));
        // setChecked emits toggled but not triggered, so an update does not count as a pick and
        // cannot call the handler again.
        action->setChecked(entry->checked);
    }
}

} // namespace vellumine::tray
