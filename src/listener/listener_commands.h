#pragma once

namespace vellumine::host {
class AppHandle;
class CommandTable;
} // namespace vellumine::host

namespace vellumine::listener {

struct ListenerEnvironment;

// The watcher's environment in the running application: the shared settings store, the event
// bus, the X11 clipboard.
ListenerEnvironment applicationEnvironment(host::AppHandle &app);

void startClipboardListener(host::AppHandle &app);
void stopClipboardListener(host::AppHandle &app);
// At exit, before the services go: waits for every watcher thread to end.
void shutdownClipboardListener();

// is_listening, deliver_clipboard_changes, write_to_clipboard.
void registerListenerCommands(host::CommandTable &table);

} // namespace vellumine::listener
