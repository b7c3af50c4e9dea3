/*
 * Turns the id of a picked menu item into calls on TrayActions. The id is compared with the fixed
 * ids that trayMenuModel gives its entries, so a renamed id must change in both places. Settings,
 * about and the update check only broadcast an event.
 */
#include "tray/menu_handler.h"

#include "tray/trace.h"

#include <exception>
#include <string>

namespace vellumine::tray {

namespace {

// False when the broadcast failed; the failure is on standard error then.
bool broadcast(const TrayActions &actions, const std::string &event)
{
    // A std::exception stops here, so a failed broadcast does not travel back into the menu's
    // signal handler.
    try {
        actions.broadcast(event);
        return true;
    } catch (const std::exception &error) {
        printFailure(error.what());
        return false;
    }
}

void switchWatching(const TrayActions &actions)
{
    // Asks for the real state instead of reading the check mark, which has already flipped by
    // itself when the item is picked. Each trace follows its call, so a call that throws leaves
    // none.
    if (actions.isListening()) {
        actions.stopListening();
        printTrace("停止监听剪贴板");
    } else {
        actions.startListening();
        printTrace("开始监听剪贴板");
    }
}

} // namespace

void handleTrayMenuEvent(const TrayActions &actions, std::string_view id)
{
    if (id == "exit") {
        actions.exit();
    } else if (id == "restart") {
        // Relies on exit() returning and the end coming only after this handler; otherwise
        // restart() would not be reached.
        actions.exit();
        actions.restart();
    } else if (id == "settings") {
        if (broadcast(actions, "open-settings"))
            printTrace("打开设置窗口");
    } else if (id == "about") {
        broadcast(actions, "open-about");
    } else if (id == "check_update") {
        broadcast(actions, "check-update");
    } else if (id == "clipboard_monitor") {
        switchWatching(actions);
    } else {
        printTrace("菜单项 \"" + std::string(id) + "\" 未处理");
    }
}

} // namespace vellumine::tray
