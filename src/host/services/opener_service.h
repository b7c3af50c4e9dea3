#pragma once

#include "host/command_table.h"
#include "platform/desktop_opener.h"

namespace vellumine::host::services {

// "plugin:opener|open_url" {url}: only URLs within the opener's scope, with the default handler;
// fails when no handler takes the address.
// "plugin:opener|reveal_item_in_dir" {path}: the file manager with the item selected (no scope).
// Both answer null.
void registerOpenerCommands(CommandTable &table, platform::DesktopOpener &opener);

} // namespace vellumine::host::services
