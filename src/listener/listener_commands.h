#pragma once

#include <chrono>
#include <string_view>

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
// At exit, before the services go: waits up to BOUND for every watcher thread to end. False when
// one is still held (a hung disk, a silent owner): the process must then end without freeing what
// it uses.
bool shutdownClipboardListener(std::chrono::milliseconds bound);

// At start, before the watcher: every change read from now on is kept in this run's journal until
// it is stored, and those earlier runs kept go to the list page first, read beside the start.
void restoreUnstoredChanges(host::AppHandle &app);
// At the end (exit, relaunch, a signal): stops the watchers and waits for them to hand over what
// they were reading, then for the list page to store what it was sent, up to BOUND in all, and
// leaves what is still unstored in the journal for the next start. Runs the event loop meanwhile.
// Once a run: the delivery is closed after it.
void keepUnstoredChanges(host::AppHandle &app, std::chrono::milliseconds bound);
// After that, at exit: waits up to BOUND for the journal to have written everything it was handed.
// False when it is still writing (a hung disk).
bool unstoredChangesWritten(std::chrono::milliseconds bound);
// At an end that waits no longer for a watcher or the journal held by a hung disk: one warning for
// each copy that is lost with them, by type and size.
void logCopiesGivenUpAtEnd();

// The document of window LABEL is gone (reloaded, or ended with its render process). When it was the
// list page, what it was sent and did not say it stored waits, with everything read from now on, for
// the list page that listens next.
void pageLeft(std::string_view label);

// is_listening, deliver_clipboard_changes, clipboard_change_stored, write_to_clipboard.
void registerListenerCommands(host::CommandTable &table);

} // namespace vellumine::listener
