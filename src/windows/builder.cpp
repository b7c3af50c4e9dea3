#include "windows/builder.h"

#include "host/app_handle.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "host/services/settings_reader.h"
#include "host/web_host.h"
#include "host/web_window.h"
#include "host/window_placement.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vellumine::windows {

namespace {

constexpr double kWidth = 350, kHeight = 550, kMaxWidth = 800, kMaxHeight = 1000;

// The settings come as the pages read them; these only guard against a reader that answers
// something else.
bool storedBoolean(const nlohmann::json &value, bool fallback = false)
{
    return value.is_boolean() ? value.get<bool>() : fallback;
}

double storedNumber(const nlohmann::json &value, double fallback)
{
    return value.is_number() ? value.get<double>() : fallback;
}

} // namespace

host::WindowOptions mainWindowOptions(const SettingReader &settings)
{
    host::WindowOptions options;
    options.label = QStringLiteral("list");
    options.url = QStringLiteral("/list");
    options.title = QStringLiteral("Vellumine");
    options.width = kWidth;
    options.height = kHeight;
    options.minWidth = kWidth;
    options.minHeight = kHeight;
    options.maxWidth = kMaxWidth;
    options.maxHeight = kMaxHeight;
    options.preventOverflow = true;
    options.resizable = true;
    options.visible = false;
    options.decorations = false;
    options.focus = true;
    options.center = true;
    options.incognito = true;
    try {
        const bool autoHide = storedBoolean(settings("autoHideWindow"));
        const bool alwaysOnTop = storedBoolean(settings("alwaysOnTop"), true);
        const double width = storedNumber(settings("windowWidth"), kWidth);
        const double height = storedNumber(settings("windowHeight"), kHeight);
        options.skipTaskbar = autoHide;
        options.alwaysOnTop = autoHide || alwaysOnTop;
        // The stored size opens the window, kept within its limits.
        options.width = std::clamp(width, kWidth, kMaxWidth);
        options.height = std::clamp(height, kHeight, kMaxHeight);
    } catch (const std::exception &) {
        options.skipTaskbar = true;
        options.alwaysOnTop = true;
    }
    options.transparent = true;
    return options;
}

void buildMainWindow(host::AppHandle &app)
{
    SettingReader settings = [&app](const std::string &key) { return host::readSetting(app, key); };
    host::WebWindow *window = app.windows() ? app.windows()->createWindow(mainWindowOptions(settings)) : nullptr;
    if (!window)
        throw std::runtime_error("Failed to build window: the main window could not be created");
    // The list page stores every copy while hidden; slowed timers would leave copies without cards.
    window->setRunsWhileHidden(true);
}

void registerWindowBuilderCommands(host::CommandTable &table)
{
    table.add("init_main_window", host::RunOn::UiThread, [](const nlohmann::json &, const host::CallContext &call) {
        host::WebWindow *window = call.app->windows() ? call.app->windows()->window(QStringLiteral("list")) : nullptr;
        if (!window)
            throw host::CommandError("主窗口不存在");
        // A second start or a tray click may have shown the window before its page got this far:
        // the user asked for it, so it stays where it is.
        if (window->isVisible())
            return nlohmann::json();
        // Parked left of and above every screen, hidden: the tray's first show centres it. A show
        // and an instant hide here would be for nothing on X11 and worse than nothing: a window
        // manager clamps the mapped window onto the screen, and xfwm4 can miss the hide, leaving an
        // unpainted window standing. The native window is made without being mapped.
        window->hide();
        const double scale = host::scaleFactorOf(*window);
        window->move(int(std::lround(-1000 / scale)), int(std::lround(-1000 / scale)));
        window->winId();
        window->setParked(true);
        return nlohmann::json();
    });
}

} // namespace vellumine::windows
