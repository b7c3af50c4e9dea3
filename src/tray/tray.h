#pragma once

#include "tray/click_policy.h"
#include "tray/tray_actions.h"

#include <QSystemTrayIcon>

#include <memory>
#include <mutex>

class QMenu;

namespace vellumine::host {
class AppHandle;
}

namespace vellumine::i18n {
class I18nState;
}

namespace vellumine::tray {

// What the tray works on: the main window, the rest of the program, the time.
struct TrayEnvironment {
    std::unique_ptr<TrayWindow> window;
    TrayActions actions;
    ClickPolicy::Clock clock;
};

// The running application's environment: its window `list`, its actions, the steady clock.
TrayEnvironment applicationTrayEnvironment(host::AppHandle &app);

// The notification-area icon with its menu, and the tray state: the icon once built and the
// click flags, behind one lock. The lock is taken before the language locks and the listener
// state's lock, never after them; the menu's handler never takes it. Everything runs on the GUI
// thread. Lives until the application ends.
class Tray {
public:
    Tray(i18n::I18nState &languages, TrayEnvironment environment);
    Tray(host::AppHandle &app, i18n::I18nState &languages);
    ~Tray();
    Tray(const Tray &) = delete;
    Tray &operator=(const Tray &) = delete;

    // build_tray: the first call creates the icon with the menu; every later call (a language
    // change) gives the menu's entries the new labels in place. Reports its own failures; the menu
    // then stays as it was.
    void build();
    // hide_win_msg: the list page has hidden the window, so the click that caused it must not
    // show the window again.
    void hiddenByPage();
    // handle_tray_icon_event: a left click toggles the window `list`; every other activation
    // does nothing (the menu opens by itself).
    void activated(QSystemTrayIcon::ActivationReason reason);

    // Null before the first build.
    QSystemTrayIcon *icon() const;
    QMenu *menu() const;
    bool shownByTray() const;
    bool hiddenByApp() const;

private:
    void click();
    // The check entry shows the listening state as it is now.
    void listeningChanged();
    // Labels and check mark as the current language and the listening state have them.
    void syncMenu();

    i18n::I18nState &languages_;
    TrayEnvironment environment_;

    mutable std::mutex mutex_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool initialized_ = false;
    ClickPolicy policy_;
    std::function<void()> stopFollowingListening_;
};

} // namespace vellumine::tray
