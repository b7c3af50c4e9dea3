/*
 * Registers a command that finds a window by its label and opens its developer tools. The caller
 * gets JSON null either way; only the console output tells success from an unknown label.
 */
#include "lib/dev_tool_command.h"

#include "host/app_handle.h"
#include "host/command_args.h"
#include "host/command_table.h"
#include "host/dev_tools.h"
#include "host/web_host.h"
#include "host/web_window.h"

#include <cstdio>

namespace vellumine::lib {

void registerDevToolCommand(host::CommandTable &table)
{
    table.add("open_dev_tool", host::RunOn::UiThread, [](const nlohmann::json &args, const host::CallContext &call) {
        const std::string label = host::CommandArgs(args, "open_dev_tool").string("windowName");
        // A missing window host is handled like an unknown label, so the command does not depend
        // on the host existing.
        host::WebWindow *window = call.app->windows() ? call.app->windows()->window(QString::fromStdString(label)) : nullptr;
        if (!window) {
            std::fprintf(stderr, "找不到名称为 %s 的窗口\n", label.c_str());
            std::fflush(stderr);
            return nlohmann::json();
        }
        std::printf("正在打开 %s 页面的开发者工具\n", label.c_str());
        std::fflush(stdout);
        host::openDevTools(*window);
        return nlohmann::json();
    });
}

} // namespace vellumine::lib
