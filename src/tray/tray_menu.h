#pragma once

#include "i18n/tray.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace vellumine::tray {

// One line of the tray menu, top to bottom; a separator has no id and no label.
struct TrayMenuEntry {
    std::string id;
    std::string label;
    bool checkable = false;
    bool checked = false;
    bool separator = false;

    bool operator==(const TrayMenuEntry &) const = default;
};

// The menu in LABELS' language, the monitoring entry ticked while LISTENING.
std::vector<TrayMenuEntry> trayMenuModel(const i18n::Tray &labels, bool listening);

// The menu widget of MODEL: every item enabled, without shortcut, icon or submenu. Picking an item
// (with the pointer, or through the exported menu's "clicked" event) calls ON_PICK with its id.
std::unique_ptr<QMenu> createTrayMenu(const std::vector<TrayMenuEntry> &model,
                                      std::function<void(const std::string &id)> onPick);

// Gives MENU's items the labels and check marks of MODEL in place. The items keep their ids on
// the exported menu, so a panel that holds the layout it read still reaches each of them.
void updateTrayMenu(QMenu &menu, const std::vector<TrayMenuEntry> &model);

} // namespace vellumine::tray
