#pragma once

#include "platform/key_combo.h"

#include <string_view>

namespace vellumine::host {

// Reads an accelerator such as "Ctrl+Alt+1", "Super+V" or "Shift+F5": modifiers (Ctrl/Control,
// Alt/Option, Shift, Super/Meta/Cmd/Command; CommandOrControl/CmdOrCtrl is Ctrl on this system)
// and exactly one main key, joined by "+", without regard to case; blanks around the parts are
// ignored; "Ctrl++" names the plus key. Throws CommandError "invalid shortcut \"TEXT\": REASON".
platform::KeyCombo parseAccelerator(std::string_view text);

} // namespace vellumine::host
