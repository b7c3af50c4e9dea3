#include "host/services/window_commands.h"

#include "host/app_handle.h"
#include "host/command_args.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "host/web_host.h"
#include "host/web_window.h"

namespace vellumine::host {

namespace {

WebWindow *windowOf(const CallContext &call, const nlohmann::json &args, std::string_view command)
{
    const CommandArgs taken(args, command);
    const QString label = taken.has("label") ? QString::fromStdString(taken.string("label")) : call.windowLabel;
    WebWindow *window = call.app->windows()->window(label);
    if (!window)
        throw CommandError("window not found");
    return window;
}

} // namespace

void registerWindowCommands(CommandTable &table)
{
    table.add("plugin:webview|create_webview_window", RunOn::UiThread,
              [](const nlohmann::json &args, const CallContext &call) {
                  const CommandArgs taken(args, "plugin:webview|create_webview_window");
                  const nlohmann::json &options = taken.value("options");
                  const CommandArgs option(options, "plugin:webview|create_webview_window");
                  const QString label = QString::fromStdString(option.string("label"));
                  const QString url = QString::fromStdString(option.optionalString("url").value_or("/"));
                  const int width = int(option.optionalNumber("width").value_or(800));
                  const int height = int(option.optionalNumber("height").value_or(600));
                  WebWindow *window = call.app->windows()->createWindow(label, url, QSize(width, height));
                  if (!window)
                      throw CommandError("a webview with label `" + label.toStdString() + "` already exists");
                  if (option.optionalBoolean("visible").value_or(true))
                      window->show();
                  return nlohmann::json();
              });
    table.add("plugin:window|close", RunOn::UiThread, [](const nlohmann::json &args, const CallContext &call) {
        windowOf(call, args, "plugin:window|close")->close();
        return nlohmann::json();
    });
    table.add("plugin:window|get_all_windows", RunOn::UiThread, [](const nlohmann::json &, const CallContext &call) {
        nlohmann::json labels = nlohmann::json::array();
        for (WebWindow *window : call.app->windows()->windows())
            labels.push_back(window->label().toStdString());
        return labels;
    });
}

} // namespace vellumine::host
