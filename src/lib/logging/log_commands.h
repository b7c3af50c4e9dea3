#pragma once

#include "host/command_table.h"

#include <optional>
#include <string>

namespace vellumine::lib::logging {

// "webview:" and the calling code's location, or "webview" when the page sent none.
std::string webviewTarget(const std::optional<std::string> &location);

// `plugin:log|log`: the pages' lines go into the same log as the native ones.
void registerLogCommands(host::CommandTable &table);

} // namespace vellumine::lib::logging
