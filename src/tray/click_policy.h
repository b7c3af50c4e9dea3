#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace vellumine::tray {

// The main window `list` as a tray click sees it.
class TrayWindow {
public:
    virtual ~TrayWindow() = default;

    virtual bool exists() const = 0;
    virtual bool isVisible() const = 0;
    virtual void hide() = 0;
    // Shows the window, restores it when minimised and gives it the focus. A window still parked
    // off screen from the start is centred (the answer is then true); any other is kept on screen.
    virtual bool show() = 0;
};

enum class ClickOutcome {
    Swallowed,    // the click that made the list page hide the window; nothing happened
    NoWindow,     // there is no window `list`
    Hidden,       // the click hid the window
    Shown,        // the click showed the window where it stood
    ShownCentred, // the click showed the window parked at start and centred it
};

// Who last showed or hid the main window, and what a tray click does about it.
//
// A desktop tray reports an activation only, never the pointer entering the icon or the button
// going down. Pressing on the icon takes the focus from the list window, whose page may then hide
// it (and say so with hide_win_msg) before the activation arrives. So an activation that follows
// such a hide within a moment is the click that caused it and is swallowed; any other activation
// toggles the window. The tray's own hide never swallows the next click.
class ClickPolicy {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Longer than a press and release plus the page's round trip, shorter than a deliberate
    // second click.
    static constexpr std::chrono::milliseconds kSwallowWindow{500};

    explicit ClickPolicy(Clock clock, std::chrono::milliseconds swallowWindow = kSwallowWindow);

    // The icon has just been created.
    void iconCreated();
    // hide_win_msg: the list page has hidden the window itself.
    void hiddenByPage();
    // A left click (activation) on the icon.
    ClickOutcome click(TrayWindow &window);

    bool shownByTray() const { return shownByTray_; }
    bool hiddenByApp() const { return hiddenByApp_; }

private:
    Clock clock_;
    std::chrono::milliseconds swallowWindow_;
    // The window's last show came from a tray click and nothing has hidden it since.
    bool shownByTray_ = false;
    // The window was last hidden by the page or by a tray click, and no tray show or swallowed
    // click has happened since.
    bool hiddenByApp_ = false;
    // When the page last hid the window; a tray hide clears it.
    std::optional<std::chrono::steady_clock::time_point> hiddenByPageAt_;
};

} // namespace vellumine::tray
