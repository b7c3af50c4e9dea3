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
    // Holds ACCELERATOR for WINDOWLABEL before its page can register it, so that a press at start is
    // not lost. The page finds it registered and takes it over (unregister, then register, as for
    // any shortcut of its own); the last press while it was held then reaches the page once its
    // registration of the same shortcut succeeds. Answers false when it cannot be held: the page's
    // own registration then meets the reason and reports it. Throws CommandError for a malformed one.
    bool holdFor(const std::string &accelerator, const QString &windowLabel);

private:
    struct Registration {
        int grabId = 0;
        std::string accelerator;
        QString windowLabel;
        // Held by the host until the window registers it itself: presses are kept, not sent.
        bool held = false;
        bool pressedWhileHeld = false;
    };

    platform::KeyCombo registerOne(const std::string &accelerator, const QString &windowLabel);
    void onKey(int grabId, platform::KeyState state);
    void send(const Registration &registration, platform::KeyState state);
    void deliverHeldPress(const QString &windowLabel, const std::vector<platform::KeyCombo> &registered);

    platform::KeyGrabber &grabber_;
    EventBus &events_;
    std::map<platform::KeyCombo, Registration> registrations_;
    // A press made while a window's shortcut was held, waiting for that window's own registration.
    std::map<QString, platform::KeyCombo> heldPresses_;
};

} // namespace vellumine::host
