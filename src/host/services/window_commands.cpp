/*
 * Registers the commands with which pages create, query and change windows, and ask about screens
 * and the pointer. Most go through addWindowCommand, which finds the window on the UI thread and
 * hands it to a short body; commands that need no window, or more than the window, are added to
 * the table directly. Positions and sizes are reported in physical pixels, while the widgets work
 * in logical ones, so the handlers convert by the window's scale factor.
 */
#include "host/services/window_commands.h"

#include "host/app_handle.h"
#include "host/command_args.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "host/web_host.h"
#include "host/web_window.h"
#include "host/window_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace vellumine::host {

namespace {

using json = nlohmann::json;
using WindowFn = std::function<json(WebWindow &, const CommandArgs &)>;

// The window a call names by `label`, or the calling window itself.
WebWindow &targetWindow(const CallContext &call, const CommandArgs &args)
{
    // An explicit label wins, so a page can act on another window. Without window support the
    // lookup gives null and ends in the same error as an unknown label.
    const QString label = args.has("label") ? QString::fromStdString(args.string("label")) : call.windowLabel;
    WebWindow *window = call.app->windows() ? call.app->windows()->window(label) : nullptr;
    if (!window)
        throw CommandError("window not found: " + label.toStdString());
    return *window;
}

// Wraps BODY in a handler that reads the arguments under the full command name and resolves the
// target first, so BODY runs only with an existing window. The name is copied into the handler
// because it is needed on each call, long after registration.
void addWindowCommand(CommandTable &table, const std::string &command, WindowFn body)
{
    const std::string name = "plugin:window|" + command;
    table.add(name, RunOn::UiThread, [name, body = std::move(body)](const json &args, const CallContext &call) {
        const CommandArgs taken(args, name);
        return body(targetWindow(call, taken), taken);
    });
}

// Turns a logical size into whole physical pixels: 333 by 200 at scale 1.5 gives 499.5 and 300,
// reported as 500 and 300.
json sizeJson(QSize size, double scale)
{
    return {{"width", std::lround(size.width() * scale)}, {"height", std::lround(size.height() * scale)}};
}

// Answers through ANSWER on success and by throwing on failure. Either way an event is sent first,
// so listeners hear of the outcome as well as the caller.
void createWindow(const json &args, const CallContext &call, AnswerFn answer)
{
    const CommandArgs taken(args, "plugin:webview|create_webview_window");
    const WindowOptions options = WindowOptions::fromJson(taken.value("options"), taken.command());
    EventBus &events = call.app->events();
    // A false result is reported as a label already in use: labels identify windows in the other
    // commands, so they must be unique.
    if (!call.app->windows()->createWindow(options, call.windowLabel)) {
        const std::string error = "a webview with label `" + options.label.toStdString() + "` already exists";
        events.emitEvent("vellumine://window-error", {{"label", options.label.toStdString()}, {"error", error}});
        throw CommandError(error);
    }
    events.emitEvent("vellumine://window-created", {{"label", options.label.toStdString()}});
    answer(CommandAnswer::success(nullptr));
}

} // namespace

