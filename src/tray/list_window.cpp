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
    if (host::WebWindow *window = find(app_))
        window->hide();
}

void ListWindow::show()
{
    if (host::WebWindow *window = find(app_))
        host::showWindow(*window, true);
}

std::optional<std::pair<int, int>> ListWindow::outerPosition() const
{
    const host::WebWindow *window = find(app_);
    if (!window)
        return std::nullopt;
    // Measured as the pages' outer_position measures it.
    const nlohmann::json point = host::physicalPoint(window->frameGeometry().topLeft(), host::scaleFactorOf(*window));
    return std::pair{point["x"].get<int>(), point["y"].get<int>()};
}

void ListWindow::center()
{
    if (host::WebWindow *window = find(app_))
        host::centerWindow(*window);
}

} // namespace vellumine::tray
