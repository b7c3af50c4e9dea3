#pragma once

#include <functional>
#include <string>

namespace vellumine::host {
class AppHandle;
}

namespace vellumine::tray {

// What the tray does to the rest of the program.
struct TrayActions {
    std::function<bool()> isListening;
    std::function<void()> startListening;
    std::function<void()> stopListening;
    // Broadcasts EVENT to every window with the empty text "" as payload.
    std::function<void(const std::string &event)> broadcast;
    // Ends the application with code 0 once the current handler has returned.
    std::function<void()> exit;
    // Starts the program again with this process's arguments and ends this one with code 0.
    std::function<void()> restart;
    // Calls CHANGED on the GUI thread after every change of the listening state, whoever made it
    // (the menu, a page, a watcher that failed); calling the answer stops that.
    std::function<std::function<void()>(std::function<void()> changed)> followListening;
};

// The running application's: the clipboard listener, the event bus and the process service.
TrayActions applicationTrayActions(host::AppHandle &app);

} // namespace vellumine::tray