void registerWindowCommands(CommandTable &table)
{
    table.addDeferred("plugin:webview|create_webview_window", createWindow);

    table.add("plugin:window|get_all_windows", RunOn::UiThread, [](const json &, const CallContext &call) {
        // Starts as an array because a default json is null; with no windows the page still gets
        // an empty list.
        json labels = json::array();
        for (WebWindow *window : call.app->windows()->windows())
            labels.push_back(window->label().toStdString());
        return labels;
    });

    // Actions.
    addWindowCommand(table, "show", [](WebWindow &w, const CommandArgs &) { showWindow(w, false); return json(); });
    addWindowCommand(table, "hide", [](WebWindow &w, const CommandArgs &) { w.hide(); return json(); });
    addWindowCommand(table, "close", [](WebWindow &w, const CommandArgs &) {
        // Later, so the closing page can still receive its answer.
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        return json();
    });
    addWindowCommand(table, "destroy", [](WebWindow &w, const CommandArgs &) {
        // Closes through the event loop just as "close" does. The window is the timer's context,
        // so the call is dropped if the window is deleted before it fires.
        QTimer::singleShot(0, &w, [&w] { w.close(); });
        return json();
    });
    addWindowCommand(table, "minimize", [](WebWindow &w, const CommandArgs &) { w.showMinimized(); return json(); });
    addWindowCommand(table, "unminimize", [](WebWindow &w, const CommandArgs &) {
        // Without this test, showNormal would also take a visible maximized window out of its
        // maximized state.
        if (w.isMinimized())
            w.showNormal();
        return json();
    });
    addWindowCommand(table, "internal_toggle_maximize", [](WebWindow &w, const CommandArgs &) {
        w.isMaximized() ? w.showNormal() : w.showMaximized();
        return json();
    });
    addWindowCommand(table, "set_focus", [](WebWindow &w, const CommandArgs &) { showWindow(w, true); return json(); });
    addWindowCommand(table, "center", [](WebWindow &w, const CommandArgs &) { centerWindow(w); return json(); });
    addWindowCommand(table, "start_dragging", [](WebWindow &w, const CommandArgs &) {
        // Runs before the move starts, and also when there is no native handle yet, in which case
        // the drag itself is skipped.
        w.releasePlace();
        if (QWindow *handle = w.windowHandle())
            handle->startSystemMove();
        return json();
    });

    // Queries.
    addWindowCommand(table, "is_visible", [](WebWindow &w, const CommandArgs &) { return json(w.isVisible()); });
    addWindowCommand(table, "is_focused", [](WebWindow &w, const CommandArgs &) { return json(w.isActiveWindow()); });
    addWindowCommand(table, "is_minimized", [](WebWindow &w, const CommandArgs &) { return json(w.isMinimized()); });
    addWindowCommand(table, "is_maximized", [](WebWindow &w, const CommandArgs &) { return json(w.isMaximized()); });
    addWindowCommand(table, "is_always_on_top", [](WebWindow &w, const CommandArgs &) {
        return json(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    });
    addWindowCommand(table, "scale_factor", [](WebWindow &w, const CommandArgs &) { return json(scaleFactorOf(w)); });
    addWindowCommand(table, "title", [](WebWindow &w, const CommandArgs &) { return json(w.windowTitle().toStdString()); });
    addWindowCommand(table, "outer_position", [](WebWindow &w, const CommandArgs &) {
        return physicalPoint(outerGeometry(w).topLeft(), scaleFactorOf(w));
    });
    addWindowCommand(table, "inner_position", [](WebWindow &w, const CommandArgs &) {
        // geometry() leaves out the window frame, unlike the outer queries, which go through
        // outerGeometry.
        return physicalPoint(w.geometry().topLeft(), scaleFactorOf(w));
    });
    addWindowCommand(table, "outer_size", [](WebWindow &w, const CommandArgs &) {
        return sizeJson(outerGeometry(w).size(), scaleFactorOf(w));
    });
    addWindowCommand(table, "inner_size", [](WebWindow &w, const CommandArgs &) {
        return sizeJson(w.geometry().size(), scaleFactorOf(w));
    });
    addWindowCommand(table, "current_monitor", [](WebWindow &w, const CommandArgs &) { return monitorJson(screenOf(w)); });

    // Changes.
    addWindowCommand(table, "set_position", [](WebWindow &w, const CommandArgs &args) {
        // The page sends physical pixels and placeAt takes logical ones, so x = 300 at scale 1.5
        // becomes 200. The scale is read before the window moves, so it belongs to the place it is
        // leaving.
        const double scale = scaleFactorOf(w);
        w.setParked(false);
        w.placeAt(QPoint(int(std::lround(args.number("x") / scale)), int(std::lround(args.number("y") / scale))));
        return json();
    });
    addWindowCommand(table, "set_size", [](WebWindow &w, const CommandArgs &args) {
        // Sizes count as logical unless "physical" is true, unlike set_position, which always
        // divides. At scale 1.5 a width of 1200 stays 1200 by default and becomes 800 with the
        // flag. A page that sends back what inner_size reported must therefore set it.
        const double scale = args.optionalBoolean("physical").value_or(false) ? scaleFactorOf(w) : 1.0;
        w.resize(int(std::lround(args.number("width") / scale)), int(std::lround(args.number("height") / scale)));
        return json();
    });
    // Added directly because the change goes through the window host, which an addWindowCommand
    // body does not receive.
    table.add("plugin:window|set_always_on_top", RunOn::UiThread, [](const json &args, const CallContext &call) {
        const CommandArgs taken(args, "plugin:window|set_always_on_top");
        call.app->windows()->setAlwaysOnTop(targetWindow(call, taken), taken.boolean("value"));
        return json();
    });
    addWindowCommand(table, "set_skip_taskbar", [](WebWindow &w, const CommandArgs &args) {
        setSkipTaskbar(w, args.boolean("value"));
        return json();
    });

    // Screens and the pointer, independent of any window.
    table.add("plugin:window|primary_monitor", RunOn::UiThread,
              [](const json &, const CallContext &) { return monitorJson(QGuiApplication::primaryScreen()); });
    table.add("plugin:window|available_monitors", RunOn::UiThread, [](const json &, const CallContext &) {
        // As with the window labels, this makes an empty result a list and not null.
        json monitors = json::array();
        for (const QScreen *screen : QGuiApplication::screens())
            monitors.push_back(monitorJson(screen));
        return monitors;
    });
    table.add("plugin:window|cursor_position", RunOn::UiThread, [](const json &, const CallContext &) {
        const QPoint position = QCursor::pos();
        const QScreen *screen = QGuiApplication::screenAt(position);
        // screenAt gives null when the point lies on no screen; the position is then passed on
        // with scale 1.
        return physicalPoint(position, screen ? screen->devicePixelRatio() : 1.0);
    });
}

} // namespace vellumine::host
