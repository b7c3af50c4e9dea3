#pragma once

#include "tray/tray_actions.h"

#include <string_view>

namespace vellumine::tray {

// handle_tray_menu_event: what picking the menu item ID does. Runs on the GUI thread and never
// takes the tray state's lock.
void handleTrayMenuEvent(const TrayActions &actions, std::string_view id);

} // namespace vellumine::tray
