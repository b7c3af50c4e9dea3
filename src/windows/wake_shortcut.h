#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vellumine::host {
class AppHandle;
class GlobalShortcutService;
} // namespace vellumine::host

namespace vellumine::windows {

// The accelerator of the wake shortcut's entry in shortcutKeys.json ({name, key: ["alt", "c"]}):
// the default Alt+C while nothing is stored, none when the entry holds no usable key list.
std::optional<std::string> wakeAccelerator(const std::optional<nlohmann::json> &entry);

// Holds the stored wake shortcut for the main window until its page registers it, so that a press
// before the page is ready shows the window once it is.
void holdWakeShortcut(host::AppHandle &app, host::GlobalShortcutService &shortcuts);

} // namespace vellumine::windows
