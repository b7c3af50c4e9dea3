#pragma once

#include <chrono>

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

// At start, before the watcher: the changes an earlier run kept unstored go to the list page first.
void restoreUnstoredChanges(host::AppHandle &app);
// At the end (exit, relaunch, a signal): stops the watcher, waits up to BOUND for the list page to
// store what it was sent, and keeps what is still unstored in the data folder for the next start.
// Runs the event loop meanwhile. Once a run: the delivery is closed after it.
void keepUnstoredChanges(host::AppHandle &app, std::chrono::milliseconds bound);

// is_listening, deliver_clipboard_changes, clipboard_change_stored, write_to_clipboard.
void registerListenerCommands(host::CommandTable &table);

} // namespace vellumine::listener
