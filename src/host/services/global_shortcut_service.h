#pragma once

#include "platform/key_combo.h"

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace vellumine::platform {
class KeyGrabber;
}

namespace vellumine::host {

class EventBus;

// The program's global shortcuts, for every window: a shortcut belongs to the window that
// registered it, which receives SHORTCUT_EVENT {shortcut, id, state: "Pressed" | "Released"}, with
// `shortcut` as that window wrote it. Shortcuts live until unregistered (from any window), and
// survive the reload of their window's page. The grabber must outlive the service. GUI thread only.
class GlobalShortcutService {
public:
    static constexpr const char *kShortcutEvent = "global-shortcut://event";

    GlobalShortcutService(platform::KeyGrabber &grabber, EventBus &events);
    ~GlobalShortcutService();
    GlobalShortcutService(const GlobalShortcutService &) = delete;
    GlobalShortcutService &operator=(const GlobalShortcutService &) = delete;

    // All or none: when one accelerator fails, those registered before it in this call are released.
    // Throws CommandError.
    void registerShortcuts(const std::vector<std::string> &accelerators, const QString &windowLabel);
    // Accelerators that are not registered are passed over. Throws CommandError for a malformed one.
    void unregisterShortcuts(const std::vector<std::string> &accelerators);
    bool isRegistered(const std::string &accelerator) const;

private:
    struct Registration {
        int grabId = 0;
        std::string accelerator;
        QString windowLabel;
    };

    platform::KeyCombo registerOne(const std::string &accelerator, const QString &windowLabel);
    void onKey(int grabId, platform::KeyState state);

    platform::KeyGrabber &grabber_;
    EventBus &events_;
    std::map<platform::KeyCombo, Registration> registrations_;
};

} // namespace vellumine::host
