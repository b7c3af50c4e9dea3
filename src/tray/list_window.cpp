/*
 * Serves the tray's show, hide and visibility requests by looking the window up afresh on each
 * call, so no pointer to a closed window is kept; a missing window counts as hidden.
 */
#include "tray/list_window.h"

#include "host/app_handle.h"
#include "host/web_host.h"
#include "host/web_window.h"
#include "host/window_placement.h"

namespace vellumine::tray {

namespace {

host::WebWindow *find(const host::AppHandle &app)
{
    return app.windows() ? app.windows()->window(QStringLiteral("list")) : nullptr;
}

} // namespace

bool ListWindow::exists() const
{
    return find(app_) != nullptr;
}

bool ListWindow::isVisible() const
{
    const host::WebWindow *window = find(app_);
    return window && window->isVisible();
}

void ListWindow::hide()
{
    // Without the window there is nothing to hide, and the call does nothing.
    if (host::WebWindow *window = find(app_))
        window->hide();
}

bool ListWindow::show()
{
    host::WebWindow *window = find(app_);
    return window && host::showForUser(*window, true);
}

} // namespace vellumine::tray
