/*
 * Decides what a tray click does from the window's visibility and a record of who last showed or
 * hid it. hiddenByPage() stamps the time, and click() either swallows the click or toggles the
 * window.
 */
#include "tray/click_policy.h"

namespace vellumine::tray {

ClickPolicy::ClickPolicy(Clock clock, std::chrono::milliseconds swallowWindow)
    : clock_(std::move(clock)), swallowWindow_(swallowWindow)
{
}

void ClickPolicy::iconCreated()
{
    shownByTray_ = false;
    hiddenByApp_ = false;
}

void ClickPolicy::hiddenByPage()
{
    shownByTray_ = false;
    hiddenByApp_ = true;
    hiddenByPageAt_ = clock_();
}

ClickOutcome ClickPolicy::click(TrayWindow &window)
{
    // With the 500 ms default, a click 300 ms after the page's hide can be swallowed, and so can
    // one at exactly 500 ms.
    const bool pageJustHidIt = hiddenByPageAt_ && clock_() - *hiddenByPageAt_ <= swallowWindow_;
    if (pageJustHidIt && hiddenByApp_ && !shownByTray_) {
        hiddenByApp_ = false;
        // Forgetting the hide lets a second quick click show the window.
        hiddenByPageAt_.reset();
        return ClickOutcome::Swallowed;
    }

    if (!window.exists())
        return ClickOutcome::NoWindow;

    if (window.isVisible()) {
        window.hide();
        shownByTray_ = false;
        hiddenByApp_ = true;
        hiddenByPageAt_.reset();
        return ClickOutcome::Hidden;
    }

    // Only a window that nothing has placed since start is centred; one placed by the wake
    // shortcut stays where it is.
    const bool centred = window.show();
    shownByTray_ = true;
    hiddenByApp_ = false;
    hiddenByPageAt_.reset();
    return centred ? ClickOutcome::ShownCentred : ClickOutcome::Shown;
}

} // namespace vellumine::tray
